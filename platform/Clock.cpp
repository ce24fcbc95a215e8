/*
 * Provides the time and the blocking behind sleeps and waits, on the steady clock or on one moved
 * by hand. A Waiter attaches itself to its clock for its whole life and loops in WaitFor, asking
 * the clock for the time and letting it block. ManualClock keeps the attached waiters so that
 * Advance can make each look at the time again.
 */
#include "platform/Clock.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {
const std::chrono::steady_clock::time_point ProgramStart = std::chrono::steady_clock::now();
}

int64_t MillisecondClock() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 ProgramStart)
        .count();
}

void SystemClock::SleepFor(int64_t ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SystemClock::Block(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                        int64_t ms) {
    changed.wait_for(lock, std::chrono::milliseconds(ms));
}

Clock& TheSystemClock() {
    // Never destroyed: waiters in objects that outlive main (a layout owner held by a global)
    // still detach from it at exit.
    static SystemClock* const clock = new SystemClock;
    return *clock;
}

void ManualClock::SleepFor(int64_t ms) {
    // Nobody else can reach this waiter, so only the passing of time ends the wait. The max
    // matters because a negative time would mean no limit.
    Waiter never(*this);
    never.WaitFor(std::max<int64_t>(ms, 0));
}

void ManualClock::Advance(int64_t ms) {
    std::lock_guard guard(waitersGuard_);
    now_ += ms;
    // Taking each waiter's lock before notifying closes the gap between its look at the time
    // and its wait.
    for (Waiter* waiter : waiters_) {
        std::lock_guard waiterLock(waiter->mutex_);
        waiter->changed_.notify_all();
    }
}

int ManualClock::WaitingCount() const { return blocked_.load(); }

void ManualClock::Block(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                        int64_t) {
    ++blocked_;
    changed.wait(lock);
    --blocked_;
}

void ManualClock::Attach(Waiter& waiter) {
    std::lock_guard guard(waitersGuard_);
    waiters_.push_back(&waiter);
}

void ManualClock::Detach(Waiter& waiter) {
    std::lock_guard guard(waitersGuard_);
    std::erase(waiters_, &waiter);
}

Waiter::Waiter(Clock& clock) : clock_(clock) { clock_.Attach(*this); }

// Detaching takes the guard that Advance holds throughout, so a waiter cannot disappear while
// Advance notifies it.
Waiter::~Waiter() { clock_.Detach(*this); }

void Waiter::Wake() {
    std::lock_guard lock(mutex_);
    woken_ = true;
    changed_.notify_all();
}

bool Waiter::WaitFor(int64_t ms) {
    std::unique_lock lock(mutex_);
    // Fixed once, so early returns from Block do not lengthen the wait.
    const int64_t deadline = clock_.Now() + ms;
    // The wake is tested before the time, so a stored wake gives true even with ms 0.
    while (!woken_) {
        if (ms < 0) {
            clock_.Block(lock, changed_, INT32_MAX);
            continue;
        }
        const int64_t left = deadline - clock_.Now();
        if (left <= 0) return false;
        clock_.Block(lock, changed_, left);
    }
    woken_ = false;
    return true;
}
