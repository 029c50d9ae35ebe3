#pragma once
// Child processes: started from an argument vector (never through a shell), standard input from
// /dev/null, standard output and error piped back and read concurrently, so a child that writes a lot
// never blocks on a full pipe. Memory stays bounded: only the tail of standard output and the head
// of the error output are kept, the rest is read and dropped.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/result.h"
#include "src/platform/scoped_fd.h"

namespace fenro {

struct ProcessSpec {
  // argv[0] is the program; when it has no '/' it is searched in the launcher's own PATH.
  std::vector<std::string> argv;
  std::filesystem::path cwd;                                 // empty: the launcher's own current folder
  std::vector<std::pair<std::string, std::string>> env_set;  // added or replaced variables
  std::size_t stdout_tail_limit = 64 * 1024;                 // keep the LAST n bytes of standard output
  std::size_t stderr_head_limit = 64 * 1024;                 // keep the FIRST n bytes of error output
};

struct ProcessExit {
  // The exit code; for a child ended by a signal 128 + the signal number (never 0 then).
  int exit_code = 0;
  int signal = 0;  // the signal that ended the child, 0 when it exited by itself
  std::string stdout_tail;
  std::string stderr_head;
};

class ChildProcess {
 public:
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // A child that is still running is killed and reaped.
  ~ChildProcess();

  int pid() const { return pid_; }

  // Blocks until the child has exited, reading both pipes meanwhile. A second call answers the same.
  // If the system cannot report the exit, exit_code is -1 (wait_checked says why).
  ProcessExit wait();
  // The same, with the failure of the wait itself as an error.
  Result<ProcessExit> wait_checked();

 private:
  friend Result<ChildProcess> spawn_process(const ProcessSpec& spec);
  friend Result<ProcessExit> run_process(const ProcessSpec& spec, std::chrono::milliseconds timeout);

  ChildProcess(int pid, int pidfd, int out_fd, int err_fd, std::size_t tail_limit, std::size_t head_limit);
  // Waits until the child exits or `deadline` passes; then the child is killed and "timed out" answered.
  Result<ProcessExit> wait_until(std::optional<std::chrono::steady_clock::time_point> deadline);
  bool read_available(ScopedFd& fd, bool drain_all);
  void take(int fd, const char* data, std::size_t size);
  void kill_and_reap();
  void close_fds();

  int pid_ = -1;
  ScopedFd pidfd_;
  ScopedFd out_fd_;
  ScopedFd err_fd_;
  bool reaped_ = false;
  std::size_t tail_limit_ = 0;
  std::size_t head_limit_ = 0;
  std::string tail_;
  std::string head_;
  std::optional<Result<ProcessExit>> result_;
};

// Starts the child. Failure to start (program missing, not executable, bad cwd): io_error_text.
Result<ChildProcess> spawn_process(const ProcessSpec& spec);

// Runs the child to its end. When it has not ended after `timeout` it is killed (SIGKILL), reaped,
// and the error is "timed out". Start failure: io_error_text.
Result<ProcessExit> run_process(const ProcessSpec& spec, std::chrono::milliseconds timeout);

}  // namespace fenro
