#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "model/BlockNeighbours.h"
#include "model/LayoutNumbers.h"
#include "model/RelaxedAtomic.h"
#include "operation/AutoTrainNeighbours.h"
#include "platform/Clock.h"
#include "platform/CriticalSection.h"
#include "platform/Random.h"
#include "platform/StagedRead.h"

class BinaryReader;
class BinaryWriter;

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

// Automatic train operation: one record per block and the routes planned for its train.
//
// Threads: the block steps, ActivateBlock and ReleaseBlock run on the layout owner's worker,
// called by the block logic; StartTrain and the reset also on the GUI thread (the trains, the
// "Autozug starten" button), while the worker may be stepping. The store's lock covers each
// step from the moment its early answers are given, the reset, StartTrain and ReleaseBlock, so
// that a planned list is never freed under a step that walks it. The run-state sections run
// while the worker is suspended.
class TAutoTrein {
  public:
    // Run-state files from this version on carry the blocks' states.
    static constexpr int BlockStateVersion = 16;
    // A choice examines at most this many fitting routes that the interlocking would allow.
    static constexpr int MaxCandidates = 10;
    // How long a row of the trains window stands between refreshes during a wait, and how
    // soon a refused choice is tried again.
    static constexpr int64_t RefreshIntervalMs = 5000;
    static constexpr int64_t RetryDelayMs = 4999;
    static constexpr const char* RouteTag = "TAutoTrein::KiesRijweg";

    // Without a random source the store draws from its own, seeded from the time of day.
    explicit TAutoTrein(std::function<int64_t()> clock = MillisecondClock,
                        std::unique_ptr<RandomSource> random = nullptr);
    ~TAutoTrein();
    TAutoTrein(const TAutoTrein&) = delete;
    TAutoTrein& operator=(const TAutoTrein&) = delete;

    // The main window's "Autozug starten".
    RelaxedAtomic<uint8_t> AutomaticMode = 0;
    int16_t ReverseChance = 50;  // percent
    int16_t StopChance = 50;     // percent

    // Set before operation. Without blocks every dwell is 0 and no train is driven.
    void SetNeighbours(const AutoTrainNeighbours& neighbours) { neighbours_ = neighbours; }
    const AutoTrainNeighbours& Neighbours() const { return neighbours_; }

    // Draws every block's next departure from its dwell times and drops the planned routes;
    // without restore also clears the blocks' states and switches automatic operation off.
    // Reloads the reverse chance.
    void ResetBlocks(bool restore);
    // Null outside 0 to 999.
    const AutoTrainBlockRecord* GetBlockRecord(int block) const;
    // How many routes are planned for the block's train; 0 outside 0 to 999.
    size_t PlannedRouteCount(int block) const;

    // A train arrived in an automatic block: an idle block starts its processing.
    void ActivateBlock(int block);
    // One step of the block's automatic train; true when automatic operation takes care of
    // the block, so that the block logic requests no route itself.
    bool StepBlock(int block, int trainNumber);
    // The block was released: idle, its planned routes dropped.
    void ReleaseBlock(int block);
    // Chooses the next route for train `train` (0 to 63) out of the block, and with `set` sets
    // it; `standing`: the train stands, so the route may wait in route memory. 0, or the
    // TrainStatus saying why there is none.
    int KiesRijweg(int block, int train, bool set, bool standing);
    // Puts train 0 to 63 into automatic operation in the blocks where it stands.
    void StartTrain(int train);
    // Whole seconds until the block's dwell ends, negative when past; 0 outside 0 to 999.
    int GetRemainingWait(int block) const;

    // The block store's neighbour: the three calls above. A view, so that the mode stays the
    // store's first byte, as the run state and the button know it.
    AutoTrainsInterface& ForBlocks() { return forBlocks_; }

    // The mode byte; from version 16 on each block's state and reverse flag. A block state
    // out of range refuses the section and changes nothing.
    CommitStep StageRunState(BinaryReader& in, int version);
    bool ReadRunState(BinaryReader& in, int version) {
        return CommitStaged(StageRunState(in, version));
    }
    void WriteRunState(BinaryWriter& out) const;

  private:
    class BlockView final : public AutoTrainsInterface {
      public:
        explicit BlockView(TAutoTrein& store) : store_(store) {}
        void ReleaseBlock(int block) override { store_.ReleaseBlock(block); }
        void ActivateBlock(int block) override { store_.ActivateBlock(block); }
        bool StepBlock(int block, int trainNumber) override {
            return store_.StepBlock(block, trainNumber);
        }

      private:
        TAutoTrein& store_;
    };

    static bool Valid(int block) { return block >= 0 && block < BlockCount; }
    // A dwell drawn from the block's times for its direction, in ms.
    int64_t DrawDwell(int block);
    // The steps of one state; each gives the step's answer, or nothing when the step goes on
    // with the next state in the same call.
    std::optional<bool> Arrive(int block, int train, int64_t now);
    std::optional<bool> Halt(int block, int train, int64_t now);
    std::optional<bool> Dwell(int block, int train, int64_t now);
    bool Choose(int block, int train, int64_t now);
    // Fills the block's planned list when it is empty.
    void PlanRoutes(int block);
    // The error value of a planned route for the train, 0 when it fits.
    int Fits(const RouteRecord& route, int train) const;
    // The train's row of the trains window shows the block.
    void RefreshRow(int block, int train, int64_t now);
    void AddMessage(const std::string& text) const;

    std::array<AutoTrainBlockRecord, BlockCount> records_;
    std::array<TRijweglijst, BlockCount> planned_;
    mutable TCriticalSection lock_;
    std::function<int64_t()> clock_;
    std::unique_ptr<RandomSource> random_;
    AutoTrainNeighbours neighbours_;
    BlockView forBlocks_{*this};
};

// The layout owner's automatic trains; null while no layout owner exists.
extern TAutoTrein* AutoTrains;
