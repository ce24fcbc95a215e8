#pragma once

#include <memory>
#include <string>

#include "platform/Clock.h"
#include "platform/NamedEvent.h"

// A driver's named reply event ("Lz1AckEvent") whose waits run on the driver's clock, so that
// a test can let a timeout pass on a manual clock. The reader thread sets it; the sending
// thread resets it before its command goes out and then waits. Any thread.
class ReplyEvent {
  public:
    ReplyEvent(const std::string& name, Clock& clock)
        : event_(OpenNamedEvent(name)), clock_(clock), waiter_(clock) {}

    void Set() {
        event_->Set();
        waiter_.Wake();
    }
    // Forgets a reply that came before, so that a late answer cannot end the next wait.
    void Reset() {
        event_->Reset();
        waiter_.WaitFor(0);
    }
    // True when set within `ms` milliseconds of the clock.
    bool WaitFor(int ms) {
        const int64_t deadline = clock_.Now() + ms;
        for (;;) {
            if (event_->WaitFor(0)) return true;
            const int64_t remaining = deadline - clock_.Now();
            if (remaining <= 0) return false;
            waiter_.WaitFor(remaining);
        }
    }

  private:
    std::shared_ptr<NamedEvent> event_;
    Clock& clock_;
    Waiter waiter_;
};
