// Start-up benchmark: the launcher against a bare WebKitGTK window (bench/bare_window)
// loading an empty page the same way.  Run it through bench/startup.sh, which gives it a
// display; run by hand, never by the tests.
//
//   bench_startup <fenroclient> <bare_window> [runs]
//
// Per run and program: the time from just before exec to the line "fenro-first-paint"
// on the program's standard output (written when the page's double requestAnimationFrame
// has fired; the launcher writes it when FENRO_BENCH_FIRST_PAINT=1), then, after the page
// has settled, the summed PSS (/proc/<pid>/smaps_rollup) of the program and every process
// below it (the WebKit web and network processes), also split into the program, its web
// process and the rest.  The two programs alternate, so load on the machine falls on both
// alike.  Prints the medians and the two ratios (goal: <= 1.15), and for the first paint also
// the spread of the ratios of each run's back-to-back pair: on a shared machine one median can
// move by a tenth from one call to the next.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto paint_timeout = std::chrono::seconds(60);
constexpr auto settle_time = std::chrono::milliseconds(2000);

// The PSS split by process: the program itself, WebKit's web process(es), the rest
// (WebKit's network process).
enum Part { kProgram, kWeb, kOther, kParts };

struct Sample {
  double first_paint_ms = 0;
  double pss_mib = 0;
  double part_mib[kParts] = {0, 0, 0};
};

std::optional<int> parent_of(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(text.substr(close + 2));
  char state = 0;
  int ppid = 0;
  rest >> state >> ppid;
  return ppid;
}

// The process and every descendant.
std::set<int> process_tree(int root) {
  std::set<int> tree{root};
  bool grew = true;
  while (grew) {
    grew = false;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename();
      if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
      int pid = std::stoi(name);
      if (tree.count(pid)) continue;
      auto ppid = parent_of(pid);
      if (ppid && tree.count(*ppid)) grew = tree.insert(pid).second || grew;
    }
  }
  return tree;
}

std::string command_name(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

double pss_kib(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Pss:", 0) == 0) return std::stod(line.substr(4));
  }
  return 0;
}

std::optional<Sample> measure(const std::string& program) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};

  pid_t pid = 0;
  auto start = Clock::now();
  int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    std::fprintf(stderr, "cannot start %s\n", program.c_str());
    return std::nullopt;
  }

  std::optional<Sample> sample;
  std::string buffer;
  while (Clock::now() - start < paint_timeout) {
    pollfd fd{out[0], POLLIN, 0};
    if (poll(&fd, 1, 100) <= 0) continue;
    char chunk[4096];
    ssize_t n = read(out[0], chunk, sizeof chunk);
    if (n <= 0) break;
    buffer.append(chunk, static_cast<std::size_t>(n));
    if (buffer.find("fenro-first-paint\n") != std::string::npos) {
      sample = Sample{std::chrono::duration<double, std::milli>(Clock::now() - start).count(), 0};
      break;
    }
  }
  if (sample) {
    std::this_thread::sleep_for(settle_time);
    for (int member : process_tree(pid)) {
      double mib = pss_kib(member) / 1024.0;
      Part part = member == pid                                         ? kProgram
                  : command_name(member).starts_with("WebKitWebProces") ? kWeb
                                                                        : kOther;
      sample->part_mib[part] += mib;
      sample->pss_mib += mib;
    }
  } else {
    std::fprintf(stderr, "%s never reported its first paint\n", program.c_str());
  }

  // Ending the program ends its WebKit processes; wait for all of them.
  std::set<int> tree = process_tree(pid);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  close(out[0]);
  for (int i = 0; i < 100; ++i) {
    bool any = false;
    for (int member : tree) any = any || (member != pid && kill(member, 0) == 0);
    if (!any) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return sample;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The value below which the given fraction of the values lie (nearest rank).
double quantile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  std::size_t rank = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(rank, values.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: bench_startup <fenroclient> <bare_window> [runs]\n");
    return 2;
  }
  const std::string programs[2] = {fs::absolute(argv[1]).string(), fs::absolute(argv[2]).string()};
  const char* names[2] = {"fenroclient", "bare window"};
  int runs = argc == 4 ? std::atoi(argv[3]) : 5;
  if (runs < 1) runs = 1;

  std::vector<double> paint[2], pss[2], part[2][kParts];
  for (int run = 0; run < runs; ++run) {
    for (int which = 0; which < 2; ++which) {
      auto sample = measure(programs[which]);
      if (!sample) return 1;
      paint[which].push_back(sample->first_paint_ms);
      pss[which].push_back(sample->pss_mib);
      for (int p = 0; p < kParts; ++p) part[which][p].push_back(sample->part_mib[p]);
      std::printf(
          "run %d  %-12s first paint %7.1f ms   PSS %6.1f MiB (program %5.1f, web %5.1f, other %5.1f)\n",
          run + 1, names[which], sample->first_paint_ms, sample->pss_mib, sample->part_mib[kProgram],
          sample->part_mib[kWeb], sample->part_mib[kOther]);
      std::fflush(stdout);
    }
  }
  double paint_median[2] = {median(paint[0]), median(paint[1])};
  double pss_median[2] = {median(pss[0]), median(pss[1])};
  std::printf("\nmedians of %d       first paint        PSS    (program    web  other)\n", runs);
  for (int which = 0; which < 2; ++which) {
    std::printf("%-12s        %7.1f ms   %6.1f MiB  (%6.1f %6.1f %6.1f)\n", names[which], paint_median[which],
                pss_median[which], median(part[which][kProgram]), median(part[which][kWeb]),
                median(part[which][kOther]));
  }
  std::printf("ratio first paint  %.2f x the bare window (goal <= 1.15)\n",
              paint_median[0] / paint_median[1]);
  std::vector<double> pair_ratios;
  for (int run = 0; run < runs; ++run) pair_ratios.push_back(paint[0][run] / paint[1][run]);
  std::printf("  per run pair     %.2f x median, %.2f to %.2f x between the quartiles\n", median(pair_ratios),
              quantile(pair_ratios, 0.25), quantile(pair_ratios, 0.75));
  std::printf("ratio PSS          %.2f x the bare window (goal <= 1.15)\n", pss_median[0] / pss_median[1]);
  return 0;
}
