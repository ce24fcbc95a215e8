/*
 * Passes messages from many threads to one writer under a single mutex, with a byte count that is
 * kept equal to the summed sizes of the queued messages. Overflow closes the queue for good, and
 * closing wakes the writer.
 */
#include "platform/SendQueue.h"

#include <chrono>

bool SendQueue::Push(std::string message) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        // Reaching the limit exactly is allowed: with 90 of 100 bytes held, 10 more fit and 11
        // overflow.
        if (bytes_ + message.size() > limit_) {
            overflowed_ = true;
            closed_ = true;
            messages_.clear();
            bytes_ = 0;
        } else {
            bytes_ += message.size();
            messages_.push_back(std::move(message));
        }
    }
    ready_.notify_all();
    // Overflowed() locks the mutex itself, so the block above must have released it.
    return !Overflowed();
}

std::string SendQueue::TakeAll(int timeoutMs) {
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                    [this] { return closed_ || !messages_.empty(); });
    std::string all;
    // Messages still queued at Close() are not handed out.
    if (closed_) return all;
    all.reserve(bytes_);
    for (const std::string& message : messages_) all += message;
    messages_.clear();
    bytes_ = 0;
    return all;
}

void SendQueue::Close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    ready_.notify_all();
}

bool SendQueue::Overflowed() const {
    std::lock_guard lock(mutex_);
    return overflowed_;
}

bool SendQueue::Closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}
