/*
 * Provides the server end of a TCP connection inside the test process. The listener is ready once
 * constructed, so a client can connect to Port() even before Accept() is called. Accept() has to
 * succeed before Send() or Receive(), which both use the accepted descriptor.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/Eventually.h"

// A TCP listener on 127.0.0.1 at a free port, the far end of a TcpClient in a test. It
// accepts one connection and talks on it with plain blocking calls bounded by Patience.
class LoopbackListener {
  public:
    explicit LoopbackListener(int backlog = 4) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(listener_, reinterpret_cast<sockaddr*>(&address), length);
        listen(listener_, backlog);
        // The address was bound with port 0, which lets the system choose; the chosen port has to
        // be read back.
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackListener() {
        if (peer_ >= 0) close(peer_);
        close(listener_);
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    uint16_t Port() const { return port_; }

    bool Accept() {
        pollfd ready{listener_, POLLIN, 0};
        // Polling first bounds the wait: without a client this returns false instead of blocking
        // in accept4.
        if (poll(&ready, 1, PatienceMs) != 1) return false;
        peer_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        return peer_ >= 0;
    }

    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE could end
    // the test process.
    void Send(const std::string& text) const { send(peer_, text.data(), text.size(), MSG_NOSIGNAL); }

    // Returns fewer bytes after a timeout or a hang-up, and possibly more than `count`, since each
    // chunk takes up to 256.
    std::string Receive(std::size_t count) const {
        std::string got;
        while (got.size() < count) {
            pollfd ready{peer_, POLLIN, 0};
            if (poll(&ready, 1, PatienceMs) != 1) break;
            char chunk[256];
            const ssize_t n = recv(peer_, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            got.append(chunk, static_cast<std::size_t>(n));
        }
        return got;
    }

    void HangUp() {
        close(peer_);
        // Keeps the destructor from closing the same descriptor number again.
        peer_ = -1;
    }

  private:
    int listener_ = -1;
    int peer_ = -1;
    uint16_t port_ = 0;
};
