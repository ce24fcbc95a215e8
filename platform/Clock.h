#pragma once

#include <cstdint>

// Milliseconds since the program started, from a monotonic clock. Every interval of the
// system (pulses, debounce, timeouts, waits) is measured with it. Any thread.
int64_t MillisecondClock();
