#pragma once

// The layout's fixed capacities, shared by every store, file section and window that numbers
// these things. An element n is valid for 0 <= n < its count and is shown to users as n + 1.
constexpr int TurnoutCount = 1000;  // turnouts, signals, level crossings, other accessories
constexpr int BlockCount = 1000;
constexpr int RouteCount = 512;
constexpr int SensorCount = 2080;  // feedback sensors, 8 to a byte
constexpr int AuxKeyCount = 128;
constexpr int LocoCount = 250;
constexpr int StationSlotCount = 4;  // command-station slots of the options

constexpr bool IsTurnoutNumber(int n) {
    return n >= 0 && n < TurnoutCount;
}

// The loco field of a block, train or timetable that names no loco.
constexpr int NoLoco = 255;

// The ranges of a block's train number: a loco, an unidentified loco, a timetable entry, a
// train of the train list, a short label typed into the block, a loco known only by its
// decoder address (the address added to FirstAddressNumber).
constexpr int LastLoco = LocoCount - 1;
constexpr int UnidentifiedLoco = 254;
constexpr int FirstTimetableTrain = 1000;
constexpr int LastTimetableTrain = 1063;
constexpr int FirstListedTrain = 1500;
constexpr int LastListedTrain = 1563;
constexpr int FirstShortLabel = 2000;
constexpr int ShortLabelCount = 10;
constexpr int FirstAddressNumber = 3000;
// The short-label slot of a label for which no slot is free.
constexpr int NoShortLabel = 255;
