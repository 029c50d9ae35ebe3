#pragma once
// Helpers shared by the ZIP tests: the fixture folder and the fixtures' content.

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

namespace fenro::zip::testing {

inline std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(FENRO_SOURCE_DIR) / "tests" / "fixtures" / "zip" / name;
}

inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The fixtures' hello.txt.
inline std::string hello_text() {
  std::string s;
  for (int i = 0; i < 3; ++i) s += "Hello, FenroClient!\n";
  return s;
}

// The fixtures' long.txt: a 40000-byte block of generated words, twice, then "end\n".
inline std::string long_text() {
  static const char* const words[] = {"alpha", "bravo",   "charlie", "delta",
                                      "echo",  "foxtrot", "golf",    "hotel"};
  std::uint32_t x = 12345;
  std::string block;
  while (block.size() < 40000) {
    x = (x * 1103515245u + 12345u) & 0x7FFFFFFFu;
    block += words[(x >> 16) & 7];
    block += ' ';
  }
  block.resize(40000);
  return block + block + "end\n";
}

// Whether a command-line tool is on PATH.
inline bool have_tool(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command; answers its exit status and standard output.
inline std::pair<int, std::string> run_command(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return {-1, out};
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = ::pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

}  // namespace fenro::zip::testing
