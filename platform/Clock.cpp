#include "platform/Clock.h"

#include <chrono>

namespace {
const std::chrono::steady_clock::time_point ProgramStart = std::chrono::steady_clock::now();
}

int64_t MillisecondClock() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 ProgramStart)
        .count();
}
