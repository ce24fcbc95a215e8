#pragma once

#include "platform/IoResult.h"
#include "platform/SocketAddress.h"
#include "platform/StopSignal.h"

#include <cstddef>
#include <cstdint>

// A TCP connection to a station or a peer (IPv4). Every wait is bounded by a timeout and ends
// early on Cancel(). Errors are errno values (0 = none): ETIMEDOUT when a connect takes too
// long, ECANCELED when Cancel() ends it.
//
// One thread connects, reads and writes; Cancel() may come from any thread. Not copyable; the
// destructor closes the connection.
class TcpClient {
  public:
    TcpClient() = default;
    ~TcpClient();

    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    // A connection that is open is closed first.
    int Connect(const SocketAddress& peer, int timeoutMs);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // Waits up to `timeoutMs` for the first byte, then returns what has arrived; Closed when
    // the peer has closed the connection.
    IoResult Read(uint8_t* buffer, std::size_t capacity, int timeoutMs);
    IoResult Write(const uint8_t* data, std::size_t size, int timeoutMs);

    // Ends the current wait and every later one, until the next Connect(). Any thread.
    void Cancel() { stop_.Raise(); }

  private:
    StopSignal stop_;
    int fd_ = -1;
};
