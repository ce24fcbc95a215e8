// The function slots as the windows and drivers read them, and the store's thread that
// switches expired momentary functions off.

#include <mutex>

#include "model/MainWindowInterface.h"
#include "operation/Lok.h"

// Checks both indexes for the getters that read one slot, which turn nullptr into their own
// neutral value. The pointer leads into the live table, so it shows later changes to the record.
const LocoFunctionSlot* TLoks::FunctionSlot(int loco, int slot) const {
    if (!Valid(loco) || slot < 0 || slot >= FunctionSlotCount) return nullptr;
    return &table_->Records[loco].FunctionSlots[slot];
}

// Adds the momentary property to the type number, so a caller must take MomentaryTypeFlag off
// again before using the result as an index.
int TLoks::GetFunctionType(int loco, int slot) const {
    const LocoFunctionSlot* s = FunctionSlot(loco, slot);
    if (s == nullptr) return 0;
    return s->Duration == LocoFunctionSlot::Momentary ? s->Type + MomentaryTypeFlag : s->Type;
}

int TLoks::GetFunctionOutput(int loco, int slot) const {
    const LocoFunctionSlot* s = FunctionSlot(loco, slot);
    return s != nullptr ? s->Output : 0;
}

// Both results are numbered by slot, while the record's mask is numbered by output. If slot 3
// drives output 5, bit 5 of the mask sets bit 3 of on.
void TLoks::GetFunctionSlotStates(int loco, uint32_t& defined, uint32_t& on) const {
    defined = 0;
    on = 0;
    if (!Valid(loco)) return;
    const LocoRecord& record = table_->Records[loco];
    const uint32_t outputs = record.FunctionMask;
    for (int slot = 0; slot < FunctionSlotCount; ++slot) {
        const LocoFunctionSlot& s = record.FunctionSlots[slot];
        if (s.Type == FUNCTION_TYPE_NONE) continue;
        defined |= 1u << slot;
        if (s.Output >= 0 && s.Output < FunctionSlotCount && (outputs & (1u << s.Output)) != 0)
            on |= 1u << slot;
    }
}

std::string TLoks::GetFunctionSlotName(int loco, int slot) const {
    const LocoFunctionSlot* s = FunctionSlot(loco, slot);
    return s != nullptr && s->Type < LocoFunctionTypeCount ? LocoFunctionTypes[s->Type].Name
                                                           : std::string();
}

FunctionPicture TLoks::GetFunctionSlotBitmap(int loco, int slot) const {
    const LocoFunctionSlot* s = FunctionSlot(loco, slot);
    return s != nullptr && s->Type < LocoFunctionTypeCount ? LocoFunctionTypes[s->Type].Picture
                                                           : FunctionPicture::None;
}

// Finds the lowest expired output, or -1. An off time of 0 means no timer, and the output has to
// be past its time: 5000 expires at 5001.
int TLoks::FirstExpiredMomentary(int loco) const {
    if (!Valid(loco)) return -1;
    const LocoRecord& record = table_->Records[loco];
    if (record.MomentaryMask == 0) return -1;
    const int32_t now = Now();
    for (int output = 0; output < FunctionSlotCount; ++output) {
        const int32_t offTime = record.OffTimes[output];
        if (offTime > 0 && offTime < now) return output;
    }
    return -1;
}

// Switches off at most one output per loco in a pass, so two that expire together take two passes.
// Outside GO the timers are left alone and are dealt with once GO returns.
void TLoks::ExpireMomentaryFunctions() {
    const MainWindowInterface* window = MainWindow();
    if (window == nullptr || window->GetOperatingMode() != OperatingMode::GO) return;
    for (int loco = 0; loco < LocoCount; ++loco) {
        LocoRecord& record = table_->Records[loco];
        if (!record.InUse()) continue;
        const int output = FirstExpiredMomentary(loco);
        if (output < 0) continue;
        // The timer goes whatever the slot is now: a slot made latching meanwhile would keep
        // its expired off time, and come back here every pass.
        {
            std::lock_guard guard(LocoLock);
            record.OffTimes[output] = 0;
            record.MomentaryMask = record.MomentaryMask & ~(1u << output);
        }
        // The number is passed as an output index, because several slots may share a function
        // type. SetFunction then marks the change for the station.
        SetFunction(loco, false, output, true, false);
    }
}

// The thread ends if the first wait returns false, or later when PauseIfSuspended does. The result
// of the sleep inside the loop is not needed, since the loop condition is tested right after it.
void TLoks::Execute() {
    if (!SleepMs(MomentaryFirstWaitMs)) return;
    while (PauseIfSuspended()) {
        ExpireMomentaryFunctions();
        SleepMs(MomentaryPassMs);
    }
}
