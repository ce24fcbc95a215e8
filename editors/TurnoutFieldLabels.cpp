/*
 * Supplies, for a type code, the row that tells the turnout editor which detail fields to enable
 * and how to caption them. The rows are constant data, so the editor needs no case distinction per
 * type for most fields.
 */
#include "editors/TurnoutFieldLabels.h"

namespace {

// Label codes of the table, by their texts.
constexpr uint8_t Hp0 = 1, Hp1 = 2, Hp2 = 3, Gebogen = 4, Gerade = 5, Rechts = 6, Gerade2 = 7,
                  Gebogen2 = 8, Vr0 = 9, Vr1 = 10, Vr2 = 11, Sh0 = 12, Sh1 = 13, Stellung1 = 14,
                  Basic = 18, Same = 19, DependsOn = 20, StandsAt = 21, Pulse = 22, Picture = 23,
                  Free = 24, Off = 25, On = 26, Upper = 37, Lower = 38, Open = 39, Close = 40,
                  Vmax = LabelVmaxDiverging;

// The index is the type code, so a row must not be moved or inserted in between. After the four
// monitors come basic, coupling, dependency, pulse, picture and occupancy. Row 5, for example,
// captions three monitors, has 0 for the basic position and uses the dependency field.
constexpr TurnoutFieldRow Rows[] = {
    /* 0 */ {{0, 0, 0, 0}, 0, 0, 0, 0, 0, false},
    /* 1 */ {{Gerade, Gebogen, 0, 0}, Basic, Same, Vmax, Pulse, 0, true},
    /* 2 */ {{Gerade, Gebogen, Rechts, 0}, Basic, Same, Vmax, Pulse, 0, true},
    /* 3 */ {{Gerade, Gebogen, Gerade2, Gebogen2}, Basic, Same, Vmax, Pulse, 0, true},
    /* 4 */ {{Hp0, Hp1, 0, 0}, Basic, Same, 0, Pulse, 0, false},
    /* 5 */ {{Hp0, Hp1, Hp2, 0}, 0, Same, DependsOn, Pulse, 0, false},
    /* 6 */ {{Gerade, 0, 0, 0}, 0, 0, 0, Pulse, 0, false},
    /* 7 */ {{Sh0, Sh1, 0, 0}, 0, Same, StandsAt, Pulse, 0, false},
    /* 8 */ {{Off, On, 0, 0}, Basic, Same, 0, Pulse, 0, false},
    /* 9 */ {{Gerade, Gebogen, Gerade2, Gebogen2}, Basic, Same, Vmax, Pulse, 0, true},
    /* 10 */ {{Vr0, Vr1, Vr2, 0}, 0, Same, StandsAt, Pulse, 0, false},
    /* 11 */
    {{Stellung1, Stellung1 + 1, Stellung1 + 2, Stellung1 + 3}, Basic, 0, 0, Pulse, Picture, false},
    /* 12 */ {{Hp0, 0, Hp2, 0}, 0, Same, 0, Pulse, 0, false},
    /* 13 */ {{Hp0, Hp1, Hp2, Sh1}, 0, Same, 0, Pulse, 0, false},
    /* 14 */ {{Free, Gerade, Gerade2, 0}, 0, 0, 0, 0, 0, true},
    /* 15 */ {{Open, Close, 0, 0}, 0, Upper, Lower, Pulse, 0, false},
    /* 16 */ {{Off, On, 0, 0}, 0, 0, StandsAt, Pulse, 0, false},
    /* 17 */ {{0, 0, 0, 0}, 0, Same, 0, Pulse, 0, false},
    /* 18 */ {{0, 0, 0, 0}, 0, 0, StandsAt, Pulse, 0, false},
    /* 19 */ {{0, 0, 0, 0}, 0, Same, StandsAt, Pulse, 0, false},
};

}  // namespace

// The range is checked before indexing, so -1 and 20 both give row 0. The reference stays valid
// for the whole run.
const TurnoutFieldRow& TurnoutFieldLabels(int code) {
    return code >= 0 && code < static_cast<int>(std::size(Rows)) ? Rows[code] : Rows[0];
}
