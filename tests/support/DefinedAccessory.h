#pragma once

#include <cstdint>

#include "model/TurnoutKinds.h"
#include "model/Wissel.h"

// The record of accessory n defined as `type`: the type's position count and decoder address
// n + 1, everything else as a new record has it.
inline WISSELGEGEVENS DefinedAccessory(int n, int type) {
    WISSELGEGEVENS record;
    record.Defined = 1;
    record.Type = static_cast<uint8_t>(type);
    record.PositionCount = static_cast<int16_t>(TurnoutTypeTable::GetPositionCount(type));
    record.Addresses[0] = static_cast<int16_t>(n + 1);
    return record;
}
