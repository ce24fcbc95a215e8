#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Clock.h"
#include "platform/NamedEvent.h"

// A driver's named auto-reset event for an awaited answer, waited for on the driver's clock, so
// that a test on a manual clock decides when a wait times out. The reader thread sets it; the
// commanding thread resets it before it sends, so that an old signal cannot end a later wait.
// Any thread; one waiter at a time.
class ReplyEvent {
  public:
    ReplyEvent(const std::string& name, Clock& clock)
        : event_(OpenNamedEvent(name)), clock_(clock), wake_(clock) {}

    const std::string& Name() const { return event_->Name(); }

    void Set() {
        event_->Set();
        wake_.Wake();
    }
    void Reset() {
        event_->Reset();
        wake_.WaitFor(0);
    }
    // True when the event was set within `ms` milliseconds of the clock; it is then reset.
    bool WaitFor(int64_t ms) {
        const int64_t deadline = clock_.Now() + ms;
        for (;;) {
            if (event_->WaitFor(0)) return true;
            const int64_t left = deadline - clock_.Now();
            if (left <= 0) return false;
            wake_.WaitFor(left);
        }
    }

  private:
    std::shared_ptr<NamedEvent> event_;
    Clock& clock_;
    Waiter wake_;  // wakes the wait at a Set() or when the clock reaches the deadline
};
