#pragma once
// Helpers for the launch tests: a recorder for the events a launch sends, the
// fake game (a Java program compiled at build time) behind a fake "java" that
// claims a chosen version, the files the fake game leaves behind, and the fake
// game services with the version documents of every era.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/json.h"
#include "src/core/events.h"
#include "tests/fakes/fake_game_services.h"
#include "tests/testing/core/core_testing.h"

namespace fenro::testing {

struct SentEvent {
  std::string name;
  std::string payload;  // compact JSON
};

// Records every event; safe to call from any thread.
class EventRecorder {
 public:
  EventSink sink() {
    return [this](std::string_view name, std::string_view payload) {
      std::lock_guard lock(mutex_);
      events_.push_back({std::string(name), std::string(payload)});
    };
  }
  std::vector<SentEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<SentEvent> named(std::string_view name) const {
    std::vector<SentEvent> out;
    for (SentEvent& event : events()) {
      if (event.name == name) out.push_back(std::move(event));
    }
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<SentEvent> events_;
};

// One "launch:progress" payload, read back.
struct Report {
  std::string stage;
  std::string message;
  double progress = 0;
  bool has_pid = false;
  std::uint64_t pid = 0;
};

inline Report read_report(const std::string& payload) {
  Report report;
  auto value = json::parse(payload);
  EXPECT_TRUE(value.ok()) << payload;
  if (!value.ok() || !value->is_object()) return report;
  const json::Object& object = value->as_object();
  report.stage = object.at("stage").as_string();
  report.message = object.at("message").as_string();
  const json::Value& progress = object.at("progress");
  report.progress = progress.is_double() ? progress.as_double() : static_cast<double>(progress.as_u64());
  if (auto pid = object.find("pid"); pid != object.end()) {
    report.has_pid = true;
    report.pid = pid->second.as_u64();
  }
  return report;
}

inline void make_executable_script(const std::filesystem::path& path, const std::string& text) {
  write_text(path, text);
  ::chmod(path.c_str(), 0755);
}

#if defined(FENRO_TEST_JAVA) && defined(FENRO_FAKE_GAME_CLASSES)
// The JDK the fake game was compiled with, and the folder of its classes.
inline constexpr const char* kTestJava = FENRO_TEST_JAVA;
inline constexpr const char* kFakeGameClasses = FENRO_FAKE_GAME_CLASSES;

// A runtime folder "<jvm_folder>/<name>/bin/java" whose "java" answers
// "-version" with `version` and runs everything else on the test JDK.
inline std::filesystem::path write_fake_java(const std::filesystem::path& jvm_folder, const std::string& name,
                                             const std::string& version) {
  const std::filesystem::path program = jvm_folder / name / "bin" / "java";
  make_executable_script(program,
                         "#!/bin/sh\n"
                         "if [ \"$1\" = \"-version\" ]; then\n"
                         "  echo 'openjdk version \"" +
                             version +
                             "\" 2024-01-16' >&2\n"
                             "  exit 0\n"
                             "fi\n"
                             "exec '" +
                             std::string(kTestJava) + "' \"$@\"\n");
  return program;
}

// The JVM argument that puts the fake game's classes before any jar of the
// class path, so its entry classes stand in for the game's and Fabric's.
inline std::string fake_game_boot_argument() { return std::string("-Xbootclasspath/a:") + kFakeGameClasses; }
#endif

#ifdef FENRO_SOURCE_DIR
// The fake game services with the committed version documents of every era too.
inline fakes::GameServicesOptions with_version_fixtures() {
  fakes::GameServicesOptions options;
  options.fixtures = std::filesystem::path(FENRO_SOURCE_DIR) / "tests" / "fixtures";
  return options;
}
#endif

// What the fake game asks for, written into its working folder before it starts.
inline void script_fake_game(const std::filesystem::path& game_dir, int exit_code, const std::string& out,
                             const std::string& error) {
  write_text(game_dir / "fake-game-exit", std::to_string(exit_code));
  write_text(game_dir / "fake-game-stdout", out);
  write_text(game_dir / "fake-game-stderr", error);
}

// The entry class the fake game ran through, then its process's command line
// (program, JVM arguments, main class, game arguments).
inline std::vector<std::string> fake_game_record(const std::filesystem::path& game_dir) {
  std::vector<std::string> out;
  const std::string bytes = read_text(game_dir / "fake-game-args");
  std::string current;
  for (char c : bytes) {
    if (c == '\0') {
      out.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  return out;
}

}  // namespace fenro::testing
