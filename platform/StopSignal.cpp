#include "platform/StopSignal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

StopSignal::StopSignal() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

StopSignal::~StopSignal() { close(fd_); }

void StopSignal::Raise() {
    const uint64_t one = 1;
    // The counter cannot overflow from one-increments in practice; a full counter is raised anyway.
    [[maybe_unused]] const ssize_t written = write(fd_, &one, sizeof one);
}

void StopSignal::Lower() {
    uint64_t value = 0;
    [[maybe_unused]] const ssize_t drained = read(fd_, &value, sizeof value);
}
