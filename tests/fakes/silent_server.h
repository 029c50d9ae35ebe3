#pragma once
// A server that takes every connection and never answers: a socket listening
// on 127.0.0.1 (a free port) whose connections the kernel completes but no
// one ever reads or writes.  A client's request to it waits until one of the
// client's own limits ends it.

#include <string>
#include <string_view>

namespace fenro::fakes {

class SilentServer {
 public:
  // Aborts the test run when no port can be bound.
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  // "http://127.0.0.1:<port>", without a trailing slash.
  const std::string& base_url() const { return base_url_; }
  std::string url(std::string_view path) const { return base_url_ + std::string(path); }

 private:
  int fd_ = -1;
  std::string base_url_;
};

}  // namespace fenro::fakes
