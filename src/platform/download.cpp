#include "src/platform/download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "model/result_macros.h"
#include "src/platform/atomic_file.h"
#include "src/platform/beneath.h"
#include "src/platform/curl_handle.h"
#include "src/platform/http.h"
#include "src/platform/io_error.h"
#include "src/platform/scoped_fd.h"
#include "src/platform/sha1.h"
#include "src/platform/transfer_watch.h"

namespace fenro {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One thread's share of a batch: its own multi handle and the idle handles
// kept for their TLS session and DNS caches.
struct Lane {
  CurlMulti multi;
  std::vector<CurlEasy> idle;

  CurlEasy take() {
    if (idle.empty()) return make_curl_easy();
    CurlEasy handle = std::move(idle.back());
    idle.pop_back();
    return handle;
  }
  void give_back(CurlEasy handle) {
    curl_easy_reset(handle.get());
    idle.push_back(std::move(handle));
  }
  // Easy handles must leave before the multi handle goes.
  ~Lane() { idle.clear(); }
};

struct DownloadClient::Engine {
  std::mutex mutex;  // one batch at a time drives the lanes
  std::vector<std::unique_ptr<Lane>> lanes;

  // Lane `i`, made on first use; null when curl has no memory.
  Lane* lane(std::size_t i) {
    while (lanes.size() <= i) {
      auto made = std::make_unique<Lane>();
      made->multi.reset(curl_multi_init());
      if (!made->multi) return nullptr;
      // Several files from one host share one HTTP/2 connection when the server offers it.
      curl_multi_setopt(made->multi.get(), CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
      lanes.push_back(std::move(made));
    }
    return lanes[i].get();
  }
};

struct DownloadClientAccess {
  using Engine = DownloadClient::Engine;
  static Engine& engine(DownloadClient& client) { return *client.engine_; }
};

DownloadClient::DownloadClient(TransferLimits limits)
    : limits_(std::move(limits)), engine_(std::make_unique<Engine>()) {
  ensure_curl_ready();
}

DownloadClient::~DownloadClient() = default;

namespace {

using Engine = DownloadClientAccess::Engine;

// ---- hashing --------------------------------------------------------------------------

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// ---- where a file goes ---------------------------------------------------------------------

// The names of `item`'s path below `item.beneath`, the last one the file's own: the path is the
// folder's, a "/" and the names.  Taken apart as text, since a launch checks thousands of files.
// Error: "{path} is no file beneath {beneath}".
Result<std::vector<std::string>> names_beneath(const DownloadItem& item) {
  std::string_view base = item.beneath;
  while (base.size() > 1 && base.back() == '/') base.remove_suffix(1);
  const std::string_view path = item.path;
  // Where the names begin: after the folder and its "/" (the root folder's own).
  const std::size_t start = base == "/" ? 1 : base.size() + 1;
  std::vector<std::string> names;
  if (path.size() > start && path.starts_with(base) && path[start - 1] == '/') {
    for (std::string_view rest = path.substr(start);;) {
      const std::size_t slash = rest.find('/');
      names.emplace_back(rest.substr(0, slash));
      if (slash == std::string_view::npos) break;
      rest.remove_prefix(slash + 1);
    }
  }
  if (names.empty() || names.back().empty() || names.back() == "." || names.back() == "..") {
    return err(fmt::format("{} is no file beneath {}", item.path, item.beneath));
  }
  return names;
}

// The file of an item that names the folder it stays beneath: the folder that holds it, reached
// beneath that one, and the file's own name there.
struct FileBeneath {
  FolderBeneath folder;
  std::string name;
};

// Reaches the folder of `item`'s file beneath `item.beneath`, making the missing folders.  Errors:
// walk_beneath's and names_beneath's.
Result<FileBeneath> reach_file(const DownloadItem& item) {
  ASSIGN_OR_RETURN(std::vector<std::string> names, names_beneath(item));
  FileBeneath file;
  file.name = std::move(names.back());
  names.pop_back();
  ASSIGN_OR_RETURN(file.folder, make_folder_beneath(folded_path(item.beneath), names));
  return file;
}

// The folders one check of files on disk has reached beneath their bases, each walked once however
// many files it holds (the assets' few hundred folders hold thousands of objects).  Shared by the
// checking threads; a folder stays open, and where it was reached, until the check ends.
class ReachedFolders {
 public:
  // The open folder that holds `item`'s file (-1 when the way is refused, or the folder missing)
  // and the file's name in it.
  std::pair<int, std::string> folder_of(const DownloadItem& item) {
    // Most files lie in a folder reached already: found by their folder's text alone.
    const std::size_t slash = item.path.rfind('/');
    if (slash == std::string::npos) return {-1, ""};
    std::string name = item.path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return {-1, ""};
    const std::string key = item.beneath + '\n' + item.path.substr(0, slash);
    {
      std::lock_guard lock(mutex_);
      if (auto known = folders_.find(key); known != folders_.end()) return {known->second.get(), name};
    }
    Result<std::vector<std::string>> names = names_beneath(item);
    if (!names) return {-1, ""};
    names->pop_back();
    Result<FolderBeneath> found = find_folder_beneath(folded_path(item.beneath), *names);
    ScopedFd folder = found ? std::move(found->fd) : ScopedFd();
    std::lock_guard lock(mutex_);
    // Another thread may have reached it meanwhile: either descriptor is the same folder.
    return {folders_.try_emplace(key, std::move(folder)).first->second.get(), name};
  }

 private:
  std::mutex mutex_;
  std::map<std::string, ScopedFd> folders_;  // by base and folder; nodes never move
};

// file_in_place, with the folders beneath bases reached through `folders`.
bool in_place_of(const DownloadItem& item, ReachedFolders& folders) {
  if (item.beneath.empty()) {
    if (!item.sha1) {
      struct stat info {};
      return ::stat(item.path.c_str(), &info) == 0;
    }
    const std::optional<std::string> digest = file_sha1_hex(item.path);
    return digest && *digest == *item.sha1;
  }
  const auto [folder, name] = folders.folder_of(item);
  if (folder < 0) return false;
  if (!item.sha1) {
    struct stat info {};
    return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(info.st_mode);
  }
  const ScopedFd file = open_at(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (!file) return false;
  const std::optional<std::string> digest = fd_sha1_hex(file.get());
  return digest && *digest == *item.sha1;
}

// Makes the folder of `item`'s file, sweeps the temporaries that killed downloads of it left there,
// and gives the writer its body streams into.  The texts of start_transfer.
Result<AtomicFileWriter> open_destination(const DownloadItem& item) {
  const fs::path destination(item.path);
  auto writer = [](Result<AtomicFileWriter> made) -> Result<AtomicFileWriter> {
    if (!made) return err("Failed to write file: " + made.error());
    return made;
  };
  if (item.beneath.empty()) {
    const fs::path folder = destination.parent_path();
    if (!folder.empty()) {
      std::error_code ec;
      fs::create_directories(folder, ec);
      if (ec) return err("Failed to create dir: " + io_error_text(ec.value()));
    }
    // A download killed earlier left its temporary here; none of them is of use any more.
    sweep_leftover_temporaries_of(destination);
    return writer(AtomicFileWriter::create(destination));
  }
  // Everything below the folder it stays beneath is done relative to the folder reached, so a
  // link on the way that leads out of it, planted before or during the download, is not followed.
  Result<FileBeneath> file = reach_file(item);
  if (!file) return err("Failed to write file: " + file.error());
  if (file->folder.error != 0) return err("Failed to create dir: " + io_error_text(file->folder.error));
  sweep_leftover_temporaries_at(file->folder.fd.get(), destination);
  return writer(AtomicFileWriter::create_at(file->folder.fd.get(), file->name));
}

// ---- one transfer -----------------------------------------------------------------------

struct Transfer {
  std::size_t job = 0;
  const DownloadItem* item = nullptr;
  CurlEasy easy;
  std::optional<AtomicFileWriter> file;  // the body streams into its temporary
  Sha1 sha1;
  std::optional<Sha512> sha512;  // only when one is expected
  std::optional<std::string> write_error;
  bool too_large = false;
  std::uint64_t body_bytes = 0;
  std::uint64_t error_body_bytes = 0;  // of an answer with an error status, read and dropped
  std::uint64_t moved = 0;             // header and body bytes, for the watch
  TransferWatch watch;
  char error_buffer[CURL_ERROR_SIZE] = {};

  explicit Transfer(const TransferLimits& limits) : watch(limits) {}
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  long status() const {
    long code = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &code);
    return code;
  }
};

// The most a body may hold: the announced size, else the ceiling for a file of unannounced size.
std::uint64_t body_limit(const Transfer& transfer) {
  const std::uint64_t announced = transfer.item->size;
  return announced > 0 ? announced : transfer.watch.limits().max_unannounced_download_bytes;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  transfer->moved += length;
  // The body of an error answer is never kept.  A short one is drained, so the connection stays
  // usable; one past the cap ends the transfer, whose error is its status either way.
  if (!is_success(transfer->status())) {
    transfer->error_body_bytes += length;
    return transfer->error_body_bytes > kMaxErrorBodyBytes ? 0 : length;
  }
  if (transfer->body_bytes + length > body_limit(*transfer)) {
    transfer->too_large = true;
    return 0;  // makes curl abort the transfer
  }
  transfer->body_bytes += length;
  transfer->sha1.update(data, length);
  if (transfer->sha512) transfer->sha512->update(data, length);
  if (Status written = transfer->file->write(std::string_view(data, length)); !written) {
    transfer->write_error = written.error();
    return 0;  // makes curl abort the transfer
  }
  return length;
}

size_t on_header(char*, size_t size, size_t count, void* user) {
  static_cast<Transfer*>(user)->moved += size * count;
  return size * count;
}

// A mismatch: the bytes came, but are not the file the metadata describes.
FileDownload mismatch(std::string text) { return FileDownload{err(std::move(text)), true}; }

// Prepares the folder and the temporary file and hands the transfer to curl.
// Returns the failure when the transfer cannot start.
std::optional<FileDownload> start_transfer(Lane& lane, Transfer& transfer) {
  const std::uint64_t announced = transfer.item->size;
  const std::uint64_t ceiling = transfer.watch.limits().max_unannounced_download_bytes;
  // A size is a bound, never a licence: a file announced past the ceiling would be let grow past
  // it, so it is refused before anything is made or asked for.
  if (announced > ceiling) {
    return mismatch(
        fmt::format("Download failed for {}: the announced size of {} bytes is more than the "
                    "limit of {} bytes for a download",
                    transfer.item->url, announced, ceiling));
  }
  // The body is stored only once it is whole and checked; until then it has a temporary name.
  Result<AtomicFileWriter> file = open_destination(*transfer.item);
  if (!file) return FileDownload{err(file.error())};
  transfer.file.emplace(std::move(file).value());
  if (transfer.item->sha512) transfer.sha512.emplace();

  const std::string& url = transfer.item->url;
  transfer.easy = lane.take();
  CURL* h = transfer.easy.get();
  if (h == nullptr) {
    return FileDownload{
        err(fmt::format("Download failed for {}: {}", url, transport_error_text(url, "out of memory")))};
  }
  apply_common_options(h);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, transfer.error_buffer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_PRIVATE, &transfer);
  // The loop below checks the stall and rate limits itself, on the bytes the callbacks count.
  transfer.watch.set_connect_limit(h);
  if (CURLMcode code = curl_multi_add_handle(lane.multi.get(), h); code != CURLM_OK) {
    return FileDownload{err(fmt::format("Download failed for {}: {}", url,
                                        transport_error_text(url, curl_multi_strerror(code))))};
  }
  return std::nullopt;
}

// Judges a transfer that curl has finished (or that stalled) and, when it
// succeeded, moves the temporary into place.
FileDownload finish_transfer(Transfer& transfer, CURLcode code) {
  const std::string& url = transfer.item->url;
  const long status = transfer.status();
  const std::uint64_t announced = transfer.item->size;
  if (transfer.write_error) return {err("Failed to write file: " + *transfer.write_error)};
  if (transfer.too_large && announced > 0) {
    return mismatch(
        fmt::format("Download failed for {}: body larger than the announced {} bytes", url, announced));
  }
  if (transfer.too_large) {
    return {
        err(fmt::format("Download failed for {}: body larger than {} bytes, the limit for a file of "
                        "unannounced size",
                        url, body_limit(transfer)))};
  }
  // An error answer ends with its status, whatever became of its body (cut at the cap, stalled).
  // A redirect that led nowhere is a transport failure, told below.
  const bool redirect = status >= 300 && status < 400;
  if (status != 0 && !is_success(status) && !(redirect && code != CURLE_OK)) {
    return {err(fmt::format("Download failed for {}: HTTP status {}", url, status))};
  }
  if (code != CURLE_OK || !transfer.watch.reason().empty()) {
    std::string cause = !transfer.watch.reason().empty() ? transfer.watch.reason()
                                                         : curl_failure_cause(code, transfer.error_buffer);
    if (is_success(status)) {
      return {err(
          fmt::format("Failed to read bytes: error reading response body from url ({}): {}", url, cause))};
    }
    return {err(fmt::format("Download failed for {}: {}", url, transport_error_text(url, cause)))};
  }

  if (announced > 0 && transfer.body_bytes != announced) {
    return mismatch(fmt::format("Download failed for {}: body of {} bytes, the announced size is {}", url,
                                transfer.body_bytes, announced));
  }
  std::string digest = transfer.sha1.hex();
  const auto& expected = transfer.item->sha1;
  // A digest is a number; the letters' case does not change it.
  if (expected && !equals_ignoring_case(digest, *expected)) {
    return mismatch(
        fmt::format("Download failed for {}: SHA-1 mismatch (expected {}, got {})", url, *expected, digest));
  }
  if (const auto& expected512 = transfer.item->sha512; expected512) {
    const std::string digest512 = transfer.sha512->hex();
    if (!equals_ignoring_case(digest512, *expected512)) {
      return mismatch(fmt::format("Download failed for {}: SHA-512 mismatch (expected {}, got {})", url,
                                  *expected512, digest512));
    }
  }
  // Without a digest nothing can tell a later launch that a file was cut short
  // by a power loss, so it reaches the disk before it takes its name.
  if (Status placed = transfer.file->commit(expected ? Durability::deferred : Durability::synced); !placed) {
    return {err("Failed to write file: " + placed.error())};
  }
  return {};
}

// What the lanes of one batch share.
struct Batch {
  const TransferLimits& limits;
  const std::vector<const DownloadItem*>& jobs;
  const std::function<void(std::size_t, FileDownload)>& on_done;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex done_mutex;  // on_done is never called concurrently

  void done(std::size_t job, FileDownload result) {
    if (!result.status.ok()) failed = true;
    std::lock_guard lock(done_mutex);
    on_done(job, std::move(result));
  }
};

// One lane's loop: takes jobs from the batch in list order, at most `slots`
// transfers at once, until none is left or one has failed; returns when every
// transfer it started has ended.
void run_lane(Lane& lane, Batch& batch, std::size_t slots) {
  CURLM* multi = lane.multi.get();
  std::vector<std::unique_ptr<Transfer>> active;

  auto end_transfer = [&](Transfer* transfer, CURLcode code) {
    curl_multi_remove_handle(multi, transfer->easy.get());
    FileDownload result = finish_transfer(*transfer, code);
    lane.give_back(std::move(transfer->easy));
    const std::size_t job = transfer->job;
    std::erase_if(active, [&](const auto& owned) { return owned.get() == transfer; });
    batch.done(job, std::move(result));
  };

  const auto shortest = std::min(batch.limits.stall, batch.limits.rate_window);
  const auto poll_interval =
      std::clamp(shortest / 4, std::chrono::milliseconds(5), std::chrono::milliseconds(200));
  for (;;) {
    while (!batch.failed && active.size() < slots) {
      const std::size_t job = batch.next++;
      if (job >= batch.jobs.size()) break;
      auto transfer = std::make_unique<Transfer>(batch.limits);
      transfer->job = job;
      transfer->item = batch.jobs[job];
      if (auto failed = start_transfer(lane, *transfer)) {
        if (transfer->easy) lane.give_back(std::move(transfer->easy));
        batch.done(job, std::move(*failed));
        break;
      }
      active.push_back(std::move(transfer));
    }
    if (active.empty()) return;

    int running = 0;
    curl_multi_perform(multi, &running);
    bool ended = false;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      char* user = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &user);
      end_transfer(reinterpret_cast<Transfer*>(user), message->data.result);
      ended = true;
    }

    const auto now = Clock::now();
    std::vector<Transfer*> cut;
    for (const auto& transfer : active) {
      if (!transfer->watch.keep_going(transfer->moved, now)) cut.push_back(transfer.get());
    }
    for (Transfer* transfer : cut) {
      end_transfer(transfer, CURLE_OPERATION_TIMEDOUT);
      ended = true;
    }

    // A freed slot is filled at once rather than after the next wait.
    if (ended) continue;
    curl_multi_poll(multi, nullptr, 0, static_cast<int>(poll_interval.count()), nullptr);
  }
}

// Fetches `jobs` with at most `limit` transfers at once, starting them in
// list order, and calls `on_done(job, status)` as each one ends (never two at
// once).  The transfers are spread over up to one lane per core, each on its
// own thread, so that one thread's writing and hashing never holds the others
// up.  After the first failure nothing new starts; it returns when every
// started transfer has ended.
void run_transfers(Engine& engine, const TransferLimits& limits, const std::vector<const DownloadItem*>& jobs,
                   std::size_t limit, const std::function<void(std::size_t, FileDownload)>& on_done) {
  if (jobs.empty()) return;
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t lane_count = std::min({limit, jobs.size(), cores});
  std::vector<Lane*> lanes;
  for (std::size_t i = 0; i < lane_count; ++i) {
    if (Lane* lane = engine.lane(i)) lanes.push_back(lane);
  }
  Batch batch{limits, jobs, on_done, {}, {}, {}};
  if (lanes.empty()) {
    batch.done(0, {err(fmt::format("Download failed for {}: {}", jobs[0]->url,
                                   transport_error_text(jobs[0]->url, "out of memory")))});
    return;
  }
  // The slots are shared out so that together they never exceed `limit`.
  auto slots = [&](std::size_t i) { return limit / lanes.size() + (i < limit % lanes.size() ? 1 : 0); };
  if (lanes.size() == 1) {
    run_lane(*lanes[0], batch, slots(0));
    return;
  }
  std::vector<std::jthread> threads;
  for (std::size_t i = 1; i < lanes.size(); ++i) {
    threads.emplace_back([&, i] { run_lane(*lanes[i], batch, slots(i)); });
  }
  run_lane(*lanes[0], batch, slots(0));
}

}  // namespace

bool file_in_place(const DownloadItem& item) {
  ReachedFolders folders;
  return in_place_of(item, folders);
}

std::vector<char> check_in_place(const std::vector<const DownloadItem*>& items, std::uint32_t thread_count) {
  const std::size_t total = items.size();
  std::vector<char> in_place(total, 0);
  std::vector<std::size_t> order(total);
  for (std::size_t i = 0; i < total; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return items[a]->size > items[b]->size; });
  std::atomic<std::size_t> next{0};
  ReachedFolders folders;
  auto work = [&] {
    for (std::size_t at = next++; at < total; at = next++) {
      in_place[order[at]] = in_place_of(*items[order[at]], folders) ? 1 : 0;
    }
  };
  const std::size_t checkers = std::min<std::size_t>(std::max<std::uint32_t>(thread_count, 1), total);
  {
    std::vector<std::jthread> threads;
    for (std::size_t t = 1; t < checkers; ++t) threads.emplace_back(work);
    work();
  }
  return in_place;
}

FileDownload fetch_item(DownloadClient& client, const DownloadItem& item) {
  Engine& engine = DownloadClientAccess::engine(client);
  std::lock_guard lock(engine.mutex);
  FileDownload result;
  run_transfers(engine, client.limits(), {&item}, 1,
                [&](std::size_t, FileDownload done) { result = std::move(done); });
  return result;
}

FileDownload download_item(DownloadClient& client, const DownloadItem& item) {
  if (file_in_place(item)) return {};
  return fetch_item(client, item);
}

Status download_file(DownloadClient& client, const std::string& url, const fs::path& path,
                     const std::optional<std::string>& sha1, std::uint64_t size) {
  return download_item(client, DownloadItem{url, path.string(), sha1, size}).status;
}

Status download_all(DownloadClient& client, const std::vector<DownloadItem>& items,
                    std::uint32_t thread_count, const DownloadProgress& progress) {
  std::vector<const DownloadItem*> all;
  all.reserve(items.size());
  for (const DownloadItem& item : items) all.push_back(&item);
  return download_missing(client, items, check_in_place(all, thread_count), thread_count, progress);
}

Status download_missing(DownloadClient& client, const std::vector<DownloadItem>& items,
                        const std::vector<char>& in_place, std::uint32_t thread_count,
                        const DownloadProgress& progress) {
  if (items.empty()) return {};
  const std::size_t limit = std::max<std::uint32_t>(thread_count, 1);
  const std::size_t total = items.size();

  // Every report goes through here, one at a time, so the sink sees each count once and in order.
  std::mutex report_mutex;
  std::size_t done = 0;
  auto report = [&] {
    std::lock_guard lock(report_mutex);
    ++done;
    if (progress) progress(done, total);
  };

  std::vector<const DownloadItem*> jobs;
  std::vector<std::size_t> job_item;
  for (std::size_t i = 0; i < total; ++i) {
    if (i < in_place.size() && in_place[i]) {
      report();
    } else {
      jobs.push_back(&items[i]);
      job_item.push_back(i);
    }
  }
  std::vector<std::optional<std::string>> errors(total);
  {
    Engine& engine = DownloadClientAccess::engine(client);
    std::lock_guard lock(engine.mutex);
    run_transfers(engine, client.limits(), jobs, limit, [&](std::size_t job, FileDownload done) {
      if (done.status.ok()) {
        report();
      } else {
        errors[job_item[job]] = done.status.error();
      }
    });
  }
  for (auto& error : errors) {
    if (error) return err(std::move(*error));
  }
  return {};
}

}  // namespace fenro
