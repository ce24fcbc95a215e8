/*
 * Accepts TCP connections, turns away peers outside the allow-list or above the connection limit,
 * and wraps the admitted ones in objects that own their descriptor. The listener and its
 * connections share one atomic counter: a connection raises it when constructed and lowers it when
 * destroyed, and Accept() compares it with the limit. Because the counter is held by shared
 * pointer, a connection may outlive the listener. Each object has its own stop signal, so
 * cancelling the listener does not end the waits of its connections.
 */
#include "platform/TcpListener.h"

#include "platform/DescriptorIo.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

TcpConnection::TcpConnection(int fd, SocketAddress peer,
                             std::shared_ptr<std::atomic<int>> openCount)
    : fd_(fd), peer_(std::move(peer)), openCount_(std::move(openCount)) {
    ++*openCount_;
}

TcpConnection::~TcpConnection() {
    close(fd_);
    --*openCount_;
}

IoResult TcpConnection::Read(uint8_t* buffer, std::size_t capacity, int timeoutMs) {
    return ReadSome(fd_, buffer, capacity, stop_, timeoutMs);
}

IoResult TcpConnection::Write(const uint8_t* data, std::size_t size, int timeoutMs) {
    return WriteAll(fd_, DescriptorKind::Socket, data, size, stop_, timeoutMs);
}

namespace {

bool ParseAddress(const std::string& text, uint32_t& address) {
    in_addr parsed{};
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) return false;
    // Host byte order puts the first octet in the highest bits, which the prefix mask in
    // EntryAdmits() relies on.
    address = ntohl(parsed.s_addr);
    return true;
}

bool EntryAdmits(const std::string& entry, uint32_t address) {
    const std::size_t slash = entry.find('/');
    uint32_t network = 0;
    // Without a slash, find() gives npos and substr() yields the whole entry, which then has to
    // match on all 32 bits.
    if (!ParseAddress(entry.substr(0, slash), network)) return false;
    int bits = 32;
    if (slash != std::string::npos) {
        char* end = nullptr;
        const long parsed = std::strtol(entry.c_str() + slash + 1, &end, 10);
        if (*end != '\0' || end == entry.c_str() + slash + 1 || parsed < 0 || parsed > 32)
            return false;
        bits = static_cast<int>(parsed);
    }
    // Shifting a 32-bit value by 32 is undefined, so /0 gets its mask directly. For /24 the shift
    // is 8 and the mask 0xFFFFFF00.
    const uint32_t mask = bits == 0 ? 0 : ~uint32_t{0} << (32 - bits);
    return (address & mask) == (network & mask);
}

}  // namespace

bool AllowListAdmits(const std::vector<std::string>& allowList, const std::string& address) {
    // An empty list admits before the address is even parsed; with entries present, an unreadable
    // address is refused.
    if (allowList.empty()) return true;
    uint32_t peer = 0;
    if (!ParseAddress(address, peer)) return false;
    for (const std::string& entry : allowList) {
        if (EntryAdmits(entry, peer)) return true;
    }
    return false;
}

TcpListener::~TcpListener() { Close(); }

int TcpListener::Open(const ListenerSettings& settings) {
    Close();
    stop_.Lower();
    sockaddr_in local{};
    if (const int error = ToSockaddr(settings.bind, local); error != 0) return error;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    const int on = 1;
    // Allows binding the port again while connections of an earlier run linger in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) < 0 ||
        listen(fd, 16) < 0) {
        // Saved first, since close() may change errno.
        const int error = errno;
        close(fd);
        return error;
    }
    settings_ = settings;
    fd_ = fd;
    return 0;
}

void TcpListener::Close() {
    if (fd_ < 0) return;
    close(fd_);
    fd_ = -1;
}

SocketAddress TcpListener::LocalAddress() const {
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &length) < 0) return {};
    return FromSockaddr(bound);
}

Accepted TcpListener::Accept(int timeoutMs) {
    Accepted result;
    const IoResult waited = WaitForDescriptor(fd_, POLLIN, stop_, timeoutMs);
    result.status = waited.status;
    result.error = waited.error;
    if (waited.status != IoStatus::Done) return result;

    sockaddr_in from{};
    socklen_t length = sizeof from;
    const int fd = accept4(fd_, reinterpret_cast<sockaddr*>(&from), &length,
                           SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        // A peer that gave up between poll and accept is no failure of the listener.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED || errno == EINTR) {
            // Reported as a timeout, so the caller can simply call Accept() again; the call may
            // return before its time is up.
            result.status = IoStatus::TimedOut;
            return result;
        }
        result.status = IoStatus::Failed;
        result.error = errno;
        return result;
    }
    const SocketAddress peer = FromSockaddr(from);
    // With a limit of 8, the ninth peer is refused. Only the accepting thread adds connections, so
    // between this check and the construction below the count can only fall.
    result.overLimit = openCount_->load() >= settings_.connectionLimit;
    if (result.overLimit || !AllowListAdmits(settings_.allowList, peer.host)) {
        // No TcpConnection exists yet, so the descriptor is closed by hand and the counter stays
        // untouched.
        close(fd);
        result.refusedPeer = peer;
        return result;
    }
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // From here the connection object owns the descriptor and occupies a place under the limit.
    result.connection = std::make_unique<TcpConnection>(fd, peer, openCount_);
    return result;
}
