#pragma once
// Test helpers for the application core: a scratch data folder, a back end on
// it with an in-memory credential store and predictable ids and times.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "src/core/backend.h"
#include "src/platform/credential_store.h"
#include "src/platform/ids.h"
#include "tests/testing/model/scratch_dir_testing.h"

namespace fenro::testing {

// Ids "id-1", "id-2", ... and a clock that ticks one second per call from
// 2024-05-06T07:08:09.123Z, so every created record is predictable.
inline IdSource counting_ids() {
  auto counter = std::make_shared<std::atomic<int>>(0);
  auto ticks = std::make_shared<std::atomic<int>>(0);
  IdSource ids;
  ids.new_id = [counter] { return "id-" + std::to_string(++*counter); };
  ids.now = [ticks] {
    using namespace std::chrono;
    return system_clock::time_point(seconds(1714979289) + milliseconds(123) + seconds((*ticks)++));
  };
  return ids;
}

// Options of a back end on `data_dir` as tests start it: the credentials in memory (a fresh store
// unless one is given), predictable ids and times; endpoints, events and commands left to the test.
inline BackendOptions test_backend_options(std::filesystem::path data_dir,
                                           std::shared_ptr<CredentialStore> credentials = nullptr) {
  BackendOptions options;
  options.data_dir = std::move(data_dir);
  options.credentials = credentials ? std::move(credentials) : std::make_shared<MemoryCredentialStore>();
  options.ids = counting_ids();
  return options;
}

// A profile as the page sends it; id and created are whatever the page had.
inline std::string profile_json(const std::string& id, const std::string& name) {
  return R"({"id":")" + id + R"(","name":")" + name +
         R"(","icon":"sword","mc_version":"1.20.1","loader_type":"fabric","loader_version":"0.15.0",)"
         R"("java_path":null,"memory_mb":2048,"jvm_args":"-Xss2m","game_args":"","resolution_width":1280,)"
         R"("resolution_height":720,"game_dir":"","last_played":null,"total_playtime":7,"created":""})";
}

// A back end on a scratch folder (or on `data_dir` when given).
class CoreFixture : public ::testing::Test {
 protected:
  void start(std::filesystem::path data_dir = {}) {
    backend.reset();
    BackendOptions options = test_backend_options(data_dir.empty() ? dir.path() / "data" : data_dir, store);
    backend = std::make_unique<Backend>(std::move(options));
  }
  std::filesystem::path data() const { return backend->state().data_dir; }
  CommandAnswer call(const std::string& name, const std::string& args = "{}") {
    return backend->call(name, args);
  }
  static CommandAnswer ok(std::string json) { return {true, std::move(json)}; }
  static CommandAnswer fail(std::string text) { return {false, std::move(text)}; }

  ScratchDir dir{"fenro-core"};
  std::shared_ptr<MemoryCredentialStore> store = std::make_shared<MemoryCredentialStore>();
  std::unique_ptr<Backend> backend;
};

}  // namespace fenro::testing

namespace fenro {
inline void PrintTo(const CommandAnswer& answer, std::ostream* out) {
  *out << (answer.ok ? "ok: " : "error: ") << answer.text;
}
}  // namespace fenro
