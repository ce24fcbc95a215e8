#pragma once

#include <memory>
#include <string>

#include "platform/Clock.h"
#include "platform/NamedEvent.h"

// A driver's named auto-reset event whose waits run on the driver's clock, so that a test on
// a manual clock decides when a wait times out. The named event stays open for the driver's
// lifetime, so others find it under its name; Set() signals both. Any thread; not copyable.
class ClockedEvent {
  public:
    ClockedEvent(const std::string& name, Clock& clock)
        : named_(OpenNamedEvent(name)), waiter_(clock) {}

    const std::string& Name() const { return named_->Name(); }

    void Set() {
        named_->Set();
        waiter_.Wake();
    }
    // Forgets a signal nobody waited for.
    void Reset() {
        named_->Reset();
        waiter_.WaitFor(0);
    }
    // True when signalled within `ms` of the driver's clock (0: only looks).
    bool WaitFor(int ms) {
        if (!waiter_.WaitFor(ms)) return false;
        named_->WaitFor(0);
        return true;
    }

  private:
    std::shared_ptr<NamedEvent> named_;
    Waiter waiter_;
};
