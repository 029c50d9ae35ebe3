#pragma once
// An outside service stand-in for tests: an HTTP server on 127.0.0.1 (a free
// port) running in the background for the life of the object.  Tests register
// answers per method and path, inject faults per path, and afterwards read the
// log of every request it received.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fenro::fakes {

struct RecordedRequest {
  std::string method;
  std::string path;
  // Query parameters; for a form POST httplib adds the form fields here too.
  std::multimap<std::string, std::string> params;
  httplib::Headers headers;  // names compared without regard to case
  std::string body;
  // The client's port: requests that share it came over one connection.
  int remote_port = 0;

  // First value of the header or parameter, "" when absent.
  std::string header(const std::string& name) const;
  std::string param(const std::string& name) const;
  bool has_header(const std::string& name) const { return headers.count(name) > 0; }
};

class FakeServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  // Binds 127.0.0.1 on a free port with a listen backlog of 1024 (many
  // parallel connects never wait on the kernel's retries) and starts serving;
  // aborts the test run if no port can be bound.
  FakeServer();
  // Stops serving, ends any stalled answer and joins the server thread.
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>", without a trailing slash.
  const std::string& base_url() const { return base_url_; }
  // base_url() + path (path starts with '/').
  std::string url(std::string_view path) const;

  // Answers `method` requests to exactly `path` (no query) with the handler; a later
  // registration for the same method and path replaces the earlier one.  Unknown
  // paths get 404 "not found".
  void on(const std::string& method, const std::string& path, Handler handler);
  // Shorthand: a GET of `path` answers `status` with `body`.
  void serve(const std::string& path, std::string body, int status = 200,
             std::string content_type = "application/octet-stream");

  // ---- faults, checked before the handlers, for any method ----------------------------
  // Answers `status` with `body`.
  void fail_with_status(const std::string& path, int status, std::string body = "");
  // Announces `announced_length` bytes, sends only `partial_body` and closes the connection.
  void disconnect_mid_body(const std::string& path, std::string partial_body, std::size_t announced_length);
  // Announces `announced_length` bytes, sends `first_bytes`, then sends nothing for `pause`
  // (cut short when the server shuts down) and closes the connection.
  void stall(const std::string& path, std::chrono::milliseconds pause, std::string first_bytes,
             std::size_t announced_length);
  // Announces `body` whole, then sends it one byte per `interval`: never stalls, never gets far.
  void trickle(const std::string& path, std::chrono::milliseconds interval, std::string body);
  // Answers `status` with a body that never ends: chunks of 16 KiB sent as fast as the client
  // reads them, with no length announced, until the client hangs up or the server stops.
  void endless_body(const std::string& path, int status);
  void clear_fault(const std::string& path);

  // Every answer waits this long before it is produced, so that parallel
  // requests overlap and max_in_flight() shows the client's concurrency.
  void set_answer_delay(std::chrono::milliseconds delay);

  // ---- what was received --------------------------------------------------------------
  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requests_to(std::string_view path) const;
  std::size_t count(std::string_view path) const;
  // Largest number of requests that were being answered at the same moment
  // (from the arrival of the request to the end of its answer).
  std::size_t max_in_flight() const { return max_in_flight_.load(); }
  std::size_t in_flight() const { return in_flight_.load(); }
  void clear_log();

 private:
  struct Fault {
    enum class Kind { status, disconnect, stall, trickle, endless } kind;
    int status = 0;
    std::string body;
    std::size_t announced_length = 0;
    std::chrono::milliseconds pause{0};
  };

  void dispatch(const httplib::Request& request, httplib::Response& response);
  void apply_fault(const Fault& fault, httplib::Response& response);
  void sleep_unless_stopping(std::chrono::milliseconds duration) const;

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::string base_url_;

  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, Handler> handlers_;
  std::map<std::string, Fault> faults_;
  std::vector<RecordedRequest> log_;
  std::chrono::milliseconds delay_{0};

  std::atomic<std::size_t> in_flight_{0};
  std::atomic<std::size_t> max_in_flight_{0};
  std::atomic<bool> stopping_{false};
};

}  // namespace fenro::fakes
