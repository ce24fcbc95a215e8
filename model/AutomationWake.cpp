#include "model/AutomationWake.h"

#include <mutex>

#include "platform/Clock.h"

namespace {

// The lock keeps a waker off a waiter that the loop is letting go of; nothing else is called
// while it is held.
std::mutex ListenerLock;
Waiter* Listener = nullptr;

}  // namespace

void WakeAutomation(WakeSource /*source*/) {
    std::lock_guard lock(ListenerLock);
    if (Listener != nullptr) Listener->Wake();
}

void SetAutomationWaiter(Waiter* waiter) {
    std::lock_guard lock(ListenerLock);
    Listener = waiter;
}
