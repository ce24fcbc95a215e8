/*
 * Waits on, reads and writes descriptors under a time limit and a stop signal. ReadSome and
 * WriteAll turn their timeout into one deadline, then alternate between WaitForDescriptor and the
 * system call, passing on only the time that is left. A wait that does not end in Done goes
 * straight back to the caller. The descriptor must be non-blocking, since a call that blocked
 * would notice neither the stop nor the deadline.
 */
#include "platform/DescriptorIo.h"

#include "platform/StopSignal.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace {

using SteadyClock = std::chrono::steady_clock;

int MillisecondsLeft(SteadyClock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    // Never below zero, because poll takes a negative time as no limit and a missed deadline would
    // wait forever.
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

SteadyClock::time_point DeadlineAfter(int timeoutMs) {
    return SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
}

// The remaining time for WaitForDescriptor: negative stays "no limit".
int Remaining(int timeoutMs, SteadyClock::time_point deadline) {
    return timeoutMs < 0 ? -1 : MillisecondsLeft(deadline);
}

}  // namespace

IoResult WaitForDescriptor(int fd, short events, const StopSignal& stop, int timeoutMs) {
    // poll ignores negative descriptors, so without this test the wait would run until the timeout
    // or the stop.
    if (fd < 0) return {IoStatus::Failed, 0, EBADF};
    const auto deadline = DeadlineAfter(std::max(timeoutMs, 0));
    for (;;) {
        pollfd watched[2] = {{stop.Fd(), POLLIN, 0}, {fd, events, 0}};
        const int ready = poll(watched, 2, Remaining(timeoutMs, deadline));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return {IoStatus::Failed, 0, errno};
        }
        // Tested before the descriptor, so a stop wins when both are ready.
        if (watched[0].revents != 0) return {IoStatus::Cancelled, 0, 0};
        if (ready == 0) return {IoStatus::TimedOut, 0, 0};
        if (watched[1].revents & POLLNVAL) return {IoStatus::Failed, 0, EBADF};
        // POLLERR and POLLHUP are left to the read or write that follows, which names the error.
        return {IoStatus::Done, 0, 0};
    }
}

IoResult ReadSome(int fd, uint8_t* buffer, std::size_t capacity, const StopSignal& stop,
                  int timeoutMs) {
    const auto deadline = DeadlineAfter(std::max(timeoutMs, 0));
    for (;;) {
        const IoResult waited = WaitForDescriptor(fd, POLLIN, stop, Remaining(timeoutMs, deadline));
        if (waited.status != IoStatus::Done) return waited;
        // The capacity must be above zero, since a read of zero bytes returns 0 and would be
        // reported as Closed.
        const ssize_t got = read(fd, buffer, capacity);
        if (got > 0) return {IoStatus::Done, static_cast<std::size_t>(got), 0};
        if (got == 0) return {IoStatus::Closed, 0, 0};
        // A hung-up terminal reports EIO; to the caller it is a closed line like a socket's end.
        if (errno == EIO) return {IoStatus::Closed, 0, EIO};
        // These three errors mean that nothing was read yet, so the loop waits again for the rest
        // of the time.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return {IoStatus::Failed, 0, errno};
    }
}

IoResult WriteAll(int fd, DescriptorKind kind, const uint8_t* data, std::size_t size,
                  const StopSignal& stop, int timeoutMs) {
    const auto deadline = DeadlineAfter(std::max(timeoutMs, 0));
    std::size_t sent = 0;
    // With size 0 the loop is skipped and the result is Done, even when the stop is raised.
    while (sent < size) {
        IoResult waited = WaitForDescriptor(fd, POLLOUT, stop, Remaining(timeoutMs, deadline));
        if (waited.status != IoStatus::Done) {
            waited.count = sent;
            return waited;
        }
        const ssize_t put = kind == DescriptorKind::Socket
                                ? send(fd, data + sent, size - sent, MSG_NOSIGNAL)
                                : write(fd, data + sent, size - sent);
        if (put >= 0) {
            // A write may take only part of the data: of 100 bytes, 60 may go out first, and the
            // next round offers the other 40.
            sent += static_cast<std::size_t>(put);
        } else if (errno == EPIPE || errno == ECONNRESET) {
            return {IoStatus::Closed, sent, errno};
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return {IoStatus::Failed, sent, errno};
        }
    }
    return {IoStatus::Done, sent, 0};
}
