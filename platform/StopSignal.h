#pragma once

// A stop signal that wakes a thread blocked in poll(): an eventfd that, once raised, stays
// readable. A transport polls its descriptor together with Fd(), so Raise() from any thread
// ends the current wait and every later one within a few milliseconds. Not copyable.
class StopSignal {
  public:
    StopSignal();
    ~StopSignal();

    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    // Any thread.
    void Raise();

    // Lowers it again, for a transport that is opened anew after a stop. Owner's thread only.
    void Lower();

    int Fd() const { return fd_; }

  private:
    int fd_;
};
