/*
 * Compares the payload text byte for byte, so key order, number form, escaping and the handling of
 * an absent pid are pinned together.
 */
#include "model/launch_progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fenro {
namespace {

TEST(LaunchProgress, PayloadHasSortedKeysAndPidOnlyWhenGiven) {
  struct Case {
    LaunchProgress progress;
    std::string json;
  };
  // The third case computes 40.0 / 40 * 0.2 + 0.3 = 0.5. A pid of 0 is still written, because the
  // payload asks whether the optional holds a value, not whether the number is nonzero.
  const std::vector<Case> cases = {
      {{"auth", "Refreshing authentication...", 0.0, std::nullopt},
       R"({"message":"Refreshing authentication...","progress":0.0,"stage":"auth"})"},
      {{"fabric", "Setting up Fabric loader...", 0.05, std::nullopt},
       R"({"message":"Setting up Fabric loader...","progress":0.05,"stage":"fabric"})"},
      {{"libraries", "Libraries: 40/40", 40.0 / 40 * 0.2 + 0.3, std::nullopt},
       R"({"message":"Libraries: 40/40","progress":0.5,"stage":"libraries"})"},
      {{"running", "Minecraft is running!", 1.0, 48213},
       R"({"message":"Minecraft is running!","pid":48213,"progress":1.0,"stage":"running"})"},
      {{"running", "Minecraft is running!", 1.0, 0u},
       R"({"message":"Minecraft is running!","pid":0,"progress":1.0,"stage":"running"})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(launch_progress_json(c.progress), c.json);
    EXPECT_EQ(json::to_compact(launch_progress_value(c.progress)), c.json);
  }
}

TEST(LaunchProgress, MessageIsEscapedLikeAnyText) {
  LaunchProgress progress{"mods", "Installing \"3\" resources...\n", 0.82, std::nullopt};
  // The expected text is a raw string, so its \n is a backslash and an n, while the message holds
  // a real line break.
  EXPECT_EQ(launch_progress_json(progress),
            R"({"message":"Installing \"3\" resources...\n","progress":0.82,"stage":"mods"})");
}

}  // namespace
}  // namespace fenro
