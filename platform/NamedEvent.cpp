#include "platform/NamedEvent.h"

#include <chrono>
#include <unordered_map>

NamedEvent::NamedEvent(std::string name, bool manualReset)
    : name_(std::move(name)), manualReset_(manualReset) {}

void NamedEvent::Set() {
    std::lock_guard lock(mutex_);
    if (manualReset_) {
        // The generation releases those waiting now even if Reset() comes before they wake.
        signalled_ = true;
        ++generation_;
    } else if (waiters_ > releases_) {
        // Hand the signal to one of the waiting threads, so that a second Set() before it
        // has woken releases a second waiter instead of being lost.
        ++releases_;
    } else {
        signalled_ = true;
    }
    // Every waiter looks; the counts let exactly the right number through.
    changed_.notify_all();
}

void NamedEvent::Reset() {
    std::lock_guard lock(mutex_);
    signalled_ = false;  // waiters already released stay released
}

void NamedEvent::Consume() {
    if (manualReset_) return;
    if (releases_ > 0) {
        --releases_;
    } else {
        signalled_ = false;
    }
}

bool NamedEvent::WaitFor(int timeoutMs) {
    std::unique_lock lock(mutex_);
    if (Signalled()) {
        Consume();
        return true;
    }
    if (timeoutMs == 0) return false;
    ++waiters_;
    const unsigned startGeneration = generation_;
    const auto ready = [this, startGeneration] {
        return Signalled() || generation_ != startGeneration;
    };
    bool got = true;
    if (timeoutMs < 0) {
        changed_.wait(lock, ready);
    } else {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        got = changed_.wait_until(lock, deadline, ready);
    }
    --waiters_;
    if (got) Consume();
    return got;
}

int NamedEvent::WaitingCount() const {
    std::lock_guard lock(mutex_);
    return waiters_;
}

std::shared_ptr<NamedEvent> OpenNamedEvent(const std::string& name, bool manualReset) {
    struct Registry {
        std::mutex mutex;
        std::unordered_map<std::string, std::weak_ptr<NamedEvent>> events;
    };
    static Registry registry;

    std::lock_guard lock(registry.mutex);
    if (auto found = registry.events.find(name); found != registry.events.end()) {
        if (auto event = found->second.lock()) return event;
    }
    std::erase_if(registry.events, [](const auto& entry) { return entry.second.expired(); });
    auto event = std::make_shared<NamedEvent>(name, manualReset);
    registry.events[name] = event;
    return event;
}
