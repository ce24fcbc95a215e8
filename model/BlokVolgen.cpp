// Train-number following: how numbers are typed, placed, handed on with the train, saved
// and reported by detectors.

#include <cctype>
#include <cmath>
#include <mutex>

#include "model/Blok.h"
#include "model/Log.h"
#include "model/Notifications.h"
#include "model/Opties.h"
#include "model/TrackPlan.h"
#include "model/TurnoutKinds.h"

namespace {

// Upper limit for the typed form "A" plus number. "A9999" still becomes an address number;
// "A10000" fails the range test in TypedTrainNumber and goes on to the short names.
constexpr int LastTypedAddress = 9999;
// Full-size deceleration from which the approach speed is computed, m/s².
constexpr double ApproachDeceleration = 3.0;

// The decimal number that makes up the whole text; -1 when it is not one.
int WholeNumber(const std::string& text) {
    // Five digits at most keep the result at or below 99999, so the sum below cannot overflow an
    // int.
    if (text.empty() || text.size() > 5) return -1;
    int number = 0;
    for (char c : text) {
        // The cast matters: isdigit is undefined for a negative char, which an accented letter can
        // be.
        if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
        number = number * 10 + (c - '0');
    }
    return number;
}

const char* DirectionText(int direction) {
    if (direction == DIR_LEFT) return "nach links";
    if (direction == DIR_RIGHT) return "nach rechts";
    return "unbekannt";
}

}  // namespace

// VolgTrein hands this object to FollowTrain, so the search can ask here whether the number should
// stop at block n. The question has a side effect: a block that is run through gets the number in
// followedTrain_ on the way. That field holds a number only while VolgTrein is searching, so a
// call from elsewhere would place -1.
bool TBLOKKEN::IsFollowingTarget(int n, int direction, int /*fromBlock*/) {
    BlockRecord* block = GetBlock(n);
    if (block == nullptr || !IsRunningDirection(direction)) return false;
    const BlockTurnoutsInterface* turnouts = neighbours_.turnouts;
    const int exit = block->ExitSignal[direction];
    // Without sensors only the exit signal decides: at stop the block is a target, otherwise it is
    // passed over and does not receive the number.
    if (!HasSensors(n)) {
        return exit != -1 && turnouts != nullptr &&
               turnouts->CheckSignalAspect(exit, nullptr, AspectStop, false);
    }
    if (exit != -1 || block->Stub) {
        // The order of the tests counts. With exit -1 the block can only have come here as a stub,
        // so the first test settles it and IsMainSignal is not asked about signal -1.
        const bool stops = block->Stub || block->RouteStatus == BRS_SHUNTING ||
                           (turnouts != nullptr && turnouts->IsMainSignal(exit));
        if (stops) return true;
    }
    // A block the train runs through keeps the number it passes on.
    PlaatsTrein(*block, followedTrain_, direction);
    return false;
}

// Puts a number into a block and settles its direction of travel. A configured direction wins over
// the one passed in; if neither is a running direction, CurrentDirection stays as it was.
// VolgTrein uses the result to tell whether the number arrived.
bool TBLOKKEN::PlaatsTrein(BlockRecord& block, int number, int direction) {
    // Both conditions are needed to refuse: an occupied block without a number accepts one, and a
    // stale number in a free block is overwritten.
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

void TBLOKKEN::BewaarTreinnummer(int n, const std::string& text) {
    if (!Valid(n)) return;
    ZetTreinNummer(n, TypedTrainNumber(text), "BewaarTreinnummer");
}

// Turns typed text into the one number range that locos, trains, timetable entries, addresses and
// short labels share. Names are tried before the L and A forms, so a loco that is really named
// "L12" wins over the reading "loco 12". Empty text, or text that starts with a space, gives -1
// and thereby clears the number.
int TBLOKKEN::TypedTrainNumber(const std::string& text) const {
    if (text.empty() || text[0] == ' ') return -1;
    const char* typed = text.c_str();
    if (neighbours_.driving) {
        const int loco = neighbours_.driving->FindLocoByName(typed);
        if (loco >= 0) return loco;
    }
    if (neighbours_.trains) {
        const int train = neighbours_.trains->FindTrainByName(typed);
        if (train >= 0) return FirstListedTrain + train;
    }
    if (neighbours_.timetable) {
        const int slot = neighbours_.timetable->FindTableByName(typed);
        if (slot >= 0) return FirstTimetableTrain + slot;
    }
    const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    // A single letter leaves an empty rest, which WholeNumber answers with -1, so "L" alone is
    // treated as a short name.
    const int number = WholeNumber(text.substr(1));
    // Typed loco numbers count from 1, stored ones from 0: "l12" gives 11.
    if (first == 'L' && number >= 0 && number <= LocoCount) return number - 1;
    if (first == 'A' && number >= 0 && number <= LastTypedAddress)
        return FirstAddressNumber + number;
    // The last resort registers the text itself as a short label. Without a driving interface,
    // NoShortLabel fails the range test below and the result is UnidentifiedLoco.
    const int slot =
        neighbours_.driving ? neighbours_.driving->RegisterShortName(typed) : NoShortLabel;
    return slot >= 0 && slot < NoShortLabel ? FirstShortLabel + slot : UnidentifiedLoco;
}

// Searches from the block in the given direction and places its number in the block found,
// returning that block or -1. The source block keeps its own number; clearing it is not done here.
int TBLOKKEN::VolgTrein(BlockRecord& block, int direction, bool wide) {
    const int number = block.TrainNumber;
    if (!Options.TrainFollowing || !IsRunningDirection(direction) || number == -1) return -1;
    // Held to the end of the method, because followedTrain_ carries the number to
    // IsFollowingTarget during the search and a second search at the same time would overwrite it.
    std::lock_guard guard(BlockLock);
    followedTrain_ = static_cast<int16_t>(number);
    int entry = DIR_UNKNOWN;
    const int target = plan_ != nullptr && neighbours_.trackTurnouts != nullptr
                           ? plan_->FollowTrain(block.Number, direction, entry, wide,
                                                *neighbours_.trackTurnouts, *this)
                           : -1;
    followedTrain_ = -1;
    if (!Valid(target)) return -1;
    // A refusal affects the target only. Blocks that IsFollowingTarget already filled during the
    // search keep the number.
    if (!PlaatsTrein((*blocks_)[target], number, entry)) {
        Logger.LogPrint(LOG_BLK,
                        "[VolgTrein]: Block %d Zug %3d will nach Block %3d, aber Block hat schon "
                        "eine Zugnummer und ist besetzt",
                        block.Number + 1, number + 1, target + 1);
        return -1;
    }
    Logger.LogPrint(LOG_BLK, "[VolgTrein]: Block %d Zug %3d nach Block %3d (Fahrtrichtung %d)",
                    block.Number + 1, number + 1, target + 1, entry);
    return target;
}

int TBLOKKEN::VolgTrein(int n, int direction, bool wide) {
    return Valid(n) ? VolgTrein((*blocks_)[n], direction, wide) : -1;
}

// Announces the train to the block ahead and returns the speed in km/h at which it may enter, or
// -1 when there is no next block or no limit to compute. VolgTrein must come first: it places the
// number and normally the direction that the later steps read from the block ahead.
int TBLOKKEN::Voorblokken(BlockRecord& block, int direction) {
    Logger.LogPrint(LOG_BLK, "[Voorblokken]: aus Block %3d Richtng verlassen: %s", block.Number + 1,
                    DirectionText(direction));
    const int next = VolgTrein(block, direction, true);
    if (next == -1) return -1;
    BlockRecord& ahead = (*blocks_)[next];
    if (!IsOccupied(next)) {
        bool handled = false;
        // An automatic train gets the first chance. Only if StepBlock does not take the block over
        // are a route requested and the stations notified.
        if (block.Automatic && neighbours_.autoTrains) {
            neighbours_.autoTrains->ActivateBlock(next);
            handled = neighbours_.autoTrains->StepBlock(next, block.TrainNumber);
        }
        if (!handled && ahead.RouteStatus != BRS_SHUNTING && ahead.MayRequestRoutes)
            RequestAutoRoute(GetExitSignal(next), false);
        if (!handled && !block.EnteredOnShuntingRoute) NotifyStations(next);
    }
    // Runs for the block being left, even when the next one is occupied, but not when the number
    // could not be handed on.
    RunBlockActions(block, BLAM_VOORBLOKKEN, neighbours_);
    return ApproachSpeedInto(ahead);
}

// Speed from which a train can still brake to a stand within the free distance, by v = sqrt(2 * a
// * s). With 100 cm free and a scale of 87, s is 87 m, the root of 522 is 22.8 m/s, and the result
// is 82 km/h. The answer is -1 unless the exit signal in the running direction shows stop.
int TBLOKKEN::ApproachSpeedInto(const BlockRecord& next) const {
    const int direction = next.CurrentDirection;
    if (!IsRunningDirection(direction) || next.Length <= 0 ||
        !Shows(next, next.ExitSignal[direction], AspectStop))
        return -1;
    int free = StopPoint(next);
    if (free == -1)
        free = next.StopByDistance[direction] ? next.StopPoint[direction]
                                              : next.Length - signalMargin_;
    // A margin longer than the block makes the distance negative, and the square root would have
    // no valid result. Zero gives speed 0.
    if (free < 0) free = 0;
    const double metres = free * ModelScale() * 0.01;
    return static_cast<int>(std::sqrt(2 * ApproachDeceleration * metres) * 3.6);
}

void TBLOKKEN::MoveTrainNumber(int from, int to) {
    if (!Options.TrainFollowing || !Valid(from) || !Valid(to)) return;
    (*blocks_)[to].TrainNumber = (*blocks_)[from].TrainNumber.Load();
    (*blocks_)[from].TrainNumber = -1;
    // Sent after both writes, so whoever handles the first message already finds the number moved.
    PostTrainNumberChanged(from);
    PostTrainNumberChanged(to);
}

// Repeated calls step through the occupied blocks that hold the number, starting after the last
// hit. With the cursor at 5 and hits in 5 and 9, the calls give 9, then 5, then 9. The last step
// returns to the cursor itself, so a sole match is found again.
int TBLOKKEN::FindNextBlockWithTrain(int number) {
    for (int step = 1; step <= BlockCount; ++step) {
        const int n = (searchCursor_ + step) % BlockCount;
        if (IsOccupied(n) && (*blocks_)[n].TrainNumber == number) {
            searchCursor_ = static_cast<int16_t>(n);
            return n;
        }
    }
    return -1;
}

// A detector reports an address, which is turned into a loco if one is known. An unknown address 3
// is stored as FirstAddressNumber + 3, the same value that the typed form "A3" yields.
void TBLOKKEN::ReportDetectorLoco(int sensor, int address, const char* tag) {
    const int n = FindBlockOfSensor(sensor);
    if (!Valid(n)) return;
    const int loco = neighbours_.driving ? neighbours_.driving->FindLocoByAddress(address, n) : -1;
    const int held = (*blocks_)[n].TrainNumber;
    const bool carriesTrain =
        (held >= FirstTimetableTrain && held <= LastTimetableTrain) || IsListedTrain(held);
    // A timetable entry or train keeps its number while its own loco is reported.
    if (loco >= 0 && carriesTrain && LocoOfTrainNumber(held, neighbours_) == loco) return;
    ZetTreinNummer(n, loco >= 0 ? loco : address + FirstAddressNumber, tag);
}

void TBLOKKEN::ReverseLocoDirection(int loco, int n) {
    if (n == -1) {
        for (BlockRecord& block : *blocks_)
            VeranderRijrichting(block, loco);
    } else if (Valid(n)) {
        VeranderRijrichting((*blocks_)[n], loco);
    }
}

// Turns the direction only where the block has no configured one, or is a stub, which a train must
// leave the way it came. The BLAM_KEREN actions run in either case, as long as the block holds
// this loco.
void TBLOKKEN::VeranderRijrichting(BlockRecord& block, int loco) {
    if (loco < 0 || loco > LastLoco || LocoOfBlock(block, neighbours_) != loco) return;
    if (block.ConfiguredDirection == DIR_UNKNOWN || block.Stub) {
        // An unknown direction has no opposite and stays unknown.
        if (IsRunningDirection(block.CurrentDirection))
            block.CurrentDirection = block.CurrentDirection == DIR_LEFT ? DIR_RIGHT : DIR_LEFT;
        block.MayRequestRoutes = 0;
        PostBlockChanged(block.Number);
    }
    RunBlockActions(block, BLAM_KEREN, neighbours_);
    Logger.LogPrint(LOG_BLK, "[VeranderRijrichting]: Block %3d neue Richtung: %s", block.Number + 1,
                    DirectionText(block.CurrentDirection));
}

// Free blocks are saved as -1, so a number left behind in one does not come back on restoring.
void TBLOKKEN::SaveTrainNumbers() {
    for (int n = 0; n < BlockCount; ++n)
        savedTrainNumbers_[n] = IsOccupied(n) ? (*blocks_)[n].TrainNumber.Load() : int16_t(-1);
}

void TBLOKKEN::RestoreTrainNumbers() {
    for (int n = 0; n < BlockCount; ++n) {
        // Occupancy is tested again at this moment: a block that is free now keeps its present
        // number, whatever was saved for it.
        if (!IsOccupied(n)) continue;
        (*blocks_)[n].TrainNumber = savedTrainNumbers_[n];
        PostBlockChanged(n);
    }
}
