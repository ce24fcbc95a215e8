#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Generous: the tests run in parallel on loaded machines. A bound is only ever an upper bound on
// something that should take milliseconds.
inline constexpr std::chrono::seconds Patience{5};
inline constexpr int PatienceMs = 5000;

// Polls until `condition` holds or Patience has passed; returns the condition. `betweenLooks`
// runs between two looks, e.g. to process the GUI thread's events.
inline bool Eventually(const std::function<bool()>& condition,
                       const std::function<void()>& betweenLooks = {}) {
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (betweenLooks) betweenLooks();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
