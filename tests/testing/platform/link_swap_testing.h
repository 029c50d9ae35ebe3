#pragma once
// A race against code that reaches names beneath a folder: one name swapped, over and over and each
// time in one step, with a link that leads elsewhere, as an attacker racing the launcher would.

#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>

namespace fenro::testing {

// Swaps "flip" in `folder` (which the test has made) with "flop", a link to `outside_target` made
// beside it, until stopped.
class LinkSwapper {
 public:
  LinkSwapper(const std::filesystem::path& folder, const std::filesystem::path& outside_target) {
    std::filesystem::create_symlink(outside_target, folder / "flop");
    thread_ = std::thread([this, dir = folder.string()] {
      const std::string flip = dir + "/flip";
      const std::string flop = dir + "/flop";
      while (!stop_.load()) {
        if (::renameat2(AT_FDCWD, flip.c_str(), AT_FDCWD, flop.c_str(), RENAME_EXCHANGE) != 0) {
          failed_ = errno;
          return;
        }
      }
    });
  }
  ~LinkSwapper() { stop(); }
  LinkSwapper(const LinkSwapper&) = delete;
  LinkSwapper& operator=(const LinkSwapper&) = delete;

  // Stops the swapping; the errno that ended it early, or 0.
  int stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return failed_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> failed_{0};
  std::thread thread_;
};

}  // namespace fenro::testing
