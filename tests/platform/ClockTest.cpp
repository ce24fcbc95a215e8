/*
 * Tests waiting on a clock, first with a manual clock that moves only through Advance(), then with
 * the system clock. Each blocking wait runs on a WaitingThread, while the test thread first polls
 * WaitingCount() until the wait is registered and only then moves the clock or wakes the waiter.
 * That order matters, because a deadline is counted from the time at which the wait begins. Tests
 * on the system clock measure real time and therefore allow generous upper bounds.
 */
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "support/Eventually.h"

namespace {

// Runs `wait` on a thread of its own; `Ended()` tells whether it has returned. `release` ends
// the wait before the join, so that a failed test does not hang.
class WaitingThread {
  public:
    WaitingThread(std::function<void()> wait, std::function<void()> release)
        : release_(std::move(release)), thread_([this, wait = std::move(wait)] {
              wait();
              ended_ = true;
          }) {}
    ~WaitingThread() {
        // Also runs when the wait has already ended, so a release must do no harm then.
        release_();
        thread_.join();
    }
    bool Ended() const { return ended_; }

  private:
    std::function<void()> release_;
    std::atomic<bool> ended_{false};
    // Declared last: the thread starts in the initialiser list and sets ended_, which must be
    // constructed by then.
    std::thread thread_;
};

// One way to block for 100 ms of the given clock; the name becomes part of the test's name.
struct ManualWaitCase {
    const char* name;
    std::function<void(ManualClock&)> wait;
};

class ManualClockWait : public testing::TestWithParam<ManualWaitCase> {};

// The wait of 100 ms must outlast 99 ms of manual time and end at 100, with no real waiting:
// the manual clock never moves by itself.
TEST_P(ManualClockWait, EndsExactlyWhenTheClockPassesItsDeadline) {
    // A start other than zero shows that the wait is relative: its deadline is 5100, and the steps
    // below reach 5060, 5099 and 5100.
    ManualClock clock(5000);
    WaitingThread waiting([&] { GetParam().wait(clock); }, [&] { clock.Advance(1000000); });
    // Advancing before the wait has begun would push its deadline back: after an early step of 60
    // it would be 5160 and the last step would not end it.
    ASSERT_TRUE(Eventually([&] { return clock.WaitingCount() == 1; }));

    clock.Advance(60);
    clock.Advance(39);
    ASSERT_TRUE(Eventually([&] { return clock.WaitingCount() == 1; }));
    EXPECT_FALSE(waiting.Ended());

    clock.Advance(1);
    EXPECT_TRUE(Eventually([&] { return waiting.Ended(); }));
    EXPECT_EQ(clock.WaitingCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Clock, ManualClockWait,
    testing::Values(ManualWaitCase{"Sleep", [](ManualClock& clock) { clock.SleepFor(100); }},
                    ManualWaitCase{"TimedWait",
                                   [](ManualClock& clock) {
                                       Waiter waiter(clock);
                                       EXPECT_FALSE(waiter.WaitFor(100));
                                   }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ManualClock, AWakeEndsAWaitBeforeItsTimeAndIsUsedUp) {
    ManualClock clock;
    Waiter waiter(clock);
    std::atomic<bool> woken{false};
    {
        WaitingThread waiting([&] { woken = waiter.WaitFor(1000); },
                              [&] {
                                  // A second wake would be kept for the next wait, and the
                                  // WaitFor(0) after this block would then wrongly return true.
                                  if (!woken) waiter.Wake();
                              });
        ASSERT_TRUE(Eventually([&] { return clock.WaitingCount() == 1; }));
        waiter.Wake();
        ASSERT_TRUE(Eventually([&] { return waiting.Ended(); }));
    }
    EXPECT_TRUE(woken);
    // Time has not moved, so only the wake can have ended the wait.
    EXPECT_EQ(clock.Now(), 0);
    // Used up: the next wait times out, and a wake given beforehand is kept for it.
    EXPECT_FALSE(waiter.WaitFor(0));
    waiter.Wake();
    EXPECT_TRUE(waiter.WaitFor(0));
}

TEST(ManualClock, OneAdvanceEndsOnlyTheWaitsItReaches) {
    ManualClock clock;
    const auto farAhead = [&] { clock.Advance(1000000); };
    WaitingThread shortSleep([&] { clock.SleepFor(10); }, farAhead);
    WaitingThread longSleep([&] { clock.SleepFor(30); }, farAhead);
    Waiter stop(clock);
    // A negative time waits without limit. Being declared after `stop`, this thread is joined
    // before the waiter it uses is destroyed.
    WaitingThread unlimited([&] { EXPECT_TRUE(stop.WaitFor(-1)); }, [&] { stop.Wake(); });
    ASSERT_TRUE(Eventually([&] { return clock.WaitingCount() == 3; }));

    // At 20 the sleep of 10 is over and the one of 30 is not, which leaves two waiting.
    clock.Advance(20);
    ASSERT_TRUE(Eventually([&] { return shortSleep.Ended(); }));
    ASSERT_TRUE(Eventually([&] { return clock.WaitingCount() == 2; }));
    EXPECT_FALSE(longSleep.Ended());

    // Far beyond every deadline, yet the unlimited wait must go on until it is woken.
    clock.Advance(100000);
    ASSERT_TRUE(Eventually([&] { return longSleep.Ended(); }));
    EXPECT_FALSE(unlimited.Ended());
}

TEST(ManualClock, ZeroAndNegativeSleepsReturnAtOnce) {
    ManualClock clock(7);
    clock.SleepFor(0);
    clock.SleepFor(-5);
    EXPECT_EQ(clock.Now(), 7);
}

// Only an upper bound on the overshoot is checked loosely: the machine may be loaded.
TEST(SystemClock, SleepsAndWaitsAboutTheTimeAsked) {
    Clock& clock = TheSystemClock();
    const int64_t start = clock.Now();
    clock.SleepFor(30);
    const int64_t slept = clock.Now() - start;
    EXPECT_GE(slept, 30);
    EXPECT_LT(slept, 30 + PatienceMs);

    Waiter waiter(clock);
    const int64_t waitStart = clock.Now();
    EXPECT_FALSE(waiter.WaitFor(30));
    const int64_t waited = clock.Now() - waitStart;
    EXPECT_GE(waited, 30);
    EXPECT_LT(waited, 30 + PatienceMs);
}

TEST(SystemClock, AWakeFromAnotherThreadEndsALongWait) {
    Waiter waiter(TheSystemClock());
    std::thread waker([&] { waiter.Wake(); });
    const auto start = std::chrono::steady_clock::now();
    // The wake may come before the wait begins or during it; either way it must not last the full
    // minute.
    EXPECT_TRUE(waiter.WaitFor(60000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, Patience);
    waker.join();
}

TEST(SystemClock, FollowsTheMillisecondClock) {
    const int64_t before = MillisecondClock();
    // Read between two readings of the other clock, so the value must lie within them.
    const int64_t now = TheSystemClock().Now();
    EXPECT_GE(now, before);
    EXPECT_LE(now, MillisecondClock());
}

}  // namespace
