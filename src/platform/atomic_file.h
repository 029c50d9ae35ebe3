#pragma once
// Writing a file so that nobody ever sees it half-written: the bytes go to a temporary file in the
// same folder, which is renamed over the target only once it is whole.  The one way this program
// replaces a file.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/result.h"
#include "src/platform/scoped_fd.h"

namespace fenro {

// How far a commit makes the new file survive a power loss.
enum class Durability {
  // The file's bytes reach the disk before the rename, and the rename before commit returns.
  synced,
  // No flush: the caller makes it durable later (one syncfs for many files), or can tell a torn
  // file apart on its own (a download checked against its SHA-1 on every launch).
  deferred,
};

// A temporary file beside its target, named "." + the target's name + ".tmp-" + 8 random
// characters (a name too long for that is cut, at a UTF-8 character's start, so that the whole
// stays within the 255 bytes a name may have).  Written through write() or fd(), then commit()
// puts it in place.  Dropped without a successful commit, the temporary is removed: the target is
// left as it was on every failure path.  The temporary is locked (flock) from its creation until
// it is renamed or removed, so a sweep of leftovers never takes one that is still being written.
class AtomicFileWriter {
 public:
  // Creates the temporary with O_EXCL (two writers of one file never share one; the folder is not
  // created).  Its permission bits: `mode` when given, else those of the regular file already at
  // `target`, else the default (0666 less the umask).  Errors are the io_error_text of the failing step.
  static Result<AtomicFileWriter> create(const std::filesystem::path& target,
                                         std::optional<mode_t> mode = std::nullopt);
  // The same for the file `name` in the open folder `dir` (kept open by the writer; an O_PATH
  // descriptor will do): the temporary is made, renamed and removed relative to that folder
  // (openat, renameat, unlinkat), so a link that takes the place of a folder on its path meanwhile
  // cannot move where it lands.  A link at `name` is not followed, for its permission bits either:
  // the commit replaces the link itself.  target() and temporary() are then names in that folder.
  static Result<AtomicFileWriter> create_at(int dir, const std::string& name,
                                            std::optional<mode_t> mode = std::nullopt);

  AtomicFileWriter(AtomicFileWriter&& other) noexcept;
  AtomicFileWriter& operator=(AtomicFileWriter&&) = delete;
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
  ~AtomicFileWriter();

  const std::filesystem::path& target() const { return target_; }
  const std::filesystem::path& temporary() const { return temporary_; }
  // The temporary's open descriptor (for writers that stream into it); -1 after commit().
  int fd() const { return fd_.get(); }

  // Appends bytes, retrying short writes; io_error_text on failure.
  Status write(std::string_view bytes);

  // Flushes as `durability` says, closes (a delayed write error counts), renames the temporary over
  // the target and, for `synced`, flushes the folder; a folder that refuses the flush is not an
  // error, since the rename has happened.  io_error_text of the failing step; on failure the
  // temporary is removed at once.  Committing twice is a no-op.
  Status commit(Durability durability = Durability::synced);

 private:
  AtomicFileWriter(ScopedFd dir, std::filesystem::path target, std::filesystem::path temporary, ScopedFd fd,
                   ScopedFd lock);
  static Result<AtomicFileWriter> create_in(ScopedFd dir, const std::filesystem::path& target,
                                            std::optional<mode_t> mode);
  // The folder the names are relative to: dir_, or the working folder for absolute paths.
  int dir() const;
  void discard();

  ScopedFd dir_;  // empty: target_ and temporary_ are plain paths
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  ScopedFd fd_;
  // A second descriptor of the temporary that holds its lock past the close of fd_, up to the rename.
  ScopedFd lock_;
  bool committed_ = false;
};

// Writes `content` through an AtomicFileWriter with Durability::synced.  A reader sees either the
// old file or the new one, also after a crash.  The permission bits as create() gives them (an
// existing file's are kept).
Status write_file_atomic(const std::filesystem::path& path, std::string_view content,
                         std::optional<mode_t> mode = std::nullopt);
// The same for the file `name` in the open folder `dir` (AtomicFileWriter::create_at).
Status write_file_atomic_at(int dir, const std::string& name, std::string_view content,
                            std::optional<mode_t> mode = std::nullopt);

// Whether `name` has the form of an AtomicFileWriter's temporary, whatever its target: "." + a name
// + ".tmp-" + 8 lower-case hex digits.  Such a file is being written (or was left by a killed
// writer): nothing reads it as content.
bool is_temporary_name(std::string_view name);

// Copies the file `source` over `target` through an AtomicFileWriter, so `target` is either the
// old file or the whole copy.  io_error_text of the failing step (opening or reading `source`
// included); on failure `target` is left as it was.
Status copy_file_atomic(const std::filesystem::path& source, const std::filesystem::path& target,
                        Durability durability);
// The same into the file `name` of the open folder `dir` (AtomicFileWriter::create_at).
Status copy_file_atomic_at(const std::filesystem::path& source, int dir, const std::string& name,
                           Durability durability);

// Makes `target` a hard link to `source` (the same file, no bytes copied): the link gets a
// temporary name beside `target`, named as an AtomicFileWriter's, and is renamed over `target`,
// so `target` is never missing.  io_error_text on failure, the link's own among them: "Invalid
// cross-device link (os error 18)" across file systems, "Operation not permitted (os error 1)"
// or "Operation not supported (os error 95)" where the file system has no links.  On failure
// `target` is left as it was and no temporary stays.
Status link_file_atomic(const std::filesystem::path& source, const std::filesystem::path& target);
// The same for the file `name` in the open folder `dir`: the link is made, renamed and removed
// relative to that folder (linkat, renameat, unlinkat), so a link that takes the place of a folder
// on its path meanwhile cannot move where it lands.
Status link_file_atomic_at(const std::filesystem::path& source, int dir, const std::string& name);

// Removes the temporaries an AtomicFileWriter of `path` leaves behind when the process dies before
// its commit: the regular files in the same folder named as its temporaries are, unless a writer
// (of this process or another) still holds one.  Gives their names, in no particular order; a
// folder that cannot be listed gives none.
std::vector<std::string> remove_leftover_temporaries(const std::filesystem::path& path);

// The same for the file `name` in the open folder `dir` (an O_PATH descriptor will do): the folder
// is listed, and its temporaries opened and removed, relative to that descriptor.
std::vector<std::string> remove_leftover_temporaries_at(int dir, const std::string& name);

// The same, each removal logged: for the files a launch writes when it finds them missing or stale
// (downloads, copied mods, extracted natives).  Their folders are never walked at start-up, which
// would cost time in proportion to the game files; the leftovers go when the file is next written.
void sweep_leftover_temporaries_of(const std::filesystem::path& path);
// The same for the file `path`, whose folder is open as `dir`: the sweep is
// remove_leftover_temporaries_at(dir, path's file name), and `path` only names it in the log.
void sweep_leftover_temporaries_at(int dir, const std::filesystem::path& path);

// Flushes the folder itself (a rename or a new name in it), when the file system allows it; a
// folder that refuses is ignored, since what was renamed is in place either way.
void sync_folder(const std::filesystem::path& folder);

// Flushes each file or folder of `paths` to disk: only these, never the rest of the file system,
// so another program's unwritten data is not waited for.  Many paths are flushed many at a time: the
// file system then commits their flushes together, where one after another each would wait for a
// commit of its own.  A folder that refuses a flush counts as flushed (see sync_folder).  The
// io_error_text of a failure.
Status sync_paths(const std::vector<std::filesystem::path>& paths);

// The whole file; io_error_text on failure.
Result<std::string> read_file(const std::filesystem::path& path);

// Everything left to read from the open file `fd`; io_error_text on failure.
Result<std::string> read_fd(int fd);

}  // namespace fenro
