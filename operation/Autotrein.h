#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "model/LayoutNumbers.h"
#include "model/RelaxedAtomic.h"
#include "platform/Clock.h"
#include "platform/CriticalSection.h"
#include "platform/StagedRead.h"

class BinaryReader;
class BinaryWriter;
class TBLOKKEN;

enum AutoTrainState : uint8_t {
    AUTO_IDLE = 0,
    AUTO_ARRIVED = 1,
    AUTO_HALTING = 2,  // waiting for the train to stand at the exit signal
    AUTO_DWELLING = 3,
    AUTO_CHOOSE_ROUTE = 4,
    AUTO_DEPARTING = 5,  // the route is set
    AUTO_NO_ROUTE = 6,
};
constexpr int AutoTrainStateCount = 7;

// The automatic train of one block. Clock values are milliseconds of the store's clock.
struct AutoTrainBlockRecord {
    RelaxedAtomic<int64_t> DueTime = 0;  // when the dwell ends
    int64_t NextRefreshTime = 0;         // of the trains window's row during a wait
    int32_t DwellLength = 0;             // ms
    RelaxedAtomic<uint8_t> State = AUTO_IDLE;
    RelaxedAtomic<uint8_t> ReverseAtHalfTime = 0;

    bool operator==(const AutoTrainBlockRecord&) const = default;
};

// Automatic train operation: one record per block. The block steps run on the layout owner's
// worker under the store's lock; the reset and the run-state sections run while it is
// suspended.
class TAutoTrein {
  public:
    // Run-state files from this version on carry the blocks' states.
    static constexpr int BlockStateVersion = 16;

    // Seeds the run time's pseudo-random generator from the time of day.
    explicit TAutoTrein(std::function<int64_t()> clock = MillisecondClock);
    TAutoTrein(const TAutoTrein&) = delete;
    TAutoTrein& operator=(const TAutoTrein&) = delete;

    // The main window's "Autozug starten".
    RelaxedAtomic<uint8_t> AutomaticMode = 0;
    int16_t ReverseChance = 50;  // percent
    int16_t StopChance = 50;     // percent

    // The blocks whose dwell times the reset draws from; without them every dwell is 0.
    void SetBlocks(const TBLOKKEN* blocks) { blocks_ = blocks; }

    // Draws every block's next departure from its dwell times; without restore also clears
    // the blocks' states and switches automatic operation off. Reloads the reverse chance.
    void ResetBlocks(bool restore);
    // Null outside 0 to 999.
    const AutoTrainBlockRecord* GetBlockRecord(int block) const;

    // The mode byte; from version 16 on each block's state and reverse flag. A block state
    // out of range refuses the section and changes nothing.
    CommitStep StageRunState(BinaryReader& in, int version);
    bool ReadRunState(BinaryReader& in, int version) {
        return CommitStaged(StageRunState(in, version));
    }
    void WriteRunState(BinaryWriter& out) const;

    // A pseudo-random number 0 to n - 1; 0 for n of 0 or less.
    static int RandomBelow(int n);

  private:
    std::array<AutoTrainBlockRecord, BlockCount> records_;
    TCriticalSection lock_;  // held by each block step
    std::function<int64_t()> clock_;
    const TBLOKKEN* blocks_ = nullptr;
};

// The layout owner's automatic trains; null while no layout owner exists.
extern TAutoTrein* AutoTrains;
