#pragma once
// Test helpers for the modpack export and import: a back end with a fixed
// clock, profiles put straight into the shared state, archive and folder
// listings, and the external archive checkers.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/json.h"
#include "model/profile.h"
#include "src/platform/zip/zip_reader.h"
#include "tests/testing/core/core_testing.h"
#include "tests/testing/zip/zip_testing.h"

namespace fenro::testing {

// 2024-05-06T07:08:09.123Z, the moment every export in these tests is made.
inline std::chrono::system_clock::time_point fixed_moment() {
  using namespace std::chrono;
  return system_clock::time_point(seconds(1714979289) + milliseconds(123));
}

inline Profile make_profile(std::string id, std::string name, LoaderType loader,
                            std::optional<std::string> loader_version, std::string mc_version = "1.21.1") {
  Profile p;
  p.id = std::move(id);
  p.name = std::move(name);
  p.icon = "sword";
  p.mc_version = std::move(mc_version);
  p.loader_type = loader;
  p.loader_version = std::move(loader_version);
  p.memory_mb = 2048;
  p.resolution_width = 1280;
  p.resolution_height = 720;
  p.created = "2024-01-01T00:00:00+00:00";
  return p;
}

// Entry names in central-directory order.
inline std::vector<std::string> entry_names(const std::filesystem::path& archive) {
  std::vector<std::string> names;
  auto reader = zip::ZipReader::open(archive);
  EXPECT_TRUE(reader.ok()) << (reader.ok() ? "" : reader.error());
  if (!reader) return names;
  for (const auto& entry : reader->entries()) names.push_back(entry.name);
  return names;
}

inline std::string entry_text(const std::filesystem::path& archive, const std::string& name) {
  auto reader = zip::ZipReader::open(archive);
  if (!reader) return "<" + reader.error() + ">";
  auto index = reader->find(name);
  if (!index) return "<missing " + name + ">";
  auto text = reader->read(*index, 1 << 20);
  return text ? *text : "<" + text.error() + ">";
}

// Every file, link and folder below `root`, as relative paths ("a/b.txt", "a/" for a folder);
// links are listed, never followed.
inline std::set<std::string> tree(const std::filesystem::path& root) {
  std::set<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::string rel = std::filesystem::relative(it->path(), root).string();
    if (it->is_directory() && !it->is_symlink()) rel += "/";
    out.insert(rel);
  }
  return out;
}

using zip::testing::have_tool;
using zip::testing::run_command;

// A back end whose clock stands still at fixed_moment().
class ModpackFixture : public CoreFixture {
 protected:
  void SetUp() override {
    start();
    backend->state().ids.now = fixed_moment;
  }
  std::filesystem::path instance(const std::string& id) const { return data() / "instances" / id; }
  void add_profile(const Profile& profile) {
    backend->state().profiles.with([&](std::vector<Profile>& list) { list.push_back(profile); });
  }
  CommandAnswer export_pack(const std::string& id, const std::filesystem::path& path) {
    json::Object args{{"profileId", id}, {"exportPath", path.string()}};
    return call("export_mrpack", json::to_compact(json::Value(args)));
  }
  CommandAnswer import_pack(const std::filesystem::path& path) {
    json::Object args{{"filePath", path.string()}};
    return call("import_mrpack", json::to_compact(json::Value(args)));
  }
};

}  // namespace fenro::testing
