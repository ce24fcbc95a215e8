// The macro interpreter: the tick's round robin over the running macros and the instructions.

#include "model/BlockNeighbours.h"
#include "model/Opties.h"
#include "operation/Prog.h"

namespace {

// Only the fallback of LocoInBlock: without a block store the answer is "no loco", in a form the
// callers can still pass on or compare.
constexpr int NoLocoInBlock = 255;
constexpr int ToggleDirection = 99;
constexpr int SlowKmh = 30;
constexpr int FastKmh = 120;
constexpr int LocoSpeedMode = 0;
constexpr int16_t WordOn = 1;

// VoerProgrammaUit does not end a macro's turn in front of these lines. Execute has no case for
// them, so they fall to its default and only move the macro on.
bool IsCommandLine(int16_t opcode) {
    return opcode == MACRO_CMD1 || opcode == MACRO_CMD2 || opcode == MACRO_CMD3;
}

// Conditions compare as the 16-bit values the lines hold.
bool SameValue(int value, int16_t expected) {
    // The narrowing comes before the comparison, so a value of 65535 equals a line value of -1.
    return static_cast<int16_t>(value) == expected;
}

}  // namespace

// Each call starts at the slot where the previous one left off and runs at most MacrosPerTick
// macros. Idle slots are passed over without counting, so a few running macros among many empty
// slots still get their turn.
void PROG::Tick(int64_t now) {
    if (Options.ProcessMacros == 0) return;
    const std::lock_guard lock(tickLock_);
    if (steppingBound_ <= 0) return;
    // The bound may have become smaller since the last tick, so the kept position is checked
    // before it is used as an index.
    if (roundRobin_ < 0 || roundRobin_ >= steppingBound_) roundRobin_ = 0;
    const int start = roundRobin_;
    int slot = start;
    int run = 0;
    do {
        // An empty slot holds a null record, so the pointer is tested before Running.
        if (macros_[slot] && macros_[slot]->Running != 0) {
            VoerProgrammaUit(slot, now);
            ++run;
        }
        // The slot moves on before the loop condition is tested. This lets the loop begin at start
        // and stop when it comes back there, so no macro runs twice in one tick. With a bound of 5
        // and a start of 3 the order is 3, 4, 0, 1, 2.
        slot = slot + 1 < steppingBound_ ? slot + 1 : 0;
    } while (run < MacrosPerTick && slot != start);
    // This is the slot after the last one looked at, so macros left over when the limit was
    // reached come first in the next tick.
    roundRobin_ = slot;
}

// Looks at the same slots, under the same lock and option, as Tick, so it answers whether Tick
// would find a macro to run.
bool PROG::AnyRunning() const {
    if (Options.ProcessMacros == 0) return false;
    const std::lock_guard lock(tickLock_);
    for (int slot = 0; slot < steppingBound_; ++slot)
        if (macros_[slot] && macros_[slot]->Running != 0) return true;
    return false;
}

// Runs one macro until it waits, ends or has used up its instructions for this turn. CurrentLine
// and WaitDeadline live in the record, so the next turn resumes where this one stopped.
void PROG::VoerProgrammaUit(int macro, int64_t now) {
    MacroRecord* record = GetMacro(macro);
    if (!record) return;
    // Clearing the line and the deadline as well lets a later start begin at the first line, with
    // no old pause still pending.
    const auto end = [record] {
        record->Running = 0;
        record->CurrentLine = 0;
        record->WaitDeadline = 0;
    };
    for (int done = 1;; ++done) {
        if (record->CurrentLine < 0 || record->CurrentLine >= MacroRecord::LineCount) {
            end();
            return;
        }
        const Outcome outcome = Execute(*record, record->Lines[record->CurrentLine], now);
        // The current line stays as it is, so the waiting instruction is executed again on the
        // macro's next turn.
        if (outcome == Outcome::Wait) return;
        // After Jumped the line is already set, and after Repeat the same line must run again, so
        // only Next advances. A repeated line also counts as an instruction and can use up the
        // turn.
        if (outcome == Outcome::Next) ++record->CurrentLine;
        if (outcome == Outcome::End || record->CurrentLine >= MacroRecord::LineCount) {
            end();
            return;
        }
        // A loop gives way to the other macros; "command" lines do not count as a stop.
        if (done >= InstructionsPerRun && record->CurrentLine >= 0 &&
            !IsCommandLine(record->Lines[record->CurrentLine].Opcode))
            return;
    }
}

// Turns each pending deadline into the time still left: a deadline of 12000 at clock 10000 becomes
// 2000. A deadline of 0 means that no pause is running and is left alone.
void PROG::SuspendWaits(int64_t now) {
    const std::lock_guard lock(tickLock_);
    for (auto& macro : macros_) {
        if (macro && macro->WaitDeadline != 0)
            macro->WaitDeadline = static_cast<int32_t>(macro->WaitDeadline - now);
    }
}

// Called again on every turn while a pause line is current. The first call sets the deadline and
// later calls compare with it: 2000 ms begun at clock 10000 passes on the first turn at 12000 or
// later. Even a duration of 0 normally gives up one turn.
PROG::Outcome PROG::Pause(MacroRecord& macro, int64_t duration, int64_t now) {
    if (macro.WaitDeadline == 0) {
        macro.WaitDeadline = static_cast<int32_t>(now + duration);
        return Outcome::Wait;
    }
    if (now < macro.WaitDeadline) return Outcome::Wait;
    // Without this the next pause line would find the old deadline and pass without waiting.
    macro.WaitDeadline = 0;
    return Outcome::Next;
}

// Takes the user's 1-based block number and does the subtraction itself, so callers must pass
// line.A1 and not the already lowered a1.
int PROG::LocoInBlock(int block) const {
    return neighbours_.blocks ? neighbours_.blocks->GetLoco(block - 1) : NoLocoInBlock;
}

// Carries out one line and tells the caller how to move on. Cases that break give Next, even when
// the store they need is absent, so a missing neighbour does not hold up the macro; STRC and PMA
// are the exceptions.
PROG::Outcome PROG::Execute(MacroRecord& macro, const MacroInstruction& line, int64_t now) {
    MacroTurnoutsInterface* turnouts = neighbours_.turnouts;
    MacroRoutesInterface* routes = neighbours_.routes;
    MacroBlocksInterface* blocks = neighbours_.blocks;
    MacroLocosInterface* locos = neighbours_.locos;
    MacroSensorsInterface* sensors = neighbours_.sensors;
    const int a1 = line.A1 - 1;  // the user's numbers are 1-based
    const auto jumpIf = [&macro](bool condition, int16_t toLine) {
        if (!condition) return Outcome::Next;
        macro.CurrentLine = static_cast<int16_t>(toLine - 1);
        return Outcome::Jumped;
    };
    const auto sensorOccupied = [sensors](int sensor) {
        return sensors && sensors->IsSensorOccupied(sensor);
    };
    // Variables are indexed by A1 itself, not by a1. Out of range the pointer is null: LET, INC
    // and DEC then do nothing, and IFV and IFG do not jump.
    int16_t* variable = line.A1 >= 0 && line.A1 < VariableCount ? &variables_[line.A1] : nullptr;

    switch (line.Opcode) {
        case MACRO_WSL:
            if (!turnouts) break;
            // A3 selects the action: 2 leaves the position alone and changes only the route lock,
            // while other values set the position to A2.
            if (line.A3 == 2) {
                turnouts->ChangeRouteLock(a1, false);
            } else {
                turnouts->SetTurnoutPosition(a1, line.A2, line.A3 == 1);
            }
            break;
        case MACRO_LOK:
            if (locos) locos->SetLocoSpeed(a1, line.A2);
            break;
        case MACRO_STR:
            if (routes) routes->SetRouteByIndex(a1, line.A2 == WordOn, RouteTag);
            break;
        case MACRO_STRC:
            // Unlike STR, which goes on whatever the answer, this line is repeated until the route
            // call returns true. An absent route store counts as a refusal.
            if (!routes || !routes->SetRouteByIndex(a1, line.A2 == WordOn, RouteTag))
                return Outcome::Repeat;
            break;
        case MACRO_PMA:
            // These two waits set no deadline and only look at the sensor again on each turn. An
            // absent sensor store reads as not occupied, so PMA waits and PMU passes.
            return sensorOccupied(a1) ? Outcome::Next : Outcome::Wait;
        case MACRO_PMU:
            return sensorOccupied(a1) ? Outcome::Wait : Outcome::Next;
        case MACRO_PSE:
            return Pause(macro, int64_t{line.A1} * 1000, now);
        case MACRO_PSEM:
            return Pause(macro, line.A1, now);
        case MACRO_JMP:
            return jumpIf(sensorOccupied(a1), line.A2);
        case MACRO_GTO:
            return jumpIf(true, line.A1);
        case MACRO_BEL:
            if (neighbours_.systemSound) neighbours_.systemSound();
            break;
        case MACRO_STP:
            if (neighbours_.stopStations) neighbours_.stopStations();
            break;
        case MACRO_LET:
            if (variable) *variable = line.A2;
            break;
        case MACRO_INC:
            // The variable has 16 bits, so counting up from 32767 gives -32768, and DEC wraps the
            // other way.
            if (variable) ++*variable;
            break;
        case MACRO_DEC:
            if (variable) --*variable;
            break;
        case MACRO_IFV:
            return jumpIf(variable && *variable == line.A2, line.A3);
        case MACRO_IFG:
            return jumpIf(variable && *variable > line.A2, line.A3);
        case MACRO_IFW:
            return jumpIf(turnouts && SameValue(turnouts->GetShownPosition(a1), line.A2), line.A3);
        case MACRO_IFS:
            // An A2 other than 1 asks for the opposite, a route that is not signalled.
            return jumpIf(routes && routes->IsRouteSignalled(a1) == (line.A2 == WordOn), line.A3);
        case MACRO_PRG:
            StartMacro(a1, false);
            break;
        case MACRO_END:
            return Outcome::End;
        case MACRO_BVK:
            if (blocks && line.A2 == WordOn) blocks->VerhoogMeld(a1);
            if (blocks && line.A2 != WordOn) blocks->VerlaagMeld(a1);
            break;
        case MACRO_LBV:
            if (locos) locos->SetLocoSpeed(LocoInBlock(line.A1), line.A2);
            break;
        case MACRO_LBS:
            if (locos)
                locos->BaanvakSnelheid(LocoInBlock(line.A1), RequestedSpeedAgain, LocoSpeedMode,
                                       false);
            break;
        case MACRO_IFB:
            // The loco index is raised to the user's numbering: index 11 matches an A2 of 12.
            // Without a block store the value compared is 256.
            return jumpIf(SameValue(LocoInBlock(line.A1) + 1, line.A2), line.A3);
        case MACRO_VPL:
            if (blocks) blocks->MoveTrainNumber(a1, line.A2 - 1);
            break;
        case MACRO_LBL:
        case MACRO_LBH:
            if (locos)
                locos->BaanvakSnelheid(LocoInBlock(line.A1),
                                       line.Opcode == MACRO_LBL ? SlowKmh : FastKmh, SPEED_BOTH,
                                       true);
            break;
        case MACRO_LLS:
        case MACRO_LHS:
            if (locos)
                locos->BaanvakSnelheid(a1, line.Opcode == MACRO_LLS ? SlowKmh : FastKmh,
                                       SPEED_BOTH, true);
            break;
        case MACRO_IFT:
            return jumpIf(blocks && blocks->IsOccupied(a1), line.A2);
        case MACRO_VPA:
            if (blocks) blocks->VolgTrein(a1, line.A2);
            break;
        case MACRO_LOKD:
            if (locos) locos->SetSpeedDirect(a1, line.A2);
            break;
        case MACRO_PLAY:
            if (neighbours_.sounds) neighbours_.sounds->PlaySoundNumber(a1);
            break;
        case MACRO_KER:
            if (locos) locos->VeranderLokRichting(a1, ToggleDirection);
            break;
        case MACRO_LBR:
            if (locos) locos->VeranderLokRichting(LocoInBlock(line.A1), ToggleDirection);
            break;
        case MACRO_FCN:
            // The cast keeps the bit pattern, so a line value of -1 gives a mask with all 16 bits
            // set.
            if (locos) locos->SetFunctionMask(a1, static_cast<uint16_t>(line.A2));
            break;
        case MACRO_FCND:
            if (locos) locos->SetFunction(a1, line.A3 == WordOn, line.A2);
            break;
        case MACRO_BFCN:
            if (locos) locos->SetFunction(LocoInBlock(line.A1), line.A3 == WordOn, line.A2);
            break;
        case MACRO_SMLD:
            if (sensors) sensors->SetManualState(a1, line.A2 != 0);
            break;
        case MACRO_IFZ:
            return jumpIf(blocks && SameValue(blocks->GetTrainNumber(a1) + 1, line.A2), line.A3);
        case MACRO_LOKK:
            if (locos) locos->BaanvakSnelheid(a1, line.A2, SPEED_BOTH, true);
            break;
        case MACRO_LBVK:
            if (locos) locos->BaanvakSnelheid(LocoInBlock(line.A1), line.A2, SPEED_BOTH, true);
            break;
        case MACRO_SSB:
            if (turnouts) turnouts->RequestAutoRoute(a1);
            break;
        default:
            // Empty lines, buttons, "command" and the controller, which does nothing.
            break;
    }
    return Outcome::Next;
}
