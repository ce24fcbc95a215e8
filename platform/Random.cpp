/*
 * Draws bounded integers from a generator seeded with the clock's microseconds.
 */
#include "platform/Random.h"

#include <chrono>

int SeededRandom::Below(int n) {
    if (n <= 0) return 0;
    // Both bounds are inclusive: n = 6 gives 0 to 5.
    return std::uniform_int_distribution<int>(0, n - 1)(engine_);
}

uint32_t SeededRandom::TimeSeed() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}
