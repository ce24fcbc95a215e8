#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "model/SensorListeners.h"

// Records what the sensor store tells a listener, from whichever thread tells it.
class SensorRecorder : public SensorListener {
  public:
    void OnSensorChanged(int sensor, bool on) override {
        std::lock_guard lock(mutex_);
        changes_.emplace_back(sensor, on);
    }
    // A copy, safe while reports go on.
    std::vector<std::pair<int, bool>> Changes() const {
        std::lock_guard lock(mutex_);
        return changes_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::pair<int, bool>> changes_;
};
