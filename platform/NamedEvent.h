#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

// Events in the manner of the Windows named events: one side Set()s, the other waits with a
// timeout. The drivers find them by name, a name that carries the command station's number
// ("Lz1AckEvent", "Lz2AckEvent", ...).
//
// Auto-reset (the default): Set() releases exactly one thread: a waiting one if there is any,
// otherwise the next one to wait, which resets the event by its successful wait. Setting an
// event that is already set changes nothing; two Set()s while two threads wait release both.
// Manual-reset: Set() releases every waiter and the event stays set until Reset().
//
// OpenNamedEvent() finds one by name; an event made directly is private to its owners, and
// its name is only a label. Any thread. Not copyable.
class NamedEvent {
  public:
    NamedEvent(std::string name, bool manualReset);

    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    const std::string& Name() const { return name_; }
    bool ManualReset() const { return manualReset_; }

    void Set();
    void Reset();

    // Waits up to `timeoutMs` milliseconds (0: only looks; negative: without limit). True when
    // the event was signalled in time; an auto-reset event is then reset again.
    bool WaitFor(int timeoutMs);

    // How many threads wait in WaitFor() now; for tests and diagnostics.
    int WaitingCount() const;

  private:
    bool Signalled() const { return signalled_ || releases_ > 0; }
    void Consume();

    const std::string name_;
    const bool manualReset_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool signalled_ = false;  // set and not yet taken
    int waiters_ = 0;
    int releases_ = 0;         // auto-reset: waiters released by Set() that have not yet left
    unsigned generation_ = 0;  // manual-reset: counts Set()s
};

// The event of this name, created (not set) on first use. The registry only holds weak
// references: while anybody holds the event, every open of the name gives that same event;
// once the last holder lets go it is destroyed, and a later open creates it anew, not set
// (as a Windows named event lives while a handle is open). So a driver keeps its events for
// its own lifetime. `manualReset` is used only when the event is created: an open of an
// existing event gets it as it is. Any thread.
std::shared_ptr<NamedEvent> OpenNamedEvent(const std::string& name, bool manualReset = false);
