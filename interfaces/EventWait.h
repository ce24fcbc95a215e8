#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>

#include "platform/Clock.h"
#include "platform/NamedEvent.h"

// Waits on `clock` up to `timeoutMs` until `done` holds. Whoever makes it hold wakes
// `arrived` after; since a wake releases one waiter only, every waiter also looks again at
// least every slice, so that two requesters waiting at once both see their answer. Any thread.
inline bool AwaitCondition(const std::function<bool()>& done, Waiter& arrived, Clock& clock,
                           int timeoutMs) {
    constexpr int64_t SliceMs = 20;
    const int64_t deadline = clock.Now() + timeoutMs;
    for (;;) {
        if (done()) return true;
        const int64_t left = deadline - clock.Now();
        if (left <= 0) return false;
        arrived.WaitFor(std::min(left, SliceMs));
    }
}

// The same for a signalled event; an auto-reset event is taken by the successful wait.
inline bool AwaitEvent(NamedEvent& event, Waiter& arrived, Clock& clock, int timeoutMs) {
    return AwaitCondition([&] { return event.WaitFor(0); }, arrived, clock, timeoutMs);
}
