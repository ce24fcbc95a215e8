#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "model/SensorListeners.h"

// Counts the changes the sensor store tells it and lets a benchmark wait for the next one.
class ArrivalListener : public SensorListener {
  public:
    void OnSensorChanged(int, bool) override {
        std::lock_guard lock(mutex_);
        ++arrivals_;
        arrived_.notify_all();
    }
    // True once `count` changes have arrived, false after 5 s.
    bool AwaitArrival(int count) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, std::chrono::seconds(5), [&] { return arrivals_ >= count; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    int arrivals_ = 0;
};
