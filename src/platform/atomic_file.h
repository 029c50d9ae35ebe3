#pragma once
// Whole-file reads and writes that never leave a half-written file behind.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "model/result.h"

namespace fenro {

// Writes `content` to a new temporary file in the same folder, flushes it to disk, renames it over
// `path` and flushes the folder. A reader sees either the old file or the new one, also after a crash.
// On any failure the temporary is removed, the old file stays as it was, and the error is the
// io_error_text of the failing step. An existing file's permission bits are kept.
Status write_file_atomic(const std::filesystem::path& path, std::string_view content);

// Removes the temporaries that write_file_atomic leaves beside `path` when the process dies before
// its rename: the regular files named "." + the file's name + ".tmp-" + 8 characters in the same
// folder.  Gives their names, in no particular order; a folder that cannot be listed gives none.
std::vector<std::string> remove_leftover_temporaries(const std::filesystem::path& path);

// Writes all of `bytes` to the open descriptor (retrying short writes); io_error_text on failure.
Status write_all(int fd, std::string_view bytes);

// The whole file; io_error_text on failure.
Result<std::string> read_file(const std::filesystem::path& path);

}  // namespace fenro
