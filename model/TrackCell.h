#pragma once

#include <array>
#include <cstdint>

#include "model/LayoutNumbers.h"

class BinaryReader;
class BinaryWriter;
class TurnoutStoreInterface;

// The eight neighbours of a cell, one bit each, index 0 to 7 clockwise from west. Rows grow
// downwards, columns to the right.
enum DirectionBit : uint8_t {
    DirWest = 0x01,
    DirNorthWest = 0x02,
    DirNorth = 0x04,
    DirNorthEast = 0x08,
    DirEast = 0x10,
    DirSouthEast = 0x20,
    DirSouth = 0x40,
    DirSouthWest = 0x80,
};

// Turning a direction `steps` indexes clockwise (negative: anticlockwise); a mask of several
// bits turns as a whole.
constexpr uint8_t RotateDirection(uint8_t bits, int steps) {
    const int k = ((steps % 8) + 8) % 8;
    return static_cast<uint8_t>((bits << k) | (bits >> ((8 - k) % 8)));
}
constexpr uint8_t OppositeDirection(uint8_t bit) {
    return RotateDirection(bit, 4);
}

// 0 to 7 for a single bit, -1 otherwise.
int DirectionIndex(uint8_t bit);
// The bit of index 0 to 7, 0 for any other index.
uint8_t DirectionOfIndex(int index);
// The row and column step of direction index 0 to 7.
extern const std::array<int8_t, 8> DirectionRowStep;
extern const std::array<int8_t, 8> DirectionColumnStep;

// The direction a signal faces, by the low two bits of its orientation: north, east, south,
// west.
uint8_t DirectionOfSignal(int orientation);
// The direction of a route key by its orientation: 0, 1 west; 2, 3 north; 4, 5 east; 6, 7
// south; 0 for 8 and higher.
uint8_t DirectionOfKey(int orientation);

// Track shapes (glyphs). 0 is no track; 3 to 70 have a connection mask.
constexpr int FirstMaskedGlyph = 3;
constexpr int LastGlyph = 70;
// The sides each glyph connects, indexed by glyph - 3.
extern const std::array<uint8_t, 68> ConnectionMask;
// The mask of a glyph; 0 for a glyph outside the table, which thus counts as an empty cell.
// Inline: the drawing asks it of every neighbour of every cell it draws.
inline uint8_t GlyphMask(int glyph) {
    if (glyph < FirstMaskedGlyph || glyph > LastGlyph) return 0;
    return ConnectionMask[glyph - FirstMaskedGlyph];
}

constexpr bool IsPlainTrack(int glyph) {
    return glyph >= 3 && glyph <= 20;
}
constexpr bool IsDoubleCurve(int glyph) {
    return glyph == 19 || glyph == 20;
}
constexpr bool IsBufferStop(int glyph) {
    return glyph >= 51 && glyph <= 54;
}
// Only plain track and buffer stops carry block numbers.
constexpr bool CarriesBlock(int glyph) {
    return IsPlainTrack(glyph) || IsBufferStop(glyph);
}
// Glyphs on which a turnout-store element is the turnout, slip or crossing itself.
constexpr bool IsTurnoutGlyph(int glyph) {
    return (glyph >= 21 && glyph <= 50) || (glyph >= 55 && glyph <= 70);
}

// Element kinds the layout model and the track windows interpret.
constexpr int16_t KindTrainKey = 1;
constexpr int16_t KindTurnoutElement = 2;
constexpr int16_t KindLayoutText = 3;
constexpr int16_t KindConnection = 9;
constexpr int16_t KindPortal = 10;
constexpr int16_t KindBlockLabel = 11;
constexpr int16_t KindTurntable = 15;
constexpr int16_t KindDirectionArrow = 16;
// Switching tracks: a sensor set by hand while pressed.
constexpr int16_t KindSwitchTrack = 21;
constexpr int16_t KindTrackLock = 22;
constexpr int16_t KindSwitchTrackAlt = 23;
constexpr int16_t KindDirectionMarker = 24;
// Auxiliary-key symbols that take turnouts or signals as their targets.
constexpr int16_t KindTurnoutGroupKey = 25;
constexpr int16_t KindTurnoutLockKey = 27;
constexpr int16_t KindShuntKey = 28;
constexpr int16_t KindSignalGroupKey = 29;
constexpr int16_t KindSensor = 30;
constexpr int16_t KindAutoSignalOnKey = 31;
constexpr int16_t KindAutoSignalOffKey = 32;
// Shadow-station keys.
constexpr int16_t KindStationKey = 38;
constexpr int16_t KindStationKeyAlt = 39;
constexpr int16_t KindSignalStopGroupKey = 40;
constexpr int16_t KindPanelLightKey = 48;
constexpr int16_t KindLevelCrossing = 49;
constexpr int16_t KindSpeedBox = 51;
constexpr int16_t KindMacroStartKey = 52;
// The turnout key of the Domino style.
constexpr int16_t KindTurnoutAlt = 53;
constexpr int16_t KindLevelCrossingAlt = 56;
// The trays of the four cap kinds, each holding up to six caps in RunA.
constexpr int16_t KindRedCapTray = 61;
constexpr int16_t KindBlueCapTray = 62;
constexpr int16_t KindRedRingTray = 63;
constexpr int16_t KindBlueRingTray = 64;
constexpr int16_t KindTrainKeyAlt = 65;
constexpr int16_t KindShuntKeyAlt = 66;
constexpr int16_t KindPermissionGroupKey = 69;
constexpr int16_t KindLineBlockKey = 70;
constexpr int16_t KindBlockSecond = 71;
constexpr int16_t KindSlipSelectKey = 72;
constexpr int16_t KindClockBox = 74;
// The panel-marker tray: its symbol number in RunB.
constexpr int16_t KindMarkerTray = 80;
// The operator-request auxiliary key, drawn with the state of its target accessories.
constexpr int16_t KindOperatorRequestKey = 82;
// Cells that show one accessory of the turnout store.
constexpr bool IsAccessoryKind(int kind) {
    return kind == KindTurnoutElement || kind == KindTurnoutAlt || kind == KindLevelCrossing ||
           kind == KindLevelCrossingAlt;
}
constexpr bool IsKeyKind(int kind) {
    return kind == KindTrainKey || kind == KindShuntKey || kind == KindTrainKeyAlt ||
           kind == KindShuntKeyAlt;
}
constexpr bool IsAuxKeyStateKind(int kind) {
    return kind >= 61 && kind <= 64;
}
// The RunA such a cell takes at the start of operation.
constexpr int16_t AuxKeyStartState = 6;
// Plain track and the elements drawn on a block's track, which stand for their block.
constexpr bool IsBlockTrackKind(int kind) {
    return kind == 0 || kind == 5 || kind == 6 || kind == 7 || kind == 8 ||
           kind == KindDirectionArrow || kind == KindDirectionMarker || kind == 36 || kind == 37 ||
           kind == 67;
}

// Connection numbers 0 to 25, and the block numbers. The layout file keeps whatever number a
// cell was given; one outside these ranges stands for none wherever the plan is used.
constexpr int ConnectionNumberCount = 26;
constexpr bool IsConnectionNumber(int n) {
    return n >= 0 && n < ConnectionNumberCount;
}
constexpr bool IsBlockNumber(int n) {
    return n >= 0 && n < BlockCount;
}

// Run-time marks in the orientation's high bits, kept only in the run-state file.
constexpr uint16_t OrientationMarkBits = 0xF000;
constexpr uint16_t OrientationMarkStack = 0x2000;
constexpr uint16_t OrientationPanelMarker = 0x1000;
constexpr uint16_t OrientationRedCap = 0x8000;
constexpr uint16_t OrientationBlueCap = 0x4000;

// The operator's caps: a red and a blue cap, and a stack of up to 8 rings in RunA.
enum CapKind : int {
    CapNone = 0,
    CapRed = 1,
    CapBlue = 2,
    CapRedRing = 3,
    CapBlueRing = 4,
};

// One cell of the track plan. 20 bytes; the plan holds 20000 of them.
struct TrackCell {
    uint8_t Glyph = 0;
    int16_t Kind = 0;
    // Low 8 bits: the element's orientation and form; bits 12 to 15: run-time marks.
    int16_t Orientation = 0;
    // Turnout or signal, key, text slot, connection number; for the double curves 19 and 20
    // the block of their second curve. 255 in an empty cell, -1 for none.
    int16_t Element = 255;
    int16_t Block = -1;
    // The mark stack; for cells of kinds 61 to 64 a state the reset sets to 6.
    int16_t RunA = 0;
    // The panel-marker slot of a cell that shows a marker, with its placement flags.
    int16_t RunB = 0;
    // Scratch of the cell painter, never stored.
    int16_t DrawStyle = 0;
    int16_t DrawWidth = 0;
    int16_t DrawHeight = 0;

    void Clear() { *this = TrackCell(); }

    uint8_t Mask() const { return GlyphMask(Glyph); }

    // The block of the track that `side` touches: the double curves carry one per curve
    // (19: west-north in Block, east-south in Element; 20: north-east in Block, west-south in
    // Element). -1 for none, also for a number that no block has.
    int16_t BlockOfCell(uint8_t side) const;
    // The block of the cell's (first) track, -1 for none or a number that no block has.
    int16_t BlockNumber() const { return IsBlockNumber(Block) ? Block : int16_t{-1}; }
    // The block of a double curve's second track, -1 for none and on every other glyph.
    int16_t SecondBlockNumber() const {
        return IsDoubleCurve(Glyph) && IsBlockNumber(Element) ? Element : int16_t{-1};
    }
    // The number of a connection point, -1 for another kind or a number outside 0 to 25.
    int ConnectionNumber() const {
        return Kind == KindConnection && IsConnectionNumber(Element) ? Element : -1;
    }

    // The side(s) through which a walk that came in through `entry` leaves, with the cell's
    // turnout in `position` (0 for a cell without one); 0 when there is no way through.
    // `turnouts` tells which double slips are plain crossings; without it none is.
    uint8_t Transit(uint8_t entry, int position,
                    const TurnoutStoreInterface* turnouts = nullptr) const;

    // The position that joins end `side` of a turnout of `glyph` with its common end, and for
    // a double slip the diverging position that serves the same end (else -1). False (both -1)
    // for the common end, a side the glyph does not have, and glyphs without positions.
    static bool PositionFor(int glyph, uint8_t side, int& position, int& alternative);

    // The mask's sides at 45 degrees either side of the entry, and of the exit that the transit
    // gives for the position: for a double slip its two ends that the chosen track does not use.
    void SideBits(uint8_t entry, int position, uint8_t& entrySides, uint8_t& exitSides,
                  const TurnoutStoreInterface* turnouts = nullptr) const;

    // The cap on top: the highest ring of the stack when the stack is in use, else the red cap,
    // else the blue cap; CapNone without one.
    int GetTopMark() const;
    // Whether a cap of that kind cannot be added: the red or blue cap is set; for the rings
    // the stack is full (its topmost entry is used).
    bool IsMarkSlotTaken(int capKind) const;
    // Puts a cap on the cell, a ring into the lowest free entry of the stack; false when there
    // is no room for it (a full stack, either cap already set) or the kind is none of the four.
    bool AddMark(int capKind);
    // Takes a cap off: for the rings the topmost, whatever its colour.
    void RemoveMark(int capKind);

    // The cell in the layout file's track-plan section, converting older versions. Numbers the
    // stores cannot use are kept as stored, so that writing the plan gives them back. A short
    // read fails and leaves the cell unchanged.
    bool Read(BinaryReader& in, int layoutVersion);
    void Write(BinaryWriter& out) const;

    // The run-time part: RunA, RunB and the marks. Versions 10 and below carry none.
    bool ReadRunState(BinaryReader& in, int runStateVersion);
    void WriteRunState(BinaryWriter& out) const;
};
static_assert(sizeof(TrackCell) == 20);
