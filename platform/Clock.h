#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

// Milliseconds since the program started, from a monotonic clock. Every interval of the
// system (pulses, debounce, timeouts, waits) is measured with it. Any thread.
int64_t MillisecondClock();

class Waiter;

// The millisecond clock as an object, so that a thread's sleeps, read timeouts and event waits
// can run on a manual clock in a test. Any thread.
class Clock {
  public:
    virtual ~Clock() = default;

    virtual int64_t Now() const = 0;
    // Returns once `ms` milliseconds of this clock have passed (at once for ms <= 0).
    virtual void SleepFor(int64_t ms) = 0;

  protected:
    friend class Waiter;
    // Blocks on the waiter's condition until it is notified or, at most, `ms` milliseconds of
    // this clock have passed; may return early, the waiter looks again.
    virtual void Block(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                       int64_t ms) = 0;
    virtual void Attach(Waiter&) {}
    virtual void Detach(Waiter&) {}
};

// The steady clock of MillisecondClock().
class SystemClock final : public Clock {
  public:
    int64_t Now() const override { return MillisecondClock(); }
    void SleepFor(int64_t ms) override;

  protected:
    void Block(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
               int64_t ms) override;
};

// The one system clock, for everything that is not handed another.
Clock& TheSystemClock();

// A clock that moves only when a test advances it. Advancing ends every sleep and wait whose
// deadline it reaches, at once and on their own threads. Any thread.
class ManualClock final : public Clock {
  public:
    explicit ManualClock(int64_t start = 0) : now_(start) {}

    int64_t Now() const override { return now_.load(); }
    void SleepFor(int64_t ms) override;

    void Advance(int64_t ms);
    // How many threads sleep or wait on this clock now, so a test can advance once they do.
    int WaitingCount() const;

  protected:
    void Block(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
               int64_t ms) override;
    void Attach(Waiter& waiter) override;
    void Detach(Waiter& waiter) override;

  private:
    // Lock order: waiters_ guard, then a waiter's own lock. Now() takes no lock, so a waiter
    // may read it under its own lock.
    std::atomic<int64_t> now_;
    mutable std::mutex waitersGuard_;
    std::vector<Waiter*> waiters_;
    std::atomic<int> blocked_{0};
};

// A wait that ends when it is woken or its time on its clock has passed: the stop signal of a
// thread that waits between passes, or the reply signal of a driver. A Wake() with nobody
// waiting is kept for the next wait. Any thread; not copyable.
class Waiter {
  public:
    explicit Waiter(Clock& clock);
    ~Waiter();
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    void Wake();
    // True when woken within `ms` milliseconds (negative: no limit); the wake is then used up.
    bool WaitFor(int64_t ms);

  private:
    friend class ManualClock;

    Clock& clock_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool woken_ = false;
};
