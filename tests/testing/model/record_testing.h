#pragma once
// Test helpers shared by the record tests: round trips against golden text
// and reader errors with or without the position suffix.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "model/json.h"

namespace fenro::testing {

// Reads `compact` and `pretty` (the same document in the two forms) through
// both readers and checks that each form is written back byte for byte.
template <class T>
void expect_round_trip(std::string_view compact, std::string_view pretty) {
  SCOPED_TRACE(std::string(compact));
  Result<T> from_compact = json::from_text<T>(compact);
  ASSERT_TRUE(from_compact.ok()) << from_compact.error();
  EXPECT_EQ(json::to_compact(*from_compact), compact);
  EXPECT_EQ(json::to_pretty(*from_compact), pretty);

  Result<T> from_pretty = json::from_text<T>(pretty);
  ASSERT_TRUE(from_pretty.ok()) << from_pretty.error();
  EXPECT_TRUE(*from_pretty == *from_compact);

  Result<json::Value> value = json::parse(compact);
  ASSERT_TRUE(value.ok()) << value.error();
  Result<T> from_value = json::from_value<T>(*value);
  ASSERT_TRUE(from_value.ok()) << from_value.error();
  EXPECT_TRUE(*from_value == *from_compact);
}

// A reader from JSON text fails with `bare` followed by its position suffix.
template <class T>
void expect_text_error(std::string_view text, std::string_view bare) {
  SCOPED_TRACE(std::string(text));
  Result<T> read = json::from_text<T>(text);
  ASSERT_FALSE(read.ok());
  EXPECT_THAT(read.error(), ::testing::StartsWith(std::string(bare) + " at line "));
}

// The reader from a JSON value, given the parsed `text`, fails with exactly `bare`.
template <class T>
void expect_value_error(std::string_view text, std::string_view bare) {
  SCOPED_TRACE(std::string(text));
  Result<json::Value> value = json::parse(text);
  ASSERT_TRUE(value.ok()) << value.error();
  Result<T> read = json::from_value<T>(*value);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), bare);
}

// Both readers fail with the same bare text (the text reader adding its position).
template <class T>
void expect_error(std::string_view text, std::string_view bare) {
  expect_text_error<T>(text, bare);
  expect_value_error<T>(text, bare);
}

template <class T>
T read_ok(std::string_view text) {
  Result<T> read = json::from_text<T>(text);
  EXPECT_TRUE(read.ok()) << read.error();
  return read.ok() ? std::move(read).value() : T{};
}

}  // namespace fenro::testing
