/*
 * Checks how the data and log folders are chosen, first with the bases passed in as plain
 * arguments, then through the real environment. The table test touches no process state. The
 * environment test changes variables for the whole process, so scoped guards put the old values
 * back when each scope ends.
 */
#include "src/platform/data_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace fenro {
namespace {

// The one `xdg` value stands in for both the data and the state base, so a row covers both
// functions.
struct DirCase {
  const char* xdg;
  const char* home;
  std::string data_dir;
  std::string log_dir;
};

TEST(DataDir, ChoosesXdgThenHomeThenCurrentFolder) {
  const DirCase cases[] = {
      {"/x/data", "/home/u", "/x/data/.fenroclient", "/x/data/org.fenro/logs"},
      {"/x/data/", "/home/u", "/x/data/.fenroclient", "/x/data/org.fenro/logs"},
      {nullptr, "/home/u", "/home/u/.local/share/.fenroclient", "/home/u/.local/state/org.fenro/logs"},
      {"", "/home/u", "/home/u/.local/share/.fenroclient", "/home/u/.local/state/org.fenro/logs"},
      // A relative base would follow the current folder around: it is ignored.
      {"rel/data", "/home/u", "/home/u/.local/share/.fenroclient", "/home/u/.local/state/org.fenro/logs"},
      {nullptr, nullptr, "./.fenroclient", "./org.fenro/logs"},
      {"", "", "./.fenroclient", "./org.fenro/logs"},
      {nullptr, "relative-home", "./.fenroclient", "./org.fenro/logs"},
  };
  for (const auto& c : cases) {
    // A null pointer cannot be appended to a std::string, hence the "(unset)" text.
    SCOPED_TRACE(std::string("xdg=") + (c.xdg ? c.xdg : "(unset)") +
                 " home=" + (c.home ? c.home : "(unset)"));
    // Both sides are normalised, so "./.fenroclient" and ".fenroclient" count as the same folder.
    EXPECT_EQ(data_dir_from(c.xdg, c.home).lexically_normal(),
              std::filesystem::path(c.data_dir).lexically_normal());
    EXPECT_EQ(log_dir_from(c.xdg, c.home, "org.fenro").lexically_normal(),
              std::filesystem::path(c.log_dir).lexically_normal());
  }
}

// Sets or unsets one variable for the life of the guard.
class EnvGuard {
 public:
  EnvGuard(const char* name, const char* value) : name_(name) {
    // Copied, since the setenv below may invalidate the pointer getenv gave; an empty optional
    // means the variable was unset, which differs from set but empty.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvGuard() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Not copied: the name must outlive the guard, as a literal does.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DataDir, DefaultsReadTheEnvironment) {
  EnvGuard home("HOME", "/tmp/fenro-home");
  {
    EnvGuard data("XDG_DATA_HOME", "/tmp/fenro-data");
    EnvGuard state("XDG_STATE_HOME", "/tmp/fenro-state");
    EXPECT_EQ(default_data_dir(), std::filesystem::path("/tmp/fenro-data/.fenroclient"));
    EXPECT_EQ(default_log_dir("org.fenro"), std::filesystem::path("/tmp/fenro-state/org.fenro/logs"));
  }
  // Unset explicitly, since the machine running the test may define them; HOME is still the
  // guarded one.
  EnvGuard data("XDG_DATA_HOME", nullptr);
  EnvGuard state("XDG_STATE_HOME", nullptr);
  EXPECT_EQ(default_data_dir(), std::filesystem::path("/tmp/fenro-home/.local/share/.fenroclient"));
  EXPECT_EQ(default_log_dir("org.fenro"),
            std::filesystem::path("/tmp/fenro-home/.local/state/org.fenro/logs"));
}

}  // namespace
}  // namespace fenro
