#pragma once

#include "platform/IoResult.h"
#include "platform/SocketAddress.h"
#include "platform/StopSignal.h"

#include <cstddef>
#include <cstdint>

struct UdpSettings {
    SocketAddress remote;  // where Send() goes, e.g. a station at its fixed port
    SocketAddress local;   // bind address and port; an empty host is any, port 0 a free one
    bool broadcast = false;
};

// A UDP socket (IPv4): datagrams to the configured remote or to any address, received with the
// sender's address. Every wait is bounded by a timeout and ends early on Cancel(). Errors are
// errno values (0 = none).
//
// One thread receives, any thread may send; Cancel() may come from any thread. Not copyable;
// the destructor closes the socket.
class UdpSocket {
  public:
    UdpSocket() = default;
    ~UdpSocket();

    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Binds to `settings.local`; a socket that is open is closed first.
    int Open(const UdpSettings& settings);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // The address the socket is bound to, with the port the system chose for port 0.
    SocketAddress LocalAddress() const;

    // Sends one datagram; a datagram goes out whole or not at all.
    int Send(const uint8_t* data, std::size_t size);
    int SendTo(const SocketAddress& to, const uint8_t* data, std::size_t size);

    // Waits up to `timeoutMs` for one datagram; a longer one than `capacity` is cut off.
    IoResult Receive(uint8_t* buffer, std::size_t capacity, int timeoutMs, SocketAddress& sender);

    // Ends the current wait and every later one, until the next Open(). Any thread.
    void Cancel() { stop_.Raise(); }

  private:
    StopSignal stop_;
    SocketAddress remote_;
    int fd_ = -1;
};
