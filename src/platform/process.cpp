#include "src/platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <set>

#include "model/result_macros.h"
#include "src/platform/io_error.h"

extern char** environ;

namespace fenro {
namespace {

using Clock = std::chrono::steady_clock;

// A descriptor that becomes readable when the child exits (Linux 5.3 and later); -1 when the
// kernel has none, and the wait then looks at the child every few milliseconds instead.
int open_pidfd(int pid) {
#ifdef SYS_pidfd_open
  long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) return static_cast<int>(fd);
#endif
  (void)pid;
  return -1;
}

// Owns the spawn attribute objects for the duration of one start.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

std::vector<std::string> child_environment(const std::vector<std::pair<std::string, std::string>>& env_set) {
  std::set<std::string> replaced;
  for (const auto& [name, value] : env_set) replaced.insert(name);
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view entry(*e);
    const std::string name(entry.substr(0, entry.find('=')));
    if (!replaced.count(name)) env.emplace_back(entry);
  }
  for (const auto& [name, value] : env_set) env.push_back(name + "=" + value);
  return env;
}

std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

ProcessExit exit_from_status(int status) {
  ProcessExit out;
  if (WIFSIGNALED(status)) {
    out.signal = WTERMSIG(status);
    out.exit_code = 128 + out.signal;
  } else {
    out.exit_code = WEXITSTATUS(status);
  }
  return out;
}

}  // namespace

ChildProcess::ChildProcess(int pid, int pidfd, int out_fd, int err_fd, std::size_t tail_limit,
                           std::size_t head_limit)
    : pid_(pid),
      pidfd_(pidfd),
      out_fd_(out_fd),
      err_fd_(err_fd),
      tail_limit_(tail_limit),
      head_limit_(head_limit) {}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::move(other.pidfd_)),
      out_fd_(std::move(other.out_fd_)),
      err_fd_(std::move(other.err_fd_)),
      reaped_(std::exchange(other.reaped_, true)),
      tail_limit_(other.tail_limit_),
      head_limit_(other.head_limit_),
      tail_(std::move(other.tail_)),
      head_(std::move(other.head_)),
      result_(std::move(other.result_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    kill_and_reap();
    close_fds();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::move(other.pidfd_);
    out_fd_ = std::move(other.out_fd_);
    err_fd_ = std::move(other.err_fd_);
    reaped_ = std::exchange(other.reaped_, true);
    tail_limit_ = other.tail_limit_;
    head_limit_ = other.head_limit_;
    tail_ = std::move(other.tail_);
    head_ = std::move(other.head_);
    result_ = std::move(other.result_);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  kill_and_reap();
  close_fds();
}

void ChildProcess::kill_and_reap() {
  if (pid_ <= 0 || reaped_) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
}

void ChildProcess::close_fds() {
  pidfd_.reset();
  out_fd_.reset();
  err_fd_.reset();
}

void ChildProcess::take(int fd, const char* data, std::size_t size) {
  if (fd == out_fd_.get()) {
    if (tail_limit_ == 0) return;
    tail_.append(data, size);
    // Trim in batches: the buffer stays below twice the limit plus one read.
    if (tail_.size() > 2 * tail_limit_) tail_.erase(0, tail_.size() - tail_limit_);
  } else if (head_.size() < head_limit_) {
    head_.append(data, std::min(size, head_limit_ - head_.size()));
  }
}

// Reads what the pipe holds now (one chunk, or everything when `drain_all`). Returns false and
// closes the descriptor at end of file or on an error.
bool ChildProcess::read_available(ScopedFd& fd, bool drain_all) {
  std::array<char, 64 * 1024> buffer;
  // A drain reads at most what a full pipe can hold, so a writer that outlives the child and keeps
  // writing cannot hold the wait forever.
  int chunks_left = drain_all ? 64 : 1;
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n > 0) {
      take(fd.get(), buffer.data(), static_cast<std::size_t>(n));
      if (--chunks_left == 0) return true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    fd.reset();
    return false;
  }
}

Result<ProcessExit> ChildProcess::wait_until(std::optional<Clock::time_point> deadline) {
  if (result_) return *result_;
  if (pid_ <= 0) return err(io_error_text(ECHILD));

  bool exited = false;
  int status = 0;
  int wait_errno = 0;
  auto check_exit = [&] {
    for (;;) {
      pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        exited = true;
        reaped_ = true;
        return;
      }
      if (r == 0) return;
      if (errno == EINTR) continue;
      wait_errno = errno;
      reaped_ = true;  // nothing left that we could reap
      return;
    }
  };

  while (!exited && wait_errno == 0) {
    std::array<pollfd, 3> fds{};
    nfds_t count = 0;
    const int pidfd_index = pidfd_ ? static_cast<int>(count) : -1;
    if (pidfd_) fds[count++] = {pidfd_.get(), POLLIN, 0};
    if (out_fd_) fds[count++] = {out_fd_.get(), POLLIN, 0};
    if (err_fd_) fds[count++] = {err_fd_.get(), POLLIN, 0};

    int timeout_ms = -1;
    if (!pidfd_) timeout_ms = 10;
    if (deadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      const int left_ms = static_cast<int>(std::max<long long>(0, std::min<long long>(left, 60'000)));
      timeout_ms = timeout_ms < 0 ? left_ms : std::min(timeout_ms, left_ms);
    }
    int ready = ::poll(fds.data(), count, timeout_ms);
    if (ready < 0 && errno != EINTR) {
      wait_errno = errno;
      break;
    }
    for (nfds_t i = 0; ready > 0 && i < count; ++i) {
      if (static_cast<int>(i) == pidfd_index || fds[i].revents == 0) continue;
      if (fds[i].fd == out_fd_.get()) {
        read_available(out_fd_, false);
      } else if (fds[i].fd == err_fd_.get()) {
        read_available(err_fd_, false);
      }
    }
    if (pidfd_index < 0 || (ready > 0 && fds[pidfd_index].revents != 0)) check_exit();
    if (!exited && wait_errno == 0 && deadline && Clock::now() >= *deadline) {
      kill_and_reap();
      close_fds();
      result_ = Result<ProcessExit>(err("timed out"));
      return *result_;
    }
  }

  // The child is gone: take what is still buffered in the pipes, but do not wait for writers it
  // may have left behind (a process it started that keeps the pipe open).
  if (out_fd_) read_available(out_fd_, true);
  if (err_fd_) read_available(err_fd_, true);
  close_fds();

  if (!exited) {
    result_ = Result<ProcessExit>(err(io_error_text(wait_errno != 0 ? wait_errno : ECHILD)));
    return *result_;
  }
  ProcessExit out = exit_from_status(status);
  if (tail_.size() > tail_limit_) tail_.erase(0, tail_.size() - tail_limit_);
  out.stdout_tail = std::move(tail_);
  out.stderr_head = std::move(head_);
  result_ = Result<ProcessExit>(std::move(out));
  return *result_;
}

Result<ProcessExit> ChildProcess::wait_checked() { return wait_until(std::nullopt); }

ProcessExit ChildProcess::wait() {
  auto r = wait_checked();
  if (r.ok()) return *r;
  ProcessExit failed;
  failed.exit_code = -1;
  return failed;
}

Result<ChildProcess> spawn_process(const ProcessSpec& spec) {
  if (spec.argv.empty()) return err(io_error_text(EINVAL));

  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return err(io_error_text(errno));
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    const int e = errno;
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return err(io_error_text(e));
  }
  // Only our ends are non-blocking; the child's ends stay blocking as programs expect.
  ::fcntl(out_pipe[0], F_SETFL, O_NONBLOCK);
  ::fcntl(err_pipe[0], F_SETFL, O_NONBLOCK);

  SpawnSetup setup;
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&setup.actions, err_pipe[1], 2);
  if (!spec.cwd.empty()) posix_spawn_file_actions_addchdir_np(&setup.actions, spec.cwd.c_str());
  // Descriptors that other code opened without close-on-exec must not leak into the child either.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);

  // The child starts with no blocked signals and default handlers, whatever the launcher changed.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2, SIGXFSZ}) {
    sigaddset(&defaults, sig);
  }
  posix_spawnattr_setsigdefault(&setup.attr, &defaults);
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> args = spec.argv;
  std::vector<char*> argv = c_strings(args);
  std::vector<std::string> env = child_environment(spec.env_set);
  std::vector<char*> envp = c_strings(env);

  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, args[0].c_str(), &setup.actions, &setup.attr, argv.data(), envp.data());
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (rc != 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    return err(io_error_text(rc));
  }
  return ChildProcess(pid, open_pidfd(pid), out_pipe[0], err_pipe[0], spec.stdout_tail_limit,
                      spec.stderr_head_limit);
}

Result<ProcessExit> run_process(const ProcessSpec& spec, std::chrono::milliseconds timeout) {
  ASSIGN_OR_RETURN(auto child, spawn_process(spec));
  // A timeout too large to add to the clock means no deadline at all.
  const auto now = Clock::now();
  std::optional<Clock::time_point> deadline;
  if (timeout < std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now)) {
    deadline = now + std::chrono::duration_cast<Clock::duration>(timeout);
  }
  return child.wait_until(deadline);
}

}  // namespace fenro
