#pragma once
// How much room is left on a file system, so that a large write can be refused before it starts
// instead of failing part-way with the disk full.

#include <cstdint>
#include <filesystem>

#include "model/result.h"

namespace fenro {

// Bytes an unprivileged writer may still use on the file system that holds `path`, or that holds
// the nearest folder above it that exists.  Error: the io_error_text of the failed query.
Result<std::uint64_t> free_space_of(const std::filesystem::path& path);

}  // namespace fenro
