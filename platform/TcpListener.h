#pragma once

#include "platform/IoResult.h"
#include "platform/SocketAddress.h"
#include "platform/StopSignal.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One accepted TCP connection. Reads and writes are bounded by a timeout and end early on
// Cancel(). One thread reads, one writes; Cancel() from any thread. Closing it (or destroying
// it) frees its place under the listener's limit.
class TcpConnection {
  public:
    TcpConnection(int fd, SocketAddress peer, std::shared_ptr<std::atomic<int>> openCount);
    ~TcpConnection();

    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    const SocketAddress& Peer() const { return peer_; }
    IoResult Read(uint8_t* buffer, std::size_t capacity, int timeoutMs);
    IoResult Write(const uint8_t* data, std::size_t size, int timeoutMs);
    void Cancel() { stop_.Raise(); }
    // For a thread that polls many connections at once.
    int Descriptor() const { return fd_; }

  private:
    StopSignal stop_;
    int fd_;
    SocketAddress peer_;
    std::shared_ptr<std::atomic<int>> openCount_;
};

// Who may connect: the bind address (127.0.0.1 keeps the listener on this computer), the
// peers admitted ("192.168.1.20" or "192.168.1.0/24"; none listed admits every peer that
// reaches the bind address) and how many connections may be open at once.
struct ListenerSettings {
    SocketAddress bind{"127.0.0.1", 0};
    std::vector<std::string> allowList;
    int connectionLimit = 8;
};

// True when the allow-list admits the IPv4 address; an entry that is no address admits none.
bool AllowListAdmits(const std::vector<std::string>& allowList, const std::string& address);

// How one Accept() ended.
struct Accepted {
    IoStatus status = IoStatus::TimedOut;
    int error = 0;
    std::unique_ptr<TcpConnection> connection;  // Done: the admitted connection
    SocketAddress refusedPeer;  // a peer closed at once: outside the allow-list or over the limit
    bool overLimit = false;
};

// A listening TCP socket (IPv4). One thread accepts; Cancel() from any thread. Not copyable.
class TcpListener {
  public:
    TcpListener() = default;
    ~TcpListener();

    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    int Open(const ListenerSettings& settings);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // The bound address, with the port the system chose for port 0.
    SocketAddress LocalAddress() const;
    int OpenConnections() const { return openCount_->load(); }
    // For a thread that polls the listener together with its connections.
    int Descriptor() const { return fd_; }

    // Waits up to `timeoutMs` for a connection. A refused peer is closed before this returns,
    // with status Done, no connection and the peer named.
    Accepted Accept(int timeoutMs);
    void Cancel() { stop_.Raise(); }

  private:
    StopSignal stop_;
    int fd_ = -1;
    ListenerSettings settings_;
    std::shared_ptr<std::atomic<int>> openCount_ = std::make_shared<std::atomic<int>>(0);
};
