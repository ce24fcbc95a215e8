/*
 * Tests events that are shared by name within the process, and the two kinds of event: auto-reset,
 * where one wait uses up the signal, and manual-reset, where it stays until Reset(). Tests with
 * several threads wait for WaitingCount() to reach the expected number before they call Set(), so
 * that the signal meets threads that are really waiting. Most checks of the present state use
 * WaitFor(0), which on an auto-reset event also takes the signal.
 */
#include "platform/NamedEvent.h"

#include <gtest/gtest.h>

#include "support/Eventually.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

TEST(NamedEvent, SameNameGivesTheSameEvent) {
    auto a = OpenNamedEvent("Lz1AckEvent");
    auto b = OpenNamedEvent("Lz1AckEvent");
    auto other = OpenNamedEvent("Lz2AckEvent");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, other);
    EXPECT_EQ(a->Name(), "Lz1AckEvent");

    a->Set();
    EXPECT_TRUE(b->WaitFor(0));
    EXPECT_FALSE(other->WaitFor(0));
}

TEST(NamedEvent, SameNameFromManyThreadsGivesOneEvent) {
    // Sized beforehand, so each thread writes its own slot and no slot moves while the threads
    // run.
    std::vector<std::shared_ptr<NamedEvent>> opened(8);
    std::vector<std::thread> threads;
    for (auto& slot : opened)
        threads.emplace_back([&slot] { slot = OpenNamedEvent("Xn3Reply"); });
    for (auto& t : threads)
        t.join();
    // Equal pointers collapse in the set, so a size of one means that all eight opens got the same
    // object.
    EXPECT_EQ(std::set<std::shared_ptr<NamedEvent>>(opened.begin(), opened.end()).size(), 1u);
}

TEST(NamedEvent, LivesWhileHeldAndComesBackUnsetAfterwards) {
    std::weak_ptr<NamedEvent> watch;
    {
        auto event = OpenNamedEvent("Ecos4Event", true);
        event->Set();
        // A weak pointer does not keep the event alive, so it shows whether anything else still
        // holds it.
        watch = event;
    }
    EXPECT_TRUE(watch.expired());
    auto again = OpenNamedEvent("Ecos4Event");
    EXPECT_FALSE(again->WaitFor(0));
    // The name was first opened as manual-reset; the new event has neither that kind nor the old
    // signal.
    EXPECT_FALSE(again->ManualReset());
}

TEST(NamedEvent, TheFirstOpenDecidesTheKind) {
    auto manual = OpenNamedEvent("KindEvent", true);
    // The kind asked for here is ignored, because `manual` still holds the event of that name.
    auto same = OpenNamedEvent("KindEvent", false);
    EXPECT_TRUE(same->ManualReset());
}

TEST(NamedEvent, AutoResetIsTakenByOneWait) {
    NamedEvent event("auto", false);
    EXPECT_FALSE(event.WaitFor(0));
    event.Set();
    event.Set();  // already set: no second signal
    EXPECT_TRUE(event.WaitFor(0));
    EXPECT_FALSE(event.WaitFor(0));

    event.Set();
    event.Reset();
    EXPECT_FALSE(event.WaitFor(0));
}

TEST(NamedEvent, AutoResetReleasesOneWaiterPerSet) {
    NamedEvent event("one-per-set", false);
    std::atomic<int> released{0};
    std::atomic<int> timedOut{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] { ++(event.WaitFor(PatienceMs) ? released : timedOut); });
    }
    // Without waiters, repeated sets merge into one signal, so setting too early would release too
    // few threads.
    ASSERT_TRUE(Eventually([&] { return event.WaitingCount() == 3; }));

    event.Set();
    EXPECT_TRUE(Eventually([&] { return released == 1; }));
    // Gives a wrongly released second waiter time to show up before the count is checked.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(event.WaitingCount(), 2);

    // The second call may come before the first released thread has run. Each set must therefore
    // count for a waiter of its own, unlike the two sets without waiters, which make one signal.
    event.Set();  // two at once: both are released, neither is lost
    event.Set();
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(released, 3);
    EXPECT_EQ(timedOut, 0);
    EXPECT_FALSE(event.WaitFor(0));  // every Set() went to a waiter
}

TEST(NamedEvent, ASetBeforeTheWaitIsKept) {
    auto event = OpenNamedEvent("Lz3AckEvent");
    event->Set();
    bool got = false;
    std::thread([&] { got = event->WaitFor(PatienceMs); }).join();
    EXPECT_TRUE(got);
}

TEST(NamedEvent, WaitReturnsWhenSetFromAnotherThread) {
    NamedEvent event("cross", false);
    std::thread setter([&] {
        // Holds the signal back until the main thread is waiting, so that this tests waking and
        // not a signal kept from before.
        Eventually([&] { return event.WaitingCount() == 1; });
        event.Set();
    });
    const auto start = Clock::now();
    EXPECT_TRUE(event.WaitFor(PatienceMs));
    EXPECT_LT(Clock::now() - start, Patience);
    setter.join();
}

TEST(NamedEvent, TimeoutReturnsFalseAfterAboutTheTime) {
    NamedEvent event("timeout", false);
    const auto start = Clock::now();
    EXPECT_FALSE(event.WaitFor(30));
    const auto waited = Clock::now() - start;
    // Slightly below the 30 ms asked for, to allow for timer rounding.
    EXPECT_GE(waited, 25ms);
    EXPECT_LT(waited, Patience);
    // A wait that timed out must also take itself off the count.
    EXPECT_EQ(event.WaitingCount(), 0);
}

TEST(NamedEvent, ZeroTimeoutOnlyLooks) {
    NamedEvent event("poll", false);
    const auto start = Clock::now();
    EXPECT_FALSE(event.WaitFor(0));
    EXPECT_LT(Clock::now() - start, 1s);
}

TEST(NamedEvent, ManualResetStaysSetUntilReset) {
    NamedEvent event("manual", true);
    event.Set();
    EXPECT_TRUE(event.WaitFor(0));
    EXPECT_TRUE(event.WaitFor(0));
    EXPECT_TRUE(event.WaitFor(10));
    event.Reset();
    EXPECT_FALSE(event.WaitFor(0));
}

TEST(NamedEvent, ManualResetReleasesEveryWaiterEvenIfResetAtOnce) {
    NamedEvent event("manual-all", true);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            if (event.WaitFor(PatienceMs)) ++released;
        });
    }
    ASSERT_TRUE(Eventually([&] { return event.WaitingCount() == 3; }));
    event.Set();
    // The event is likely unset again before the waiters get to run. They must be released because
    // the set happened, not because they still find it set.
    event.Reset();
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(released, 3);
    EXPECT_FALSE(event.WaitFor(0));
}

}  // namespace
