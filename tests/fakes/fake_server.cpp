/*
 * Runs an httplib server on a loopback port in a background thread and sends the requests it
 * routes through one dispatch function. Dispatch logs the request and copies the matching fault,
 * handler and delay under mutex_, then answers with the lock released, so a slow answer does not
 * block tests that register answers or read the log. A fault wins over a handler, and a request
 * with neither gets 404. Faults that cut, delay or prolong the body run as httplib content
 * providers after dispatch has returned, and those that wait or repeat watch stopping_ so that the
 * destructor can join the thread.
 */
#include "tests/fakes/fake_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

namespace fenro::fakes {
namespace {

// httplib listens with a backlog of 5, fixed when the library was built: a
// burst of parallel connects then overflows the queue and the kernel makes
// the clients retry a second later.  Listening again on the same socket only
// changes its backlog; the socket is found by its port.
void widen_listen_backlog(int port) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    // Entries are named after the descriptor number, so "17" becomes 17. Descriptors that are not
    // sockets fail getsockname and are skipped.
    const int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) continue;
    if (address.sin_family != AF_INET || ntohs(address.sin_port) != port) continue;
    int listening = 0;
    socklen_t size = sizeof listening;
    // A connection accepted by the server has the same local port as the listening socket;
    // SO_ACCEPTCONN tells the two apart.
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening) {
      ::listen(fd, 1024);
      return;
    }
  }
}

}  // namespace

// An absent header and an empty one both give ""; has_header tells them apart.
std::string RecordedRequest::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

std::string RecordedRequest::param(const std::string& name) const {
  auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

FakeServer::FakeServer() {
  // Enough workers that a client's parallel transfers are never queued by the
  // fake itself, which would hide the client's own limit.
  server_.new_task_queue = [] { return new httplib::ThreadPool(32); };
  // A connection serves any number of requests, as real services allow, so
  // that tests can see a client reuse its connections.
  server_.set_keep_alive_max_count(100000);
  // Headers and body go out in separate writes; without this, Nagle's
  // algorithm and the client's delayed ACK add 40 ms to many answers.
  server_.set_tcp_nodelay(true);
  Handler route = [this](const httplib::Request& request, httplib::Response& response) {
    dispatch(request, response);
  };
  // httplib also sends HEAD requests through the Get routes. They keep the method "HEAD", so a
  // handler registered for "GET" does not answer them.
  server_.Get(".*", route);
  server_.Post(".*", route);
  server_.Put(".*", route);
  server_.Patch(".*", route);
  server_.Delete(".*", route);
  server_.Options(".*", route);

  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) {
    std::fprintf(stderr, "FakeServer: cannot bind 127.0.0.1\n");
    std::abort();
  }
  // Must come after the bind, because the search accepts only a socket that is already listening
  // on this port.
  widen_listen_backlog(port_);
  base_url_ = "http://127.0.0.1:" + std::to_string(port_);
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Waiting here keeps a short-lived object from calling stop() before the accept loop runs, which
  // would leave the destructor's join waiting forever.
  while (!server_.is_running()) {
    if (std::chrono::steady_clock::now() > give_up) {
      std::fprintf(stderr, "FakeServer: the server thread did not start\n");
      std::abort();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

FakeServer::~FakeServer() {
  // Set before stop() and join(): the server thread ends only when its workers have finished, and
  // a worker in a long pause notices this flag within about 5 ms.
  stopping_ = true;
  server_.stop();
  thread_.join();
}

std::string FakeServer::url(std::string_view path) const { return base_url_ + std::string(path); }

// The handler runs on httplib's worker threads without mutex_ held, possibly several calls at
// once, so state it shares needs its own lock. A request already dispatched keeps its copy of the
// handler it found, even if that is replaced meanwhile.
void FakeServer::on(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  handlers_[{method, path}] = std::move(handler);
}

void FakeServer::serve(const std::string& path, std::string body, int status, std::string content_type) {
  on("GET", path,
     [body = std::move(body), status, content_type = std::move(content_type)](const httplib::Request&,
                                                                              httplib::Response& response) {
       response.status = status;
       response.set_content(body, content_type);
     });
}

// Faults are keyed by path alone, so this replaces a fault of any kind on the path. Registered
// handlers stay in place and answer again after clear_fault.
void FakeServer::fail_with_status(const std::string& path, int status, std::string body) {
  std::lock_guard lock(mutex_);
  faults_[path] = Fault{Fault::Kind::status, status, std::move(body)};
}

// The announced length must exceed the partial body for the cut to happen. With 40 bytes of 100
// announced, the first provider call sends 40 and the second fails; with 40 of 40 the answer is
// simply complete.
void FakeServer::disconnect_mid_body(const std::string& path, std::string partial_body,
                                     std::size_t announced_length) {
  std::lock_guard lock(mutex_);
  faults_[path] = Fault{Fault::Kind::disconnect, 200, std::move(partial_body), announced_length};
}

void FakeServer::stall(const std::string& path, std::chrono::milliseconds pause, std::string first_bytes,
                       std::size_t announced_length) {
  std::lock_guard lock(mutex_);
  faults_[path] = Fault{Fault::Kind::stall, 200, std::move(first_bytes), announced_length, pause};
}

// The interval also precedes the first byte: a 10-byte body at 100 ms takes about one second. The
// announced length stays 0 here because apply_fault uses the body's size.
void FakeServer::trickle(const std::string& path, std::chrono::milliseconds interval, std::string body) {
  std::lock_guard lock(mutex_);
  faults_[path] = Fault{Fault::Kind::trickle, 200, std::move(body), 0, interval};
}

void FakeServer::endless_body(const std::string& path, int status) {
  std::lock_guard lock(mutex_);
  faults_[path] = Fault{Fault::Kind::endless, status, std::string(16 * 1024, 'x')};
}

// Answers already under way hold their own copy of the fault and carry on with it.
void FakeServer::clear_fault(const std::string& path) {
  std::lock_guard lock(mutex_);
  faults_.erase(path);
}

void FakeServer::set_answer_delay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  delay_ = delay;
}

// Returns a copy, since workers may append to log_ as soon as the lock is released.
std::vector<RecordedRequest> FakeServer::requests() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::vector<RecordedRequest> FakeServer::requests_to(std::string_view path) const {
  std::lock_guard lock(mutex_);
  std::vector<RecordedRequest> matching;
  for (const auto& request : log_) {
    if (request.path == path) matching.push_back(request);
  }
  return matching;
}

std::size_t FakeServer::count(std::string_view path) const { return requests_to(path).size(); }

// Empties the log only; max_in_flight() keeps the peak reached so far.
void FakeServer::clear_log() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

// Sleeps in slices of at most 5 ms and checks stopping_ before each one: a 12 ms pause becomes
// roughly 5, 5 and 2.
void FakeServer::sleep_unless_stopping(std::chrono::milliseconds duration) const {
  const auto deadline = std::chrono::steady_clock::now() + duration;
  for (auto now = std::chrono::steady_clock::now(); !stopping_ && now < deadline;
       now = std::chrono::steady_clock::now()) {
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(5)));
  }
}

void FakeServer::dispatch(const httplib::Request& request, httplib::Response& response) {
  // The request counts as in flight until httplib has written the answer and
  // destroys the response, which calls its resource releaser.
  std::size_t now = ++in_flight_;
  std::size_t seen = max_in_flight_.load();
  // A failed exchange reloads `seen`, so the loop ends once the stored peak is at least `now`. If
  // threads with 3 and 5 race, 5 remains whichever writes first.
  while (now > seen && !max_in_flight_.compare_exchange_weak(seen, now)) {
  }
  // Copies of `finish` share this flag, so the counter drops once per request; a second decrement
  // could wrap the unsigned value below zero.
  auto released = std::make_shared<std::atomic<bool>>(false);
  auto finish = [this, released] {
    if (!released->exchange(true)) --in_flight_;
  };

  Handler handler;
  std::optional<Fault> fault;
  std::chrono::milliseconds delay{0};
  {
    // The request is logged before any delay or fault, so a test can see it while its answer is
    // still pending. Copying the handler out lets it call on() or requests() itself without
    // deadlocking on mutex_.
    std::lock_guard lock(mutex_);
    RecordedRequest record{request.method,  request.path, {},
                           request.headers, request.body, request.remote_port};
    for (const auto& [key, value] : request.params) record.params.emplace(key, value);
    log_.push_back(std::move(record));
    if (auto it = faults_.find(request.path); it != faults_.end()) fault = it->second;
    if (auto it = handlers_.find({request.method, request.path}); it != handlers_.end()) handler = it->second;
    delay = delay_;
  }
  // Applies to faults and 404 answers as well. Sleeping under the lock would hold up every other
  // request at the mutex.
  if (delay.count() > 0) sleep_unless_stopping(delay);

  if (fault) {
    apply_fault(*fault, response);
  } else if (handler) {
    handler(request, response);
  } else {
    response.status = 404;
    response.set_content("not found", "text/plain");
  }

  // Has to follow the fault or handler, because set_content_provider assigns this releaser itself
  // and would overwrite one installed earlier. The previous releaser is kept and called first.
  auto inner = std::move(response.content_provider_resource_releaser_);
  response.content_provider_resource_releaser_ = [inner = std::move(inner), finish](bool success) {
    if (inner) inner(success);
    finish();
  };
}

// A status fault is answered at once; the others install a provider that httplib calls after
// dispatch has returned. The providers capture the fault by value because the reference points at
// a local of dispatch.
void FakeServer::apply_fault(const Fault& fault, httplib::Response& response) {
  switch (fault.kind) {
    case Fault::Kind::status:
      response.status = fault.status;
      response.set_content(fault.body, "text/plain");
      return;
    case Fault::Kind::disconnect:
    case Fault::Kind::stall: {
      response.status = 200;
      // Shared by the provider's calls and copies, but new for each answer, so every request to
      // the path receives the first bytes again.
      auto sent = std::make_shared<bool>(false);
      response.set_content_provider(fault.announced_length, "application/octet-stream",
                                    [this, fault, sent](std::size_t, std::size_t, httplib::DataSink& sink) {
                                      if (!*sent) {
                                        *sent = true;
                                        if (!fault.body.empty())
                                          sink.write(fault.body.data(), fault.body.size());
                                        return true;
                                      }
                                      if (fault.kind == Fault::Kind::stall)
                                        sleep_unless_stopping(fault.pause);
                                      // Failing the provider makes httplib drop the connection short of
                                      // the announced length.
                                      return false;
                                    });
      return;
    }
    case Fault::Kind::trickle: {
      response.status = 200;
      // httplib passes the number of bytes sent so far as `offset` and stops asking once it
      // reaches the body's size, so the one-byte write stays in range.
      response.set_content_provider(fault.body.size(), "application/octet-stream",
                                    [this, fault](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      sleep_unless_stopping(fault.pause);
                                      // The pause may have ended early because of the shutdown, so
                                      // the flag is checked again before writing.
                                      if (stopping_) return false;
                                      sink.write(fault.body.data() + offset, 1);
                                      return true;
                                    });
      return;
    }
    case Fault::Kind::endless: {
      response.status = fault.status;
      // The provider never calls sink.done(), so the chunked body gets no final chunk; only a
      // false return ends it.
      response.set_chunked_content_provider("application/octet-stream",
                                            [this, fault](std::size_t, httplib::DataSink& sink) {
                                              if (stopping_) return false;
                                              // False once the client has gone.
                                              return sink.write(fault.body.data(), fault.body.size());
                                            });
      return;
    }
  }
}

}  // namespace fenro::fakes
