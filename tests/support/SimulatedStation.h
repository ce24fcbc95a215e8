#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

// The far end of a driver's transport, standing in for a command station in tests: the master
// of a pseudo-terminal (the driver opens DevicePath()), a TCP listener or a UDP socket on
// 127.0.0.1 with an ephemeral Port().
//
// It answers from a script: Expect() requests are answered in the order given, Answer()
// requests whenever they arrive. A reply goes out as soon as its whole request has come in;
// a byte that starts no request is dropped (but recorded). Push() sends unsolicited bytes.
// Received() is every byte that arrived, in order. Its own thread waits in poll() on the
// transport and a self-pipe; the destructor stops and joins it. Any thread.
class SimulatedStation {
  public:
    enum class Transport { Pty, Tcp, Udp };

    explicit SimulatedStation(Transport transport) : transport_(transport) {
        int pipeFds[2];
        Check(pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK), "pipe2");
        wakeRead_ = pipeFds[0];
        wakeWrite_ = pipeFds[1];
        switch (transport) {
            case Transport::Pty: OpenPty(); break;
            case Transport::Tcp: OpenSocket(SOCK_STREAM); break;
            case Transport::Udp: OpenSocket(SOCK_DGRAM); break;
        }
        thread_ = std::thread([this] { Run(); });
    }
    ~SimulatedStation() {
        Stop();
        for (const int fd : {wakeRead_, wakeWrite_, farEnd_, slave_, client_})
            if (fd >= 0) close(fd);
    }
    SimulatedStation(const SimulatedStation&) = delete;
    SimulatedStation& operator=(const SimulatedStation&) = delete;

    // The pseudo-terminal's device for the near end to open (raw mode already set).
    const std::string& DevicePath() const { return devicePath_; }
    // The TCP or UDP port on 127.0.0.1.
    uint16_t Port() const { return port_; }

    void Expect(std::vector<uint8_t> request, std::vector<uint8_t> reply) {
        std::lock_guard lock(mutex_);
        expected_.push_back({NonEmpty(std::move(request)), std::move(reply)});
        AnswerPending();
    }
    void Answer(std::vector<uint8_t> request, std::vector<uint8_t> reply) {
        std::lock_guard lock(mutex_);
        answers_.push_back({NonEmpty(std::move(request)), std::move(reply)});
        AnswerPending();
    }
    // TCP: to the connected client; UDP: to whoever sent last. False when there is nobody.
    bool Push(const std::vector<uint8_t>& bytes) {
        std::lock_guard lock(mutex_);
        return Send(bytes);
    }

    std::vector<uint8_t> Received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }
    size_t ExpectedLeft() const {
        std::lock_guard lock(mutex_);
        return expected_.size();
    }
    bool HasPeer() const {
        std::lock_guard lock(mutex_);
        return transport_ == Transport::Pty || client_ >= 0 || peerKnown_;
    }

    void Stop() {
        if (!thread_.joinable()) return;
        const char stop = 's';
        while (write(wakeWrite_, &stop, 1) < 0 && errno == EINTR) {
        }
        thread_.join();
    }

  private:
    struct Exchange {
        std::vector<uint8_t> request;
        std::vector<uint8_t> reply;
    };

    static void Check(int result, const char* what) {
        if (result < 0) throw std::system_error(errno, std::generic_category(), what);
    }
    static std::vector<uint8_t> NonEmpty(std::vector<uint8_t> request) {
        if (request.empty()) throw std::invalid_argument("a scripted request needs bytes");
        return request;
    }

    void OpenPty() {
        termios raw{};
        cfmakeraw(&raw);
        char name[128] = {};
        Check(openpty(&farEnd_, &slave_, name, &raw, nullptr), "openpty");
        // Holding the slave open keeps the master readable (no hang-up) while no near end is.
        devicePath_ = name;
        fcntl(farEnd_, F_SETFD, FD_CLOEXEC);
        fcntl(slave_, F_SETFD, FD_CLOEXEC);
    }

    void OpenSocket(int type) {
        farEnd_ = socket(AF_INET, type | SOCK_CLOEXEC, 0);
        Check(farEnd_, "socket");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        Check(bind(farEnd_, reinterpret_cast<sockaddr*>(&address), sizeof address), "bind");
        socklen_t length = sizeof address;
        Check(getsockname(farEnd_, reinterpret_cast<sockaddr*>(&address), &length), "getsockname");
        port_ = ntohs(address.sin_port);
        if (type == SOCK_STREAM) Check(listen(farEnd_, 4), "listen");
    }

    void Run() {
        for (;;) {
            std::vector<pollfd> fds{{wakeRead_, POLLIN, 0}, {farEnd_, POLLIN, 0}};
            const int client = client_;  // only this thread changes it
            if (client >= 0) fds.push_back({client, POLLIN, 0});
            if (poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[0].revents != 0) return;
            if (fds[1].revents != 0) ReadFarEnd();
            if (fds.size() > 2 && fds[2].revents != 0) ReadClient();
        }
    }

    void ReadFarEnd() {
        if (transport_ == Transport::Tcp) {
            const int accepted = accept4(farEnd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (accepted < 0) return;
            std::lock_guard lock(mutex_);
            if (client_ >= 0) close(client_);  // the newest connection is the near end
            client_ = accepted;
            return;
        }
        uint8_t buffer[4096];
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t count =
            transport_ == Transport::Udp
                ? recvfrom(farEnd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from),
                           &fromLength)
                : read(farEnd_, buffer, sizeof buffer);
        if (count <= 0) return;
        std::lock_guard lock(mutex_);
        if (transport_ == Transport::Udp) {
            peer_ = from;
            peerKnown_ = true;
        }
        Arrived(buffer, static_cast<size_t>(count));
    }

    void ReadClient() {
        uint8_t buffer[4096];
        const ssize_t count = recv(client_, buffer, sizeof buffer, 0);
        std::lock_guard lock(mutex_);
        if (count <= 0) {
            close(client_);
            client_ = -1;
            return;
        }
        Arrived(buffer, static_cast<size_t>(count));
    }

    void Arrived(const uint8_t* bytes, size_t count) {
        received_.insert(received_.end(), bytes, bytes + count);
        pending_.insert(pending_.end(), bytes, bytes + count);
        AnswerPending();
    }

    // The next expected request first, then the lookup; waits while the pending bytes may
    // still grow into a request.
    void AnswerPending() {
        while (!pending_.empty()) {
            bool mayGrow = false;
            const auto matches = [&](const Exchange& exchange) {
                const size_t common = std::min(exchange.request.size(), pending_.size());
                if (!std::equal(pending_.begin(), pending_.begin() + common,
                                exchange.request.begin()))
                    return false;
                if (common == exchange.request.size()) return true;
                mayGrow = true;
                return false;
            };
            if (!expected_.empty() && matches(expected_.front())) {
                const Exchange exchange = expected_.front();
                expected_.pop_front();
                Reply(exchange);
                continue;
            }
            const auto answer = std::find_if(answers_.begin(), answers_.end(), matches);
            if (answer != answers_.end()) {
                Reply(*answer);
                continue;
            }
            if (mayGrow) return;
            pending_.erase(pending_.begin());
        }
    }

    void Reply(const Exchange& exchange) {
        pending_.erase(pending_.begin(), pending_.begin() + exchange.request.size());
        if (!exchange.reply.empty()) Send(exchange.reply);
    }

    bool Send(const std::vector<uint8_t>& bytes) {
        if (transport_ == Transport::Udp) {
            if (!peerKnown_) return false;
            return sendto(farEnd_, bytes.data(), bytes.size(), 0,
                          reinterpret_cast<const sockaddr*>(&peer_),
                          sizeof peer_) == static_cast<ssize_t>(bytes.size());
        }
        const int fd = transport_ == Transport::Tcp ? client_ : farEnd_;
        if (fd < 0) return false;
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t count = transport_ == Transport::Tcp
                                      ? send(fd, bytes.data() + sent, bytes.size() - sent,
                                             MSG_NOSIGNAL)
                                      : write(fd, bytes.data() + sent, bytes.size() - sent);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) return false;
            sent += static_cast<size_t>(count);
        }
        return true;
    }

    const Transport transport_;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    int farEnd_ = -1;  // the pty master, the TCP listener or the UDP socket
    int slave_ = -1;
    std::string devicePath_;
    uint16_t port_ = 0;

    mutable std::mutex mutex_;
    int client_ = -1;  // the accepted TCP connection
    sockaddr_in peer_{};
    bool peerKnown_ = false;
    std::deque<Exchange> expected_;
    std::vector<Exchange> answers_;
    std::vector<uint8_t> pending_;
    std::vector<uint8_t> received_;
    std::thread thread_;
};
