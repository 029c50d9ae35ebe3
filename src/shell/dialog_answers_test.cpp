/*
 * Checks DialogAnswers against small files: the order of answers, lines appended later, bad lines
 * and a missing file.
 */
#include "src/shell/dialog_answers.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/testing/model/scratch_dir_testing.h"

namespace fenro {
namespace {

TEST(DialogAnswers, ConsumesOneLinePerDialogAndSeesLinesAddedLater) {
  testing::ScratchDir scratch;
  const auto file = scratch.path() / "answers.jsonl";
  testing::write_text(file, "\"/tmp/pack.mrpack\"\n\nnull\ntrue\n");
  DialogAnswers answers(file);
  EXPECT_EQ(*answers.next(), json::Value("/tmp/pack.mrpack"));
  EXPECT_EQ(*answers.next(), json::Value(nullptr)) << "the blank line is skipped";
  EXPECT_EQ(*answers.next(), json::Value(true));
  // Running out consumes nothing, so the lines appended below are the next ones returned.
  auto none = answers.next();
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "no scripted dialog answer left in " + file.string());

  // The temporary stream closes at the end of this statement, which puts the lines in the file
  // before the next read.
  std::ofstream(file, std::ios::app) << "false\n[\"/a\",\"/b\"]\n";
  EXPECT_EQ(*answers.next(), json::Value(false));
  EXPECT_EQ(*answers.next(), json::Value(json::Array{"/a", "/b"}));
}

TEST(DialogAnswers, ABadLineIsAnErrorAndIsConsumed) {
  testing::ScratchDir scratch;
  const auto file = scratch.path() / "answers.jsonl";
  // A path without quotes is not JSON, which makes the first line the bad one.
  testing::write_text(file, "/not/quoted\ntrue\n");
  DialogAnswers answers(file);
  auto bad = answers.next();
  ASSERT_FALSE(bad.ok());
  // Only the start is compared; the rest is the JSON reader's own wording.
  EXPECT_TRUE(bad.error().starts_with("scripted dialog answer 1 is not JSON: ")) << bad.error();
  EXPECT_EQ(*answers.next(), json::Value(true));
}

TEST(DialogAnswers, AMissingFileSaysSo) {
  DialogAnswers answers("/nonexistent/answers.jsonl");
  EXPECT_EQ(answers.next().error(), "cannot read scripted dialog answers /nonexistent/answers.jsonl");
}

}  // namespace
}  // namespace fenro
