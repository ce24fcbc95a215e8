/*
 * Works out, for one cell of the track plan, where a walk leaves it and which turnout position
 * serves a side, and keeps the cell's stored form and its operator marks. Directions are bits in
 * clockwise order, so turning is a rotation and the opposite side lies four indexes on. Transit
 * goes from a position to an exit and PositionFor from an end to a position; the two must agree on
 * every glyph range. Marks share Orientation with the layout data, so Read, which overwrites that
 * field, has to run before ReadRunState, which adds bits to it.
 */
#include "model/TrackCell.h"

#include "model/TrackPlanNeighbours.h"
#include "platform/BinaryFile.h"

// Both tables follow the bit order of DirectionBit: index 3, north-east, is row -1 and column +1.
const std::array<int8_t, 8> DirectionRowStep = {0, -1, -1, -1, 0, 1, 1, 1};
const std::array<int8_t, 8> DirectionColumnStep = {-1, -1, 0, 1, 1, 1, 0, -1};

// clang-format off
const std::array<uint8_t, 68> ConnectionMask = {
    0x09, 0x11, 0x21, 0x12, 0x22, 0x42, 0x24, 0x44, 0x84, 0x48, 0x88, 0x90,  //  3 to 14
    0x05, 0x14, 0x50, 0x41, 0x55, 0x55,                                      // 15 to 20
    0x19, 0x31, 0x32, 0x62, 0x64, 0xC4, 0xC8, 0x89, 0x91, 0x13, 0x23, 0x26,  // 21 to 32
    0x46, 0x4C, 0x8C, 0x98,                                                  // 33 to 36
    0x39, 0x72, 0xE4, 0xC9, 0x93, 0x27, 0x4E, 0x9C,                          // 37 to 44
    0x33, 0x66, 0xCC, 0x99, 0x55, 0xAA,                                      // 45 to 50
    0x01, 0x04, 0x10, 0x40,                                                  // 51 to 54
    0x51, 0x51, 0x54, 0x45, 0x15, 0x15, 0x54, 0x45,                          // 55 to 62
    0x51, 0x51, 0x54, 0x45, 0x15, 0x15, 0x54, 0x45,                          // 63 to 70
};
// clang-format on

namespace {

// Turnouts drawn with right angles: the common end, the end of position 0 and the other end.
struct RightAngleTurnout {
    uint8_t common;
    uint8_t first;
    uint8_t other;
};
// Indexed by glyph - 55, so the order is fixed. The three ends of an entry together make the
// glyph's ConnectionMask: for 55, 0x01 + 0x10 + 0x40 = 0x51.
constexpr std::array<RightAngleTurnout, 16> RightAngleTurnouts = {{
    {DirWest, DirEast, DirSouth},   // 55
    {DirEast, DirWest, DirSouth},   // 56
    {DirNorth, DirSouth, DirEast},  // 57
    {DirSouth, DirNorth, DirWest},  // 58
    {DirEast, DirWest, DirNorth},   // 59
    {DirWest, DirEast, DirNorth},   // 60
    {DirSouth, DirNorth, DirEast},  // 61
    {DirNorth, DirSouth, DirWest},  // 62
    {DirWest, DirSouth, DirEast},   // 63
    {DirEast, DirSouth, DirWest},   // 64
    {DirNorth, DirEast, DirSouth},  // 65
    {DirSouth, DirWest, DirNorth},  // 66
    {DirEast, DirNorth, DirWest},   // 67
    {DirWest, DirNorth, DirEast},   // 68
    {DirSouth, DirEast, DirNorth},  // 69
    {DirNorth, DirWest, DirSouth},  // 70
}};

// This range includes the three-way turnouts 37 to 44, which are told apart only inside the
// branching code.
constexpr bool IsBranchingTurnout(int glyph) {
    return glyph >= 21 && glyph <= 44;
}
constexpr bool IsThreeWayTurnout(int glyph) {
    return glyph >= 37 && glyph <= 44;
}
constexpr bool IsSlipOrCrossing(int glyph) {
    return glyph >= 45 && glyph <= 50;
}
constexpr bool IsRightAngleTurnout(int glyph) {
    return glyph >= 55 && glyph <= 70;
}

// The bit of index i, modulo 8.
constexpr uint8_t Bit(int i) {
    // The second modulo brings negative indexes back into range: Bit(-1) is index 7, so the
    // neighbours of west wrap round to south-west.
    return static_cast<uint8_t>(1u << (((i % 8) + 8) % 8));
}

// A branching turnout's common end: the end without an end beside it.
int CommonEndIndex(uint8_t mask) {
    // Glyph 21 has mask 0x19, indexes 0, 3 and 4. Ends 3 and 4 lie side by side and 0 stands
    // alone, so the common end is west.
    for (int i = 0; i < 8; ++i) {
        if ((mask & Bit(i)) && !(mask & Bit(i - 1)) && !(mask & Bit(i + 1))) return i;
    }
    return -1;
}

uint8_t TransitBranching(int glyph, uint8_t mask, int i, int position) {
    if (mask & (Bit(i - 1) | Bit(i + 1))) {
        // Coming in from one of two neighbouring branch ends: out through the common end.
        return mask & ~(Bit(i) | Bit(i - 2) | Bit(i - 1) | Bit(i + 1) | Bit(i + 2));
    }
    // From here on the entry is the common end, and the straight branch lies opposite it.
    if (position == 0) return Bit(i + 4);
    if (position == 2) return mask & Bit(i + 3);
    if (IsThreeWayTurnout(glyph)) return mask & Bit(i + 5);
    // A two-way turnout has one of these two ends, and the mask picks it: glyph 21 (0x19) entered
    // from the west gives 0x08, north-east.
    return mask & (Bit(i + 3) | Bit(i + 5));
}

uint8_t TransitRightAngle(int glyph, uint8_t entry, int position) {
    const RightAngleTurnout& t = RightAngleTurnouts[glyph - 55];
    // Either branch end leads to the common end whatever the position. Transit has already checked
    // that the glyph has this entry.
    if (entry != t.common) return t.common;
    return position == 0 ? t.first : t.other;
}

// Here side is an index from 0 to 7, not a direction bit, and the caller has checked that the
// glyph has that end. The result is true for each such end.
bool PositionForSlipOrCrossing(int glyph, int side, int& position, int& alternative) {
    if (glyph >= 49) {
        // Crossings: the first track (49: W-E, 50: NW-SE) is 0, the other one 2.
        const int first = glyph - 49;
        // On glyph 49 indexes 0 and 4 give position 0, while 2 and 6 give 2. The alternative keeps
        // the -1 that PositionFor set.
        position = (side == first || side == first + 4) ? 0 : 2;
        return true;
    }
    // Double slips: the first straight track starts at index glyph - 45, the second one
    // index later; each end's alternative is the diverging position that serves it.
    const int first = glyph - 45;
    // On glyph 45 (0x33) first is 0: west and east get position 0, north-west and south-east get
    // 3. Position 1 is the alternative for west and south-east, which it joins, and 2 the one for
    // east and north-west.
    if (side == first || side == (first + 4) % 8) {
        position = 0;
        alternative = side == first ? 1 : 2;
    } else {
        position = 3;
        alternative = side == first + 1 ? 2 : 1;
    }
    return true;
}

}  // namespace

int DirectionIndex(uint8_t bit) {
    // bit & (bit - 1) removes the lowest set bit, so a remainder means several directions. Zero
    // must be caught here because __builtin_ctz is undefined for it.
    if (bit == 0 || (bit & (bit - 1)) != 0) return -1;
    return __builtin_ctz(bit);
}

uint8_t DirectionOfIndex(int index) {
    return index >= 0 && index < 8 ? Bit(index) : 0;
}

uint8_t DirectionOfSignal(int orientation) {
    static constexpr std::array<uint8_t, 4> Faces = {DirNorth, DirEast, DirSouth, DirWest};
    // The mask keeps the index inside the table and shuts out the run-time marks in the high bits.
    return Faces[orientation & 0x03];
}

uint8_t DirectionOfKey(int orientation) {
    static constexpr std::array<uint8_t, 4> Faces = {DirWest, DirNorth, DirEast, DirSouth};
    // Run-time marks can make the orientation negative; the low byte alone is 0 to 255, so the
    // table index cannot go below zero.
    const int value = orientation & 0xFF;
    return value < 8 ? Faces[value / 2] : 0;
}

// The side matters only on the double curves. On other glyphs, and for a side that is not on the
// second curve, the answer is the first track's block.
int16_t TrackCell::BlockOfCell(uint8_t side) const {
    if (Glyph == 19 && (side & (DirSouth | DirEast))) return SecondBlockNumber();
    if (Glyph == 20 && (side & (DirWest | DirSouth))) return SecondBlockNumber();
    return BlockNumber();
}

uint8_t TrackCell::Transit(uint8_t entry, int position,
                           const TurnoutStoreInterface* turnouts) const {
    const uint8_t mask = Mask();
    const int i = DirectionIndex(entry);
    // The entry must be a single direction that the glyph connects. This also ends the walk on
    // glyphs without a mask, so the tests below need only upper limits.
    if (i < 0 || !(mask & entry)) return 0;
    // Glyphs 3 to 18 have two ends, so removing the entry leaves the exit.
    if (Glyph <= 18) return mask & ~entry;
    // A double curve has four ends, so the mask alone cannot tell the exit. On 19 west turns two
    // steps to north and north two steps back to west; east and south pair the same way.
    if (Glyph == 19) return RotateDirection(entry, entry == DirWest || entry == DirEast ? 2 : -2);
    if (Glyph == 20) return RotateDirection(entry, entry == DirNorth || entry == DirSouth ? 2 : -2);
    if (IsBranchingTurnout(Glyph)) return TransitBranching(Glyph, mask, i, position);
    if (IsSlipOrCrossing(Glyph)) {
        const bool crossing = turnouts && turnouts->GetType(Element) == TurnoutTypeCrossing;
        // Positions 0 and 3 are the two straight tracks of a slip, so both lead to the opposite
        // end, as does a slip glyph whose element is a crossing.
        if (Glyph >= 49 || crossing || position == 0 || position == 3) return Bit(i + 4);
        // Each slip end has one diverging partner, three or five indexes on: glyph 45 (0x33)
        // entered from the west gives 0x20, south-east.
        return mask & (Bit(i + 3) | Bit(i + 5));
    }
    if (IsRightAngleTurnout(Glyph)) return TransitRightAngle(Glyph, entry, position);
    return 0;  // buffer stops
}

bool TrackCell::PositionFor(int glyph, uint8_t side, int& position, int& alternative) {
    position = -1;
    alternative = -1;
    const uint8_t mask = GlyphMask(glyph);
    const int i = DirectionIndex(side);
    if (i < 0 || !(mask & side)) return false;
    if (IsBranchingTurnout(glyph)) {
        const int common = CommonEndIndex(mask);
        if (i == common) return false;
        if (i == (common + 4) % 8) {
            position = 0;
        } else if (IsThreeWayTurnout(glyph)) {
            // Must match TransitBranching, where position 1 leaves five indexes on and 2 three. On
            // glyph 37 (0x39) the common end is 0, so south-east (5) is position 1 and north-east
            // (3) is 2.
            position = i == (common + 5) % 8 ? 1 : 2;
        } else {
            position = 1;
        }
        return true;
    }
    if (IsSlipOrCrossing(glyph)) return PositionForSlipOrCrossing(glyph, i, position, alternative);
    if (IsRightAngleTurnout(glyph)) {
        const RightAngleTurnout& t = RightAngleTurnouts[glyph - 55];
        if (side == t.common) return false;
        position = side == t.first ? 0 : 1;
        return true;
    }
    return false;
}

void TrackCell::SideBits(uint8_t entry, int position, uint8_t& entrySides, uint8_t& exitSides,
                         const TurnoutStoreInterface* turnouts) const {
    const uint8_t mask = Mask();
    const auto beside = [mask](uint8_t bits) {
        return mask & (RotateDirection(bits, 1) | RotateDirection(bits, -1));
    };
    // On glyph 45 (0x33) with entry west and position 0, the ends beside west give 0x02 and those
    // beside the exit east give 0x20. When Transit finds no way through, exitSides is 0.
    entrySides = beside(entry);
    exitSides = beside(Transit(entry, position, turnouts));
}

bool TrackCell::Read(BinaryReader& in, int layoutVersion) {
    int16_t glyphWord = 0, kind = 0, orientation = 0, element = 0, block = 0;
    in.Read(glyphWord);
    if (layoutVersion >= 90) {
        in.Read(kind);
        in.Read(orientation);
        in.Read(element);
        in.Read(block);
    } else {
        // Before version 90 the four values are single bytes, with 255 for none in the last two.
        uint8_t bytes[4] = {};
        in.ReadBytes(bytes, sizeof bytes);
        kind = bytes[0];
        orientation = bytes[1];
        element = bytes[2] == 255 ? -1 : bytes[2];
        block = bytes[3] == 255 ? -1 : bytes[3];
    }
    // One test covers all the reads above and comes before the first field is assigned.
    if (!in.Ok()) return false;

    // Older versions numbered the glyphs without the gaps of later additions.
    int glyph = glyphWord & 0xFF;
    // The two shifts run in this order and can both apply: glyph 15 of version 51 becomes 19 and
    // then 21. From version 52 to 59 only the second one counts.
    if (layoutVersion < 52 && glyph >= 15 && glyph <= 70) glyph += 4;
    if (layoutVersion < 60 && glyph >= 19 && glyph <= 70) glyph += 2;
    // Has to follow the shifts, since CarriesBlock judges by the present glyph numbers.
    if (!CarriesBlock(glyph)) block = -1;
    // Versions 90 to 95 can hold 255 for none in a two-byte field as well; from 96 on the number
    // is kept as stored.
    if (layoutVersion < 96) {
        if (element == 255) element = -1;
        if (block == 255) block = -1;
    }

    Glyph = static_cast<uint8_t>(glyph);
    Kind = kind;
    Orientation = orientation;
    Element = element;
    Block = block;
    return true;
}

// Writes the five-word form with present glyph numbers, whatever version the cell was read from.
// The file's version must be 96 or higher, or Read would turn an Element of 255 into -1.
void TrackCell::Write(BinaryWriter& out) const {
    out.Write<int16_t>(Glyph);
    out.Write(Kind);
    // The marks are cut off here; WriteRunState stores them.
    out.Write<int16_t>(static_cast<int16_t>(Orientation & 0xFF));
    out.Write(Element);
    out.Write(Block);
}

bool TrackCell::ReadRunState(BinaryReader& in, int runStateVersion) {
    // Nothing is read from the stream in this case, and marks already in Orientation stay.
    if (runStateVersion <= 10) {
        RunA = 0;
        RunB = 0;
        return true;
    }
    int16_t runA = 0, runB = 0, marks = 0;
    in.Read(runA);
    in.Read(runB);
    if (!in.Read(marks)) return false;
    RunA = runA;
    RunB = runB;
    // The mask keeps stray low bits of the file out of the element's orientation. Marks are added,
    // not replaced, so one that is already set survives.
    Orientation = static_cast<int16_t>(Orientation | (marks & OrientationMarkBits));
    return true;
}

void TrackCell::WriteRunState(BinaryWriter& out) const {
    out.Write(RunA);
    out.Write(RunB);
    out.Write<int16_t>(static_cast<int16_t>(Orientation & OrientationMarkBits));
}

namespace {

constexpr int RingSlots = 8;

// Ring entries are two bits each, filled from the lowest pair up: 01 red, 10 blue.
int RingAt(int16_t stack, int entry) {
    // A RunA of 9 is binary 1001: entry 0 is 01, red, and entry 1 above it is 10, blue. A blue
    // ring in entry 7 makes RunA negative, hence the cast to plain bits.
    return (static_cast<uint16_t>(stack) >> (2 * entry)) & 3;
}

int HighestRing(int16_t stack) {
    for (int entry = RingSlots - 1; entry >= 0; --entry) {
        if (RingAt(stack, entry) != 0) return entry;
    }
    return -1;
}

// Anything but CapRed counts as blue, so callers must sort out the ring kinds first.
uint16_t CapBit(int capKind) {
    return capKind == CapRed ? OrientationRedCap : OrientationBlueCap;
}

}  // namespace

int TrackCell::GetTopMark() const {
    const auto marks = static_cast<uint16_t>(Orientation);
    // RunA holds rings only while this flag is set; in other cells it can hold a different state.
    // The flag also hides a red or blue cap beneath the rings.
    if (marks & OrientationMarkStack) {
        const int top = HighestRing(RunA);
        if (top < 0) return CapNone;
        return RingAt(RunA, top) == 2 ? CapBlueRing : CapRedRing;
    }
    if (marks & OrientationRedCap) return CapRed;
    if (marks & OrientationBlueCap) return CapBlue;
    return CapNone;
}

bool TrackCell::IsMarkSlotTaken(int capKind) const {
    const auto marks = static_cast<uint16_t>(Orientation);
    switch (capKind) {
        case CapRed:
        case CapBlue:
            return (marks & CapBit(capKind)) != 0;
        case CapRedRing:
        case CapBlueRing:
            // Rings fill from the bottom and leave from the top, so there are no gaps and a used
            // entry 7 means eight rings.
            return RingAt(RunA, RingSlots - 1) != 0;
        default:
            return false;
    }
}

bool TrackCell::AddMark(int capKind) {
    const auto marks = static_cast<uint16_t>(Orientation);
    switch (capKind) {
        case CapRed:
        case CapBlue:
            if (marks & (OrientationRedCap | OrientationBlueCap)) return false;
            Orientation = static_cast<int16_t>(marks | CapBit(capKind));
            return true;
        case CapRedRing:
        case CapBlueRing: {
            if (IsMarkSlotTaken(capKind)) return false;
            int free = 0;
            // The test above guarantees that entry 7 is free, which is what ends this loop.
            while (RingAt(RunA, free) != 0)
                ++free;
            const int ring = capKind == CapRedRing ? 1 : 2;
            // With one red ring RunA is 1; a blue one goes to entry 1 as 2 << 2 = 8 and makes it
            // 9.
            RunA = static_cast<int16_t>(static_cast<uint16_t>(RunA) | (ring << (2 * free)));
            Orientation = static_cast<int16_t>(marks | OrientationMarkStack);
            return true;
        }
        default:
            return false;
    }
}

void TrackCell::RemoveMark(int capKind) {
    const auto marks = static_cast<uint16_t>(Orientation);
    switch (capKind) {
        case CapRed:
        case CapBlue:
            Orientation = static_cast<int16_t>(marks & ~CapBit(capKind));
            return;
        case CapRedRing:
        case CapBlueRing: {
            // With RunA 9 the top entry is 1, so the bits of 3 << 2 = 12 are cleared and 1, the
            // red ring, remains.
            const int top = HighestRing(RunA);
            if (top >= 0)
                RunA = static_cast<int16_t>(static_cast<uint16_t>(RunA) & ~(3u << (2 * top)));
            // The flag goes with the last ring, so that GetTopMark looks at the red and blue caps
            // again.
            if (HighestRing(RunA) < 0)
                Orientation = static_cast<int16_t>(marks & ~OrientationMarkStack);
            return;
        }
        default:
            return;
    }
}
