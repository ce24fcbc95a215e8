#pragma once

// The layout's fixed capacities, shared by every store, file section and window that numbers
// these things. An element n is valid for 0 <= n < its count and is shown to users as n + 1.
constexpr int TurnoutCount = 1000;  // turnouts, signals, level crossings, other accessories
constexpr int BlockCount = 1000;
constexpr int RouteCount = 512;
constexpr int SensorCount = 2080;  // feedback sensors, 8 to a byte
constexpr int AuxKeyCount = 128;
constexpr int LocoCount = 250;

// The loco field of a block, train or timetable that names no loco.
constexpr int NoLoco = 255;
