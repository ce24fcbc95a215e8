/*
 * Runs Execute() on one std::thread and keeps it in step with its callers through flags written
 * under mutex_. The worker waits on wake_ for a resume or an end, and callers wait on
 * stateChanged_ for a pause, the end or the join. Resume() starts the thread at most once, Run()
 * publishes how Execute() ended, and WaitFor() joins it.
 */
#include "platform/Thread.h"

#include <cassert>
#include <chrono>

Thread::~Thread() {
    Terminate();
    WaitFor();
}

void Thread::Resume() {
    std::lock_guard lock(mutex_);
    suspended_ = false;
    if (started_) {
        wake_.notify_all();
        return;
    }
    if (!startAllowed_) return;
    // The new thread can run at once, but its first use of mutex_ blocks until threadId_ and
    // started_ are set.
    thread_ = std::thread([this] { Run(); });
    threadId_ = thread_.get_id();
    started_ = true;
}

void Thread::Suspend() {
    {
        std::lock_guard lock(mutex_);
        suspended_ = true;
    }
    OnSuspend();
}

void Thread::Terminate() {
    {
        std::lock_guard lock(mutex_);
        terminated_ = true;
        startAllowed_ = false;
        wake_.notify_all();
    }
    OnTerminate();
}

void Thread::WaitFor() {
    std::unique_lock lock(mutex_);
    startAllowed_ = false;
    if (!started_) return;
    assert(std::this_thread::get_id() != threadId_ && "a thread cannot wait for itself");
    // Without assertions, this return keeps the thread from trying to join itself.
    if (std::this_thread::get_id() == threadId_) return;
    if (joining_) {
        stateChanged_.wait(lock, [this] { return joined_; });
        return;
    }
    joining_ = true;
    // Run() needs mutex_ to publish its end, so joining with the lock held would deadlock.
    lock.unlock();
    // thread_ is no longer written once started_ is set, and joining_ admits one joiner.
    thread_.join();
    lock.lock();
    joined_ = true;
    stateChanged_.notify_all();
}

bool Thread::WaitUntilPaused(int timeoutMs) {
    std::unique_lock lock(mutex_);
    if (!started_) return true;
    assert(std::this_thread::get_id() != threadId_ && "a thread cannot wait for its own pause");
    // paused_ stays true after Resume() until the thread wakes, so suspended_ must hold too, or a
    // pause already called off would count.
    const auto pausedOrEnded = [this] { return finished_ || (paused_ && suspended_); };
    if (timeoutMs < 0) {
        stateChanged_.wait(lock, pausedOrEnded);
        return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    return stateChanged_.wait_until(lock, deadline, pausedOrEnded);
}

std::exception_ptr Thread::FatalException() const {
    std::lock_guard lock(mutex_);
    return fatal_;
}

bool Thread::PauseIfSuspended() {
    std::unique_lock lock(mutex_);
    if (suspended_ && !terminated_) {
        paused_ = true;
        stateChanged_.notify_all();
        wake_.wait(lock, [this] { return !suspended_ || terminated_; });
        paused_ = false;
    }
    return !terminated_;
}

bool Thread::SleepMs(int ms) {
    std::unique_lock lock(mutex_);
    if (ms > 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // Resume() notifies wake_ too, but only terminated_ ends the wait before the deadline.
        wake_.wait_until(lock, deadline, [this] { return terminated_.load(); });
    }
    return !terminated_;
}

void Thread::Run() {
    std::exception_ptr fatal;
    try {
        Execute();
    } catch (...) {
        fatal = std::current_exception();
    }
    std::lock_guard lock(mutex_);
    fatal_ = fatal;
    paused_ = false;
    finished_ = true;
    stateChanged_.notify_all();
}
