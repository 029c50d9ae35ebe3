#pragma once
// Bringing files to disk over HTTP(S): one file, or a list of them in parallel (the game's
// libraries and assets, an instance's mods and packs).
//
// A file already on disk is kept when it needs no check or its SHA-1 matches;
// it is then neither fetched nor rewritten.  A fetched body is hashed while it
// streams into a temporary file beside the destination and becomes the
// destination by a rename only when the answer was 2xx and the SHA-1 (when one
// is expected) matches, so a failed or interrupted download never leaves a
// file at the destination.  Every transfer runs under the client's
// TransferLimits, and a body never grows past the size the metadata announces,
// nor, when none is announced, past the limits' ceiling; an announced size past
// that ceiling is refused before the transfer.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/result.h"
#include "src/platform/download_item.h"
#include "src/platform/transfer_limits.h"

namespace fenro {

// The connections of one launch: every download through the same client
// reuses them (and multiplexes over HTTP/2 when the server offers it).  A batch
// spreads its transfers over several threads, each with its own connections,
// so that writing and hashing never hold the other transfers up.  Calls on one
// client take turns; different clients are independent.
class DownloadClient {
 public:
  explicit DownloadClient(TransferLimits limits = {});
  ~DownloadClient();
  DownloadClient(const DownloadClient&) = delete;
  DownloadClient& operator=(const DownloadClient&) = delete;

  const TransferLimits& limits() const { return limits_; }

 private:
  struct Engine;  // the curl side, private to download.cpp
  friend struct DownloadClientAccess;

  TransferLimits limits_;
  std::unique_ptr<Engine> engine_;
};

// Called after each finished file with (finished files so far, files in the
// batch); never called concurrently, and never after download_all has returned.
using DownloadProgress = std::function<void(std::size_t done, std::size_t total)>;

// The end of one file's download.
struct FileDownload {
  Status status;
  // The file cannot be the one the metadata describes: the answer came whole, but its size or a
  // digest differs (the source serves something else), or the metadata announces a size past
  // the ceiling (then nothing was asked for).  Nothing was stored.
  bool mismatch = false;
};

// Brings one file to `item.path`: a present file is kept when `item.sha1` is absent or matches;
// otherwise it is fetched.  Before the fetch, temporaries that killed earlier downloads of the
// same file left beside it are removed.  The body must be as long as `item.size` when that is
// not 0, and stops at the limits' ceiling for a file of unannounced size when it is; an
// `item.size` above that ceiling is refused before the folder is made or a request sent.  The
// body must match `item.sha1` and `item.sha512` when given.  Of an answer with an error status
// only kMaxErrorBodyBytes are read.  With `item.beneath`, the folders below it are reached and
// made one at a time from it, and the sweep, the temporary and the rename act relative to the
// folder reached (see DownloadItem).  Errors:
//   "Failed to create dir: {}"        the parent folder cannot be made (system error text)
//   "Download failed for {}: {}"      url and the cause: a transport error (the limits'
//                                     texts included), "HTTP status {}" for an answer outside
//                                     2xx, and, a mismatch, "body larger than the announced
//                                     {size} bytes", "body of {n} bytes, the announced size is
//                                     {size}", "SHA-1 mismatch (expected {}, got {})" or "SHA-512
//                                     mismatch (expected {}, got {})"; or, for a file of
//                                     unannounced size, "body larger than {n} bytes, the limit
//                                     for a file of unannounced size"; or, a mismatch found
//                                     before the transfer, "the announced size of {size} bytes
//                                     is more than the limit of {n} bytes for a download"
//   "Failed to read bytes: {}"        the body broke off, stalled or trickled after a 2xx answer began
//   "Failed to write file: {}"        the file cannot be written or renamed (system error text);
//                                     or, before any request, the file is refused beneath
//                                     `item.beneath`: walk_beneath's text ("{link} leads outside
//                                     {beneath}: it is a link to {text}" and the others), or
//                                     "{path} is no file beneath {beneath}" for a path that does
//                                     not name a file below it
FileDownload download_item(DownloadClient& client, const DownloadItem& item);

// download_item of {url, path, sha1, size}, its status alone.
Status download_file(DownloadClient& client, const std::string& url, const std::filesystem::path& path,
                     const std::optional<std::string>& sha1, std::uint64_t size = 0);

// Brings every item to disk as download_file does, with at most `thread_count`
// files being checked or fetched at once (below 1 counts as 1).  Present files
// are checked first, in parallel and without a request (check_in_place); the
// rest are fetched in list order (download_missing).
Status download_all(DownloadClient& client, const std::vector<DownloadItem>& items,
                    std::uint32_t thread_count, const DownloadProgress& progress);

// Whether the item's file needs no fetch: when the item has no SHA-1, the path
// is present (the file system gives its metadata; a folder counts); else it is
// a regular file that can be read and whose SHA-1 is exactly the item's.  One
// stat of the path, and the reads of its content when there is a SHA-1.  With
// `item.beneath`, the file's folder is reached beneath it first (a walk refused
// or a folder missing: not in place), and a link at the file's name is not in
// place.
bool file_in_place(const DownloadItem& item);

// file_in_place of every item, with at most `thread_count` files checked at
// once (below 1 counts as 1), the largest announced sizes first, so that one
// large file is not left to be hashed alone at the end; each folder below
// an item's `beneath` is reached once for all its files.  Answer i (1: in
// place, 0: to be fetched) belongs to items[i].  Lists of several launch
// stages can be checked in one call, so they share one pool.
std::vector<char> check_in_place(const std::vector<const DownloadItem*>& items, std::uint32_t thread_count);

// Fetches the item as download_item does, whatever lies on disk (the caller has
// checked it already).  Errors: those of download_item.
FileDownload fetch_item(DownloadClient& client, const DownloadItem& item);

// The rest of download_all once the files on disk have been checked:
// `in_place[i]` is check_in_place's answer for items[i].  Every item in place
// is reported first; the others are fetched in list order, at most
// `thread_count` at once.  Each finished file is reported once through
// `progress`.  After a failure no further transfer starts; the answer comes once
// every started transfer has ended and is the error of the first failed item
// in list order.  An empty list succeeds at once without a report.
Status download_missing(DownloadClient& client, const std::vector<DownloadItem>& items,
                        const std::vector<char>& in_place, std::uint32_t thread_count,
                        const DownloadProgress& progress);

}  // namespace fenro
