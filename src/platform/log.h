#pragma once
// The launcher's log: one logger per module target, all writing to standard output and,
// once init_logging has run, to "fenroclient.log" in the log folder (each file at most 40000 bytes).

#include <spdlog/spdlog.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fenro {

inline constexpr std::size_t kLogFileLimit = 40000;

// Adds the log file in `log_dir` (created when missing). Calling it again with the same folder
// changes nothing; with another folder the file moves there. A file that cannot be opened leaves
// logging on standard output only.
void init_logging(const std::filesystem::path& log_dir);

// A message as every sink writes it, so that one logger call is always one line, whatever outside
// text it carries: line feed and carriage return become the two characters \n and \r, other
// control bytes (tab excepted) and bytes that are not well-formed UTF-8 \xNN, the C1 controls and
// U+2028/U+2029 \uNNNN.  Everything else passes unchanged.
std::string escape_log_text(std::string_view text);

// The logger of one target (e.g. "auth"), at level Info; made on first use.
std::shared_ptr<spdlog::logger> logger(std::string_view target);

// For tests: while alive, records every line that any logger (existing or made later) writes,
// formatted as "[<level>] [<target>] <message>".
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const;  // without line ends
  std::string text() const;                // every line followed by "\n"

 private:
  class Sink;
  std::shared_ptr<Sink> sink_;
};

}  // namespace fenro
