#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

// A worker thread in the manner of the Windows TThread, without real suspension.
//
// A Thread is created suspended: no OS thread exists and Execute() does not run until the
// first Resume(). Execute() is a loop of passes; it calls PauseIfSuspended() at the top of
// each pass and sleeps with SleepMs(), both of which give up at once on Terminate():
//
//     void Execute() override {
//         while (PauseIfSuspended()) {
//             ... one pass ...
//             SleepMs(20);
//         }
//     }
//
// Suspend() only asks for a pause: the thread stops at its next PauseIfSuspended() (the safe
// point) and stays there until Resume() or Terminate(). A thread is never stopped at an
// arbitrary point. WaitUntilPaused() lets another thread wait until the pause has begun.
//
// Shutdown. The base destructor calls Terminate() and WaitFor(), so no Thread is destroyed
// with a joinable std::thread. That comes too late for a derived class, though: by then its
// members are gone, and Execute() may still be using them. A derived class therefore stops
// its thread first thing in its own destructor:
//
//     ~MyThread() override { Terminate(); WaitFor(); }
//
// WaitFor() may be called any number of times, also from several threads at once. A Thread
// is never destroyed by its own Execute() (there is no FreeOnTerminate): the owner destroys
// it, typically held in a std::unique_ptr.
//
// Execute() must not let an exception escape to end the program: one that does is caught,
// ends the thread and is kept for FatalException().
//
// Every public member may be called from any thread, except WaitFor() and WaitUntilPaused()
// which must not be called from the thread itself. Copies and moves are deleted.
class Thread {
  public:
    Thread() = default;
    virtual ~Thread();

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // The first call starts the OS thread, which runs Execute(); later calls end a pause (or
    // cancel a Suspend() the thread has not reached yet). A thread that was terminated or
    // waited for before it ever started is never started: Resume() then only clears the
    // suspended state.
    void Resume();

    // Asks for a pause at the next safe point, then calls OnSuspend(). Returns at once; see
    // WaitUntilPaused().
    void Suspend();

    // Sets the terminate flag, ends a pause and a SleepMs(), then calls OnTerminate() (on
    // every call). Returns at once; WaitFor() joins.
    void Terminate();

    // Waits until Execute() has returned and joins the OS thread. Returns at once when the
    // thread never started (and from then on it never will). Not from the thread itself.
    void WaitFor();

    // Waits up to `timeoutMs` milliseconds (negative: without limit) until the thread sits in
    // a pause at its safe point, or has ended, or never started. True when so. Not from the
    // thread itself.
    bool WaitUntilPaused(int timeoutMs);

    bool Terminated() const { return terminated_.load(); }
    // A pause is asked for (true from construction until the first Resume()).
    bool Suspended() const { return suspended_.load(); }
    // The thread sits at its safe point, paused.
    bool Paused() const { return paused_.load(); }
    // Execute() has returned (false for a thread that never started).
    bool Finished() const { return finished_.load(); }

    // The exception that escaped Execute(), if any. Read it after WaitFor().
    std::exception_ptr FatalException() const;

  protected:
    // The thread's work. Runs on the thread; returns when Terminated() (or when done).
    virtual void Execute() = 0;

    // The safe point, for the top of each pass; thread only. While a pause is asked for,
    // acknowledges it and blocks until Resume() or Terminate(). Returns !Terminated().
    bool PauseIfSuspended();

    // Sleeps `ms` milliseconds, less when Terminate() comes; thread only. Returns
    // !Terminated().
    bool SleepMs(int ms);

    // Called by Terminate() on the terminating thread, after the flag is set and without any
    // lock held: a thread blocked elsewhere (in poll(), say) is woken here, e.g. by writing
    // its eventfd. Must be thread-safe. The base destructor's Terminate() no longer reaches a
    // derived override, one more reason for the derived destructor to call Terminate().
    virtual void OnTerminate() {}
    // Called by Suspend() in the same way, for a thread that waits elsewhere between passes.
    virtual void OnSuspend() {}

  private:
    void Run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;          // to the thread: resume, terminate
    std::condition_variable stateChanged_;  // from the thread: paused, finished, joined
    std::thread thread_;                    // assigned once, under mutex_, in Resume()
    std::thread::id threadId_;
    std::exception_ptr fatal_;

    // Written under mutex_; the atomics may also be read without it.
    std::atomic<bool> terminated_{false};
    std::atomic<bool> suspended_{true};
    std::atomic<bool> paused_{false};
    std::atomic<bool> finished_{false};
    bool started_ = false;
    bool startAllowed_ = true;  // cleared by Terminate() and WaitFor()
    bool joining_ = false;
    bool joined_ = false;
};
