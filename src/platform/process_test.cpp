/*
 * Runs real shell commands through run_process and spawn_process and checks what comes back: exit
 * code or signal, the kept part of each stream, and start or timeout errors. The run_process tests
 * cover a whole run in one call, while the ChildProcess tests hold the handle themselves to check
 * moving, repeated waiting and destruction. Where a child must have ended, its process id is
 * probed afterwards, which also shows that it was reaped.
 */
#include "src/platform/process.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "tests/testing/model/scratch_dir_testing.h"

namespace fenro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

// Leaves the other fields at their defaults: the current folder, an unchanged environment and 64
// KiB kept per stream.
ProcessSpec shell(const std::string& script) {
  ProcessSpec spec;
  spec.argv = {"/bin/sh", "-c", script};
  return spec;
}

// True when no process (not even an unreaped one) has this id any more.
bool gone(int pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

TEST(RunProcess, ReportsExitCodesAndSignalsApart) {
  struct Case {
    std::string script;
    int exit_code;
    int signal;
  };
  // In the last three rows the shell signals itself. SIGTERM is 15, so its exit code is 143; only
  // the signal field tells this apart from a plain "exit 143".
  const Case cases[] = {
      {"exit 0", 0, 0},
      {"exit 1", 1, 0},
      {"exit 3", 3, 0},
      {"exit 255", 255, 0},
      {"kill -TERM $$", 128 + SIGTERM, SIGTERM},
      {"kill -KILL $$", 128 + SIGKILL, SIGKILL},
      {"kill -SEGV $$", 128 + SIGSEGV, SIGSEGV},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    auto r = run_process(shell(c.script), 60s);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->exit_code, c.exit_code);
    EXPECT_EQ(r->signal, c.signal);
  }
}

TEST(RunProcess, CapturesBothStreamsAndGivesNoInput) {
  auto r = run_process(shell("printf 'out line\\n'; printf 'err line\\n' >&2; cat; echo \"cat=$?\""), 60s);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->stdout_tail, "out line\ncat=0\n");  // cat read an empty standard input
  EXPECT_EQ(r->stderr_head, "err line\n");
}

TEST(RunProcess, KeepsTheTailOfOutputAndTheHeadOfErrors) {
  // The limits equal the length of the wanted part: the last 100 bytes of output are exactly the
  // B's, and the first 100 of the error output exactly the C's.
  ProcessSpec spec = shell(
      "head -c 1000 /dev/zero | tr '\\0' A; head -c 100 /dev/zero | tr '\\0' B;"
      "head -c 100 /dev/zero | tr '\\0' C >&2; head -c 1000 /dev/zero | tr '\\0' D >&2");
  spec.stdout_tail_limit = 100;
  spec.stderr_head_limit = 100;
  auto r = run_process(spec, 60s);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->stdout_tail, std::string(100, 'B'));
  EXPECT_EQ(r->stderr_head, std::string(100, 'C'));

  // With a limit of 0 the pipes are still read, but nothing is kept.
  spec.stdout_tail_limit = 0;
  spec.stderr_head_limit = 0;
  r = run_process(spec, 60s);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->stdout_tail, "");
  EXPECT_EQ(r->stderr_head, "");
}

TEST(RunProcess, ChattyChildOnBothStreamsNeverBlocks) {
  // Each order fills one pipe completely before the other is touched: a reader that waits on one
  // stream only would deadlock with the child.
  const std::string err_first =
      "echo FIRST-ERR >&2; head -c 5000000 /dev/zero | tr '\\0' e >&2;"
      "head -c 5000000 /dev/zero | tr '\\0' o; echo LAST-OUT";
  const std::string out_first =
      "head -c 5000000 /dev/zero | tr '\\0' o; echo LAST-OUT;"
      "echo FIRST-ERR >&2; head -c 5000000 /dev/zero | tr '\\0' e >&2";
  for (const auto& script : {err_first, out_first}) {
    ProcessSpec spec = shell(script);
    spec.stdout_tail_limit = 4096;
    spec.stderr_head_limit = 4096;
    auto r = run_process(spec, 120s);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->exit_code, 0);
    // "LAST-OUT" and its newline take 9 of the 4096 bytes kept, "FIRST-ERR" and its newline 10;
    // the filler makes up the rest.
    EXPECT_EQ(r->stdout_tail, std::string(4096 - 9, 'o') + "LAST-OUT\n");
    EXPECT_EQ(r->stderr_head, "FIRST-ERR\n" + std::string(4096 - 10, 'e'));
  }
}

TEST(RunProcess, MemoryStaysBoundedForHugeOutput) {
  // ru_maxrss is the peak of the whole process so far, so the difference shows only how far this
  // run raised it.
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  // Both writers run at once, and the final wait keeps the shell alive until the background one
  // has finished.
  ProcessSpec spec = shell("head -c 300000000 /dev/zero & head -c 300000000 /dev/zero >&2; wait");
  auto r = run_process(spec, 300s);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->stdout_tail.size(), 64u * 1024);
  EXPECT_EQ(r->stderr_head.size(), 64u * 1024);
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  // 600 MB went through; keeping it would have grown the peak far beyond this.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64L * 1024);  // kilobytes
}

TEST(RunProcess, TimeoutKillsAndReapsTheChild) {
  testing::ScratchDir scratch("fenro-proc");
  const fs::path dir = scratch.path();
  // exec turns the shell into sleep under the same process id, so the id in the file is that of
  // the process the timeout kills.
  ProcessSpec spec = shell("echo $$ > pid; exec sleep 100");
  spec.cwd = dir;
  auto r = run_process(spec, 300ms);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "timed out");

  std::string pid_text;
  {
    FILE* f = fopen((dir / "pid").c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buf[32] = {};
    ASSERT_NE(fgets(buf, sizeof buf, f), nullptr);
    fclose(f);
    pid_text = buf;
  }
  // An unreaped child would still answer signal 0, so this proves the kill and the reaping both
  // happened before run_process returned.
  EXPECT_TRUE(gone(std::stoi(pid_text)));
  fs::remove_all(dir);
}

TEST(RunProcess, DoesNotWaitForProcessesTheChildLeftBehind) {
  // The shell exits at once; its background sleep still holds both pipes open.
  auto r = run_process(shell("sleep 100 & echo $!"), 60s);
  // Waiting for end of file on the pipes would end in "timed out" here; the wait follows the
  // shell's exit and then takes only what is already buffered.
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->exit_code, 0);
  // The output is the sleep's process id; it is killed here so that it does not outlive the test.
  const int leftover = std::stoi(r->stdout_tail);
  ::kill(leftover, SIGKILL);
}

TEST(RunProcess, HonoursFolderAndEnvironment) {
  testing::ScratchDir scratch("fenro-proc");
  // Resolved first, so that a symbolic link in the scratch path cannot make the comparison with
  // pwd fail.
  const fs::path dir = fs::canonical(scratch.path());
  setenv("FENRO_INHERITED", "from parent", 1);
  setenv("FENRO_REPLACED", "old value", 1);

  // The grep count must be 1: the inherited entry is left out when the new one is added, so the
  // child does not see the name twice.
  ProcessSpec spec =
      shell("pwd; echo \"$FENRO_INHERITED|$FENRO_REPLACED|$FENRO_ADDED\"; env | grep -c '^FENRO_REPLACED='");
  spec.cwd = dir;
  // The second value contains "=" itself; just the first "=" of an entry separates name from
  // value.
  spec.env_set = {{"FENRO_REPLACED", "new value"}, {"FENRO_ADDED", "a=b c"}};
  auto r = run_process(spec, 60s);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->stdout_tail, dir.string() + "\nfrom parent|new value|a=b c\n1\n");

  // Without a folder the child starts in ours.
  r = run_process(shell("pwd"), 60s);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->stdout_tail, fs::current_path().string() + "\n");
  fs::remove_all(dir);
}

TEST(RunProcess, StartFailuresAreErrorsNotCrashes) {
  struct Case {
    std::vector<std::string> argv;
    std::string cwd;
    std::string error;
  };
  // A bad folder fails as a start error too, because the change of folder is part of the spawn.
  // The empty argv is turned down before any pipe is made.
  const Case cases[] = {
      {{"/nonexistent/java"}, "", "No such file or directory (os error 2)"},
      {{"fenro-no-such-program-anywhere", "-version"}, "", "No such file or directory (os error 2)"},
      {{"/tmp"}, "", "Permission denied (os error 13)"},
      {{"/bin/true"}, "/nonexistent/folder", "No such file or directory (os error 2)"},
      {{}, "", "Invalid argument (os error 22)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argv.empty() ? "(empty)" : c.argv[0]);
    ProcessSpec spec;
    spec.argv = c.argv;
    spec.cwd = c.cwd;
    auto r = run_process(spec, 60s);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
    // run_process starts its child through spawn_process, so both must report the same text.
    auto child = spawn_process(spec);
    ASSERT_FALSE(child.ok());
    EXPECT_EQ(child.error(), c.error);
  }
}

TEST(RunProcess, SearchesThePathForBareNames) {
  ProcessSpec spec;
  // No slash in the name, so the program is looked up in PATH.
  spec.argv = {"sh", "-c", "echo found"};
  auto r = run_process(spec, 60s);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->stdout_tail, "found\n");
}

TEST(ChildProcess, WaitAnswersTheExitOnceAndAgain) {
  auto child = spawn_process(shell("echo hello; echo oops >&2; exit 7"));
  ASSERT_TRUE(child.ok()) << child.error();
  EXPECT_GT(child->pid(), 0);
  // The move leaves the source without a process id, so destroying it later does not kill the
  // child that `moved` now owns.
  ChildProcess moved = std::move(child).value();
  ProcessExit first = moved.wait();
  EXPECT_EQ(first.exit_code, 7);
  EXPECT_EQ(first.signal, 0);
  EXPECT_EQ(first.stdout_tail, "hello\n");
  EXPECT_EQ(first.stderr_head, "oops\n");
  // Answered from the stored result; the process has been reaped, so asking the system again would
  // fail.
  auto again = moved.wait_checked();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->exit_code, 7);
  EXPECT_EQ(again->stdout_tail, "hello\n");
  EXPECT_TRUE(gone(moved.pid()));
}

TEST(ChildProcess, DestroyingARunningChildKillsAndReapsIt) {
  int pid = 0;
  {
    auto child = spawn_process(shell("exec sleep 100"));
    ASSERT_TRUE(child.ok()) << child.error();
    pid = child->pid();
    // Shows the child is alive before the scope ends, so its absence afterwards is the
    // destructor's work.
    ASSERT_FALSE(gone(pid));
  }
  EXPECT_TRUE(gone(pid));

  // Replacing a child by assignment ends the one that was there.
  auto first = spawn_process(shell("exec sleep 100"));
  auto second = spawn_process(shell("exit 4"));
  ASSERT_TRUE(first.ok() && second.ok());
  pid = first->pid();
  ChildProcess holder = std::move(first).value();
  // Kills and reaps the sleeping child before taking over the other; the exit code 4 below shows
  // that the new child was left to finish.
  holder = std::move(second).value();
  EXPECT_TRUE(gone(pid));
  EXPECT_EQ(holder.wait().exit_code, 4);
}

TEST(ChildProcess, InheritsNoDescriptorsOfTheLauncher) {
  // Opened without close-on-exec, as careless code elsewhere in the process might.
  const int leaky = ::open("/dev/null", O_RDONLY);
  // Descriptors 0 to 2 exist in the child anyway, so only a number from 3 up can reveal a leak.
  ASSERT_GE(leaky, 3);
  auto r = run_process(shell("ls /proc/$$/fd"), 60s);
  ::close(leaky);
  ASSERT_TRUE(r.ok()) << r.error();
  // Just the three standard streams: everything from 3 up is closed as the last step before the
  // program starts.
  EXPECT_EQ(r->stdout_tail, "0\n1\n2\n");
}

}  // namespace
}  // namespace fenro
