/*
 * Checks how Java runtimes are found, asked for their version and chosen for a game version. The
 * fixture writes shell scripts that act as runtimes; a detection test fills a JavaSearch with
 * their folders, runs the detection, and compares both the returned list and the log of started
 * scripts. Where the result follows a folder's order, the expectation is built from a listing read
 * in the same test, because that order can't be written down in advance. The parsing and version
 * rules are covered by tables of input and expected value, without starting a process.
 */
#include "src/minecraft/java.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "src/platform/log.h"
#include "tests/testing/model/scratch_dir_testing.h"

namespace fenro {
namespace {
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

// A scratch folder with fake runtimes: shell scripts that answer "-version"
// the way a runtime does, and append their own path to a probe log so the
// tests can see which candidates were started.
class FakeRuntimes : public ::testing::Test {
 protected:
  // The log file itself is not created here. Until a script runs, probes() fails to open it and
  // returns an empty list, which is what a test expecting no probe relies on.
  void SetUp() override {
    root_ = scratch_.path();
    probe_log_ = root_ / "probes.log";
  }

  // Creates missing parent folders and replaces a file that already exists, so a second call on
  // the same path acts as an update of the program.
  static void write_file(const fs::path& path, const std::string& content, bool executable) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary that closes at the end of this statement, so the script is
    // complete on disk before its mode is set and before anything starts it.
    std::ofstream(path) << content;
    chmod(path.c_str(), executable ? 0755 : 0644);
  }

  // <dir>/bin/java printing `stderr_line` on standard error.
  fs::path runtime(const fs::path& dir, const std::string& stderr_line) {
    // The script logs "$0", the path it was started by, so a runtime reached through a link is
    // logged under the link's name. The noise on standard output and the exit code 1 make each
    // detection that uses it also show that neither matters. The line is put between single quotes
    // in the script, so it must not contain one itself.
    const fs::path java = dir / "bin" / "java";
    write_file(java,
               "#!/bin/sh\necho \"$0\" >> '" + probe_log_.string() + "'\nprintf '%s\\n' '" + stderr_line +
                   "' >&2\nprintf 'ignored on stdout\\n'\nexit 1\n",
               true);
    return java;
  }

  // For "17.0.2" the script prints: openjdk version "17.0.2" 2024-01-16.
  fs::path openjdk(const fs::path& dir, const std::string& version) {
    return runtime(dir, "openjdk version \"" + version + "\" 2024-01-16");
  }

  // One line per start, in the order the scripts wrote them. Candidates run at the same time, so
  // with several runtimes that order may vary and a test should compare without order or count.
  std::vector<std::string> probes() const {
    std::vector<std::string> lines;
    std::ifstream in(probe_log_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The names of a folder's entries in the order the system lists them.
  static std::vector<std::string> listing(const fs::path& folder) {
    // The iterator's order is unspecified, so call this only after the folder has its final
    // entries.
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // Clears the default folders and search path, so that runtimes installed on the machine running
  // the tests can't enter the result. A test then adds just the places it is about.
  JavaSearch empty_search() const {
    JavaSearch search;
    search.jvm_folders.clear();
    search.search_path.clear();
    return search;
  }

  testing::ScratchDir scratch_{"fenro-java"};
  fs::path root_;
  fs::path probe_log_;
};

// The table fixes the parsing rule: the first line that holds both the lower-case word and two
// quotes gives the text between those quotes, whichever of word and quotes comes first. Empty
// quotes give an empty version, which differs from no version at all. A byte that is not valid
// UTF-8 becomes the replacement character U+FFFD, the three bytes EF BF BD.
TEST(JavaVersionFromOutput, CutsTheFirstQuotedVersionLine) {
  struct Case {
    std::string output;
    std::optional<std::string> version;
  };
  const std::vector<Case> cases = {
      {"openjdk version \"21.0.2\" 2024-01-16\nOpenJDK Runtime Environment\n", "21.0.2"},
      {"java version \"1.8.0_301\"\r\nJava(TM) SE Runtime Environment\r\n", "1.8.0_301"},
      // A line with the word but no quotes is passed over for a later one.
      {"Picked up JAVA_TOOL_OPTIONS version none\nopenjdk version \"17.0.2\"\n", "17.0.2"},
      {"version \"only one quote\n", std::nullopt},
      {"openjdk version \"\" unknown\n", ""},
      {"Version \"21\"\n", std::nullopt},  // the word must be lower case
      {"\"9\" then version later on the same line\n", "9"},
      {"", std::nullopt},
      {"openjdk version \"17\xff.0\"\n", "17\xEF\xBF\xBD.0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(java_version_from_output(c.output), c.version) << c.output;
  }
}

TEST_F(FakeRuntimes, ProbeReadsErrorOutputOnly) {
  const fs::path good = openjdk(root_ / "good", "21.0.2");
  EXPECT_EQ(probe_java_version(good.string()), "21.0.2");  // exit code 1 does not matter

  // Prints a well-formed version line, but on standard output, so a probe that mixed the two
  // streams would wrongly return 21.0.2.
  const fs::path stdout_only = root_ / "stdout" / "java";
  write_file(stdout_only, "#!/bin/sh\necho 'openjdk version \"21.0.2\"'\n", true);
  EXPECT_EQ(probe_java_version(stdout_only.string()), std::nullopt);

  // The content would give version 21 if it ran; with mode 0644 the system refuses to start it,
  // and the probe reports no version.
  const fs::path not_executable = root_ / "plain" / "java";
  write_file(not_executable, "#!/bin/sh\necho 'openjdk version \"21\"' >&2\n", false);
  EXPECT_EQ(probe_java_version(not_executable.string()), std::nullopt);

  // A missing program and an empty path end as "no version" too, so callers need no separate error
  // case for a program that can't be started.
  EXPECT_EQ(probe_java_version((root_ / "missing" / "java").string()), std::nullopt);
  EXPECT_EQ(probe_java_version(""), std::nullopt);
}

TEST_F(FakeRuntimes, ProbeThatNeverEndsIsAbandoned) {
  const fs::path stuck = root_ / "stuck" / "java";
  // The version line is written before the script hangs, yet the result is empty: output of a
  // probe that ran out of time does not count. With exec the shell becomes the sleep, so no second
  // process is left holding the error output open.
  write_file(stuck, "#!/bin/sh\necho 'openjdk version \"21\"' >&2\nexec sleep 600\n", true);
  EXPECT_EQ(probe_java_version(stuck.string(), std::chrono::milliseconds(200)), std::nullopt);
}

TEST_F(FakeRuntimes, DetectionOrderIsJavaHomeThenJvmFoldersThenSearchPath) {
  const fs::path jvm = root_ / "jvm";
  // Four runtimes in three kinds of places, each with its own version, so a wrong order or a
  // mixed-up pair of path and version shows in the comparison.
  const fs::path home_java = openjdk(root_ / "home-jdk", "21.0.1");
  const fs::path jdk17 = openjdk(jvm / "jdk-17", "17.0.2");
  const fs::path jdk8 = runtime(jvm / "a-jdk8", "java version \"1.8.0_301\"");
  runtime(jvm / "broken", "no version here");   // probed, left out
  fs::create_directories(jvm / "empty-entry");  // no bin/java below it
  write_file(jvm / "notes.txt", "a plain file", false);
  const fs::path on_path = openjdk(root_ / "usr", "11.0.9");

  JavaSearch search = empty_search();
  // JAVA_HOME names the folder above bin, while a search path element is the folder that holds
  // java directly; hence "home-jdk" here and "usr/bin" below.
  search.java_home = (root_ / "home-jdk").string();
  // The second folder does not exist and must be passed over without ending the detection.
  search.jvm_folders = {jvm, root_ / "no-such-folder"};
  search.search_path = (root_ / "usr" / "bin").string();

  // The folder's runtimes come in the order the system lists them.
  std::vector<DetectedJava> expected = {{home_java.string(), "21.0.1"}};
  // The entries "broken", "empty-entry" and "notes.txt" match neither name, so they add nothing to
  // the expectation.
  for (const std::string& name : listing(jvm)) {
    if (name == "jdk-17") expected.push_back({jdk17.string(), "17.0.2"});
    if (name == "a-jdk8") expected.push_back({jdk8.string(), "1.8.0_301"});
  }
  expected.push_back({on_path.string(), "11.0.9"});
  EXPECT_EQ(detect_java_installations(search), expected);
}

// Probes may finish in any order, but the list must follow the folder's order. Sorting by name or
// by time of answer would break this.
TEST_F(FakeRuntimes, JvmFolderEntriesKeepTheSystemsOrder) {
  const fs::path jvm = root_ / "jvm";
  // Enough entries that the system's order and the name order are unlikely to agree.
  for (const char* name : {"zulu-8", "temurin-21", "openjdk-17", "java-11", "graalvm-22", "corretto-8",
                           "adoptium-16", "bellsoft-19"}) {
    // All versions are equal on purpose: the paths alone tell the entries apart.
    openjdk(jvm / name, "17.0.1");
  }
  JavaSearch search = empty_search();
  search.jvm_folders = {jvm};

  std::vector<std::string> expected;
  // Each expected path is joined the same way as the detected one, folder, entry name, bin, java,
  // because the comparison is of exact texts.
  for (const std::string& name : listing(jvm)) expected.push_back((jvm / name / "bin" / "java").string());
  std::vector<std::string> found;
  for (const DetectedJava& java : detect_java_installations(search)) found.push_back(java.path);
  EXPECT_EQ(found, expected);
  EXPECT_THAT(probes(), UnorderedElementsAreArray(expected));  // all at once, each once
}

TEST_F(FakeRuntimes, DuplicatesAreEqualPathTextsOnly) {
  const fs::path jvm = root_ / "jvm";
  const fs::path jdk21 = openjdk(jvm / "jdk-21", "21.0.2");
  // The same runtime under a second name is a second entry.
  fs::create_directory_symlink(jvm / "jdk-21", jvm / "default-java");

  // The link points at the folder jdk-21, so this path and jdk21 reach the same file by different
  // texts.
  const fs::path linked = jvm / "default-java" / "bin" / "java";
  std::vector<std::string> folder_order;
  for (const std::string& name : listing(jvm)) folder_order.push_back((jvm / name / "bin" / "java").string());
  // Stops the test here if the folder holds anything else, since both elements are indexed further
  // down.
  ASSERT_EQ(folder_order.size(), 2u);

  JavaSearch search = empty_search();
  search.jvm_folders = {jvm};
  // With "/bin/java" added this equals the path found through the folder. The JAVA_HOME entry
  // comes first, so jdk-21 leads the list whatever order the folder has, and the link follows.
  search.java_home = (jvm / "jdk-21").string();  // same text as the folder entry: listed once
  EXPECT_THAT(detect_java_installations(search),
              ElementsAre(DetectedJava{jdk21.string(), "21.0.2"}, DetectedJava{linked.string(), "21.0.2"}));
  // Three names of one file: it was asked once, under the first of them.
  EXPECT_THAT(probes(), ElementsAre(jdk21.string()));

  // A doubled separator makes a different text, so the runtime is listed twice.
  search.java_home = (jvm).string() + "//jdk-21";
  // No cache is passed, so this call starts the script again; the check of the probe log has to
  // stay above it.
  const auto list = detect_java_installations(search);
  ASSERT_EQ(list.size(), 3u);
  // The doubled separator is kept as given. Normalizing paths would merge this entry with the
  // folder's and leave two instead of three.
  EXPECT_EQ(list[0].path, jvm.string() + "//jdk-21/bin/java");
  EXPECT_EQ(list[1].path, folder_order[0]);
  EXPECT_EQ(list[2].path, folder_order[1]);
}

TEST_F(FakeRuntimes, SearchPathComparesBeforeProbing) {
  const fs::path jvm = root_ / "jvm";
  const fs::path jdk17 = openjdk(jvm / "jdk-17", "17.0.2");
  const fs::path other = openjdk(root_ / "opt", "21");
  // This script writes nothing to the probe log, so it is the returned list that shows it was left
  // out.
  write_file(root_ / "noexec" / "java", "#!/bin/sh\necho 'version \"8\"' >&2\n", false);

  JavaSearch search = empty_search();
  search.jvm_folders = {jvm};
  const std::string jvm_bin = (jvm / "jdk-17" / "bin").string();
  const std::string other_bin = (root_ / "opt" / "bin").string();
  // In order: the folder already covered by jvm, an empty element, a java without execute
  // permission, a new runtime, the same folder again, and a folder that does not exist. Just the
  // new runtime may add an entry.
  search.search_path = jvm_bin + "::" + (root_ / "noexec").string() + ":" + other_bin + ":" + other_bin +
                       ":" + (root_ / "nothing-here").string();

  EXPECT_THAT(detect_java_installations(search),
              ElementsAre(DetectedJava{jdk17.string(), "17.0.2"}, DetectedJava{other.string(), "21"}));
  // Neither the already listed runtime nor the repeated folder was started again.
  EXPECT_THAT(probes(), UnorderedElementsAre(jdk17.string(), other.string()));
}

// A system names its default runtime by links: a linked folder beside the
// real one, a linked program on the search path.  Every name is listed; the
// runtime is started once.
TEST_F(FakeRuntimes, LinkedNamesOfOneRuntimeShareOneProbeAndAreAllListed) {
  const fs::path jvm = root_ / "jvm";
  const fs::path real = openjdk(jvm / "jdk-21", "21.0.2");
  // The link calls take the target first and the new name second.
  fs::create_directory_symlink(jvm / "jdk-21", jvm / "default-java");
  fs::create_directories(root_ / "usr" / "bin");
  // Here the program itself is linked, not its folder, so recognizing one runtime needs the whole
  // path resolved and not just the entry of the jvm folder.
  fs::create_symlink(real, root_ / "usr" / "bin" / "java");

  JavaSearch search = empty_search();
  search.jvm_folders = {jvm};
  search.search_path = (root_ / "usr" / "bin").string();
  std::vector<DetectedJava> expected;
  for (const std::string& name : listing(jvm))
    expected.push_back({(jvm / name / "bin" / "java").string(), "21.0.2"});
  expected.push_back({(root_ / "usr" / "bin" / "java").string(), "21.0.2"});
  EXPECT_EQ(detect_java_installations(search), expected);
  // Three names are listed, two from the folder and one from the search path, but one start is
  // logged.
  EXPECT_EQ(probes().size(), 1u);
}

// Two runtimes that each answer only once the other has started: probed one
// after the other, the first would give up waiting and print no version.
TEST_F(FakeRuntimes, CandidatesAreProbedAtTheSameTime) {
  const fs::path jvm = root_ / "jvm";
  // Each script leaves its own mark, then looks for the other's up to 1000 times with 0.01 s
  // between, about 10 seconds. It prints a version only if the other mark has appeared, so both
  // entries are found only when both scripts run together.
  for (const auto& [name, other] : {std::pair{"a", "b"}, std::pair{"b", "a"}}) {
    const std::string mark = (root_ / "started-").string();
    write_file(jvm / name / "bin" / "java",
               std::string("#!/bin/sh\ntouch '") + mark + name + "'\ni=0\nwhile [ ! -e '" + mark + other +
                   "' ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done\n[ -e '" + mark + other +
                   "' ] && echo 'openjdk version \"17.0.1\"' >&2\nexit 0\n",
               true);
  }
  JavaSearch search = empty_search();
  search.jvm_folders = {jvm};
  // Longer than the scripts' own wait of about 10 seconds, so the scripts decide the outcome and
  // not the time limit.
  search.probe_timeout = std::chrono::seconds(30);
  EXPECT_EQ(detect_java_installations(search).size(), 2u);
}

// The answers of one launcher's detections are kept while each program stays
// the same; a changed program, or one whose probe gave no answer, is asked again.
TEST_F(FakeRuntimes, KeptAnswersLastWhileTheProgramIsUnchanged) {
  // Four runtimes cover the cases: a steady answer, an answer without a version, no answer in
  // time, and a program that is replaced between calls.
  const fs::path jvm = root_ / "jvm";
  const fs::path kept = openjdk(jvm / "a-kept", "17.0.2");
  const fs::path broken = runtime(jvm / "b-broken", "no version here");
  const fs::path stuck = jvm / "c-stuck" / "bin" / "java";
  // Logs its start before it hangs, so abandoned probes can be counted as well.
  write_file(stuck, "#!/bin/sh\necho \"$0\" >> '" + probe_log_.string() + "'\nexec sleep 600\n", true);
  const fs::path changing = openjdk(jvm / "d-changing", "21.0.1");
  JavaSearch search = empty_search();
  search.jvm_folders = {jvm};
  // Each detection here waits this long for the stuck script, so a larger value slows the test; a
  // smaller one risks cutting off the working scripts.
  search.probe_timeout = std::chrono::milliseconds(1500);
  // Keyed by path, so the comparisons don't depend on the folder's order.
  auto versions = [](const std::vector<DetectedJava>& list) {
    std::map<std::string, std::string> out;
    for (const DetectedJava& java : list) out[java.path] = java.version;
    return out;
  };
  // Matches the logged "$0" against the path text, which works because detection starts these
  // programs by the same text.
  auto probe_count = [&](const fs::path& program) {
    const auto lines = probes();
    return std::count(lines.begin(), lines.end(), program.string());
  };

  // The same cache must go into all three calls below; it is what carries answers from one to the
  // next.
  JavaProbeCache known;
  const std::map<std::string, std::string> first = versions(detect_java_installations(search, &known));
  EXPECT_EQ(first,
            (std::map<std::string, std::string>{{kept.string(), "17.0.2"}, {changing.string(), "21.0.1"}}));
  const std::map<std::string, std::string> second = versions(detect_java_installations(search, &known));
  EXPECT_EQ(second, first);
  EXPECT_EQ(probe_count(kept), 1);
  EXPECT_EQ(probe_count(broken), 1);  // "no version" is an answer too
  EXPECT_EQ(probe_count(stuck), 2);   // an abandoned probe is not

  // A new build of the runtime: same path, other content.
  openjdk(jvm / "d-changing", "21.0.2");
  // The new script has the same path and the same length as the old one, "21.0.1" against
  // "21.0.2", so neither of those alone can reveal the change.
  const std::map<std::string, std::string> third = versions(detect_java_installations(search, &known));
  EXPECT_EQ(third.at(changing.string()), "21.0.2");
  EXPECT_EQ(probe_count(changing), 2);
  EXPECT_EQ(probe_count(kept), 1);

  // Another launcher (nothing kept) asks everything again.
  detect_java_installations(search);
  // The count for the steady runtime goes from 1 to 2, because this call was given no cache.
  EXPECT_EQ(probe_count(kept), 2);
}

TEST_F(FakeRuntimes, OnlyRuntimesOneFolderBelowAJvmFolderAreFound) {
  // An entry counts when bin/java lies directly in it. For jvm/bin that would be jvm/bin/bin/java,
  // and for jvm/vendor it would be jvm/vendor/bin/java; neither exists.
  const fs::path jvm = root_ / "jvm";
  openjdk(jvm, "21");                        // jvm/bin/java: directly in the folder
  openjdk(jvm / "vendor" / "jdk-17", "17");  // two levels down
  JavaSearch search = empty_search();
  search.jvm_folders = {jvm};
  EXPECT_TRUE(detect_java_installations(search).empty());
}

TEST_F(FakeRuntimes, StuckOrMissingCandidatesAreLeftOut) {
  const fs::path jvm = root_ / "jvm";
  // A hanging candidate must not cost the others their place: the good runtime is still returned
  // after the time limit has passed.
  write_file(jvm / "a-stuck" / "bin" / "java", "#!/bin/sh\nexec sleep 600\n", true);
  const fs::path good = openjdk(jvm / "b-good", "17.0.1");
  JavaSearch search = empty_search();
  search.java_home = (root_ / "no-such-home").string();
  search.jvm_folders = {jvm};
  // Long enough for the working runtime to answer even on a loaded machine.
  search.probe_timeout = std::chrono::milliseconds(2000);
  EXPECT_THAT(detect_java_installations(search), ElementsAre(DetectedJava{good.string(), "17.0.1"}));
}

// The second number decides: below 17 gives 8, 17 gives 16, 18 and 19 give 17, 21 gives 21. For 20
// the third number counts too: 1.20.4 needs 17, 1.20.5 needs 21. An unreadable second number gives
// 21, while an unreadable third one leaves 17, as in "1.20.5-rc1". One leading plus is accepted,
// 4294967296 is one more than 32 bits hold, and the first number is not checked, so "7.16" gives
// 8.
TEST(RequiredJavaMajor, FollowsTheMinorVersion) {
  const std::vector<std::pair<std::string, std::uint32_t>> cases = {
      {"1.8.9", 8},        {"1.16.5", 8},           {"1.0", 8},     {"1.17", 16},         {"1.17.1", 16},
      {"1.18.2", 17},      {"1.19.4", 17},          {"1.20", 17},   {"1.20.4", 17},       {"1.20.5-rc1", 17},
      {"1.20.5-pre1", 17}, {"1.20.5", 21},          {"1.20.6", 21}, {"1.21", 21},         {"1.21.4", 21},
      {"24w14a", 21},      {"1.19-pre1", 21},       {"", 21},       {"1.", 21},           {"1..5", 21},
      {"1.+18", 17},       {"1.++18", 21},          {"1.-18", 21},  {"1.4294967296", 21}, {"1.20.+5", 21},
      {"7.16", 8},         {"1.20.4294967296", 17}, {"1.16 ", 21},
  };
  for (const auto& [version, major] : cases) {
    EXPECT_EQ(required_java_major(version), major) << '"' << version << '"';
  }
}

// After a leading "1." the second number is the major, so "1.8.0_301" gives 8; otherwise the first
// one is. Zero means unreadable: "21-ea" has a suffix in its first part, "1." has nothing after
// the dot, and 99999999999 does not fit 32 bits.
TEST(JavaMajorOf, ReadsOldAndNewNumbering) {
  const std::vector<std::pair<std::string, std::uint32_t>> cases = {
      {"1.8.0_301", 8}, {"17.0.2", 17}, {"21", 21},    {"21-ea", 0},   {"1.", 0},          {"1.21", 21},
      {"", 0},          {"1", 1},       {"+17.0", 17}, {"11.0.9", 11}, {"99999999999", 0},
  };
  for (const auto& [text, major] : cases) {
    EXPECT_EQ(java_major_of(text), major) << '"' << text << '"';
  }
}

TEST(PickJava, FirstAdequateInstallationWins) {
  const std::vector<DetectedJava> list = {{"a", "1.8.0_301"}, {"b", "17.0.2"}};
  // 1.20.4 needs 17, so "a" with major 8 is skipped. 1.16.5 needs 8 and stops at "a". 1.21 needs
  // 21, which neither reaches.
  EXPECT_EQ(pick_java_for_game_version("1.20.4", list), "b");
  EXPECT_EQ(pick_java_for_game_version("1.16.5", list), "a");
  EXPECT_EQ(pick_java_for_game_version("1.21", list), std::nullopt);

  // Not the closest one: the first that is new enough.
  const std::vector<DetectedJava> newest_first = {{"x", "21.0.2"}, {"y", "1.8.0_301"}};
  EXPECT_EQ(pick_java_for_game_version("1.8.9", newest_first), "x");

  // The first two versions read as major 0, below any requirement, so they are never picked; "1.8"
  // reads as 8 and is enough for 1.8.9 but not for 1.20.4.
  const std::vector<DetectedJava> unusable = {{"ea", "21-ea"}, {"empty", ""}, {"old", "1.8"}};
  EXPECT_EQ(pick_java_for_game_version("1.8.9", unusable), "old");
  EXPECT_EQ(pick_java_for_game_version("1.20.4", unusable), std::nullopt);
  EXPECT_EQ(pick_java_for_game_version("1.8.9", {}), std::nullopt);
}

TEST(JavaListDebugText, QuotesAndEscapes) {
  EXPECT_EQ(java_list_debug_text({}), "[]");
  EXPECT_EQ(java_list_debug_text({{"/usr/bin/java", "17.0.2"}, {"C:\\Java\\\"x\"\n", "\x01"}}),
            "[(\"/usr/bin/java\", \"17.0.2\"), (\"C:\\\\Java\\\\\\\"x\\\"\\n\", \"\\u{1}\")]");
}

TEST_F(FakeRuntimes, LaunchUsesTheProfileJavaUnchecked) {
  // A runtime good enough for 1.21.4 is available, so falling back to detection would show as a
  // different path and a line in the probe log.
  openjdk(root_ / "home", "21");
  JavaSearch search = empty_search();
  search.java_home = (root_ / "home").string();

  // An empty string is still a profile setting and is returned as it is; detection needs the
  // optional to be absent.
  for (const std::string& profile_java : {std::string("/nowhere/java"), std::string()}) {
    LogCapture capture;
    const auto chosen = choose_launch_java(profile_java, "1.21.4", search);
    ASSERT_TRUE(chosen.ok());
    EXPECT_EQ(*chosen, profile_java);
    EXPECT_THAT(capture.text(), HasSubstr("[Launch] Using profile Java: " + profile_java + "\n"));
  }
  EXPECT_TRUE(probes().empty());  // nothing was detected
}

TEST_F(FakeRuntimes, LaunchPicksFromDetectionOrFails) {
  const fs::path jvm = root_ / "jvm";
  const fs::path jdk8 = openjdk(jvm / "jdk-8", "1.8.0_301");
  const fs::path jdk17 = openjdk(jvm / "jdk-17", "17.0.2");
  JavaSearch search = empty_search();
  search.jvm_folders = {jvm};

  // The log lists the runtimes in the folder's order, so the expected text is put together from
  // the listing.
  std::vector<std::string> pairs;
  for (const std::string& name : listing(jvm)) {
    pairs.push_back(name == "jdk-8" ? "(\"" + jdk8.string() + "\", \"1.8.0_301\")"
                                    : "(\"" + jdk17.string() + "\", \"17.0.2\")");
  }
  ASSERT_EQ(pairs.size(), 2u);

  LogCapture capture;
  // 1.20.4 needs 17, so jdk-17 is chosen whichever of the two the folder lists first.
  const auto chosen = choose_launch_java(std::nullopt, "1.20.4", search);
  ASSERT_TRUE(chosen.ok());
  EXPECT_EQ(*chosen, jdk17.string());
  const std::string log = capture.text();
  EXPECT_THAT(log, HasSubstr("[Launch] Detected Java installations: [" + pairs[0] + ", " + pairs[1] + "]\n"));
  EXPECT_THAT(log, HasSubstr("[Launch] Selected Java for MC 1.20.4: " + jdk17.string()));

  // 1.21.4 needs 21, above both majors, so the call fails with the message meant for the user.
  const auto none = choose_launch_java(std::nullopt, "1.21.4", search);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(),
            "No compatible Java found. Please install Java or set a Java path in profile settings.");
}

TEST(JavaSearchFromEnvironment, ReadsJavaHomeAndPath) {
  // The environment belongs to the whole process, and the fake runtimes need PATH to find sleep
  // and touch, so both variables are put back when the test ends. The values are copied into
  // strings because a later setenv may invalidate what getenv returned. A variable that was unset
  // is removed again, not set to empty.
  struct Restore {
    std::optional<std::string> home, path;
    Restore() {
      if (const char* h = getenv("JAVA_HOME")) home = h;
      if (const char* p = getenv("PATH")) path = p;
    }
    ~Restore() {
      home ? setenv("JAVA_HOME", home->c_str(), 1) : unsetenv("JAVA_HOME");
      path ? setenv("PATH", path->c_str(), 1) : unsetenv("PATH");
    }
  } restore;

  setenv("JAVA_HOME", "/opt/jdk", 1);
  setenv("PATH", "/a:/b", 1);
  JavaSearch search = java_search_from_environment();
  EXPECT_EQ(search.java_home, "/opt/jdk");
  EXPECT_EQ(search.search_path, "/a:/b");
  // The folder list is fixed and does not come from either variable.
  EXPECT_EQ(search.jvm_folders, std::vector<fs::path>{"/usr/lib/jvm"});

  setenv("JAVA_HOME", "/opt/\xff", 1);  // not UTF-8: as if unset
  EXPECT_EQ(java_search_from_environment().java_home, std::nullopt);
  // An empty value counts as unset; otherwise the search would look for "/bin/java".
  setenv("JAVA_HOME", "", 1);
  EXPECT_EQ(java_search_from_environment().java_home, std::nullopt);
  unsetenv("JAVA_HOME");
  EXPECT_EQ(java_search_from_environment().java_home, std::nullopt);
}

}  // namespace
}  // namespace fenro
