#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "network/SrcpServer.h"
#include "operation/Lok.h"

// The main window as the SRCP server sees it: a thread of its own stands for the GUI thread
// and runs the handed-over steps in order; the loco commands go to the loco list as the
// command facade of a standalone instance gives them. With `holdSteps` the steps wait, as
// behind a busy GUI thread.
class FakeSrcpHost : public SrcpServerHost {
  public:
    FakeSrcpHost() : gui_([this] { Run(); }) {}
    ~FakeSrcpHost() override {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        wake_.notify_all();
        gui_.join();
    }

    OperatingMode GetOperatingMode() const override { return mode.load(); }
    void PostToGuiThread(std::function<void()> step) override {
        {
            std::lock_guard lock(mutex_);
            steps_.push_back(std::move(step));
        }
        wake_.notify_all();
    }
    bool SwitchPower(bool on) override {
        if (on && startFails) {
            mode = OperatingMode::STOP;
            return false;
        }
        mode = on ? OperatingMode::GO : OperatingMode::STOP;
        return true;
    }
    int ConnectStations() override { return connectError.load(); }
    void SetLocoDirection(int loco, int direction) override {
        Locos->VeranderLokRichting(loco, direction);
    }
    void SetLocoSpeed(int loco, int step, bool noRamp) override {
        Locos->SetLocoSpeed(loco, step, true, noRamp);
    }
    void SetLocoFunction(int loco, int output, bool on) override {
        Locos->SetFunction(loco, on, output, true, false);
    }

    void Hold(bool hold) {
        {
            std::lock_guard lock(mutex_);
            holdSteps_ = hold;
        }
        wake_.notify_all();
    }

    // The steps handed over and not yet run.
    std::size_t WaitingSteps() {
        std::lock_guard lock(mutex_);
        return steps_.size();
    }

    std::atomic<OperatingMode> mode{OperatingMode::STOP};
    std::atomic<bool> startFails{false};
    std::atomic<int> connectError{0};

  private:
    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return ending_ || (!holdSteps_ && !steps_.empty()); });
            if (ending_) return;
            std::function<void()> step = std::move(steps_.front());
            steps_.pop_front();
            lock.unlock();
            step();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> steps_;
    bool holdSteps_ = false;
    bool ending_ = false;
    std::thread gui_;
};
