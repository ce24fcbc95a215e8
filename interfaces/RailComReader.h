#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "interfaces/RailComProtocol.h"
#include "interfaces/SerialDevice.h"
#include "model/BlockNeighbours.h"
#include "platform/Clock.h"
#include "platform/NamedEvent.h"

// One detector of the unit: the block that uses it and the loco addresses it reported. The
// reader thread writes the address; the evaluation writes the previous one.
struct RailComDetector {
    std::atomic<int16_t> Block{-1};
    std::atomic<int16_t> Address{0};   // the last address reported
    std::atomic<int16_t> Previous{-2};  // the address last passed on; -2 after a reset
};

// Where a changed address goes.
struct RailComTargets {
    // The loco with that decoder address (for the block's train), -1 for none.
    std::function<int(int address, int block)> findLocoByAddress;
    std::function<void(int block, int trainNumber)> reportOccupancy;
    std::function<void(int block, int trainNumber, const char* tag)> setTrainNumber;
};

// The RailCom detector unit on its own serial port (19200 8N1): its reader thread keeps the
// loco address each detector reported; an evaluation turns changed addresses into the train
// numbers (and, where the block wants it, the occupancy) of the blocks. One for the program
// (`RailComReader`). Queries come from the first station's thread, the block store's raising
// thread and the GUI thread.
class TRAILCOM {
  public:
    static constexpr const char* Tag = "RailCom.Invoer";
    static constexpr int QueryWaitMs = 500;
    static constexpr int VersionWaitMs = 1000;
    static constexpr int CvWaitMs = 3000;
    static constexpr int ResultNoReport = -1;

    // `devicePathOfPort`: the device of an options port number, empty when it has none.
    TRAILCOM(std::function<std::string(int port)> devicePathOfPort, RailComTargets targets,
             Clock& clock = TheSystemClock());
    ~TRAILCOM();
    TRAILCOM(const TRAILCOM&) = delete;
    TRAILCOM& operator=(const TRAILCOM&) = delete;

    // Port 0 opens nothing; an open port stays as it is; a port without a device gives
    // ENODEV. 0 or the system error.
    int OpenPort(int port);
    int ClosePort();
    bool IsOpen() const { return open_.load(); }

    // The start of operation: every entry cleared, then each block using detector 1..27
    // becomes that entry's block.
    void Reset(const std::function<int(int block)>& detectorOfBlock);
    // Asks detector n (0 all) and evaluates a report that came after the question.
    int VraagOp(int detector);
    // Passes changed addresses on; -1 while no report at all has arrived (with `wait`, after
    // up to 500 ms).
    int EvaluateDetectors(bool wait);
    // The first station's poll in GO: the first asks every detector, later ones evaluate.
    int PollFromStation();
    // Versions in tenths; an answer to this request only, else the outputs stay.
    int Versie(int& software, int& hardware, int& serialNumber);
    int Programmeer(int detector);
    // The CV value the loco sent back after a read on the main track; 0.
    int LeesCV(int& value);

    const RailComDetector& Detector(int n) const { return detectors_[static_cast<size_t>(n)]; }

  private:
    void Read();
    void Handle(const railcom::Frame& frame);
    int Send(uint8_t command);

    const std::function<std::string(int)> devicePathOfPort_;
    const RailComTargets targets_;
    Clock& clock_;
    std::shared_ptr<NamedEvent> detectorEvent_;
    std::shared_ptr<NamedEvent> versionEvent_;
    std::shared_ptr<NamedEvent> cvEvent_;
    Waiter arrived_;

    SerialDevice device_;
    std::atomic<bool> open_{false};
    std::mutex writeMutex_;
    std::thread reader_;
    railcom::FrameParser parser_;  // the reader's own

    std::array<RailComDetector, railcom::DetectorCount> detectors_;
    // Frames of each kind received so far, so that a request waits for an answer of its own.
    std::atomic<unsigned> detectorFrames_{0};
    std::atomic<unsigned> versionFrames_{0};
    std::atomic<int16_t> software_{0};
    std::atomic<int16_t> hardware_{0};
    std::atomic<int16_t> serial_{0};
    std::atomic<int16_t> cvValue_{0};
    std::atomic<bool> firstStationPoll_{true};
};

// The program's reader while the stations are connected, else null.
extern std::atomic<TRAILCOM*> RailComReader;

// The block store's view of the reader: it asks whichever reader is connected, none while
// there is none. The layout owner wires it.
class RailComQueries : public DetectorQueryInterface {
  public:
    void VraagOp(int detector) override;
};
extern RailComQueries RailComDetectorQueries;

// The train numbers through the stations' block and loco stores.
RailComTargets RailComStoreTargets();
