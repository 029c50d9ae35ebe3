#pragma once
// Finding the Java runtimes installed on this machine and choosing one for a
// game version.  Every call scans the places again; what a runtime answered
// when probed can be kept for the next call (JavaProbeCache).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/result.h"

namespace fenro {

// One working runtime: the path of its launcher program and the version text
// its probe printed (for example "17.0.2" or "1.8.0_301"; may be empty).
struct DetectedJava {
  std::string path;
  std::string version;

  friend bool operator==(const DetectedJava&, const DetectedJava&) = default;
};

inline constexpr std::chrono::milliseconds kJavaProbeTimeout{10000};

// Where detection looks.  The defaults describe this system; tests and other
// systems pass their own places.
struct JavaSearch {
  // JAVA_HOME; absent when unset (an empty or non-UTF-8 value counts as unset).
  std::optional<std::string> java_home;
  // Folders whose entries are runtimes (one level deep: <folder>/<entry>/bin/<program>).
  std::vector<std::filesystem::path> jvm_folders{"/usr/lib/jvm"};
  // The search path (PATH), its folders separated by `path_separator`.
  std::string search_path;
  char path_separator = ':';
  // The runtime's launcher program below "bin" and on the search path.
  std::string program = "java";
  // A probe that has not ended by then is abandoned and yields nothing.
  std::chrono::milliseconds probe_timeout = kJavaProbeTimeout;
};

// The search of this process: JAVA_HOME and PATH from the environment, the
// system's JVM folder.
JavaSearch java_search_from_environment();

// Cuts the version out of a runtime's error output: the text between the
// first two double quotes of the first line that contains "version" and both
// quotes.  Lines end at "\n", one "\r" before it dropped.
std::optional<std::string> java_version_from_output(std::string_view error_output);

// Runs `java_path -version` (no shell) and reads the version from its error
// output.  Absent when the program cannot be started, prints no version line,
// or has not ended within `timeout`.  The exit code is not looked at.
std::optional<std::string> probe_java_version(const std::string& java_path,
                                              std::chrono::milliseconds timeout = kJavaProbeTimeout);

// What probing runtimes answered, for the life of the launcher: one answer
// per real file (every name that resolves to it shares it), kept while the
// file's size and modification and change times stay the same.  Only a probe
// that ran to its end is kept (its version, or that it printed none); one that
// could not start or was abandoned is asked again next time.  Safe to share
// between threads.
class JavaProbeCache {
 public:
  // What stat(2) says of a runtime's program, through its symbolic links.
  struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
  };
  struct Answer {
    std::optional<std::string> version;
  };

  // The kept answer of the file, when it has not changed since.
  std::optional<Answer> find(const FileStamp& file) const;
  void keep(const FileStamp& file, Answer answer);

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::pair<FileStamp, Answer>> answers_;
};

// The working runtimes in the order found: JAVA_HOME's, then those in the JVM
// folders (entries in the order the system lists them, unsorted), then every
// program of that name on the search path.  A path text already listed is not
// listed again (compared byte for byte); a search-path candidate already
// listed is not probed.  The candidates are probed all at once, each real file
// once however many names lead to it (every name is still listed), and an
// answer `known` holds for an unchanged file is used instead of a probe (a
// null `known`: nothing is kept beyond this call).
std::vector<DetectedJava> detect_java_installations(const JavaSearch& search,
                                                    JavaProbeCache* known = nullptr);

// The Java major version a game version needs: 8, 16, 17 or 21.
std::uint32_t required_java_major(std::string_view game_version);

// The major version a runtime's version text names ("1.8.0_301" -> 8,
// "17.0.2" -> 17); 0 when the text gives none.
std::uint32_t java_major_of(std::string_view version_text);

// The path of the first listed runtime whose major is at least what the game
// version needs; absent when none is.
std::optional<std::string> pick_java_for_game_version(std::string_view game_version,
                                                      const std::vector<DetectedJava>& installations);

// The list as the launch log shows it: [("path", "version"), ...], with
// backslashes, double quotes and control characters escaped.
std::string java_list_debug_text(const std::vector<DetectedJava>& installations);

inline constexpr std::string_view kNoCompatibleJavaError =
    "No compatible Java found. Please install Java or set a Java path in profile settings.";

// The launch's Java command: the profile's own Java path when it has one
// (used unchanged, never checked), else the runtime picked from a detection
// (with the answers `known` keeps).  Logs the "[Launch]" lines of that choice.
Result<std::string> choose_launch_java(const std::optional<std::string>& profile_java_path,
                                       std::string_view game_version, const JavaSearch& search,
                                       JavaProbeCache* known = nullptr);

}  // namespace fenro
