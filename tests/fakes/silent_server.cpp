/*
 * Opens a loopback socket that listens but never accepts, so connections stay in the kernel's
 * queue until the destructor closes the descriptor.
 */
#include "tests/fakes/silent_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace fenro::fakes {

SilentServer::SilentServer() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0 from the zeroed struct, so bind picks a free one, and getsockname writes it
  // back here for the URL.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // A long backlog: the kernel completes every handshake and queues the connection.
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd_, 1024) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::fprintf(stderr, "SilentServer: cannot listen on 127.0.0.1\n");
    std::abort();
  }
  base_url_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

SilentServer::~SilentServer() { ::close(fd_); }

}  // namespace fenro::fakes
