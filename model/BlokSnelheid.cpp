// Block speed and departure control: speed limits, signal speeds, stop points, the departure
// rules and orders, and the speed measurements.

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "model/AutomationWake.h"
#include "model/Blok.h"
#include "model/Log.h"
#include "model/Notifications.h"
#include "model/Opties.h"
#include "model/TurnoutKinds.h"

namespace {

// A standing loco, or any bare loco at a main signal showing shunting, gets this lower speed;
// ShuntingRunningSpeed is for a loco that reaches a shunt signal already moving.
constexpr int ShuntingSpeed = 30;
constexpr int ShuntingRunningSpeed = 40;
constexpr int RestrictedStartSpeed = 40;
// Takes the place of the -1 that BlockSpeedLimit returns when it finds no limit, since -1 cannot
// be requested from a loco.
constexpr int UnlimitedStartSpeed = 120;
constexpr int ToggleDirection = 99;
// A measurement must last longer than this to count, which also keeps the divisor in
// Snelheidsmeting away from zero.
constexpr int MinimumMeasuringMs = 100;

enum StopAlignment : uint8_t { ALIGN_NONE = 0, ALIGN_LEFT = 1, ALIGN_MIDDLE = 2, ALIGN_RIGHT = 3 };
enum DepartureRule : int16_t { RULE_ALL = 0, RULE_EVEN = 1, RULE_ODD = 2 };
enum SpeedometerType : uint8_t { METER_SENSORS = 1, METER_RAILSPEED = 2 };

// A block's train number is either a bare loco, 0 to LastLoco, or a listed train counted from
// FirstListedTrain. The value -1, for no train, fails this test.
bool IsLoco(int number) {
    return number >= 0 && number <= LastLoco;
}

// Hands a measured speed to the loco store and logs it under the operation's name.
void StoreMeasurement(const BlockRecord& block, const BlockNeighbours& neighbours, int64_t start,
                      const char* operation) {
    // A measurement without a known loco is only logged; the block keeps its measured speed, but
    // nothing reaches the loco store.
    const int loco = LocoOfBlock(block, neighbours);
    if (loco == NoLoco) {
        Logger.LogPrint(LOG_BLK, "[%s]: Block %d Lok unbekannt", operation, block.Number + 1);
        return;
    }
    if (neighbours.driving)
        neighbours.driving->StoreMeasuredSpeed(loco, block.MeasuredSpeed, start);
    Logger.LogPrint(LOG_BLK, "[%s]: Block %d Lok %d Geschwindigkeit %d", operation,
                    block.Number + 1, loco + 1, int(block.MeasuredSpeed));
}

}  // namespace

// Returns the lowest positive value among kmh, the listed train's maximum and the block's maximum
// for the direction. With kmh 80, a train maximum of 100 and a block maximum of 60 the result is
// 60. Zero and negative inputs mean no limit, so the result is -1 if none is positive, and also if
// the block has no train or no running direction.
int TBLOKKEN::BlockSpeedLimit(const BlockRecord& block, int kmh) const {
    if (block.TrainNumber == -1) return -1;
    const int direction = block.Stub ? block.ConfiguredDirection : block.CurrentDirection.Load();
    if (!IsRunningDirection(direction)) return -1;
    int limit = -1;
    // The first positive speed has to be accepted through the test for -1, because no positive
    // speed is lower than -1.
    const auto lower = [&limit](int speed) {
        if (speed > 0 && (limit == -1 || speed < limit)) limit = speed;
    };
    lower(kmh);
    if (IsListedTrain(block.TrainNumber) && neighbours_.trains)
        lower(neighbours_.trains->GetMaxSpeed(block.TrainNumber - FirstListedTrain));
    lower(block.MaximumSpeed[direction]);
    return limit;
}

// Turns the signal's aspect into a speed, caps it with limit and passes it through BlockSpeedLimit
// to the loco store. A limit of 0 or less means no cap. If the speed ends at 0 or -1 nothing is
// sent, so this method does not stop a train; the state machine does that itself.
void TBLOKKEN::ApplySignalSpeed(BlockRecord& block, int signal, int train, int limit, int mode) {
    const BlockTurnoutsInterface* turnouts = neighbours_.turnouts;
    if (train == -1 || turnouts == nullptr || signal == -1) return;
    bool shunting = false;
    // With the signal at position 0, the shunt signal found for it decides instead, provided that
    // one is not at 0 as well.
    if (turnouts->GetPosition(signal) != 0) {
        shunting = turnouts->GetRouteStatus(signal) == BRS_SHUNTING;
    } else {
        const int shunt = turnouts->FindShuntSignal(signal);
        if (shunt != -1 && turnouts->GetPosition(shunt) != 0)
            shunting = turnouts->GetRouteStatus(shunt) == BRS_SHUNTING;
    }
    const int loco = LocoOfTrainNumber(train, neighbours_);
    const bool stands = LocoStands(loco);
    // The departure rule holds back a standing loco only; a train that is already rolling is not
    // affected by it.
    if (stands && !DepartureRuleAllows(block)) return;
    int speed = 0;
    if (turnouts->IsMainSignal(signal)) {
        // Shunting is tested before the general proceed aspects, so that under it a listed train,
        // or a loco without a shunting route, gets 0 and not the aspect's speed.
        if (Shows(block, signal, AspectShunting)) {
            speed = shunting && IsLoco(train) ? ShuntingSpeed : 0;
        } else if (!Shows(block, signal, AspectAnyProceed, &speed)) {
            speed = 0;
        }
    } else if (turnouts->IsShuntSignal(signal) && Shows(block, signal, AspectShunting)) {
        // A listed train standing on a shunting route gets no speed. For a moving loco, -1 means
        // that the signal sets no speed of its own.
        if (stands)
            speed = IsLoco(train) || !shunting ? ShuntingSpeed : 0;
        else
            speed = shunting ? ShuntingRunningSpeed : -1;
    }
    // With limit 40 an aspect speed of 60 becomes 40, and -1 becomes 40 too. Without a limit, -1
    // stays and the next test sends nothing.
    if (limit > 0 && (speed > limit || speed == -1)) speed = limit;
    if (speed > 0 && neighbours_.driving)
        neighbours_.driving->BaanvakSnelheid(loco, BlockSpeedLimit(block, speed), mode, true,
                                             false);
}

// Gives the stopping distance in cm from the entry end for a listed passenger train, or -1 if the
// block's alignment does not apply, in which case VerwerkSein falls back on another distance. For
// a train of 120, a margin of 10 and a block of 200, stopping at the entry end gives 130 and
// stopping in the middle gives 160.
int TBLOKKEN::StopPoint(const BlockRecord& block) const {
    const int number = block.TrainNumber;
    const TrainListInterface* trains = neighbours_.trains;
    if (!IsListedTrain(number) || trains == nullptr) return -1;
    const int train = number - FirstListedTrain;
    if (!trains->IsPassengerCategory(trains->GetCategory(train))) return -1;
    // The rear end stops at the entry end, or the train stands in the block's middle.
    const int rearAtEntry = trains->GetLength(train) + trainMargin_;
    const int direction = block.CurrentDirection;
    if ((block.StopAlignment == ALIGN_LEFT && direction == DIR_RIGHT) ||
        (block.StopAlignment == ALIGN_RIGHT && direction == DIR_LEFT))
        return rearAtEntry;
    // The maximum keeps a long train's rear inside the block: with length 190, margin 10 and block
    // 200, the middle gives 195, so 200 is used.
    if (block.StopAlignment == ALIGN_MIDDLE)
        return std::max((trains->GetLength(train) + block.Length) / 2, rearAtEntry);
    return -1;
}

// Takes the first run of digits in the train's name as its number and tests it against the rule
// for the current direction; "RB 1234" counts as even. Bare locos and names without digits pass
// whatever the rule is, while a block without a running direction refuses.
bool TBLOKKEN::DepartureRuleAllows(const BlockRecord& block) const {
    const int direction = block.CurrentDirection;
    if (!IsRunningDirection(direction)) return false;
    const int number = block.TrainNumber;
    if (!IsListedTrain(number) || neighbours_.trains == nullptr) return true;
    const char* name = neighbours_.trains->GetName(number - FirstListedTrain);
    if (name == nullptr) return true;
    // The cast is needed because isdigit is undefined for negative char values, which accented
    // letters in a name can produce.
    while (*name != '\0' && !std::isdigit(static_cast<unsigned char>(*name)))
        ++name;
    if (*name == '\0') return true;
    const long trainNumber = std::strtol(name, nullptr, 10);
    switch (block.DepartureRule[direction]) {
        case RULE_ALL:
            return true;
        case RULE_EVEN:
            return trainNumber % 2 == 0;
        case RULE_ODD:
            return trainNumber % 2 == 1;
        default:
            return false;
    }
}

// Estimates when the train will have moved on by its own length at its present speed: 150 cm at 50
// cm/s gives now plus 3000 ms. A standing loco, a missing loco store or an unlisted train, whose
// length counts as 0, gives now, so there is no wait.
int64_t TBLOKKEN::PassTime(const BlockRecord& block) const {
    const int64_t now = Now();
    const int loco = LocoOfBlock(block, neighbours_);
    const int speed = neighbours_.driving ? neighbours_.driving->GetLocoSpeedCmPerSec(loco) : 0;
    if (speed <= 0) return now;
    return now + int64_t(TrainLength(block.TrainNumber)) * 1000 / speed;
}

// Derives the direction from the exit signal the order was given at, turns the block that way if
// needed, and then requests a speed and allows departure. If neither the signal nor the main
// signal it stands at is an exit of this block, nothing is changed.
void TBLOKKEN::StartTrainAtSignal(BlockRecord& block, int signal, bool restricted) {
    if (signal < 0 || signal >= TurnoutCount) return;
    int direction = DIR_UNKNOWN;
    const auto exitDirection = [&block](int s) {
        if (s == -1) return int(DIR_UNKNOWN);
        if (s == block.ExitSignal[0]) return int(DIR_LEFT);
        if (s == block.ExitSignal[1]) return int(DIR_RIGHT);
        return int(DIR_UNKNOWN);
    };
    direction = exitDirection(signal);
    const BlockTurnoutsInterface* turnouts = neighbours_.turnouts;
    if (!IsRunningDirection(direction) && turnouts != nullptr) {
        const int main = turnouts->GetStandsAtSignal(signal);
        if (main != -1 && turnouts->IsMainSignal(main)) direction = exitDirection(main);
    }
    if (!IsRunningDirection(direction)) return;
    const int loco = LocoOfBlock(block, neighbours_);
    bool start = true;
    if (!IsRunningDirection(block.CurrentDirection)) {
        block.CurrentDirection = static_cast<uint8_t>(direction);
        PostBlockChanged(block.Number);
        // The direction is set in either case; the option decides only whether the train also
        // leaves at once.
        start = Options.DepartAfterReversing;
    } else if (block.CurrentDirection != direction) {
        // The loco store turns the block round with its loco.
        if (Options.DepartAfterReversing && neighbours_.driving) {
            neighbours_.driving->VeranderLokRichting(loco, ToggleDirection);
        } else {
            // Without the option or a loco store the block alone is turned, and the train stays
            // until another order comes.
            block.CurrentDirection = static_cast<uint8_t>(direction);
            start = false;
        }
        PostBlockChanged(block.Number);
    }
    if (!start) return;
    int speed = BlockSpeedLimit(block, -1);
    if (speed == -1) speed = UnlimitedStartSpeed;
    // A limit of 60 becomes 40 on a restricted start, and a block without limits goes from 120 to
    // 40; a limit of 30 stays 30.
    if (restricted) speed = std::min(speed, RestrictedStartSpeed);
    if (neighbours_.driving) neighbours_.driving->SetRequestedSpeedKmh(loco, speed);
    AllowDeparture(block);
}

void TBLOKKEN::StartTrainAtSignal(int n, int signal, bool restricted) {
    if (Valid(n)) StartTrainAtSignal((*blocks_)[n], signal, restricted);
}

// Only sets the request. The state machine reads it on its next step and then treats the exit
// signal as if it forbade departure, until AllowDeparture or MeldAf clears it.
void TBLOKKEN::HoldTrain(int n) {
    if (Valid(n)) (*blocks_)[n].StopRequest = 1;
}

void TBLOKKEN::AllowDeparture(int n) {
    if (!Valid(n)) return;
    AllowDeparture((*blocks_)[n]);
    WakeAutomation(WakeSource::BlockCommand);
}

// Forces the state whatever it was before, so that the next step runs WachtGroen, which waits for
// a proceed aspect.
void TBLOKKEN::SetWaitingForSignal(int n) {
    if (!Valid(n)) return;
    (*blocks_)[n].State = AST_WACHT_GROEN;
    WakeAutomation(WakeSource::BlockCommand);
}

// Clears the stop request first, then stores a departure order. A block without a direction takes
// the side whose exit is clear, but only if the other one is at stop; if both sides are alike, the
// request is gone but no order is stored.
void TBLOKKEN::AllowDeparture(BlockRecord& block) {
    block.StopRequest = 0;
    if (!IsRunningDirection(block.CurrentDirection)) {
        // An exit signal that is not set counts as clear.
        const auto clear = [&](int side) {
            return block.ExitSignal[side] == -1 ||
                   !Shows(block, block.ExitSignal[side], AspectStop);
        };
        if (clear(0) && !clear(1))
            block.CurrentDirection = DIR_LEFT;
        else if (!clear(0) && clear(1))
            block.CurrentDirection = DIR_RIGHT;
        else
            return;
    }
    const int exit = block.ExitSignal[block.CurrentDirection];
    // An idle block is not stepped by Tick, and without an exit signal there is no aspect to start
    // on, so no order is left behind.
    if (block.State == AST_IDLE && exit == -1) return;
    // Waiting for a proceed aspect, the state machine starts the train itself.
    const bool machineStarts = block.State == AST_WACHT_GROEN || block.State == AST_WACHT_RIJDEN;
    // The -1 passes no cap, so the aspect and BlockSpeedLimit alone set the speed. The order below
    // is stored even if the exit is at stop, and WachtRijden uses it later.
    if (!machineStarts && exit != -1 && !Shows(block, exit, AspectStop))
        ApplySignalSpeed(block, exit, block.TrainNumber, -1, SPEED_ACCELERATE);
    block.DepartureAllowed = 1;
}

void TBLOKKEN::VerwerkSeinStand(BlockRecord& block, int signal, int position) {
    if (block.Type == BLOCK_STATION && !IsRunningDirection(block.CurrentDirection)) {
        if (signal == block.ExitSignal[0] && position != 0)
            block.CurrentDirection = DIR_LEFT;
        else if (signal == block.ExitSignal[1])
            block.CurrentDirection = DIR_RIGHT;
    }
    const int direction = block.CurrentDirection;
    if (!IsRunningDirection(direction) || signal != block.ExitSignal[direction] ||
        block.StopPoint[direction] != -1)
        return;
    // Without a stop point nothing else tells when the train leaves.
    if (position != 0 && block.IsLogicallyOccupied()) Voorblokken(block, direction);
    Logger.LogPrint(LOG_BLK, "[VerwerkSeinStand]: Block %d Signal %d Stellung %d", block.Number + 1,
                    signal + 1, position);
}

void TBLOKKEN::VerwerkSeinStand(int signal, int position) {
    const int n = FindBlockOfSignal(signal);
    if (Valid(n)) VerwerkSeinStand((*blocks_)[n], signal, position);
}

// For an unknown block the current time is returned, so that a duration worked out from it comes
// to about zero.
int64_t TBLOKKEN::GetOccupiedSince(int n) const {
    return Valid(n) ? (*blocks_)[n].EntryTime : Now();
}

// WachtStop and WachtRood take this flag as the stop point being reached, and WachtStop then sends
// no further stop order. Bezet clears it for the next train.
void TBLOKKEN::SetTrainStopped(int n) {
    if (Valid(n)) (*blocks_)[n].StopReached = 1;
    Logger.LogPrint(LOG_BLK, "Zug in Block %3d angehalten.", n + 1);
}

// Runs once per arming: a distance of 200 covered in 4000 ms gives 200 * 1000 / 4000 = 50. A
// nonzero MeasuredSpeed also blocks a new result.
void TBLOKKEN::Snelheidsmeting(BlockRecord& block, int64_t now) {
    if (block.SpeedometerType != METER_SENSORS || !block.MeasurementArmed ||
        block.MeasuredSpeed != 0)
        return;
    const int64_t start = block.MeasurementStart;
    const int64_t elapsed = now - start;
    // Returning before the flag is cleared leaves the measurement armed, so a later call can still
    // complete it.
    if (elapsed <= MinimumMeasuringMs) return;
    block.MeasurementArmed = 0;
    block.MeasuredSpeed = static_cast<int16_t>(block.MeasuringDistance * 1000 / elapsed);
    PostBlockSpeedChanged(block.Number);
    StoreMeasurement(block, neighbours_, start, "Snelheidsmeting");
}

// The address counts from 1 and the stored sensor from 0. The speed arrives in tenths, so 803 is
// stored as 80; only the first matching block takes it.
void TBLOKKEN::Einmessen(int address, int speedTimesTen) {
    for (BlockRecord& block : *blocks_) {
        if (block.SpeedometerType != METER_RAILSPEED || block.MeasuringStartSensor + 1 != address)
            continue;
        block.MeasuredSpeed = static_cast<int16_t>(speedTimesTen / 10);
        PostBlockSpeedChanged(block.Number);
        StoreMeasurement(block, neighbours_, Now(), "Einmessen");
        return;
    }
}
