// Fuzz target for the JSON text reader: any input either fails with an error
// text or gives a value that both writers write and the reader reads back
// unchanged.  A record of every field kind runs the streaming record reader
// over the same bytes, and the reader over a generic value over the result.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "model/json.h"

namespace fenro {
namespace {

enum class FuzzKind { vanilla, fabric, forge };

struct FuzzLeaf {
  std::string name;
  std::optional<std::uint32_t> n;
};

struct FuzzRecord {
  std::string id;
  std::uint64_t size = 0;
  bool flag = false;
  FuzzKind kind = FuzzKind::vanilla;
  std::vector<FuzzLeaf> leaves;
  std::map<std::string, FuzzLeaf> by_name;
  std::optional<json::Value> extra;
  std::string fallback;
};

}  // namespace

template <>
struct json::Enum<FuzzKind> {
  static constexpr std::array<std::string_view, 3> names = {"vanilla", "fabric", "forge"};
};
template <>
struct json::Record<FuzzLeaf> {
  static constexpr std::string_view name = "FuzzLeaf";
  static constexpr auto fields = std::make_tuple(
      json::with_alias(json::required("name", &FuzzLeaf::name), "title"), json::optional("n", &FuzzLeaf::n));
};
template <>
struct json::Record<FuzzRecord> {
  static constexpr std::string_view name = "FuzzRecord";
  static constexpr auto fields = std::make_tuple(
      json::required("id", &FuzzRecord::id), json::required("size", &FuzzRecord::size),
      json::required("flag", &FuzzRecord::flag), json::required("kind", &FuzzRecord::kind),
      json::required("leaves", &FuzzRecord::leaves), json::required("by_name", &FuzzRecord::by_name),
      json::optional("extra", &FuzzRecord::extra),
      json::defaulted("fallback", &FuzzRecord::fallback, [] { return std::string("x"); }));
};

}  // namespace fenro

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fenro;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  auto value = json::parse(text);
  if (value.ok()) {
    const std::string compact = json::to_compact(*value);
    const std::string pretty = json::to_pretty(*value);
    auto again = json::parse(compact);
    auto again_pretty = json::parse(pretty);
    if (!again.ok() || !(*again == *value)) std::abort();
    if (!again_pretty.ok() || !(*again_pretty == *value)) std::abort();
    if (json::to_compact(*again) != compact) std::abort();
    // Every value either reads as the record or fails; never anything else.
    (void)json::from_value<FuzzRecord>(*value);
    (void)json::from_value<std::vector<FuzzKind>>(*value);
  } else if (value.error().empty()) {
    std::abort();
  }

  auto record = json::from_text<FuzzRecord>(text);
  if (record.ok()) {
    // What the record reader takes, the writer writes back readably.
    auto back = json::from_text<FuzzRecord>(json::to_pretty(*record));
    if (!back.ok()) std::abort();
  }
  (void)json::from_text<std::vector<FuzzLeaf>>(text);
  (void)json::from_text<FuzzKind>(text);
  return 0;
}
