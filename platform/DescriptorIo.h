#pragma once

#include "platform/IoResult.h"

#include <cstddef>
#include <cstdint>

class StopSignal;

// Waits on a non-blocking descriptor for `events` (POLLIN or POLLOUT) together with `stop`,
// for at most `timeoutMs` milliseconds (negative: until ready or stopped). Done when the
// descriptor is ready; a raised stop wins over readiness. Restarts after EINTR with the time
// that is left.
IoResult WaitForDescriptor(int fd, short events, const StopSignal& stop, int timeoutMs);

// Reads what has arrived, up to `capacity` bytes, waiting up to `timeoutMs` for the first byte.
IoResult ReadSome(int fd, uint8_t* buffer, std::size_t capacity, const StopSignal& stop,
                  int timeoutMs);

// A socket is written with send() so that a closed peer gives EPIPE instead of SIGPIPE.
enum class DescriptorKind { Terminal, Socket };

// Writes all `size` bytes within `timeoutMs` in total; on a timeout, cancel or failure `count`
// says how many went out.
IoResult WriteAll(int fd, DescriptorKind kind, const uint8_t* data, std::size_t size,
                  const StopSignal& stop, int timeoutMs);
