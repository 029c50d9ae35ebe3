// The fake game services as a program, for benchmarks and browser tests:
//
//   fenro_fake_services [--extra-assets N] [--extra-asset-size BYTES] [--install-bench] [--endpoints FILE]
//
// --install-bench also serves the version "bench-1.0" of real proportions (about 400 MB).
// Prints its base URL on standard output (one line), optionally writes the
// endpoints JSON for FENROCLIENT_ENDPOINTS to FILE, and serves until it gets
// SIGINT, SIGTERM or SIGHUP.  Faults are put on paths with
// POST /__fault?path=<path>&kind=<not_found|server_error|wrong_bytes|disconnect|stall|clear>.

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "tests/fakes/fake_game_services.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: fenro_fake_services [--extra-assets N] [--extra-asset-size BYTES] [--install-bench] "
               "[--endpoints FILE]\n");
  return 2;
}

bool parse_count(const char* text, std::size_t& out) {
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (end == text || *end != '\0' || value > 10'000'000ull) return false;
  out = static_cast<std::size_t>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  fenro::fakes::GameServicesOptions options;
  std::string endpoints_file;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--install-bench") {
      options.install_bench = true;
      continue;
    }
    if (i + 1 >= argc) return usage();
    const char* value = argv[++i];
    if (arg == "--extra-assets") {
      if (!parse_count(value, options.extra_assets)) return usage();
    } else if (arg == "--extra-asset-size") {
      if (!parse_count(value, options.extra_asset_size)) return usage();
    } else if (arg == "--endpoints") {
      endpoints_file = value;
    } else {
      return usage();
    }
  }

  // Every thread the server starts inherits this mask, so the signals reach sigwait below.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  fenro::fakes::FakeGameServices services(options);
  if (!endpoints_file.empty()) {
    std::ofstream out(endpoints_file, std::ios::binary | std::ios::trunc);
    out << services.endpoints_json();
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", endpoints_file.c_str());
      return 1;
    }
  }
  std::printf("%s\n", services.base_url().c_str());
  std::fflush(stdout);

  int received = 0;
  sigwait(&stop_signals, &received);
  return 0;
}
