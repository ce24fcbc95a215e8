#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

// The messages waiting for one connection's writer. Push never blocks: a queue that would hold
// more than its limit refuses and stays over it (overflowed), so that its owner drops the
// connection rather than a slow reader holding up every other. Any thread pushes; one writer
// takes.
class SendQueue {
  public:
    explicit SendQueue(std::size_t limitBytes) : limit_(limitBytes) {}

    // False when the queue is closed or the message would pass the limit.
    bool Push(std::string message);
    // Waits up to `timeoutMs` for messages and takes all of them; empty on a timeout or when
    // closed.
    std::string TakeAll(int timeoutMs);
    // Wakes the writer and refuses every later message.
    void Close();

    bool Overflowed() const;
    bool Closed() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::string> messages_;
    std::size_t bytes_ = 0;
    std::size_t limit_;
    bool overflowed_ = false;
    bool closed_ = false;
};
