#pragma once

#include <mutex>

// The Windows TCriticalSection: a re-entrant lock. The thread that holds it may enter it
// again; it is free once every Enter() has had its Leave(). Also a standard Lockable, so
// std::lock_guard, std::unique_lock and std::scoped_lock work:
//
//     std::lock_guard guard(section);
//
// Any thread. Not copyable.
class TCriticalSection {
  public:
    void Enter() { mutex_.lock(); }
    void Leave() { mutex_.unlock(); }
    bool TryEnter() { return mutex_.try_lock(); }

    // The TCriticalSection names of Enter() and Leave().
    void Acquire() { Enter(); }
    void Release() { Leave(); }

    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    bool try_lock() { return mutex_.try_lock(); }

  private:
    std::recursive_mutex mutex_;
};
