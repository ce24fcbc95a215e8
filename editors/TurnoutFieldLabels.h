#pragma once

#include <array>
#include <cstdint>

// Which of the turnout editor's detail fields a kind of accessory uses, and the caption each
// gets: a PositionLabel code, 0 for a field the kind does not use (shown disabled, captioned
// "(unbenutzt)"). The occupancy sensor keeps its caption; only whether it is used varies.
struct TurnoutFieldRow {
    std::array<uint8_t, 4> monitors;  // the four position-monitor inputs
    uint8_t basic;                     // "Grundstellung:"
    uint8_t coupling;                  // the coupled entry
    uint8_t dependency;                // diverging speed, dependency or "stands at"
    uint8_t pulse;
    uint8_t picture;
    bool occupancy;
};

// The row of a type code 0..19; code 0's row (nothing used) for any other code.
const TurnoutFieldRow& TurnoutFieldLabels(int code);

// Label codes the editor compares with.
constexpr uint8_t LabelUnused = 0;
constexpr uint8_t LabelVmaxDiverging = 41;
constexpr uint8_t LabelSubstitute = 27;  // "Zs1", whose address lives in slot 7
