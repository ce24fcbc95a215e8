/*
 * Opens, uses and closes one non-blocking IPv4 datagram socket and reports failures as errno
 * values. Open() converts the local address, creates and binds the descriptor, and stores it only
 * on success. Sends go straight to sendto(), while Receive() first waits through
 * WaitForDescriptor(), which is given stop_, and then reads one datagram.
 */
#include "platform/UdpSocket.h"

#include "platform/DescriptorIo.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

UdpSocket::~UdpSocket() { Close(); }

int UdpSocket::Open(const UdpSettings& settings) {
    Close();
    // A Cancel() meant for the previous socket would otherwise end the waits on this one.
    stop_.Lower();
    sockaddr_in local{};
    if (const int error = ToSockaddr(settings.local, local); error != 0) return error;

    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    const int on = 1;
    int error = 0;
    if (settings.broadcast && setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) < 0)
        error = errno;
    if (error == 0 && bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) < 0)
        error = errno;
    // error was saved right after the failing call, since close() may change errno.
    if (error != 0) {
        close(fd);
        return error;
    }
    // Set only once bind() has succeeded, so a failed Open() leaves fd_ at -1.
    remote_ = settings.remote;
    fd_ = fd;
    return 0;
}

void UdpSocket::Close() {
    if (fd_ < 0) return;
    close(fd_);
    fd_ = -1;
}

SocketAddress UdpSocket::LocalAddress() const {
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    // On a closed socket fd_ is -1, so getsockname() fails and a default address is returned.
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &length) < 0) return {};
    return FromSockaddr(bound);
}

int UdpSocket::Send(const uint8_t* data, std::size_t size) { return SendTo(remote_, data, size); }

int UdpSocket::SendTo(const SocketAddress& to, const uint8_t* data, std::size_t size) {
    if (fd_ < 0) return EBADF;
    sockaddr_in address{};
    if (const int error = ToSockaddr(to, address); error != 0) return error;
    const ssize_t sent = sendto(fd_, data, size, MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&address), sizeof address);
    return sent < 0 ? errno : 0;
}

IoResult UdpSocket::Receive(uint8_t* buffer, std::size_t capacity, int timeoutMs,
                            SocketAddress& sender) {
    for (;;) {
        const IoResult waited = WaitForDescriptor(fd_, POLLIN, stop_, timeoutMs);
        if (waited.status != IoStatus::Done) return waited;
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t got =
            recvfrom(fd_, buffer, capacity, 0, reinterpret_cast<sockaddr*>(&from), &length);
        // Zero is a received datagram without payload, not an end of stream as with TCP.
        if (got >= 0) {
            sender = FromSockaddr(from);
            return {IoStatus::Done, static_cast<std::size_t>(got), 0};
        }
        // A datagram dropped between poll and recvfrom: wait again.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return {IoStatus::Failed, 0, errno};
    }
}
