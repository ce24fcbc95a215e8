/*
 * Exercises the life of a Thread from its suspended creation through resume, pause and terminate
 * to the join, then the owner check of ThreadCheck and the locking of TCriticalSection. Small
 * derived classes supply Execute() bodies that report through atomics, which the test thread polls
 * with Eventually or reads after WaitFor(). Where a test depends on a pause, it waits for the
 * acknowledgement with WaitUntilPaused() first, since Suspend() only asks for one.
 */
#include "platform/CriticalSection.h"
#include "platform/Thread.h"
#include "platform/ThreadCheck.h"

#include <gtest/gtest.h>

#include "support/Eventually.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The documented shape: passes with a safe point at the top, stopped in its own destructor.
class Worker : public Thread {
  public:
    // The flag belongs to the test, not to the worker, so it can still be read after the worker is
    // destroyed.
    explicit Worker(std::atomic<bool>* ended = nullptr) : ended_(ended) {}
    // The stop has to happen here and not in the base destructor: Execute() uses members of this
    // class, which are gone by the time the base destructor runs. Terminate() comes first because
    // WaitFor() would otherwise wait for a loop that has no other end.
    ~Worker() override {
        Terminate();
        WaitFor();
    }

    std::atomic<bool> entered{false};
    std::atomic<int> passes{0};

  protected:
    void Execute() override {
        entered = true;
        // Blocks here while suspended and gives false once terminated, so this one call is both
        // the safe point and the loop's exit.
        while (PauseIfSuspended()) {
            ++passes;
            SleepMs(1);
        }
        // Reached only after the loop, so true proves that Execute() ran to its end, and false
        // that it never started or has not finished.
        if (ended_ != nullptr) *ended_ = true;
    }

  private:
    std::atomic<bool>* ended_;
};

TEST(Thread, CreatedSuspendedRunsNothingUntilResume) {
    Worker worker;
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(worker.entered);
    EXPECT_TRUE(worker.Suspended());
    EXPECT_FALSE(worker.Finished());
    EXPECT_TRUE(worker.WaitUntilPaused(0));  // nothing runs

    worker.Resume();
    EXPECT_FALSE(worker.Suspended());
    EXPECT_TRUE(Eventually([&] { return worker.passes > 0; }));
}

TEST(Thread, SuspendIsAcknowledgedAtTheSafePointAndResumeContinues) {
    Worker worker;
    worker.Resume();
    ASSERT_TRUE(Eventually([&] { return worker.passes > 0; }));

    for (int round = 0; round < 3; ++round) {
        worker.Suspend();
        EXPECT_TRUE(worker.Suspended());
        ASSERT_TRUE(worker.WaitUntilPaused(PatienceMs));
        EXPECT_TRUE(worker.Paused());
        // Read only after the pause is acknowledged; before that, a pass under way could still
        // raise the count.
        const int atPause = worker.passes;
        std::this_thread::sleep_for(10ms);
        EXPECT_EQ(worker.passes, atPause);  // sits at the safe point, not merely slow

        worker.Resume();
        EXPECT_TRUE(Eventually([&] { return worker.passes > atPause; }));
        EXPECT_FALSE(worker.Paused());
    }
}

TEST(Thread, ResumeBeforeTheSafePointCancelsTheSuspend) {
    Worker worker;
    worker.Resume();
    worker.Suspend();
    worker.Resume();
    // A suspend left pending would hold the worker at its next safe point, so a count that climbs
    // past 5 shows that the second Resume() withdrew it.
    EXPECT_TRUE(Eventually([&] { return worker.passes > 5; }));
}

TEST(Thread, WaitUntilPausedTimesOutWhileTheThreadRuns) {
    Worker worker;
    worker.Resume();
    ASSERT_TRUE(Eventually([&] { return worker.passes > 0; }));
    const auto start = Clock::now();
    EXPECT_FALSE(worker.WaitUntilPaused(30));
    // The lower bound shows that the call really waited, with 5 ms of slack below the requested
    // 30.
    EXPECT_GE(Clock::now() - start, 25ms);
    EXPECT_LT(Clock::now() - start, Patience);
}

TEST(Thread, TerminateWakesAPausedThread) {
    std::atomic<bool> ended{false};
    Worker worker(&ended);
    worker.Resume();
    worker.Suspend();
    // Without this wait the worker might still be running when Terminate() comes, and the test
    // would not show that a paused thread is woken.
    ASSERT_TRUE(worker.WaitUntilPaused(PatienceMs));

    const auto start = Clock::now();
    worker.Terminate();
    EXPECT_TRUE(worker.Terminated());
    worker.WaitFor();
    EXPECT_LT(Clock::now() - start, Patience);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(worker.Finished());
    EXPECT_TRUE(worker.WaitUntilPaused(0));  // ended counts as paused
}

class Sleeper : public Thread {
  public:
    ~Sleeper() override {
        Terminate();
        WaitFor();
    }
    std::atomic<bool> sleeping{false};
    // Starts as true so that the final check can only pass if SleepMs() returned false.
    std::atomic<bool> sleptFully{true};

  protected:
    void Execute() override {
        sleeping = true;
        // A minute is far longer than the 5 seconds of Patience the test allows, so a sleep that
        // is not cut short fails the time check.
        sleptFully = SleepMs(60'000);
    }
};

TEST(Thread, TerminateCutsASleepShort) {
    Sleeper sleeper;
    sleeper.Resume();
    ASSERT_TRUE(Eventually([&] { return sleeper.sleeping.load(); }));
    const auto start = Clock::now();
    sleeper.Terminate();
    sleeper.WaitFor();
    EXPECT_LT(Clock::now() - start, Patience);
    EXPECT_FALSE(sleeper.sleptFully);
}

class OnePass : public Thread {
  public:
    ~OnePass() override {
        Terminate();
        WaitFor();
    }
    // Starts as false, the reverse of Sleeper, because here the full sleep is the expected result.
    std::atomic<bool> sleptFully{false};
    // Must be set before Resume(), since the running thread reads it without a lock. Left empty,
    // the thread just sleeps and ends.
    std::function<void()> body;

  protected:
    void Execute() override {
        sleptFully = SleepMs(5);
        if (body) body();
    }
};

TEST(Thread, ASleepWithoutTerminateRunsItsTimeAndTheThreadEndsByItself) {
    OnePass thread;
    thread.Resume();
    thread.WaitFor();
    EXPECT_TRUE(thread.sleptFully);
    EXPECT_TRUE(thread.Finished());
    EXPECT_FALSE(thread.Terminated());
    EXPECT_FALSE(thread.FatalException());
}

TEST(Thread, WaitForWithoutStartReturnsAndNothingRunsAfterwards) {
    Worker worker;
    worker.WaitFor();
    worker.WaitFor();
    worker.Resume();  // too late: WaitFor() promised that Execute() will not run
    worker.Terminate();
    worker.WaitFor();  // joins the thread, had the late Resume() started one
    EXPECT_FALSE(worker.entered);
    EXPECT_FALSE(worker.Finished());
}

TEST(Thread, TerminateBeforeStartMeansItNeverStarts) {
    Worker worker;
    worker.Terminate();
    // Terminated before it ever ran, the worker must ignore this Resume(); the wait that follows
    // would catch a thread started by mistake.
    worker.Resume();
    worker.WaitFor();
    EXPECT_FALSE(worker.entered);
}

TEST(Thread, NeverStartedThreadIsDestroyedWithoutRunning) {
    std::atomic<bool> ended{false};
    { Worker worker(&ended); }
    EXPECT_FALSE(ended);
}

TEST(Thread, WaitForTwiceAndFromTwoThreadsAtOnce) {
    std::atomic<bool> ended{false};
    Worker worker(&ended);
    worker.Resume();
    ASSERT_TRUE(Eventually([&] { return worker.passes > 0; }));

    std::atomic<int> returned{0};
    // This wait may begin before or after Terminate() below. Either way both callers must return,
    // which brings the count to 2, and a third wait on the finished thread must return as well.
    std::thread other([&] {
        worker.WaitFor();
        ++returned;
    });
    worker.Terminate();
    worker.WaitFor();
    ++returned;
    other.join();
    worker.WaitFor();
    EXPECT_EQ(returned, 2);
    EXPECT_TRUE(ended);
}

TEST(Thread, DestructorOfADerivedClassStopsAndJoins) {
    std::atomic<bool> ended{false};
    {
        Worker worker(&ended);
        worker.Resume();
        ASSERT_TRUE(Eventually([&] { return worker.passes > 0; }));
    }
    EXPECT_TRUE(ended);  // Execute() had returned before the object was gone
}

// No destructor of its own, and an Execute() that touches no member of the derived class:
// shows the base destructor's terminate, wake and join. Real derived classes must not rely
// on this (see Thread.h).
std::atomic<int> BareRunning{0};
class Bare : public Thread {
  protected:
    void Execute() override {
        // Raised on entry and lowered after the loop, so 0 once the object is gone means that
        // Execute() returned before the destructor did.
        ++BareRunning;
        while (PauseIfSuspended())
            SleepMs(1);
        --BareRunning;
    }
};

TEST(Thread, BaseDestructorTerminatesWakesAndJoins) {
    {
        Bare running;
        running.Resume();
        ASSERT_TRUE(Eventually([] { return BareRunning == 1; }));
    }
    EXPECT_EQ(BareRunning, 0);
    {
        Bare paused;
        paused.Resume();
        paused.Suspend();
        // Makes sure the destructor meets a thread that is blocked at its safe point, so that it
        // has to wake it and not just flag it.
        ASSERT_TRUE(paused.WaitUntilPaused(PatienceMs));
    }
    EXPECT_EQ(BareRunning, 0);
}

TEST(Thread, AnExceptionFromExecuteEndsTheThreadAndIsKept) {
    OnePass thread;
    thread.body = [] { throw std::runtime_error("port gone"); };
    thread.Resume();
    thread.WaitFor();
    EXPECT_TRUE(thread.Finished());
    ASSERT_TRUE(thread.FatalException());
    // Rethrowing on the test's own thread shows that the exception was carried across with its
    // type.
    EXPECT_THROW(std::rethrow_exception(thread.FatalException()), std::runtime_error);
}

class OnTerminateCounter : public Thread {
  public:
    ~OnTerminateCounter() override {
        Terminate();
        WaitFor();
    }
    std::atomic<int> calls{0};

  protected:
    void Execute() override {
        while (PauseIfSuspended())
            SleepMs(1);
    }
    void OnTerminate() override { ++calls; }
};

TEST(Thread, TerminateCallsTheWakeHook) {
    OnTerminateCounter thread;
    thread.Resume();
    thread.Terminate();
    thread.WaitFor();
    // Checked before the destructor runs, so only the test's own Terminate() has been counted.
    EXPECT_EQ(thread.calls, 1);
}

TEST(ThreadCheck, KnowsItsOwnerThread) {
    ThreadCheck check;
    EXPECT_TRUE(check.OnOwnerThread());
    QUORAILIX_ASSERT_THREAD(check);

    bool onOther = true;
    // The join orders the write before the read, so a plain bool is enough.
    std::thread([&] { onOther = check.OnOwnerThread(); }).join();
    EXPECT_FALSE(onOther);

    // Rebind() makes the calling thread the owner. Ownership goes to a thread that has already
    // ended, so the test thread stays a stranger until it rebinds itself.
    std::thread([&] { check.Rebind(); }).join();
    EXPECT_FALSE(check.OnOwnerThread());
    check.Rebind();
    EXPECT_TRUE(check.OnOwnerThread());
}

TEST(ThreadCheck, AReleasedCheckBindsToItsNextCaller) {
    ThreadCheck check;
    check.Release();
    bool first = false;
    std::thread([&] {
        // After Release() there is no owner, and this question itself claims the check for the
        // asking thread. The test thread asks later and gets false.
        first = check.OnOwnerThread();
        QUORAILIX_ASSERT_THREAD(check);
    }).join();
    EXPECT_TRUE(first);
    EXPECT_FALSE(check.OnOwnerThread());
}

TEST(TCriticalSection, IsReEntrantAndExcludesOtherThreads) {
    TCriticalSection section;
    // The section is held twice here, four times inside the block and twice again after it.
    // Another thread can get in only after both Leave() calls, so its attempts after none and
    // after one must fail.
    section.Enter();
    section.Enter();
    {
        std::lock_guard guard(section);
        std::scoped_lock again(section);
    }
    bool otherGotIt = true;
    std::thread([&] { otherGotIt = section.TryEnter(); }).join();
    EXPECT_FALSE(otherGotIt);

    section.Leave();
    std::thread([&] { otherGotIt = section.try_lock(); }).join();
    EXPECT_FALSE(otherGotIt);  // still held once

    section.Leave();
    // A plain int on purpose: only the section protects it, and a lost update would leave it below
    // 2 × 1000. One thread also nests Acquire() inside its guard, so an inner Release() that let
    // go too early would show up as well.
    int counter = 0;
    std::thread t1([&] {
        for (int i = 0; i < 1000; ++i) {
            std::lock_guard guard(section);
            section.Acquire();
            ++counter;
            section.Release();
        }
    });
    std::thread t2([&] {
        for (int i = 0; i < 1000; ++i) {
            std::lock_guard guard(section);
            ++counter;
        }
    });
    t1.join();
    t2.join();
    EXPECT_EQ(counter, 2000);
}

}  // namespace
