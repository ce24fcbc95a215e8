/*
 * Connects without blocking, so that the wait for the handshake can be bounded and cancelled like
 * the later reads and writes. The descriptor becomes a member only after the connection stands;
 * until then each failure closes it locally and the client stays closed.
 */
#include "platform/TcpClient.h"

#include "platform/DescriptorIo.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Waits for a non-blocking connect() to finish and gives its outcome.
int FinishConnect(int fd, const StopSignal& stop, int timeoutMs) {
    const IoResult waited = WaitForDescriptor(fd, POLLOUT, stop, timeoutMs);
    switch (waited.status) {
        case IoStatus::Done: break;
        case IoStatus::TimedOut: return ETIMEDOUT;
        case IoStatus::Cancelled: return ECANCELED;
        default: return waited.error;
    }
    // Writability only says that the attempt has ended, in success or failure. SO_ERROR tells
    // which, with 0 for a connection.
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0) return errno;
    return error;
}

}  // namespace

TcpClient::~TcpClient() { Close(); }

int TcpClient::Connect(const SocketAddress& peer, int timeoutMs) {
    Close();
    // Lowered before the attempt starts, so a Cancel() during the connect is kept and ends it,
    // while one from an earlier connection has no effect.
    stop_.Lower();
    sockaddr_in address{};
    if (const int error = ToSockaddr(peer, address); error != 0) return error;

    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    int error = 0;
    // EINPROGRESS is the normal answer of a non-blocking connect; other errors are final at once.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0)
        error = errno == EINPROGRESS ? FinishConnect(fd, stop_, timeoutMs) : errno;
    if (error != 0) {
        close(fd);
        return error;
    }
    // Commands are small and answered one by one: send each at once.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    fd_ = fd;
    return 0;
}

void TcpClient::Close() {
    if (fd_ < 0) return;
    close(fd_);
    fd_ = -1;
}

IoResult TcpClient::Read(uint8_t* buffer, std::size_t capacity, int timeoutMs) {
    return ReadSome(fd_, buffer, capacity, stop_, timeoutMs);
}

IoResult TcpClient::Write(const uint8_t* data, std::size_t size, int timeoutMs) {
    return WriteAll(fd_, DescriptorKind::Socket, data, size, stop_, timeoutMs);
}
