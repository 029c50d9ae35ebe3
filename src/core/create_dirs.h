#pragma once
// Creating a folder with every missing folder above it.

#include <filesystem>

#include "model/result.h"

namespace fenro {

// Like `mkdir -p`: an existing folder is no error; anything else in the way is,
// with the system's text of the step that failed (e.g. "Not a directory (os error 20)"
// when a parent is a regular file).
Status create_dirs(const std::filesystem::path& path);

}  // namespace fenro
