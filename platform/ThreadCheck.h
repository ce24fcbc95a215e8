#pragma once

#include <atomic>
#include <cassert>
#include <thread>

// Says which thread an object's functions run on, and checks it in debug builds:
//
//     ThreadCheck guiThread_;                    // bound to the constructing thread
//     // GUI thread only.
//     void Redraw() { QUORAILIX_ASSERT_THREAD(guiThread_); ... }
//
// An object made on one thread and used on another calls Release() (the next check binds
// to its caller) or Rebind() on the thread that uses it, e.g. at the start of Execute().
// The owner is always kept, so OnOwnerThread() works in every build; only the assertion
// vanishes under NDEBUG (and with it the binding of a released check). Any thread.
class ThreadCheck {
  public:
    ThreadCheck() noexcept : owner_(std::this_thread::get_id()) {}

    void Rebind() noexcept { owner_ = std::this_thread::get_id(); }
    void Release() noexcept { owner_ = std::thread::id(); }

    // True on the owning thread; an unbound check binds to its caller first.
    bool OnOwnerThread() const noexcept {
        std::thread::id expected;
        const std::thread::id self = std::this_thread::get_id();
        return owner_.compare_exchange_strong(expected, self) || expected == self;
    }

  private:
    mutable std::atomic<std::thread::id> owner_;  // mutable: a check may bind
};

#define QUORAILIX_ASSERT_THREAD(check) \
    assert((check).OnOwnerThread() && "called on the wrong thread")
