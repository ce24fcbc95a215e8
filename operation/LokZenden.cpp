// The loco commands that reach a station whole, the pull of the marked work by the stations'
// threads, and the reports they bring back.
//
// A station may wait seconds for its answer, so LocoLock is held only to take a command out
// of the record and to apply the answer; whatever changed meanwhile stays pending.

#include <algorithm>
#include <mutex>

#include "model/Log.h"
#include "operation/Lok.h"

namespace {

// The work that keeps a loco counted at its station: NextLocoToSend skips a record with none of
// these bits, and ApplySent takes the loco off the count when the last of them is gone. ShowBits
// stay out of it, so a display change alone sends nothing.
constexpr uint16_t PendingWork =
    LOCO_SPEED_PENDING | LOCO_BEING_SENT | LOCO_FUNCTIONS_PENDING | LOCO_SECOND_ADDRESS_PENDING;
constexpr uint16_t ShowBits = LOCO_SHOW_SPEED | LOCO_SHOW_DIRECTION | LOCO_SHOW_FUNCTIONS |
                              LOCO_SHOW_ALL;
// The changed mask of a speed command: speed and direction.
constexpr uint32_t SpeedAndDirection = 0xC0000000u;
// The two bits share the mask of a report with the functions, so a report can carry speed,
// direction and outputs independently of each other.
constexpr uint32_t SpeedValid = 0x40000000u;
constexpr uint32_t DirectionValid = 0x80000000u;
// Outputs 0 to 27. The top bits of the same mask belong to speed and direction and must not reach
// FunctionMask.
constexpr uint32_t ReportedFunctions = 0x0FFFFFFFu;
// Outputs 0 to 4 stay with the first address when the loco has a second one; the higher ones
// travel four places down on the second address.
constexpr uint32_t FirstAddressOutputs = 0x1Fu;
// Output 5 becomes bit 1 on the second address, output 8 becomes bit 4.
constexpr int SecondAddressShift = 4;
// The tables of ECoS speeds (0 to 127) by loco step: a step is the first whose value is at
// least the reported speed.
constexpr std::array<uint8_t, 15> EcosSpeeds14{0,  1,  10, 20, 30,  40,  49, 59,
                                               69, 79, 88, 98, 108, 118, 127};
constexpr std::array<uint8_t, 29> EcosSpeeds28{0,  1,  5,  10, 15, 19, 24,  29,  33,  38,
                                               43, 48, 52, 57, 62, 66, 71,  76,  80,  85,
                                               90, 95, 99, 104, 109, 113, 118, 123, 127};
constexpr int ReportScale = 1000;

// A binary search, so the table must stay in ascending order. Speed 21 in the 14-step table passes
// 0, 1, 10 and 20 and stops at 30, which is step 4. Both tables end at 127, the highest masked
// speed, so the result stays within the table.
template <size_t N>
int FirstStepAtLeast(const std::array<uint8_t, N>& table, int speed) {
    const auto at = std::lower_bound(table.begin(), table.end(), speed);
    return static_cast<int>(at - table.begin());
}

// The step of a 1 to 1000 report. 14 and 127 steps scale exactly so that 1000 is the top
// step; the others keep the divisors their stations use.
int StepOfScaledSpeed(int highestStep, int speed) {
    // The divisions truncate and the added 1 keeps the lowest report moving: 1 gives step 1, and
    // 1000 with 14 steps gives 13986 / 1000 + 1 = 14. A speed of 0 would also come out as step 1,
    // so the caller must keep it away from here.
    switch (highestStep) {
        case 14:
        case 127:
            return (speed - 1) * highestStep / ReportScale + 1;
        case 27:
            return (speed - 1) / 38 + 1;
        case 28:
            return (speed - 1) / 37 + 1;
        case 31:
            return (speed - 1) / 33 + 1;
        // An unlisted step count takes the report unscaled; CutReportedStep then limits it to the
        // loco's highest step.
        default:
            return speed;
    }
}

int StepOfEcosSpeed(int highestStep, int speed) {
    switch (highestStep) {
        case 14:
            return FirstStepAtLeast(EcosSpeeds14, speed);
        case 28:
            return FirstStepAtLeast(EcosSpeeds28, speed);
        case 27:
        case 31:
            // Truncated, so 127 reaches the top step while speeds 1 to 4 still count as standing;
            // 64 with 31 steps gives 1984 / 127 = 15.
            return speed * highestStep / 127;
        case 127:
            // Here a reported 1 counts as standing; the other speeds are already steps.
            return speed == 1 ? 0 : speed;
        default:
            return 0;
    }
}

// Joins the direction bit of one speed byte with a new step. Both parts are masked, so a step that
// is too large cannot flip the direction.
uint8_t WithDirectionOf(uint8_t direction, int step) {
    return static_cast<uint8_t>((direction & SpeedDirectionBit) | (step & SpeedStepBits));
}

}  // namespace

// What SendLocoState took out of the record for one command.
struct TLoks::TakenCommand {
    // None remains when the record held no work to send; SendLocoState then calls no station and
    // treats the command as accepted.
    enum class Kind { None, Speed, Functions } What = Kind::None;
    LocoCommand Command;
    bool Send = false;  // the loco has an address
    bool DirectionChange = false;
    // Numbered as in the record, even when the command itself carries the outputs shifted for the
    // second address.
    uint32_t CarriedFunctions = 0;
};

// Current, target and requested step become equal, so TakeCommand finds no difference to ramp over
// and sends the step as it is, whatever the loco's mass. Each byte keeps its own direction bit.
void TLoks::SetSpeedDirect(int loco, int step) {
    LocoRecord* record = CommandedRecord(loco);
    if (record == nullptr) return;
    const int direct = step & SpeedStepBits;
    bool announce;
    {
        std::lock_guard guard(LocoLock);
        record->TargetSpeed = WithDirectionOf(record->TargetSpeed, direct);
        record->CurrentSpeed = WithDirectionOf(record->CurrentSpeed, direct);
        record->RequestedSpeed = WithDirectionOf(record->RequestedSpeed, direct);
        record->SpeedChangeTime = Now();
        // Whether to announce is settled under the lock, but the notification itself waits until
        // the lock is released, as in the function setters below.
        announce = MarkForSending(loco, ShowBits, LOCO_SPEED_PENDING);
    }
    Logger.LogPrint(LOG_LOK, "Lok %d directe Geschwindigkeit %d", loco + 1, direct);
    if (announce) NotifyLocoChanged(loco, ShowBits);
}

// Replaces all outputs at once and marks every kind of work that may have to carry them. A station
// that sends functions along with the speed gets a speed command too, and a loco with a second
// address gets work for both addresses.
void TLoks::SetFunctionMask(int loco, uint32_t mask) {
    LocoRecord* record = CommandedRecord(loco);
    if (record == nullptr) return;
    const int station = GetLocoStation(loco);
    const bool withSpeed = stations_ != nullptr && stations_->IsConnected(station) &&
                           stations_->SendsFunctionsWithSpeed(station);
    bool announce;
    {
        std::lock_guard guard(LocoLock);
        // The exclusive or finds the outputs that differ: 0101 to 0110 marks 0011. They are added
        // to those still waiting, so a second change before the next send does not lose the first.
        record->ChangedFunctions = record->ChangedFunctions | (record->FunctionMask ^ mask);
        record->FunctionMask = mask;
        uint16_t work = LOCO_FUNCTIONS_PENDING;
        if (withSpeed) work |= LOCO_SPEED_PENDING;
        if (record->SecondAddressForF5toF8 != 0) work |= LOCO_SECOND_ADDRESS_PENDING;
        announce = MarkForSending(loco, LOCO_SHOW_FUNCTIONS, work);
    }
    Logger.LogPrint(LOG_LOK, "Lok %d Funktionen %d", loco + 1, static_cast<int>(mask));
    if (announce) NotifyLocoChanged(loco, LOCO_SHOW_FUNCTIONS);
}

void TLoks::ToggleFunction(int loco, int output) {
    LocoRecord* record = CommandedRecord(loco);
    // The range must be checked before the shift below, which is undefined for a negative output.
    if (record == nullptr || output < 0 || output >= FunctionSlotCount) return;
    const uint32_t bit = 1u << output;
    bool announce;
    bool anyOn;
    {
        std::lock_guard guard(LocoLock);
        record->FunctionMask = record->FunctionMask ^ bit;
        record->ChangedFunctions = record->ChangedFunctions | bit;
        anyOn = record->FunctionMask != 0;
        // Output 0 is function work like any other: drivers send only the outputs named.
        const uint16_t work = record->SecondAddressForF5toF8 != 0 && output > 4
                                  ? LOCO_SECOND_ADDRESS_PENDING
                                  : LOCO_FUNCTIONS_PENDING;
        announce = MarkForSending(loco, LOCO_SHOW_FUNCTIONS, work);
    }
    Logger.LogPrint(LOG_LOK, "Lok %d Funktion %lX", loco + 1, anyOn ? 1ul : 0ul);
    if (announce) NotifyLocoChanged(loco, LOCO_SHOW_FUNCTIONS);
}

// Sets every loco in use to step 0 with its direction kept, and drops its pending work without
// sending anything. If a command is in flight, ApplySent finds LOCO_BEING_SENT gone and neither
// plans another ramp step nor takes the loco off the count again.
void TLoks::ClearAllSpeeds() {
    for (int loco = 0; loco < GetUsedCount(); ++loco) {
        LocoRecord& record = table_->Records[loco];
        if (!record.InUse()) continue;
        bool hadWork;
        {
            std::lock_guard guard(LocoLock);
            record.TargetSpeed = record.TargetSpeed & SpeedDirectionBit;
            record.CurrentSpeed = record.CurrentSpeed & SpeedDirectionBit;
            record.RequestedSpeed = record.RequestedSpeed & SpeedDirectionBit;
            // Must be read before the flags are cleared, since it decides whether the station
            // still counts this loco.
            hadWork = (record.PendingFlags & PendingWork) != 0;
            record.PendingFlags = 0;
        }
        if (hadWork && stations_ != nullptr) stations_->DecrementPendingLocos(GetLocoStation(loco));
        NotifyLocoChanged(loco, LOCO_SHOW_SPEED);
    }
}

// Writes the state as given, without marking work for the station or notifying anyone. The
// requested speed stays as it was.
void TLoks::SetLocoStateRaw(int loco, uint8_t current, uint8_t target, uint32_t functionMask) {
    LocoRecord* record = GetRecord(loco);
    if (record == nullptr) return;
    std::lock_guard guard(LocoLock);
    record->CurrentSpeed = current;
    record->TargetSpeed = target;
    record->FunctionMask = functionMask;
    record->SpeedChangeTime = Now();
}

// Hands a leader's change of speed or direction on to the locos coupled with it. All members
// change under one hold of LocoLock, so a station thread cannot take a command from a half-updated
// group; the notifications follow after it.
void TLoks::PassToTraction(int leader, TractionChange change) {
    std::array<uint8_t, 4> members{};
    const int count = GetTractionMembers(leader, members);
    if (count == 0) return;
    const LocoRecord& lead = table_->Records[leader];
    int leaderStep;
    std::array<bool, 4> announce{};
    {
        std::lock_guard guard(LocoLock);
        leaderStep = lead.TargetSpeed & SpeedStepBits;
        // The speed travels as km/h because the same step can mean different speeds on different
        // locos; each member turns it back into a step with its own profile.
        const int kmh = StepToKmh(leader, leaderStep);
        for (int m = 0; m < count; ++m) {
            LocoRecord& member = table_->Records[members[m]];
            uint16_t show;
            if (change == TractionChange::Direction) {
                // Each keeps its own sense, so one coupled the other way about still pulls
                // with its leader; like any direction change it stops first.
                const uint8_t turned = (member.TargetSpeed & SpeedDirectionBit) ^ SpeedDirectionBit;
                // The step bits are left out, so the member's target and requested step are both
                // 0.
                member.TargetSpeed = turned;
                member.RequestedSpeed = turned;
                show = LOCO_SHOW_SPEED | LOCO_SHOW_DIRECTION;
            } else {
                member.TargetSpeed =
                    WithDirectionOf(member.TargetSpeed, KmhToStep(members[m], kmh));
                // With the leader's times and acceleration, the member starts its ramp in time
                // with the leader.
                member.NextSendTime = lead.NextSendTime;
                member.LastRampStepTime = lead.LastRampStepTime;
                member.Acceleration = lead.Acceleration;
                show = LOCO_SHOW_SPEED;
            }
            // Only what the windows show is replaced; the member's own work stays.
            member.PendingFlags = member.PendingFlags & ~ShowBits;
            announce[m] = member.InUse() && MarkForSending(members[m], show, LOCO_SPEED_PENDING);
        }
    }
    for (int m = 0; m < count; ++m) {
        if (announce[m]) NotifyLocoChanged(members[m], LOCO_SHOW_SPEED | LOCO_SHOW_DIRECTION);
    }
    Logger.LogPrint(LOG_LOK, "%d Loks Doppeltraktion Geschwindigkeit %d", count, leaderStep);
}

// Searches in a circle starting behind the loco served last, so that low numbers cannot keep the
// others waiting: with 5 locos and last 3 the order is 4, 0, 1, 2, 3. Returns NoLocoToSend if
// nothing is due for this station.
int TLoks::NextLocoToSend(int station, int32_t now, int last) {
    const int used = GetUsedCount();
    if (used <= 0) return NoLocoToSend;
    const int start = last == NoLocoToSend ? 0 : (last + 1) % used;
    std::lock_guard guard(LocoLock);
    for (int i = 0; i < used; ++i) {
        const int loco = (start + i) % used;
        LocoRecord& record = table_->Records[loco];
        const uint16_t flags = record.PendingFlags;
        if ((flags & PendingWork) == 0 || GetLocoStation(loco) != station) continue;
        // Function work does not wait for NextSendTime. It is returned without setting
        // LOCO_BEING_SENT, and TakeCommand chooses a function command when that bit is absent.
        if ((flags & (LOCO_FUNCTIONS_PENDING | LOCO_SECOND_ADDRESS_PENDING)) != 0) return loco;
        // A ramp step waits until its time has passed; a NextSendTime equal to now is still too
        // early.
        if ((flags & LOCO_SPEED_PENDING) != 0 && record.NextSendTime < now) {
            // This bit tells TakeCommand to build a speed command.
            record.PendingFlags = flags | LOCO_BEING_SENT;
            return loco;
        }
    }
    return NoLocoToSend;
}

// Builds one command from the record and advances the record as if it had been sent; the caller
// must hold LocoLock. Speed goes first if LOCO_BEING_SENT is set, then the functions of the first
// address, then those of the second.
TLoks::TakenCommand TLoks::TakeCommand(int loco, int32_t now) {
    LocoRecord& record = table_->Records[loco];
    TakenCommand taken;
    LocoCommand& command = taken.Command;
    command.Address = static_cast<int16_t>(record.Address);
    command.DecoderType = record.Decoder;
    command.StationHandle = static_cast<int16_t>(record.StationHandle);
    command.FunctionBits = static_cast<int32_t>(record.FunctionMask.Load());
    command.SpeedSteps = static_cast<int16_t>(MaxSpeedStep(loco));
    command.ProtocolClass = static_cast<int16_t>(GetProtocolClass(loco));
    // A command outside a ramp is both its start and its end; only the speed branch below changes
    // this.
    command.RampStart = 1;
    command.RampEnd = 1;
    taken.Send = record.Address > 0;

    const uint16_t flags = record.PendingFlags;
    const uint8_t target = record.TargetSpeed;
    if ((flags & LOCO_BEING_SENT) != 0) {
        taken.What = TakenCommand::Kind::Speed;
        const int currentStep = record.CurrentSpeed & SpeedStepBits;
        const int targetStep = target & SpeedStepBits;
        // The exclusive or leaves the direction bit set only if the two directions differ. The
        // loco then gets step 0 in the new direction at once, without a ramp; a target above 0 is
        // approached by later commands, because ApplySent still sees a difference.
        if (((record.CurrentSpeed ^ target) & SpeedDirectionBit) != 0) {
            record.CurrentSpeed = static_cast<uint8_t>(target & SpeedDirectionBit);
            taken.DirectionChange = true;
        } else if (currentStep != targetStep) {
            int step = targetStep;
            // A loco without mass jumps straight to its target. With mass, BepaalNieuweSnelheid
            // moves the step part of the way, and the low four bits of StartStep give the lowest
            // step at which the loco moves.
            if (record.Mass > 0) {
                step = currentStep;
                BepaalNieuweSnelheid(loco, targetStep, step, record.StartStep & 0x0F,
                                     now - record.LastRampStepTime);
            }
            record.CurrentSpeed = WithDirectionOf(target, step);
            // StoreMeasuredSpeed compares this time with the start of a measurement and discards
            // one during which the step changed.
            record.SpeedChangeTime = now;
            Logger.LogPrint(LOG_LOK, "Lok %d neue Geschwindigkeit %d, aktuelle Geschwindigkeit %d",
                            loco + 1, targetStep, step);
        }
        command.SpeedStep = static_cast<int16_t>(record.CurrentSpeed & SpeedStepBits);
        command.Direction = (record.CurrentSpeed & SpeedDirectionBit) != 0 ? 1 : 0;
        command.ChangeDirection = taken.DirectionChange ? 1 : 0;
        command.ChangedMask = SpeedAndDirection;
        // RampInProgress is set by ApplySent after an accepted command that fell short of the
        // target. A ramp of three commands therefore carries start and end as 1 and 0, then 0 and
        // 0, then 0 and 1.
        command.RampStart = record.RampInProgress == 0 ? 1 : 0;
        command.RampEnd = record.CurrentSpeed == target ? 1 : 0;
        return taken;
    }

    // The second address waits until the first has no function work left, so a change on both
    // takes two commands.
    const bool second = (flags & LOCO_FUNCTIONS_PENDING) == 0 &&
                        (flags & LOCO_SECOND_ADDRESS_PENDING) != 0;
    if (!second && (flags & LOCO_FUNCTIONS_PENDING) == 0) return taken;
    taken.What = TakenCommand::Kind::Functions;
    // Without a second address the mask covers every output, and all changes go out on the first.
    const uint32_t firstAddress =
        record.SecondAddressForF5toF8 != 0 ? FirstAddressOutputs : ~0u;
    taken.CarriedFunctions = record.ChangedFunctions & (second ? ~firstAddress : firstAddress);
    command.SpeedStep = static_cast<int16_t>(record.CurrentSpeed & SpeedStepBits);
    command.Direction = (record.CurrentSpeed & SpeedDirectionBit) != 0 ? 1 : 0;
    command.ChangedMask = taken.CarriedFunctions;
    command.FunctionsOnly = 1;
    if (second) {
        // The second address is the one directly after the first. Speed and direction are sent as
        // 0 there, since they belong to the first address.
        command.Address = static_cast<int16_t>(record.Address + 1);
        command.SpeedStep = 0;
        command.Direction = 0;
        command.FunctionBits = static_cast<int32_t>(record.FunctionMask >> SecondAddressShift);
        command.ChangedMask = taken.CarriedFunctions >> SecondAddressShift;
    }
    // Sent or refused, this work is done; the bits stand for the command in flight until
    // the answer is applied, so that a change meanwhile does not count the loco twice.
    record.ChangedFunctions = record.ChangedFunctions & ~taken.CarriedFunctions;
    const uint16_t done = second ? LOCO_SECOND_ADDRESS_PENDING : LOCO_FUNCTIONS_PENDING;
    // Only the work taken here is cleared; pending speed work and the other address keep their
    // bits for a later pull.
    record.PendingFlags = static_cast<uint16_t>((flags & ~done) | LOCO_BEING_SENT);
    return taken;
}

// Settles the record after the station's answer; the caller must hold LocoLock. The flags are read
// afresh, because commands may have added work or ClearAllSpeeds removed it while the station was
// busy.
void TLoks::ApplySent(int loco, const TakenCommand& taken, bool accepted, int32_t now,
                      LocoSendingStation& station) {
    LocoRecord& record = table_->Records[loco];
    uint16_t flags = record.PendingFlags;
    // Work dropped meanwhile (the stop of operation) was already uncounted.
    const bool counted = (flags & LOCO_BEING_SENT) != 0;
    flags &= ~LOCO_BEING_SENT;
    if (taken.What == TakenCommand::Kind::Speed) {
        // A refused command, or one for a loco without an address, leaves the ramp state alone, so
        // the next command repeats the same start mark.
        if (accepted && taken.Send) record.RampInProgress = taken.Command.RampEnd != 0 ? 0 : 1;
        // Compared with the target as it is now, so a target set during the sending keeps the
        // speed work pending.
        if (record.CurrentSpeed == record.TargetSpeed) {
            flags &= ~LOCO_SPEED_PENDING;
        } else if (counted) {
            // Must come before LastRampStepTime is updated: NextRampStepTime works out the
            // distance run since the previous step from the old value, and would otherwise find
            // none.
            record.NextSendTime = NextRampStepTime(loco, now);
            flags |= LOCO_SPEED_PENDING | LOCO_SHOW_SPEED;
        }
        record.LastRampStepTime = now;
    }
    record.PendingFlags = flags;
    // The loco leaves the station's count only when its last work is done, and only if it was
    // still counted. Clearing NextSendTime lets the next speed command go without waiting for an
    // old ramp time.
    if (counted && (flags & PendingWork) == 0) {
        record.NextSendTime = 0;
        station.DecrementPendingLocos();
    }
}

// Carries out one pull: take the command under the lock, send it without the lock, apply the
// answer under the lock again. Returns LocoCommandDone, or the station's own result if it refused.
int TLoks::SendLocoState(LocoSendingStation& station, int loco, int32_t now) {
    LocoRecord* record = GetRecord(loco);
    if (record == nullptr) return LocoCommandDone;
    TakenCommand taken;
    {
        std::lock_guard guard(LocoLock);
        taken = TakeCommand(loco, now);
    }
    // With nothing to send, or no address to send it to, the result counts as accepted, so the
    // work is still cleared and does not come back forever.
    const int result = taken.What != TakenCommand::Kind::None && taken.Send
                           ? station.SendLocoCommand(taken.Command)
                           : 0;
    const bool accepted = result == 0;
    uint16_t show = 0;
    bool stopped = false;
    {
        std::lock_guard guard(LocoLock);
        ApplySent(loco, taken, accepted, now, station);
        // Holds only for a speed command that left the loco at step 0 with no speed work pending,
        // so a stop on the way through a direction change is not reported as an arrival.
        stopped = taken.What == TakenCommand::Kind::Speed &&
                  (record->PendingFlags & LOCO_SPEED_PENDING) == 0 &&
                  (record->CurrentSpeed & SpeedStepBits) == 0 && record->StopReportBlock >= 0;
        // After a refusal the show bits stay in the record, and the next accepted command reports
        // them.
        if (accepted && record->InUse()) {
            show = record->PendingFlags & ShowBits;
            record->PendingFlags = record->PendingFlags & ~ShowBits;
        }
    }
    if (accepted && record->InUse()) NotifyLocoChanged(loco, show);
    // The block the loco was braking for hears that it stands, outside LocoLock.
    if (stopped && blocks_ != nullptr) blocks_->SetTrainStopped(record->StopReportBlock);
    return accepted ? LocoCommandDone : result;
}

// Limits a reported step to what the decoder has and logs the excess: a report of 40 for a loco
// with 28 steps becomes 28.
int TLoks::CutReportedStep(int loco, int step) const {
    const int highest = MaxSpeedStep(loco);
    if (step <= highest) return step;
    Logger.LogPrint(LOG_ALWAYS, "Lok bijwerken %d te hoge snelheid %d", loco + 1, step);
    return highest;
}

// Takes over a step set at the station, keeping the loco's direction; the caller must hold
// LocoLock.
void TLoks::TakeReportedStep(LocoRecord& record, int step) {
    const uint8_t reported = WithDirectionOf(record.CurrentSpeed, step);
    record.CurrentSpeed = reported;
    record.RequestedSpeed = reported;
    // While a speed command is pending, a report at or above its target does not replace that
    // target. With target 5, a report of 9 leaves the braking to 5 in force, while a report of 3
    // becomes the new target.
    const bool commandAhead =
        (record.PendingFlags & LOCO_SPEED_PENDING) != 0 && reported >= record.TargetSpeed;
    if (!commandAhead) record.TargetSpeed = reported;
    record.SpeedChangeTime = Now();
}

// Applies a station's report to the first loco in use with this address at this station. Only the
// parts named in changedMask are taken, and nothing is marked for sending, so the report is not
// echoed back.
void TLoks::Bijwerken(int station, int address, int speed, uint32_t functions,
                      uint32_t changedMask, int scale) {
    // Called before the search, so an address that belongs to no loco is captured too.
    if (addressCapture_) addressCapture_(address);
    int loco = -1;
    for (int i = 0; i < GetUsedCount() && loco < 0; ++i) {
        const LocoRecord& record = table_->Records[i];
        if (record.InUse() && record.Address == address && GetLocoStation(i) == station) loco = i;
    }
    if (loco < 0) return;
    LocoRecord& record = table_->Records[loco];
    int step = speed & SpeedStepBits;
    // A scaled report is converted from its full value, since 1000 does not fit in the step bits.
    // A report of 0 skips this and stays step 0.
    if ((changedMask & SpeedValid) != 0 && speed != 0 && scale == ReportScale) {
        step = StepOfScaledSpeed(MaxSpeedStep(loco), speed);
    }
    if ((changedMask & SpeedValid) != 0) step = CutReportedStep(loco, step);
    {
        std::lock_guard guard(LocoLock);
        // A report that merely confirms the current step leaves target and requested speed
        // untouched, so a running ramp goes on.
        if ((changedMask & SpeedValid) != 0 && step != (record.CurrentSpeed & SpeedStepBits)) {
            TakeReportedStep(record, step);
        }
        const uint8_t direction = static_cast<uint8_t>(speed & SpeedDirectionBit);
        if ((changedMask & DirectionValid) != 0 &&
            direction != (record.CurrentSpeed & SpeedDirectionBit)) {
            // A new direction also sets all three steps to 0.
            record.CurrentSpeed = direction;
            record.TargetSpeed = direction;
            record.RequestedSpeed = direction;
        }
        // Outputs outside the mask keep their state: 0101 with changed mask 0011 and functions
        // 0010 becomes 0110.
        record.FunctionMask =
            (record.FunctionMask & ~(changedMask & ReportedFunctions)) | functions;
    }
    NotifyLocoChanged(loco, LOCO_SHOW_SPEED | LOCO_SHOW_FUNCTIONS);
    Logger.LogPrint(LOG_LOK, "[Bijwerken] Lok %d: s=%d, f=0x%lX", loco + 1, speed,
                    static_cast<unsigned long>(functions));
}

// The counterpart of Bijwerken for reports that name the loco by its index instead of its address.
// The index is checked against the table, the record's use and the station before anything is
// changed.
void TLoks::EcosBijwerken(int station, int loco, int speedByte, uint32_t functions,
                          uint32_t changedMask) {
    if (loco < 0 || loco >= GetUsedCount()) return;
    LocoRecord& record = table_->Records[loco];
    if (!record.InUse() || GetLocoStation(loco) != station) return;
    const int speed = speedByte & SpeedStepBits;
    const int step = CutReportedStep(loco, StepOfEcosSpeed(MaxSpeedStep(loco), speed));
    {
        std::lock_guard guard(LocoLock);
        // Taken even if the step is unchanged, unlike in Bijwerken, so a confirming report can
        // also end a pending difference to the target.
        if ((changedMask & SpeedValid) != 0) TakeReportedStep(record, step);
        if ((changedMask & DirectionValid) != 0) {
            // Uses the step just taken from the report, so the speed must be applied first. The
            // direction changes without stopping the loco, and the target becomes this same step.
            const uint8_t turned = static_cast<uint8_t>((speedByte & SpeedDirectionBit) |
                                                        (record.CurrentSpeed & SpeedStepBits));
            record.CurrentSpeed = turned;
            record.TargetSpeed = turned;
            record.RequestedSpeed = turned;
        }
        if ((changedMask & ReportedFunctions) != 0) {
            record.FunctionMask =
                (record.FunctionMask & ~(changedMask & ReportedFunctions)) | functions;
        }
    }
    NotifyLocoChanged(loco, LOCO_SHOW_SPEED | LOCO_SHOW_FUNCTIONS);
    Logger.LogPrint(LOG_LOK, "[EcosBijwerken] Lok %d: s=%d, f=0x%lX", loco + 1, speed,
                    static_cast<unsigned long>(functions));
}
