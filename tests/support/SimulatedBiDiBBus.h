#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "interfaces/BiDiBFraming.h"
#include "interfaces/BiDiBMessages.h"
#include "platform/Clock.h"
#include "support/Hex.h"
#include "support/SimulatedStation.h"

// Moves a manual clock on while somebody sleeps or waits on it: for the start-up's pauses and
// the shutdown, where no reply is under test.
class ClockPusher {
  public:
    explicit ClockPusher(ManualClock& clock)
        : thread_([this, &clock] {
              while (!stop_.load()) {
                  if (clock.WaitingCount() > 0) clock.Advance(50);
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    ~ClockPusher() {
        stop_ = true;
        thread_.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

inline bool Contains(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& part) {
    return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

// The simulated BiDiB interface on a pseudo-terminal. It numbers the requests it expects as
// the driver numbers them, node by node.
class SimulatedBus {
  public:
    std::vector<uint8_t> Request(uint8_t address, uint8_t type, const std::string& data = "") {
        return bidib::EncodeFrame(
            bidib::BuildMessage(address, numbers_[address]++, type, Hex(data)));
    }
    static std::vector<uint8_t> From(uint8_t address, uint8_t type, const std::string& data = "") {
        return bidib::EncodeFrame(bidib::BuildMessage(address, 0, type, Hex(data)));
    }
    void Expect(uint8_t address, uint8_t type, const std::string& data,
                std::vector<uint8_t> reply = {}) {
        station.Expect(Request(address, type, data), std::move(reply));
    }
    void RestartNumbers(uint8_t address) { numbers_[address] = 0; }
    bool Saw(const std::vector<uint8_t>& frame) const {
        return Contains(station.Received(), frame);
    }

    SimulatedStation station{SimulatedStation::Transport::Pty};

  private:
    std::array<uint8_t, 128> numbers_{};
};
