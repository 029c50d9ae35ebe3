/*
 * Drives the fs plugin's commands by name with JSON arguments against real files, and compares the
 * answers and error texts word for word. Commands that open something answer a resource id, which
 * later calls hand back as rid, so those tests are sequences in which each step depends on the
 * file position or the open handles left by the one before. The watch tests also install a
 * recorder as the shell's event channel. It is filled from the watcher's thread, so they wait for
 * a line to arrive before taking the next step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "src/shell/plugin_args.h"
#include "tests/testing/shell/plugin_testing.h"

namespace fenro {
namespace {

namespace fs = std::filesystem;
using testing::PluginTest;

class FsPluginTest : public PluginTest {
 protected:
  // Opens with the options and answers the resource id.
  std::uint64_t open(const std::string& path, json::Object options) {
    // The answer is JSON text, so the id has to be parsed back out. The options are sent even when
    // empty, which is how a test opens a file with the defaults.
    auto rid = json::parse(ok("fs", "open", {{"path", path}, {"options", std::move(options)}}));
    // An answer that is not an unsigned number gives 0, and the next command that uses the id then
    // shows the failure as well.
    return rid && rid->is_u64() ? rid->as_u64() : 0;
  }
  // Expected bytes go through the same conversion as the data sent, so a test can write "cde"
  // where the answer reads [99,100,101].
  static std::string bytes_json(std::string_view bytes) { return json::to_compact(bytes_value(bytes)); }
};

TEST_F(FsPluginTest, TextAndBytesRoundTripThroughWholeFileOperations) {
  const std::string text = in_app_data("notes.txt");
  EXPECT_EQ(ok("fs", "write_text_file", {{"path", text}, {"data", "grüße\n"}}), "null");
  // With append the second text lands behind the first, so the read below has to find both.
  EXPECT_EQ(ok("fs", "write_text_file",
               {{"path", text}, {"data", "more"}, {"options", json::Object{{"append", true}}}}),
            "null");
  // The answer is a JSON string: the newline comes back escaped, while the letters outside ASCII
  // stay as they are.
  EXPECT_EQ(ok("fs", "read_text_file", {{"path", text}}), "\"grüße\\nmore\"");

  const std::string bin = in_app_data("blob.bin");
  // The length must be given because the first byte is zero: built from the literal alone, the
  // string would end there and be empty.
  const std::string bytes("\x00\xff\x10", 3);
  EXPECT_EQ(ok("fs", "write_file", {{"path", bin}, {"data", bytes_value(bytes)}}), "null");
  EXPECT_EQ(ok("fs", "read_file", {{"path", bin}}), "[0,255,16]");
  // Read without the plugin, so that a mistake made alike in write_file and read_file cannot
  // cancel itself out.
  EXPECT_EQ(testing::read_text(app_data() / "blob.bin"), bytes);
  // The byte 0xff never occurs in UTF-8, so the file that was just read as bytes is refused as
  // text.
  EXPECT_EQ(fails("fs", "read_text_file", {{"path", bin}}), "file is not valid UTF-8: " + bin);

  // create false: a missing file is not made.
  const std::string missing = in_app_data("missing.txt");
  EXPECT_EQ(fails("fs", "write_text_file",
                  {{"path", missing}, {"data", "x"}, {"options", json::Object{{"create", false}}}}),
            "failed to open file " + missing + ": No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(FsPluginTest, BadArgumentsAreRefusedWithTheArgumentText) {
  const std::string path = in_app_data("x.bin");
  struct Case {
    const char* op;
    json::Object args;
    std::string error;
  };
  // The values sit just past what is allowed: 256 is one above the largest byte, a string is not
  // taken for bytes, and "yes" is not taken for a boolean. An option is named by its dotted path,
  // options.recursive.
  const Case cases[] = {
      {"read_file",
       {},
       "invalid args `path` for command `plugin:fs|read_file`: command plugin:fs|read_file missing "
       "required key path"},
      {"write_file",
       {{"path", path}, {"data", json::Array{1, 256}}},
       "invalid args `data` for command `plugin:fs|write_file`: expected an array of bytes (numbers 0 to "
       "255)"},
      {"write_file",
       {{"path", path}, {"data", "text"}},
       "invalid args `data` for command `plugin:fs|write_file`: expected an array of bytes"},
      {"mkdir",
       {{"path", path}, {"options", json::Object{{"recursive", "yes"}}}},
       "invalid args `options.recursive` for command `plugin:fs|mkdir`: expected a boolean"},
  };
  for (const Case& c : cases) {
    // Two cases share the name write_file, so in a failure it is the expected text that tells them
    // apart.
    SCOPED_TRACE(c.op);
    EXPECT_EQ(fails("fs", c.op, c.args), c.error);
  }
  // The write_file and mkdir cases all name this path, so this shows that a refused call leaves
  // nothing behind on the disk.
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(FsPluginTest, FoldersAreMadeListedAndRemoved) {
  const std::string deep = in_app_data("a/b/c");
  // Without recursive only the last folder, c, would be made, and its parent a/b does not exist
  // yet.
  EXPECT_EQ(fails("fs", "mkdir", {{"path", deep}}),
            "failed to create directory " + deep + ": No such file or directory (os error 2)");
  EXPECT_EQ(ok("fs", "mkdir", {{"path", deep}, {"options", json::Object{{"recursive", true}}}}), "null");
  EXPECT_EQ(ok("fs", "exists", {{"path", deep}}), "true");
  testing::write_text(app_data() / "a/zeta.txt", "z");
  // A relative link target counts from the link's own folder, so this one leads to a/zeta.txt.
  fs::create_symlink("zeta.txt", app_data() / "a/link");
  // The expected text fixes the order by name, although the system lists a folder in no set order.
  // The link is told as a link, with isFile false, even though it leads to a file.
  EXPECT_EQ(ok("fs", "read_dir", {{"path", in_app_data("a")}}),
            R"([{"isDirectory":true,"isFile":false,"isSymlink":false,"name":"b"},)"
            R"({"isDirectory":false,"isFile":false,"isSymlink":true,"name":"link"},)"
            R"({"isDirectory":false,"isFile":true,"isSymlink":false,"name":"zeta.txt"}])");

  const std::string a = in_app_data("a");
  EXPECT_EQ(fails("fs", "remove", {{"path", a}}),
            "failed to remove " + a + ": Directory not empty (os error 39)");
  EXPECT_EQ(ok("fs", "remove", {{"path", a}, {"options", json::Object{{"recursive", true}}}}), "null");
  EXPECT_EQ(ok("fs", "exists", {{"path", a}}), "false");
  // Removing what is already gone is an error, not a quiet success.
  EXPECT_EQ(fails("fs", "remove", {{"path", a}}),
            "failed to remove " + a + ": No such file or directory (os error 2)");
}

TEST_F(FsPluginTest, StatTellsKindSizeAndMode) {
  testing::write_text(app_data() / "f.txt", "12345");
  fs::permissions(app_data() / "f.txt", fs::perms::owner_read);
  fs::create_symlink("f.txt", app_data() / "l");
  // stat follows the link, so kind, size and mode are those of f.txt: five bytes, readable by the
  // owner alone. The lstat below describes the link itself.
  auto stat = json::parse(ok("fs", "stat", {{"path", in_app_data("l")}}));
  ASSERT_TRUE(stat.ok());
  EXPECT_EQ(stat->find("isFile")->as_bool(), true);
  EXPECT_EQ(stat->find("size")->as_u64(), 5u);
  // Only the permission bits are answered; the full st_mode of a regular file with these rights
  // would be 0100400.
  EXPECT_EQ(stat->find("mode")->as_u64(), 0400u);
  EXPECT_EQ(stat->find("readonly")->as_bool(), true);
  EXPECT_TRUE(stat->find("mtime")->is_u64());
  auto lstat = json::parse(ok("fs", "lstat", {{"path", in_app_data("l")}}));
  ASSERT_TRUE(lstat.ok());
  EXPECT_EQ(lstat->find("isSymlink")->as_bool(), true);
  EXPECT_EQ(lstat->find("isFile")->as_bool(), false);
  const std::string none = in_app_data("none");
  EXPECT_EQ(fails("fs", "stat", {{"path", none}}),
            "failed to get information about " + none + ": No such file or directory (os error 2)");
}

TEST_F(FsPluginTest, RenameCopyAndTruncate) {
  testing::write_text(app_data() / "one.txt", "hello world");
  EXPECT_EQ(ok("fs", "copy_file", {{"fromPath", in_app_data("one.txt")}, {"toPath", in_app_data("two.txt")}}),
            "null");
  EXPECT_EQ(ok("fs", "rename", {{"oldPath", in_app_data("one.txt")}, {"newPath", in_app_data("three.txt")}}),
            "null");
  EXPECT_FALSE(fs::exists(app_data() / "one.txt"));
  // Keeps the first five bytes: "hello world" becomes "hello".
  EXPECT_EQ(ok("fs", "truncate", {{"path", in_app_data("three.txt")}, {"len", 5}}), "null");
  EXPECT_EQ(testing::read_text(app_data() / "three.txt"), "hello");
  // Without len the file is cut to nothing.
  EXPECT_EQ(ok("fs", "truncate", {{"path", in_app_data("two.txt")}}), "null");
  EXPECT_EQ(testing::read_text(app_data() / "two.txt"), "");
  // one.txt went away with the rename above. The error names both paths, since either could be the
  // one at fault.
  EXPECT_EQ(fails("fs", "rename", {{"oldPath", in_app_data("one.txt")}, {"newPath", in_app_data("x")}}),
            "failed to rename " + in_app_data("one.txt") + " to " + in_app_data("x") +
                ": No such file or directory (os error 2)");
}

TEST_F(FsPluginTest, OpenFilesReadWriteSeekAndCloseByResourceId) {
  const std::string path = in_app_data("handle.bin");
  // The id from create serves for writing and reading alike, as the steps below need both.
  auto created = json::parse(ok("fs", "create", {{"path", path}}));
  ASSERT_TRUE(created.ok() && created->is_u64());
  const std::uint64_t rid = created->as_u64();
  EXPECT_EQ(ok("fs", "write", {{"rid", rid}, {"data", bytes_value("abcdef")}}), "6");
  // whence 2 counts from the end, so the new position is 6 - 4 = 2, and the answer gives it from
  // the start of the file. Without this step the read would begin behind the bytes just written.
  EXPECT_EQ(ok("fs", "seek", {{"rid", rid}, {"offset", -4}, {"whence", 2}}), "2");
  // Moves the position from 2 to 5, which leaves the single byte f for the next read. A read gives
  // fewer bytes than len when the file ends first, and an empty array once nothing is left.
  EXPECT_EQ(ok("fs", "read", {{"rid", rid}, {"len", 3}}), bytes_json("cde"));
  EXPECT_EQ(ok("fs", "read", {{"rid", rid}, {"len", 100}}), bytes_json("f"));
  EXPECT_EQ(ok("fs", "read", {{"rid", rid}, {"len", 100}}), "[]");
  EXPECT_EQ(ok("fs", "ftruncate", {{"rid", rid}, {"len", 2}}), "null");
  auto info = json::parse(ok("fs", "fstat", {{"rid", rid}}));
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info->find("size")->as_u64(), 2u);
  EXPECT_EQ(fails("fs", "seek", {{"rid", rid}, {"offset", 0}, {"whence", 3}}),
            "invalid args `whence` for command `plugin:fs|seek`: expected 0 (start), 1 (current) or 2 (end)");
  // The argument is well formed, but it would put the position at -10, so the refusal comes from
  // the system and carries its error number.
  EXPECT_EQ(fails("fs", "seek", {{"rid", rid}, {"offset", -10}, {"whence", 0}}),
            "failed to seek resource " + std::to_string(rid) + ": Invalid argument (os error 22)");

  EXPECT_EQ(ok("resources", "close", {{"rid", rid}}), "null");
  // A closed id is forgotten, so using it and closing it again fail with the same text.
  EXPECT_EQ(fails("fs", "read", {{"rid", rid}, {"len", 1}}),
            "resource " + std::to_string(rid) + " not found");
  EXPECT_EQ(fails("resources", "close", {{"rid", rid}}), "resource " + std::to_string(rid) + " not found");
  EXPECT_EQ(testing::read_text(app_data() / "handle.bin"), "ab");
}

TEST_F(FsPluginTest, OpenOptionsDecideTheAccess) {
  const std::string path = in_app_data("opts.txt");
  EXPECT_EQ(fails("fs", "open", {{"path", path}}),
            "failed to open file " + path + ": No such file or directory (os error 2)");
  EXPECT_EQ(fails("fs", "open", {{"path", path}, {"options", json::Object{{"create", true}}}}),
            "failed to open file " + path + ": truncate, create and createNew need write or append");
  // createNew succeeds only where nothing exists, so this also shows that the two refused opens
  // above made no file.
  std::uint64_t writer = open(path, {{"write", true}, {"createNew", true}});
  EXPECT_EQ(ok("fs", "write", {{"rid", writer}, {"data", bytes_value("one")}}), "3");
  EXPECT_EQ(
      fails("fs", "open", {{"path", path}, {"options", json::Object{{"write", true}, {"createNew", true}}}}),
      "failed to open file " + path + ": File exists (os error 17)");
  // append is enough to write, without the write option. The first writer is still open, and the
  // new bytes go to the end of the file, behind "one".
  std::uint64_t appender = open(path, {{"append", true}});
  EXPECT_EQ(ok("fs", "write", {{"rid", appender}, {"data", bytes_value("two")}}), "3");
  // Each open has a position of its own: this one starts at 0 and sees what the other two handles
  // wrote while they are still open.
  std::uint64_t reader = open(path, {});
  EXPECT_EQ(ok("fs", "read", {{"rid", reader}, {"len", 10}}), bytes_json("onetwo"));
  // The id is known, but its descriptor was opened for reading only, so it is the system that
  // refuses the write.
  EXPECT_EQ(fails("fs", "write", {{"rid", reader}, {"data", bytes_value("x")}}),
            "failed to write resource " + std::to_string(reader) + ": Bad file descriptor (os error 9)");
}

TEST_F(FsPluginTest, TextLinesAreReadOneAtATime) {
  // Covers each kind of line end: \r\n is dropped whole, two \n in a row give an empty line, and
  // the last line counts without a line end.
  testing::write_text(app_data() / "lines.txt", "first\r\nsecond\n\nlast");
  auto rid = json::parse(ok("fs", "read_text_file_lines", {{"path", in_app_data("lines.txt")}}));
  ASSERT_TRUE(rid.ok() && rid->is_u64());
  const json::Object next{{"rid", *rid}};
  EXPECT_EQ(ok("fs", "read_text_file_lines_next", next), R"({"done":false,"line":"first"})");
  EXPECT_EQ(ok("fs", "read_text_file_lines_next", next), R"({"done":false,"line":"second"})");
  EXPECT_EQ(ok("fs", "read_text_file_lines_next", next), R"({"done":false,"line":""})");
  EXPECT_EQ(ok("fs", "read_text_file_lines_next", next), R"({"done":false,"line":"last"})");
  // The end is told by done with a null line, which keeps it apart from the empty line read above.
  EXPECT_EQ(ok("fs", "read_text_file_lines_next", next), R"({"done":true,"line":null})");
  // A line reader is not a file.
  EXPECT_EQ(fails("fs", "read", {{"rid", *rid}, {"len", 1}}),
            "resource " + std::to_string(rid->as_u64()) + " is not an open file");

  // Lines longer than one read of the file, across its boundaries, come whole.
  const std::vector<std::string> long_lines = {std::string(70000, 'a'), std::string(100000, 'b'), "c"};
  // The first line ends at byte 70000 and the second with \r\n at bytes 170001 and 170002, so the
  // \r has to be dropped behind a long line too.
  testing::write_text(app_data() / "long.txt", long_lines[0] + "\n" + long_lines[1] + "\r\n" + long_lines[2]);
  auto long_rid = json::parse(ok("fs", "read_text_file_lines", {{"path", in_app_data("long.txt")}}));
  ASSERT_TRUE(long_rid.ok() && long_rid->is_u64());
  for (const std::string& expected : long_lines) {
    EXPECT_EQ(ok("fs", "read_text_file_lines_next", {{"rid", *long_rid}}),
              json::to_compact(json::Value(json::Object{{"done", false}, {"line", expected}})));
  }
  EXPECT_EQ(ok("fs", "read_text_file_lines_next", {{"rid", *long_rid}}), R"({"done":true,"line":null})");
}

// Records the shell's events; waits for one that matches.
class EventRecorder {
 public:
  // The sink points at this recorder, so the recorder must outlive whatever holds a copy of the
  // sink. A watcher holds one and calls it on its own thread, hence the lock.
  EventSink sink() {
    return [this](std::string_view event, std::string_view payload) {
      std::lock_guard lock(mutex_);
      events_.push_back(std::string(event) + " " + std::string(payload));
      changed_.notify_all();
    };
  }
  bool wait_for(const std::string& line) {
    std::unique_lock lock(mutex_);
    // The list is searched before the first wait, so a line that came earlier counts at once. That
    // makes the wait free of races, but it says nothing about order. After 30 seconds without the
    // line the answer is false.
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] {
      return std::find(events_.begin(), events_.end(), line) != events_.end();
    });
  }
  // Gives a copy, so the caller can walk the lines while a watcher goes on adding.
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
};

TEST_F(FsPluginTest, WatchReportsChangesUntilUnwatched) {
  EventRecorder recorder;
  // This folder exists before the watch starts, so the watcher finds it by walking the tree and
  // not through a create event.
  fs::create_directories(app_data() / "watched/old");
  const std::string watched = in_app_data("watched");
  // No sink is set yet. The watch resolves its paths first, so an allowed path is needed to get as
  // far as this error.
  EXPECT_EQ(fails("fs", "watch", {{"paths", json::Array{watched}}}),
            "file watching needs the shell's event channel, and this window has none");
  env_.events = recorder.sink();
  const std::string outside = scratch_.path().string();
  // One path outside the scope refuses the whole watch, even behind an allowed one: the paths are
  // all resolved before an inotify descriptor is made.
  EXPECT_EQ(fails("fs", "watch", {{"paths", json::Array{watched, outside}}}), "forbidden path: " + outside);

  auto rid = json::parse(
      ok("fs", "watch", {{"paths", json::Array{watched}}, {"options", json::Object{{"recursive", true}}}}));
  ASSERT_TRUE(rid.ok() && rid->is_u64());
  auto line = [&](const char* kind, const std::string& path) {
    return "fs-watch " +
           json::to_compact(json::Value(json::Object{{"kind", kind}, {"path", path}, {"rid", *rid}}));
  };
  testing::write_text(app_data() / "watched/a.txt", "x");
  EXPECT_TRUE(recorder.wait_for(line("create", watched + "/a.txt")));
  // Below, in a folder that was there and in one made while watching.
  testing::write_text(app_data() / "watched/old/b.txt", "x");
  EXPECT_TRUE(recorder.wait_for(line("create", watched + "/old/b.txt")));
  fs::create_directory(app_data() / "watched/new");
  // The watcher adds a new folder to its watches before it reports it, so once this line is here
  // the folder is already watched.
  EXPECT_TRUE(recorder.wait_for(line("create", watched + "/new")));
  fs::remove(app_data() / "watched/a.txt");
  EXPECT_TRUE(recorder.wait_for(line("remove", watched + "/a.txt")));

  // Closing the resource wakes the watcher's thread and joins it. After this answer no more lines
  // can come, so the counts below can be compared without waiting.
  EXPECT_EQ(ok("fs", "unwatch", {{"rid", *rid}}), "null");
  const std::size_t seen = recorder.events().size();
  testing::write_text(app_data() / "watched/c.txt", "x");
  EXPECT_EQ(recorder.events().size(), seen);
  EXPECT_EQ(fails("fs", "unwatch", {{"rid", *rid}}),
            "resource " + std::to_string(rid->as_u64()) + " not found");
}

// Drops the page's resources, the watches among them, before the recorder they report to goes
// (declared after it), also when an assertion ends the test early.
struct ResourcesDropped {
  PluginEnv& env;
  ~ResourcesDropped() { env.state = make_plugin_state(); }
};

// The "fs-watch" line of a change as the recorder keeps it.
std::string watch_line(const json::Value& rid, const char* kind, const std::string& path) {
  // The recorder compares whole lines, so this has to match the text the watcher's report makes,
  // character for character.
  return "fs-watch " +
         json::to_compact(json::Value(json::Object{{"kind", kind}, {"path", path}, {"rid", rid}}));
}

TEST_F(FsPluginTest, AWatchEndsWhenItsFolderLeavesTheScope) {
  EventRecorder recorder;
  const ResourcesDropped dropped{env_};
  env_.events = recorder.sink();
  const fs::path outside = scratch_.path() / "outside";
  // Each case takes the watched folder out of its place, then changes files outside the scope that
  // events under the watched path would name; it answers their names.
  struct Case {
    const char* name;
    bool recursive;
    std::function<std::vector<std::string>(const fs::path& watched, const fs::path& away)> leave;
  };
  const auto moved_and_linked = [](const fs::path& watched, const fs::path& away) {
    // An inotify watch follows the folder, not its path. After this rename the writes in
    // away/moved still raise events, which would be told as changes below the old path if the
    // watch went on.
    fs::rename(watched, away / "moved");
    fs::create_directory(away / "target");
    // Now something exists at the old path again. The watcher compares device and inode, so a path
    // that merely exists does not pass for the folder it watched.
    fs::create_directory_symlink(away / "target", watched);
    testing::write_text(away / "moved/in-moved.txt", "outside");
    testing::write_text(away / "moved/sub/in-moved-sub.txt", "outside");
    testing::write_text(away / "target/in-target.txt", "outside");
    testing::write_text(away / "moved/old.txt", "changed outside");
    return std::vector<std::string>{"in-moved.txt", "in-moved-sub.txt", "in-target.txt", "old.txt"};
  };
  // The first two cases differ in reach: without recursive only the folder itself is watched,
  // while with it sub has a watch of its own that moves along.
  const Case cases[] = {
      {"moved out and replaced by a link", false, moved_and_linked},
      {"moved out and replaced by a link, watched recursively", true, moved_and_linked},
      {"deleted", true,
       [](const fs::path& watched, const fs::path&) {
         fs::remove_all(watched);
         // Nothing to look for: lines about old files being removed are proper here, as they were
         // inside the scope when they went.
         return std::vector<std::string>{};
       }},
      {"a folder above it moved out", true,
       [](const fs::path& watched, const fs::path& away) {
         // Moving a folder above raises no event on the watched one. It is the writes that follow
         // that wake the watcher, which then finds its path gone before it tells any of them.
         fs::rename(watched.parent_path(), away / "above");
         testing::write_text(away / "above/watched/in-above.txt", "outside");
         testing::write_text(away / "above/watched/sub/old-sub.txt", "changed outside");
         return std::vector<std::string>{"in-above.txt", "old-sub.txt"};
       }},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh folder, since the one before is gone or replaced by a link. The
    // number is raised here and used again for away, so case-1 goes with outside/1. The extra
    // level is what the last case moves.
    const fs::path watched = app_data() / ("case-" + std::to_string(++number)) / "watched";
    const fs::path away = outside / std::to_string(number);
    fs::create_directories(watched / "sub");
    fs::create_directories(away);
    // Written before the watch starts, so a later line naming one of these files could only come
    // from a change made after it.
    testing::write_text(watched / "old.txt", "inside");
    testing::write_text(watched / "sub/old-sub.txt", "inside");
    auto rid = json::parse(ok(
        "fs", "watch",
        {{"paths", json::Array{watched.string()}}, {"options", json::Object{{"recursive", c.recursive}}}}));
    ASSERT_TRUE(rid.ok() && rid->is_u64());
    // The watch works until then.
    testing::write_text(watched / "before.txt", "inside");
    // Waiting here matters for the order too: the watcher checks its roots before telling what it
    // read, so if the folder left too early this line would be swallowed by the end of the watch.
    ASSERT_TRUE(recorder.wait_for(watch_line(*rid, "create", (watched / "before.txt").string())));

    const std::vector<std::string> outside_names = c.leave(watched, away);
    // The line names the path as it was watched, not the place the folder went to.
    EXPECT_TRUE(recorder.wait_for(watch_line(*rid, "ended", watched.string())));
    // Once it has ended the watch tells nothing more: what it told is all it will.
    const std::string of_this_watch = "\"rid\":" + std::to_string(rid->as_u64()) + "}";
    std::vector<std::string> told;
    for (const std::string& event : recorder.events()) {
      // The recorder is shared by the cases, so the lines are picked by id. The closing brace in
      // the search text keeps 1 from matching 12, and it relies on rid being the last key.
      if (event.find(of_this_watch) != std::string::npos) told.push_back(event);
    }
    ASSERT_FALSE(told.empty());
    // Only the last line is fixed. Others may come before it, such as removals in the deleted
    // case, depending on how the watcher's reads divide the events.
    EXPECT_EQ(told.back(), watch_line(*rid, "ended", watched.string()));
    for (const std::string& event : told) {
      for (const std::string& name : outside_names) EXPECT_EQ(event.find(name), std::string::npos) << event;
    }
    // An ended watch has let go of its inotify descriptor but keeps its id until the page gives it
    // back.
    EXPECT_EQ(ok("fs", "unwatch", {{"rid", *rid}}), "null");
  }
}

TEST_F(FsPluginTest, AFolderMovedOutOfARecursiveWatchIsNoLongerWatched) {
  EventRecorder recorder;
  const ResourcesDropped dropped{env_};
  env_.events = recorder.sink();
  const fs::path watched = app_data() / "watched";
  fs::create_directories(watched / "sub");
  const fs::path away = scratch_.path() / "away";
  auto rid = json::parse(
      ok("fs", "watch",
         {{"paths", json::Array{watched.string()}}, {"options", json::Object{{"recursive", true}}}}));
  ASSERT_TRUE(rid.ok() && rid->is_u64());

  fs::rename(watched / "sub", away);
  // This line comes from the parent's event. The folder's own move event follows in the queue and
  // makes the watcher drop it, so later events from that folder find no entry and are skipped.
  ASSERT_TRUE(recorder.wait_for(watch_line(*rid, "rename-from", (watched / "sub").string())));
  testing::write_text(away / "made-outside.txt", "outside");
  // The changes come in order: once the marker's is told, the one outside would have been too.
  testing::write_text(watched / "marker.txt", "inside");
  ASSERT_TRUE(recorder.wait_for(watch_line(*rid, "create", (watched / "marker.txt").string())));
  for (const std::string& event : recorder.events()) {
    EXPECT_EQ(event.find("made-outside.txt"), std::string::npos) << event;
    // Only a path the page asked for ends the watch by leaving; sub was merely found below one.
    EXPECT_EQ(event.find("\"ended\""), std::string::npos) << event;
  }

  // A folder moved within the watch is still watched under its new name.
  fs::create_directories(watched / "a");
  ASSERT_TRUE(recorder.wait_for(watch_line(*rid, "create", (watched / "a").string())));
  fs::rename(watched / "a", watched / "b");
  // inotify gives the same folder the same descriptor, so adding it again under its new name
  // replaces the stored path. That happens before this line is told, so the file written next is
  // named below b and not below a.
  ASSERT_TRUE(recorder.wait_for(watch_line(*rid, "rename-to", (watched / "b").string())));
  testing::write_text(watched / "b/inside.txt", "inside");
  EXPECT_TRUE(recorder.wait_for(watch_line(*rid, "create", (watched / "b/inside.txt").string())));
  EXPECT_EQ(ok("fs", "unwatch", {{"rid", *rid}}), "null");
}

TEST_F(FsPluginTest, UnknownOperationsAreNotFound) {
  // The refusal names the bare operation, without its plugin.
  EXPECT_EQ(fails("fs", "chmod", {{"path", in_app_data("x")}}), "Command chmod not found");
}

}  // namespace
}  // namespace fenro
