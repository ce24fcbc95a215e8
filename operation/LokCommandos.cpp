// The commands that change a loco's speed, direction and functions, and its marking for the
// command station that sends it.

#include <algorithm>
#include <mutex>

#include "model/Log.h"
#include "model/Notifications.h"
#include "operation/Lok.h"

namespace {

// The pending flags that stand for work a station's thread has still to send.
constexpr uint16_t PendingWork =
    LOCO_SPEED_PENDING | LOCO_BEING_SENT | LOCO_FUNCTIONS_PENDING | LOCO_SECOND_ADDRESS_PENDING;
// How long a momentary function switched on as momentary stays on.
constexpr int32_t MomentaryOnMs = 1500;

}  // namespace

// The gate for the commands below: an invalid loco number and an unused record both give nullptr,
// and the command then does nothing.
LocoRecord* TLoks::CommandedRecord(int loco) {
    LocoRecord* record = GetRecord(loco);
    return record != nullptr && record->InUse() ? record : nullptr;
}

// Sets work flags for the station that sends this loco and returns false when there is no
// connected station to do so. Callers pass at least one PendingWork bit, otherwise the station's
// count and the flags would drift apart.
bool TLoks::MarkLocoPending(int loco, uint16_t bits) {
    LocoRecord* record = GetRecord(loco);
    const int station = GetLocoStation(loco);
    if (record == nullptr || stations_ == nullptr || station < 0 || station >= StationSlotCount ||
        !stations_->IsConnected(station)) {
        return false;
    }
    // SetTargetStep, VeranderLokRichting and SetFunction already hold LocoLock when they get here,
    // so the lock has to be one that the same thread can take again.
    std::lock_guard guard(LocoLock);
    // The station counts locos, not flags. A loco with speed pending that also gets a function
    // change is still counted once, which is why the old flags are tested before the new ones are
    // added.
    if ((record->PendingFlags & PendingWork) == 0) stations_->IncrementPendingLocos(station);
    record->PendingFlags = record->PendingFlags | bits;
    return true;
}

// Returns true when the caller must announce the change itself because no station will send it.
// Otherwise the show bits are left in the record's flags and the caller stays silent.
bool TLoks::MarkForSending(int loco, uint16_t showBits, uint16_t workBits) {
    if (!MarkLocoPending(loco, workBits)) return true;
    LocoRecord& record = table_->Records[loco];
    record.PendingFlags = record.PendingFlags | showBits;
    return false;
}

void TLoks::NotifyLocoChanged(int loco, int changeBits) const {
    if (Valid(loco)) PostLocoChanged(loco, changeBits);
}

void TLoks::SetLocoSpeed(int loco, int step, bool alsoRequested, bool immediate) {
    LocoRecord* record = CommandedRecord(loco);
    if (record == nullptr) return;
    {
        std::lock_guard guard(LocoLock);
        // A heavier loco changes speed more slowly: mass 10 gives 2.0 and mass 40 gives 0.5. Mass
        // 0 gets 100, which also avoids dividing by zero.
        const float acceleration = record->Mass == 0 ? 100.0f : 20.0f / record->Mass;
        // The direction bit is masked off on both sides; with it, a comparison would depend on the
        // direction as well as on the step.
        const bool slower = (step & SpeedStepBits) < (record->CurrentSpeed & SpeedStepBits);
        record->Acceleration = slower ? -acceleration : acceleration;
    }
    SetTargetStep(loco, step, alsoRequested, immediate, Now(), 0);
}

// Stores a new target step and keeps the direction. Records of type DECODER_FUNCTION are ignored
// here, though they still accept function commands.
void TLoks::SetTargetStep(int loco, int step, bool alsoRequested, bool immediate, int32_t sendTime,
                          float brakingDistanceLeft) {
    LocoRecord* record = CommandedRecord(loco);
    if (record == nullptr || record->Decoder == DECODER_FUNCTION) return;
    int target = std::min(step & SpeedStepBits, MaxSpeedStep(loco));
    // Below its start step a loco does not move: it stops when slowing down, else starts there.
    if (record->StartStep > target && target != 0) {
        // With start step 5 and a request for 3, a loco running at 8 gets target 0, while one
        // standing still or at 3 gets 5.
        target = (record->CurrentSpeed & SpeedStepBits) > target ? 0 : record->StartStep;
    }
    Logger.LogPrint(LOG_LOK, "Lok %d Kommando %d", loco + 1, target);

    bool announce;
    {
        std::lock_guard guard(LocoLock);
        record->BrakingDistanceLeft = brakingDistanceLeft;
        // The target is written first because the current and requested speeds below are copied
        // from it, direction bit included.
        record->TargetSpeed =
            static_cast<uint8_t>((record->TargetSpeed & SpeedDirectionBit) | target);
        if (immediate) {
            record->CurrentSpeed = record->TargetSpeed.Load();
            record->SpeedChangeTime = Now();
        }
        record->NextSendTime = sendTime;
        record->LastRampStepTime = sendTime;
        if (alsoRequested) record->RequestedSpeed = record->TargetSpeed.Load();
        announce = MarkForSending(loco, LOCO_SHOW_SPEED, LOCO_SPEED_PENDING);
    }
    // The notification and the traction call come after the lock is released, so the code they run
    // doesn't execute under this block's hold on it.
    if (announce) NotifyLocoChanged(loco, LOCO_SHOW_SPEED);
    PassToTraction(loco, TractionChange::Speed);
}

// Changing direction also stops the loco: the new speed byte holds only the direction bit, so its
// step is 0. This happens even if the requested direction is the current one.
void TLoks::VeranderLokRichting(int loco, int direction) {
    LocoRecord* record = CommandedRecord(loco);
    if (record == nullptr) return;
    uint8_t speed;
    bool reversed;
    bool announce;
    {
        std::lock_guard guard(LocoLock);
        const uint8_t before = record->TargetSpeed & SpeedDirectionBit;
        if (direction == ToggleDirection) {
            speed = before ^ SpeedDirectionBit;
        } else {
            speed = direction == 0 ? 0 : SpeedDirectionBit;
        }
        record->TargetSpeed = speed;
        record->RequestedSpeed = speed;
        // Compared with the old direction bit, not with the old speed, so a loco that merely stops
        // is not reported as reversed.
        reversed = speed != before;
        // Work already pending, functions included, stays pending.
        announce = MarkForSending(loco, LOCO_SHOW_SPEED | LOCO_SHOW_DIRECTION, LOCO_SPEED_PENDING);
    }
    Logger.LogPrint(LOG_LOK, "[VeranderLokRichting]: Lok %d Richtung %d", loco + 1,
                    speed != 0 ? 1 : 0);
    if (announce) NotifyLocoChanged(loco, LOCO_SHOW_SPEED | LOCO_SHOW_DIRECTION);
    PassToTraction(loco, TractionChange::Direction);
    // The blocks are told outside the lock: their actions may switch this loco's functions.
    if (reversed && directionReversed_) directionReversed_(loco);
}

// Changes the record only and returns the output switched, or -1 if there is none. Here number is
// either an output index or a function type; for a type, the first slot that has it decides. The
// caller holds LocoLock.
int TLoks::SwitchFunctionOutput(LocoRecord& record, bool on, int number, bool isOutputIndex,
                                bool momentary, int32_t now) {
    int output = number;
    if (!isOutputIndex) {
        const LocoFunctionSlots& slots = record.FunctionSlots;
        const auto slot = std::find_if(slots.begin(), slots.end(), [number](const auto& s) {
            return s.Type != FUNCTION_TYPE_NONE && s.Type == number;
        });
        if (slot == slots.end()) return -1;
        output = slot->Output;
    }
    if (output < 0 || output >= FunctionSlotCount) return -1;

    // With the default slots, slot n drives output n: its duration is the output's.
    const int16_t duration = record.FunctionSlots[output].Duration;
    const uint32_t bit = 1u << output;
    if (on) {
        record.FunctionMask = record.FunctionMask | bit;
        // Positive durations count tenths of a second, so 25 means 2500 ms. A momentary slot gets
        // MomentaryOnMs only if the caller asks for it; otherwise it stays on until switched off.
        const int32_t onFor = duration > 0 ? duration * 100
                              : duration == LocoFunctionSlot::Momentary && momentary ? MomentaryOnMs
                                                                                     : 0;
        if (onFor > 0) {
            // Switching on again while the timer runs simply moves the off time forward.
            record.OffTimes[output] = now + onFor;
            record.MomentaryMask = record.MomentaryMask | bit;
        }
    } else {
        record.FunctionMask = record.FunctionMask & ~bit;
        // Removing the timer here stops ExpireMomentaryFunctions from switching off a function
        // that is already off.
        if (duration != LocoFunctionSlot::Latching) {
            record.OffTimes[output] = 0;
            record.MomentaryMask = record.MomentaryMask & ~bit;
        }
    }
    record.ChangedFunctions = record.ChangedFunctions | bit;
    return output;
}

// Switches one function and marks it for sending. An unknown type or output ends the command
// before any flag is set, so nothing is sent or announced.
void TLoks::SetFunction(int loco, bool on, int number, bool isOutputIndex, bool momentary) {
    LocoRecord* record = CommandedRecord(loco);
    if (record == nullptr) return;
    bool announce;
    {
        std::lock_guard guard(LocoLock);
        const int output =
            SwitchFunctionOutput(*record, on, number, isOutputIndex, momentary, Now());
        if (output < 0) return;
        // Functions 5 to 8 of such a loco travel as functions 1 to 4 of the next address.
        const uint16_t work = record->SecondAddressForF5toF8 != 0 && output > 4
                                  ? LOCO_SECOND_ADDRESS_PENDING
                                  : LOCO_FUNCTIONS_PENDING;
        announce = MarkForSending(loco, LOCO_SHOW_FUNCTIONS, work);
    }
    Logger.LogPrint(LOG_LOK, "Lok %d Funktion %s", loco + 1, on ? "Ein" : "Aus");
    if (announce) NotifyLocoChanged(loco, LOCO_SHOW_FUNCTIONS);
}
