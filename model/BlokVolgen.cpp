// Where the train-following walk hands a train number, and how a block takes it.

#include "model/Blok.h"
#include "model/Log.h"
#include "model/Notifications.h"

namespace {

constexpr int AspectStop = 0;

const char* DirectionText(int direction) {
    if (direction == DIR_LEFT) return "nach links";
    if (direction == DIR_RIGHT) return "nach rechts";
    return "unbekannt";
}

}  // namespace

bool TBLOKKEN::IsFollowingTarget(int n, int direction, int /*fromBlock*/) {
    BlockRecord* block = GetBlock(n);
    if (block == nullptr || !IsRunningDirection(direction)) return false;
    const BlockTurnoutsInterface* turnouts = neighbours_.turnouts;
    const int exit = block->ExitSignal[direction];
    if (!HasSensors(n)) {
        return exit != -1 && turnouts != nullptr &&
               turnouts->CheckSignalAspect(exit, nullptr, AspectStop, false);
    }
    if (exit != -1 || block->Stub) {
        const bool stops = block->Stub || block->RouteStatus == BRS_SHUNTING ||
                           (turnouts != nullptr && turnouts->IsMainSignal(exit));
        if (stops) return true;
    }
    // A block the train runs through keeps the number it passes on.
    PlaatsTrein(*block, followedTrain_, direction);
    return false;
}

bool TBLOKKEN::PlaatsTrein(BlockRecord& block, int number, int direction) {
    if (block.IsLogicallyOccupied() && block.TrainNumber != -1) return false;
    block.TrainNumber = static_cast<int16_t>(number);
    if (IsRunningDirection(block.ConfiguredDirection)) {
        block.CurrentDirection = block.ConfiguredDirection;
        Logger.LogPrint(LOG_BLK, "[PlaatsTrein]: Block %3d feste Fahrtrichtung %s",
                        block.Number + 1, DirectionText(direction));
    } else if (IsRunningDirection(direction)) {
        block.CurrentDirection = static_cast<uint8_t>(direction);
        Logger.LogPrint(LOG_BLK, "[PlaatsTrein]: Block %3d Fahrtrichtung %s", block.Number + 1,
                        DirectionText(direction));
    }
    PostTrainNumberChanged(block.Number);
    return true;
}
