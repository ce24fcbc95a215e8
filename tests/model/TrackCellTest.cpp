/*
 * Checks how a track cell leads trains through itself, how it is stored in each layout version,
 * and how run-time marks share its words. A cell's glyph selects a mask of open sides; Transit
 * turns an entry side and a turnout position into an exit side, and PositionFor answers the
 * reverse question. Directions are single bits, and 0 means no side or no way through. Element and
 * Orientation carry more than one meaning depending on the glyph and kind, so several tests set
 * the same field for different purposes. Stored numbers outside their ranges are kept for writing
 * back but count as absent when used.
 */
#include "model/TrackCell.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/PlanFixtures.h"
#include "platform/BinaryFile.h"
#include "support/CaseNames.h"

namespace {

// Sets the glyph and Element and leaves the rest at its defaults. 255 is also what a new cell
// holds in Element.
TrackCell CellOf(int glyph, int element = 255) {
    TrackCell cell;
    cell.Glyph = static_cast<uint8_t>(glyph);
    cell.Element = static_cast<int16_t>(element);
    return cell;
}

// Rotation wraps at both ends of the circle: one step on from south-west is west, and one step
// back from west is south-west again. An index exists for a single direction bit; none or several
// give -1.
TEST(Directions, RotationOppositesAndIndexes) {
    EXPECT_EQ(RotateDirection(DirWest, 1), DirNorthWest);
    EXPECT_EQ(RotateDirection(DirSouthWest, 1), DirWest);
    EXPECT_EQ(RotateDirection(DirWest, -1), DirSouthWest);
    EXPECT_EQ(OppositeDirection(DirNorthEast), DirSouthWest);
    EXPECT_EQ(OppositeDirection(DirSouth), DirNorth);
    EXPECT_EQ(DirectionIndex(DirSouthWest), 7);
    EXPECT_EQ(DirectionIndex(DirWest | DirEast), -1);
    EXPECT_EQ(DirectionIndex(0), -1);
    EXPECT_EQ(DirectionOfIndex(8), 0);
    // Rows grow downwards, columns to the right.
    EXPECT_EQ(DirectionRowStep[DirectionIndex(DirNorthEast)], -1);
    EXPECT_EQ(DirectionColumnStep[DirectionIndex(DirNorthEast)], 1);
    EXPECT_EQ(DirectionRowStep[DirectionIndex(DirSouthWest)], 1);
    EXPECT_EQ(DirectionColumnStep[DirectionIndex(DirSouthWest)], -1);
}

TEST(Directions, OfSignalsAndKeys) {
    const std::vector<uint8_t> signal = {DirNorth, DirEast, DirSouth, DirWest};
    // Two rounds of the four directions show that the direction repeats after four.
    for (int orientation = 0; orientation < 8; ++orientation)
        EXPECT_EQ(DirectionOfSignal(orientation), signal[orientation % 4]) << orientation;
    // The form bits above the direction do not count.
    EXPECT_EQ(DirectionOfSignal(0x2D), DirEast);

    const std::vector<uint8_t> key = {DirWest, DirWest,  DirNorth, DirNorth, DirEast,
                                      DirEast, DirSouth, DirSouth, 0,        0};
    // Two neighbouring orientations share a direction, so 4 and 5 are both east; 8 and 9 have
    // none.
    for (int orientation = 0; orientation < 10; ++orientation)
        EXPECT_EQ(DirectionOfKey(orientation), key[orientation]) << orientation;
    // Run-time marks in the high bits leave a key's direction alone.
    EXPECT_EQ(DirectionOfKey(static_cast<int16_t>(0x8004)), DirEast);
}

// Glyphs 3 to 70 have a mask. For example, the double curve 20 has four open sides in 0x55 and the
// buffer stop 54 a single one in 0x40.
TEST(ConnectionMasks, TableSpotChecksAndGlyphsOutsideIt) {
    EXPECT_EQ(GlyphMask(3), 0x09);
    EXPECT_EQ(GlyphMask(20), 0x55);
    EXPECT_EQ(GlyphMask(38), 0x72);
    EXPECT_EQ(GlyphMask(50), 0xAA);
    EXPECT_EQ(GlyphMask(54), 0x40);
    EXPECT_EQ(GlyphMask(70), 0x45);
    for (int glyph : {0, 1, 2, 71, 255})
        EXPECT_EQ(GlyphMask(glyph), 0) << glyph;
}

// A double curve has two separate tracks, so Element holds the second block number there: here 7
// is in Block and 8 in Element. Glyph 19 gives west and north to Block, glyph 20 north and east.
// On another glyph, such as 4, Element is not a block and Block counts for each side.
TEST(BlockOfCell, DoubleCurvesCarryOneBlockPerCurve) {
    TrackCell cell = CellOf(19, 8);
    cell.Block = 7;
    EXPECT_EQ(cell.BlockOfCell(DirWest), 7);
    EXPECT_EQ(cell.BlockOfCell(DirNorth), 7);
    EXPECT_EQ(cell.BlockOfCell(DirEast), 8);
    EXPECT_EQ(cell.BlockOfCell(DirSouth), 8);
    cell.Glyph = 20;
    EXPECT_EQ(cell.BlockOfCell(DirNorth), 7);
    EXPECT_EQ(cell.BlockOfCell(DirEast), 7);
    EXPECT_EQ(cell.BlockOfCell(DirWest), 8);
    EXPECT_EQ(cell.BlockOfCell(DirSouth), 8);
    cell.Glyph = 4;
    EXPECT_EQ(cell.BlockOfCell(DirEast), 7);
}

struct TransitCase {
    int glyph;
    uint8_t entry;
    int position;
    // 0 when the entry side leads nowhere.
    uint8_t exit;
};

void PrintTo(const TransitCase& c, std::ostream* out) {
    *out << "glyph " << c.glyph << " entry " << int(c.entry) << " position " << c.position;
}

class Transit : public testing::TestWithParam<TransitCase> {};

TEST_P(Transit, LeadsThroughTheCell) {
    const TransitCase& c = GetParam();
    EXPECT_EQ(CellOf(c.glyph).Transit(c.entry, c.position), c.exit);
}

// On plain track the position is ignored, as glyph 4 with position 3 shows. The two curves of 19
// and 20 never mix: entering 19 from the west leads north, not east or south.
INSTANTIATE_TEST_SUITE_P(
    PlainTrack, Transit,
    testing::Values(TransitCase{4, DirWest, 0, DirEast}, TransitCase{4, DirEast, 3, DirWest},
                    TransitCase{4, DirNorth, 0, 0}, TransitCase{13, DirSouthWest, 0, DirNorthEast},
                    TransitCase{15, DirWest, 0, DirNorth}, TransitCase{15, DirNorth, 0, DirWest},
                    TransitCase{19, DirWest, 0, DirNorth}, TransitCase{19, DirNorth, 0, DirWest},
                    TransitCase{19, DirSouth, 0, DirEast}, TransitCase{19, DirEast, 0, DirSouth},
                    TransitCase{20, DirWest, 0, DirSouth}, TransitCase{20, DirSouth, 0, DirWest},
                    TransitCase{20, DirNorth, 0, DirEast}, TransitCase{20, DirEast, 0, DirNorth}),
    PrintedCaseName());

// From the common end the position picks the branch. From a branch the way leads to the common end
// whatever the position, so 21 entered from the north-east gives west at position 0 as well as 1.
INSTANTIATE_TEST_SUITE_P(
    Turnouts, Transit,
    testing::Values(
        // 21: W, NE, E.
        TransitCase{21, DirWest, 0, DirEast}, TransitCase{21, DirWest, 1, DirNorthEast},
        TransitCase{21, DirWest, 2, DirNorthEast}, TransitCase{21, DirNorthEast, 0, DirWest},
        TransitCase{21, DirNorthEast, 1, DirWest}, TransitCase{21, DirEast, 1, DirWest},
        // 22: W, E, SE: position 2 asks for the branch at i + 3, which it lacks.
        TransitCase{22, DirWest, 1, DirSouthEast}, TransitCase{22, DirWest, 2, 0},
        // 28: W, NE, SW with the common end NE.
        TransitCase{28, DirNorthEast, 0, DirSouthWest}, TransitCase{28, DirNorthEast, 1, DirWest},
        TransitCase{28, DirWest, 0, DirNorthEast},
        // 37: three-way W, NE, E, SE.
        TransitCase{37, DirWest, 0, DirEast}, TransitCase{37, DirWest, 1, DirSouthEast},
        TransitCase{37, DirWest, 2, DirNorthEast}, TransitCase{37, DirWest, 7, DirSouthEast},
        TransitCase{37, DirSouthEast, 0, DirWest}, TransitCase{37, DirNorthEast, 2, DirWest},
        TransitCase{37, DirEast, 1, DirWest}),
    PrintedCaseName());

// Positions 0 and 3 of a double slip lead straight on, and 1 and 2 cross over to the other track:
// 45 from the west gives east at 0 and 3, south-east at 1. Crossings lead straight on at the
// positions tried here, and buffer stops end the way.
INSTANTIATE_TEST_SUITE_P(
    SlipsCrossingsAndBufferStops, Transit,
    testing::Values(
        // 45: W, NW, E, SE.
        TransitCase{45, DirWest, 0, DirEast}, TransitCase{45, DirWest, 3, DirEast},
        TransitCase{45, DirWest, 1, DirSouthEast}, TransitCase{45, DirNorthWest, 3, DirSouthEast},
        TransitCase{45, DirNorthWest, 2, DirEast}, TransitCase{45, DirSouthEast, 1, DirWest},
        TransitCase{45, DirNorth, 0, 0}, TransitCase{49, DirWest, 1, DirEast},
        TransitCase{49, DirNorth, 2, DirSouth}, TransitCase{50, DirNorthEast, 1, DirSouthWest},
        TransitCase{51, DirWest, 0, 0}, TransitCase{54, DirSouth, 0, 0}),
    PrintedCaseName());

// Position 0 is not the straight branch on each glyph: 55 goes from west to east at 0, but 63
// turns south at 0 and goes east at 1.
INSTANTIATE_TEST_SUITE_P(
    RightAngleTurnouts, Transit,
    testing::Values(TransitCase{55, DirWest, 0, DirEast}, TransitCase{55, DirWest, 1, DirSouth},
                    TransitCase{55, DirEast, 0, DirWest}, TransitCase{55, DirSouth, 1, DirWest},
                    TransitCase{58, DirSouth, 0, DirNorth}, TransitCase{58, DirSouth, 1, DirWest},
                    TransitCase{63, DirWest, 0, DirSouth}, TransitCase{63, DirWest, 1, DirEast},
                    TransitCase{66, DirSouth, 0, DirWest}, TransitCase{66, DirSouth, 2, DirNorth},
                    TransitCase{66, DirNorth, 0, DirSouth}, TransitCase{70, DirNorth, 0, DirWest},
                    TransitCase{70, DirWest, 1, DirNorth}, TransitCase{70, DirEast, 0, 0}),
    PrintedCaseName());

TEST(TransitRules, AnEmptyCellOrAGlyphOutsideTheTablePassesNothing) {
    for (int glyph : {0, 1, 2, 71}) {
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(CellOf(glyph).Transit(DirectionOfIndex(i), 0), 0) << glyph << " " << i;
    }
}

// Both bits are open sides of glyph 4, yet an entry has to be exactly one side.
TEST(TransitRules, AnEntryOfSeveralBitsPassesNothing) {
    EXPECT_EQ(CellOf(4).Transit(DirWest | DirEast, 0), 0);
}

// Runs through the whole table, so a wrong entry in a mask or a branch rule is caught without a
// case of its own. A result of 0 is allowed, since buffer stops and missing branches end the way.
TEST(TransitRules, ExitsAreSingleSidesOfTheMask) {
    for (int glyph = 3; glyph <= 70; ++glyph) {
        const uint8_t mask = GlyphMask(glyph);
        for (int i = 0; i < 8; ++i) {
            const uint8_t entry = DirectionOfIndex(i);
            if (!(mask & entry)) continue;
            for (int position = 0; position <= 3; ++position) {
                const uint8_t exit = CellOf(glyph).Transit(entry, position);
                EXPECT_EQ(exit & ~mask, 0) << glyph << " " << i << " " << position;
                EXPECT_NE(exit, entry) << glyph << " " << i << " " << position;
                // 0 has no direction index, so the check for a single bit applies to real exits
                // alone.
                if (exit != 0) {
                    EXPECT_GE(DirectionIndex(exit), 0) << glyph << " " << i;
                }
            }
        }
    }
}

// Element is the accessory number here, through which the type is looked up. Accessory 5 is a
// plain crossing drawn with a slip glyph, so its position must not divert the way; accessory 6
// with type 3 still goes from west to south-east at position 1.
TEST(TransitRules, ADoubleSlipOfTheCrossingTypeAlwaysLeadsStraightOn) {
    FakeTurnouts turnouts;
    turnouts.accessories[5].type = TurnoutTypeCrossing;
    turnouts.accessories[6].type = 3;
    for (int position = 0; position <= 3; ++position) {
        EXPECT_EQ(CellOf(45, 5).Transit(DirWest, position, &turnouts), DirEast) << position;
        EXPECT_EQ(CellOf(46, 5).Transit(DirNorth, position, &turnouts), DirSouth) << position;
    }
    EXPECT_EQ(CellOf(45, 6).Transit(DirWest, 1, &turnouts), DirSouthEast);
}

struct PositionCase {
    int glyph;
    uint8_t side;
    bool found;
    // -1 when no position is found; both outputs are written even then.
    int position;
    // The second position that also serves this side, or -1 where there is none.
    int alternative;
};

void PrintTo(const PositionCase& c, std::ostream* out) {
    *out << "glyph " << c.glyph << " side " << int(c.side);
}

class PositionFor : public testing::TestWithParam<PositionCase> {};

TEST_P(PositionFor, JoinsTheEndWithTheCommonEnd) {
    const PositionCase& c = GetParam();
    // 99 is no valid answer, so a call that leaves an output unwritten is noticed.
    int position = 99;
    int alternative = 99;
    EXPECT_EQ(TrackCell::PositionFor(c.glyph, c.side, position, alternative), c.found);
    EXPECT_EQ(position, c.position);
    EXPECT_EQ(alternative, c.alternative);
}

// The common end of a turnout gives no position, since each one reaches it. On a double slip each
// end has two: west on 45 is served by 0, straight to the east, and by 1, over to the south-east.
// On crossings the position tells the two tracks apart, 0 or 2, with no alternative.
INSTANTIATE_TEST_SUITE_P(
    Groups, PositionFor,
    testing::Values(
        PositionCase{21, DirEast, true, 0, -1}, PositionCase{21, DirNorthEast, true, 1, -1},
        PositionCase{21, DirWest, false, -1, -1}, PositionCase{28, DirWest, true, 1, -1},
        PositionCase{37, DirEast, true, 0, -1}, PositionCase{37, DirSouthEast, true, 1, -1},
        PositionCase{37, DirNorthEast, true, 2, -1}, PositionCase{37, DirWest, false, -1, -1},
        PositionCase{55, DirEast, true, 0, -1}, PositionCase{55, DirSouth, true, 1, -1},
        PositionCase{55, DirWest, false, -1, -1}, PositionCase{63, DirSouth, true, 0, -1},
        PositionCase{63, DirEast, true, 1, -1}, PositionCase{45, DirWest, true, 0, 1},
        PositionCase{45, DirEast, true, 0, 2}, PositionCase{45, DirNorthWest, true, 3, 2},
        PositionCase{45, DirSouthEast, true, 3, 1}, PositionCase{46, DirNorth, true, 3, 2},
        PositionCase{47, DirSouthWest, true, 3, 1}, PositionCase{48, DirNorthEast, true, 0, 1},
        PositionCase{48, DirEast, true, 3, 2}, PositionCase{48, DirWest, true, 3, 1},
        PositionCase{49, DirWest, true, 0, -1}, PositionCase{49, DirSouth, true, 2, -1},
        PositionCase{50, DirSouthEast, true, 0, -1}, PositionCase{50, DirNorthEast, true, 2, -1},
        PositionCase{4, DirWest, false, -1, -1}, PositionCase{51, DirWest, false, -1, -1},
        PositionCase{21, DirSouth, false, -1, -1}, PositionCase{0, DirWest, false, -1, -1}),
    PrintedCaseName());

// The position that PositionFor names for a branch is the one that the transit from the
// common end takes into that branch.
TEST(PositionForRules, AgreesWithTheTransitOfEveryTurnout) {
    for (int glyph = 21; glyph <= 70; ++glyph) {
        // Double slips, crossings and buffer stops have no single common end, so the way there and
        // back below does not apply to them.
        if (glyph >= 45 && glyph <= 54) continue;
        const uint8_t mask = GlyphMask(glyph);
        for (int i = 0; i < 8; ++i) {
            const uint8_t side = DirectionOfIndex(i);
            int position = -1;
            int alternative = -1;
            if (!(mask & side) || !TrackCell::PositionFor(glyph, side, position, alternative))
                continue;
            // Any position would do here, because a branch leads to the common end regardless. For
            // 37 and south-east the common end is west, and PositionFor gives 1; from the west,
            // position 1 leads back to south-east.
            const uint8_t common = CellOf(glyph).Transit(side, 0);
            EXPECT_EQ(CellOf(glyph).Transit(common, position), side) << glyph << " " << i;
        }
    }
}

TEST(PositionForRules, ADoubleSlipsAlternativeDivergesFromTheSameEnd) {
    for (int glyph = 45; glyph <= 48; ++glyph) {
        for (int i = 0; i < 8; ++i) {
            const uint8_t side = DirectionOfIndex(i);
            int position = -1;
            int alternative = -1;
            if (!TrackCell::PositionFor(glyph, side, position, alternative)) continue;
            // The first position is the straight one: from the west on 45 it is 0 and leads east,
            // while the alternative 1 leads to south-east.
            EXPECT_EQ(CellOf(glyph).Transit(side, position), OppositeDirection(side)) << glyph;
            const uint8_t diverging = CellOf(glyph).Transit(side, alternative);
            EXPECT_NE(diverging, OppositeDirection(side)) << glyph << " " << i;
            // A result of 0 would also differ from the opposite side, so this makes sure that the
            // alternative really leads somewhere.
            EXPECT_NE(diverging & GlyphMask(glyph), 0) << glyph << " " << i;
        }
    }
}

TEST(SideBits, GiveTheEndsNextToTheWayThrough) {
    uint8_t entrySides = 0;
    uint8_t exitSides = 0;
    // Double slip 45 on its W-E track: NW and SE are unused.
    CellOf(45).SideBits(DirWest, 0, entrySides, exitSides);
    // North-west lies next to the entry in the west, and south-east next to the exit in the east.
    EXPECT_EQ(entrySides, DirNorthWest);
    EXPECT_EQ(exitSides, DirSouthEast);
    // On its NW-SE track: W and E.
    CellOf(45).SideBits(DirNorthWest, 3, entrySides, exitSides);
    EXPECT_EQ(entrySides, DirWest);
    EXPECT_EQ(exitSides, DirEast);
    // Turnout 21 straight from W: the diverging branch lies beside the exit.
    CellOf(21).SideBits(DirWest, 0, entrySides, exitSides);
    // The call before left west in this variable, so the function has to write 0 when it finds
    // nothing beside the entry.
    EXPECT_EQ(entrySides, 0);
    EXPECT_EQ(exitSides, DirNorthEast);
}

// Reading cells of each layout version.

std::vector<uint8_t> Words(const std::vector<int16_t>& words) {
    // Two bytes per number, the form of current cells and of run-state records.
    BinaryWriter out;
    for (int16_t word : words)
        out.Write(word);
    return out.Bytes();
}

// The six-byte form of versions before 90: a word for the glyph, then four single bytes. With one
// byte each, element and block cannot hold -1, which is why 255 had to mean none.
std::vector<uint8_t> OldCell(int16_t glyphWord, uint8_t kind, uint8_t orientation, uint8_t element,
                             uint8_t block) {
    std::vector<uint8_t> bytes = Words({glyphWord});
    bytes.insert(bytes.end(), {kind, orientation, element, block});
    return bytes;
}

struct ReadCase {
    const char* name;
    int version;
    std::vector<uint8_t> bytes;
    // The number after conversion. Version 51 adds 4 to glyphs from 15 on and then 2 as version 55
    // does, so 15 becomes 19 and then 21, while 14 stays. Version 51's 67 becomes 71, which lies
    // past the table and gets no second step. From version 60 on the number is kept.
    int glyph;
    int kind;
    int orientation;
    // Before version 96 a stored 255 reads as -1; from 96 on it stays 255, an ordinary number.
    int element;
    // Glyphs that carry no block of their own read as -1 whatever is stored: turnout 30 and the
    // empty cell lose their 44, buffer stop 52 keeps it. The decision uses the converted glyph, so
    // 16 from version 51 loses its block as turnout 22.
    int block;
};

void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

class CellRead : public testing::TestWithParam<ReadCase> {};

TEST_P(CellRead, ConvertsTheVersionsForm) {
    const ReadCase& c = GetParam();
    BinaryReader in(c.bytes);
    TrackCell cell;
    ASSERT_TRUE(cell.Read(in, c.version));
    // All bytes must be used up, which proves that the version chose the right record length; a
    // remainder would be read as the start of the next cell.
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(cell.Glyph, c.glyph);
    EXPECT_EQ(cell.Kind, c.kind);
    EXPECT_EQ(cell.Orientation, c.orientation);
    EXPECT_EQ(cell.Element, c.element);
    EXPECT_EQ(cell.Block, c.block);
}

// A number beyond its range is no reason to refuse a cell: block 1000 or glyph 71 is read as it
// stands. The high byte of the glyph word is dropped, so 0x0204 and 0x0104 both give glyph 4.
INSTANTIATE_TEST_SUITE_P(
    Versions, CellRead,
    testing::Values(
        ReadCase{"Current", 104, Words({4, 2, 0x21, 17, 300}), 4, 2, 0x21, 17, 300},
        ReadCase{"HighByteOfTheGlyphDropped", 104, Words({0x0204, 0, 0, 255, 5}), 4, 0, 0, 255, 5},
        ReadCase{"From96On255IsANumber", 96, Words({10, 0, 0, 255, 255}), 10, 0, 0, 255, 255},
        ReadCase{"Before96Is255None", 95, Words({10, 0, 0, 255, 255}), 10, 0, 0, -1, -1},
        ReadCase{"NinetyHasTenBytes", 90, Words({4, 9, 0, 3, 1}), 4, 9, 0, 3, 1},
        ReadCase{"OldBytes", 89, OldCell(0x0104, 3, 7, 255, 12), 4, 3, 7, -1, 12},
        ReadCase{"Old255Block", 70, OldCell(18, 0, 0, 9, 255), 18, 0, 0, 9, -1},
        ReadCase{"V51GainsFourAndTwo", 51, OldCell(15, 2, 0, 4, 6), 21, 2, 0, 4, -1},
        ReadCase{"V51PlainTrackKept", 51, OldCell(14, 0, 0, 255, 6), 14, 0, 0, -1, 6},
        ReadCase{"V51CurveBecomesTurnout", 51, OldCell(16, 0, 0, 2, 6), 22, 0, 0, 2, -1},
        ReadCase{"V55GainsTwo", 55, OldCell(19, 0, 0, 255, 6), 21, 0, 0, -1, -1},
        ReadCase{"V60Kept", 60, OldCell(19, 0, 0, 3, 6), 19, 0, 0, 3, 6},
        ReadCase{"TurnoutLosesItsBlock", 104, Words({30, 2, 1, 12, 44}), 30, 2, 1, 12, -1},
        ReadCase{"BufferStopKeepsItsBlock", 104, Words({52, 0, 0, 255, 44}), 52, 0, 0, 255, 44},
        ReadCase{"EmptyCellLosesItsBlock", 104, Words({0, 0, 0, 255, 44}), 0, 0, 0, 255, -1},
        // Numbers no store has are kept as stored.
        ReadCase{"GlyphAboveTheTable", 104, Words({71, 0, 0, 255, -1}), 71, 0, 0, 255, -1},
        ReadCase{"HighestGlyph", 104, Words({255, 2, 0, 12, -1}), 255, 2, 0, 12, -1},
        ReadCase{"V51GlyphConvertedPastTheTable", 51, OldCell(67, 0, 0, 0, 0), 71, 0, 0, 0, -1},
        ReadCase{"V59GlyphConvertedPastTheTable", 59, OldCell(70, 2, 1, 7, 0), 72, 2, 1, 7, -1},
        ReadCase{"BlockAbove999", 104, Words({4, 0, 0, 255, 1000}), 4, 0, 0, 255, 1000},
        ReadCase{"BlockBelowNone", 104, Words({4, 0, 0, 255, -2}), 4, 0, 0, 255, -2},
        ReadCase{"ConnectionNumber30", 104, Words({4, 9, 0, 30, -1}), 4, 9, 0, 30, -1},
        ReadCase{"ConnectionWithoutNumber", 89, OldCell(4, 9, 0, 255, 255), 4, 9, 0, -1, -1},
        ReadCase{"SecondCurveBlockAbove999", 104, Words({19, 0, 0, 1000, 1}), 19, 0, 0, 1000, 1}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

// A layout holding odd numbers must not change merely by being loaded and saved. The values are
// therefore not brought into range on reading, and the low byte of the orientation, here up to
// 0x8F, is written in full.
TEST(CellRead, WritesBackWhatItKeptUnchanged) {
    for (const std::vector<int16_t>& words : {std::vector<int16_t>{71, 0, 0, 255, -1},
                                              {255, 2, 0x8F, 12, -1},
                                              {4, 0, 0, 255, 1000},
                                              {4, 9, 0, 30, -1},
                                              {4, 9, 1, -1, 3},
                                              {19, 0, 0, 1000, 1},
                                              {20, 0, 0, -5, 999}}) {
        BinaryReader in(Words(words));
        TrackCell cell;
        ASSERT_TRUE(cell.Read(in, 104));
        BinaryWriter out;
        cell.Write(out);
        EXPECT_EQ(out.Bytes(), Words(words)) << words[0] << " " << words[3] << " " << words[4];
    }
}

// What a stored number that no store has stands for where the plan is used: none.
TEST(CellNumbers, OutsideTheirRangesTheyAreAbsent) {
    struct Case {
        int glyph, kind, element, block;
        // What the accessors should return, with -1 for absent.
        int firstBlock, secondBlock, connection;
    };
    // Blocks run from 0 to 999. In the case with 20 and 4000 the first block is absent while the
    // second, from Element 0, is valid. A connection number needs kind 9: 25 is accepted there, 30
    // and -1 are not, and kind 2 with 5 gives none.
    const Case cases[] = {
        {4, 0, 255, 999, 999, -1, -1}, {4, 0, 255, 1000, -1, -1, -1}, {4, 0, 255, -2, -1, -1, -1},
        {19, 0, 1000, 3, 3, -1, -1},   {20, 0, 0, 4000, -1, 0, -1},   {4, 9, 25, -1, -1, -1, 25},
        {4, 9, 30, -1, -1, -1, -1},    {4, 9, -1, -1, -1, -1, -1},    {4, 2, 5, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        TrackCell cell;
        cell.Glyph = static_cast<uint8_t>(c.glyph);
        cell.Kind = static_cast<int16_t>(c.kind);
        cell.Element = static_cast<int16_t>(c.element);
        cell.Block = static_cast<int16_t>(c.block);
        SCOPED_TRACE(testing::Message()
                     << c.glyph << "/" << c.kind << "/" << c.element << "/" << c.block);
        EXPECT_EQ(cell.BlockNumber(), c.firstBlock);
        EXPECT_EQ(cell.SecondBlockNumber(), c.secondBlock);
        EXPECT_EQ(cell.ConnectionNumber(), c.connection);
        // The double curves' second track lies east-south (19) and west-south (20).
        EXPECT_EQ(cell.BlockOfCell(DirNorth), c.firstBlock);
        EXPECT_EQ(cell.BlockOfCell(DirSouth),
                  IsDoubleCurve(c.glyph) ? c.secondBlock : c.firstBlock);
    }
}

TEST(CellNumbers, AGlyphAboveTheTableConnectsNowhere) {
    for (int glyph : {71, 128, 255}) {
        const TrackCell cell = CellOf(glyph, 3);
        // All bits are set beforehand, so the calls must clear both outputs and not just leave
        // them alone.
        uint8_t entrySides = 0xFF, exitSides = 0xFF;
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(cell.Transit(DirectionOfIndex(i), 0), 0) << glyph;
            int position = 0, alternative = 0;
            EXPECT_FALSE(TrackCell::PositionFor(glyph, DirectionOfIndex(i), position, alternative));
            cell.SideBits(DirectionOfIndex(i), 1, entrySides, exitSides);
            EXPECT_EQ(entrySides | exitSides, 0) << glyph;
        }
    }
}

struct RefusedCase {
    const char* name;
    int version;
    std::vector<uint8_t> bytes;
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.name;
}

class CellRefused : public testing::TestWithParam<RefusedCase> {};

// The cell gets values of its own first, so a partial read would show in them. The glyph would be
// the first to change, since it leads the record.
TEST_P(CellRefused, FailsAndLeavesTheCellAlone) {
    const RefusedCase& c = GetParam();
    BinaryReader in(c.bytes);
    TrackCell cell;
    cell.Glyph = 10;
    cell.Block = 3;
    EXPECT_FALSE(cell.Read(in, c.version));
    // The failure stays recorded in the reader as well as in the return value.
    EXPECT_FALSE(in.Ok());
    EXPECT_EQ(cell.Glyph, 10);
    EXPECT_EQ(cell.Block, 3);
    EXPECT_EQ(cell.Element, 255);
}

// Eight of the ten bytes for the current form and four of the six for the old one.
INSTANTIATE_TEST_SUITE_P(ShortReads, CellRefused,
                         testing::Values(RefusedCase{"ShortCurrent", 104, Words({4, 0, 0, 255})},
                                         RefusedCase{"ShortOld", 89, Words({4, 0})}),
                         [](const testing::TestParamInfo<RefusedCase>& info) {
                             return info.param.name;
                         });

// Just the low byte of the orientation belongs to the layout, so 0x9A08 is written as 0x08. RunA
// is left out too, which makes five words.
TEST(CellWrite, TenBytesWithoutTheMarks) {
    TrackCell cell;
    cell.Glyph = 200;
    cell.Kind = 24;
    cell.Orientation = static_cast<int16_t>(0x9A08);
    cell.Element = -1;
    cell.Block = 999;
    cell.RunA = 5;
    BinaryWriter out;
    cell.Write(out);
    EXPECT_EQ(out.Bytes(), Words({200, 24, 0x08, -1, 999}));
}

// Run state is three words: RunA, RunB and the high bits of the orientation. From 0xA005 just
// 0xA000 is written, as the low part is saved with the layout.
TEST(CellRunState, CarriesTheRunWordsAndTheMarks) {
    TrackCell cell;
    cell.Orientation = static_cast<int16_t>(0xA005);
    cell.RunA = 0x0145;
    cell.RunB = static_cast<int16_t>(0x8003);
    BinaryWriter out;
    cell.WriteRunState(out);
    EXPECT_EQ(out.Bytes(),
              Words({0x0145, static_cast<int16_t>(0x8003), static_cast<int16_t>(0xA000)}));

    // The marks read are added to those already set.
    TrackCell read;
    // The cell already has the mark 0x1000 and the direction part 3. Adding 0xA000 from the record
    // gives 0xB003, so neither is lost.
    read.Orientation = 0x1003;
    BinaryReader in(out.Bytes());
    ASSERT_TRUE(read.ReadRunState(in, 18));
    EXPECT_EQ(read.Orientation, static_cast<int16_t>(0xB003));
    EXPECT_EQ(read.RunA, 0x0145);
    EXPECT_EQ(read.RunB, static_cast<int16_t>(0x8003));
}

// Nothing is taken from the reader for version 10, so it stays at position 0 for whatever follows.
// The run words are reset to 0, while the marks in the orientation are kept.
TEST(CellRunState, Version10CarriesNone) {
    TrackCell cell;
    cell.RunA = 4;
    cell.RunB = 2;
    cell.Orientation = 0x2001;
    BinaryReader in(Words({1, 2, 3}));
    ASSERT_TRUE(cell.ReadRunState(in, 10));
    EXPECT_EQ(in.Position(), 0u);
    EXPECT_EQ(cell.RunA, 0);
    EXPECT_EQ(cell.RunB, 0);
    EXPECT_EQ(cell.Orientation, 0x2001);
}

// Two of the three words are present, and RunA must not take the first one before the whole record
// is known to be there.
TEST(CellRunState, AShortReadFailsAndChangesNothing) {
    TrackCell cell;
    cell.RunA = 4;
    BinaryReader in(Words({1, 2}));
    EXPECT_FALSE(cell.ReadRunState(in, 11));
    EXPECT_EQ(cell.RunA, 4);
}

}  // namespace

namespace {

// The ring stack as it lies in RunA: two bits per entry from the lowest pair up, 1 red, 2 blue.
int16_t Rings(std::initializer_list<int> rings) {
    // Red then blue gives 1 + (2 << 2) = 9. Unsigned, because the eighth entry reaches bits 14 and
    // 15, the top of the word.
    unsigned stack = 0;
    int entry = 0;
    for (int ring : rings)
        stack |= static_cast<unsigned>(ring) << (2 * entry++);
    return static_cast<int16_t>(stack);
}

TEST(CellCaps, RedAndBlueCapsExcludeEachOther) {
    TrackCell cell;
    cell.Orientation = 0x0005;
    EXPECT_EQ(cell.GetTopMark(), CapNone);
    // One cap at a time: the second is refused whichever colour it has, although IsMarkSlotTaken
    // answers for the asked colour alone.
    ASSERT_TRUE(cell.AddMark(CapBlue));
    EXPECT_EQ(cell.GetTopMark(), CapBlue);
    EXPECT_TRUE(cell.IsMarkSlotTaken(CapBlue));
    EXPECT_FALSE(cell.IsMarkSlotTaken(CapRed));
    EXPECT_FALSE(cell.AddMark(CapRed));  // either cap blocks the other
    EXPECT_FALSE(cell.AddMark(CapBlue));
    cell.RemoveMark(CapBlue);
    EXPECT_EQ(cell.GetTopMark(), CapNone);
    ASSERT_TRUE(cell.AddMark(CapRed));
    EXPECT_EQ(static_cast<uint16_t>(cell.Orientation), 0x8005);  // the element's bits stay
    // No cap and an unknown mark number are refused as well.
    EXPECT_FALSE(cell.AddMark(CapNone));
    EXPECT_FALSE(cell.AddMark(5));
}

TEST(CellCaps, RingsStackUpToEightAndComeOffFromTheTop) {
    TrackCell cell;
    ASSERT_TRUE(cell.AddMark(CapRed));
    for (int i = 0; i < 8; ++i) {
        // Both ring colours share the eight entries, so the slot counts as taken only when the
        // stack is full, not when it holds a ring.
        EXPECT_FALSE(cell.IsMarkSlotTaken(CapRedRing));
        ASSERT_TRUE(cell.AddMark(i % 2 == 0 ? CapRedRing : CapBlueRing));
    }
    // Four times red and blue fill the word with 0x9999; a ninth ring has no room.
    EXPECT_EQ(cell.RunA, Rings({1, 2, 1, 2, 1, 2, 1, 2}));
    EXPECT_TRUE(cell.IsMarkSlotTaken(CapRedRing));
    EXPECT_TRUE(cell.IsMarkSlotTaken(CapBlueRing));
    EXPECT_FALSE(cell.AddMark(CapBlueRing));
    EXPECT_EQ(cell.GetTopMark(), CapBlueRing);  // the stack hides the cap beneath
    cell.RemoveMark(CapRedRing);                // the top ring, whatever its colour
    EXPECT_EQ(cell.GetTopMark(), CapRedRing);
    for (int i = 0; i < 7; ++i)
        cell.RemoveMark(CapBlueRing);
    // Taking off the last ring also clears the stack flag, and the red cap set at the beginning
    // shows again.
    EXPECT_EQ(cell.RunA, 0);
    EXPECT_EQ(cell.Orientation & OrientationMarkStack, 0);
    EXPECT_EQ(cell.GetTopMark(), CapRed);
}

TEST(CellCaps, ARingFillsTheLowestFreeEntryOfAStackWithAGap) {
    TrackCell cell;
    // The flag is set by hand because AddMark, filling from the bottom, would not leave a gap.
    cell.Orientation = static_cast<int16_t>(OrientationMarkStack);
    cell.RunA = Rings({1, 0, 2});  // as a run-state file may hold it
    EXPECT_EQ(cell.GetTopMark(), CapBlueRing);
    ASSERT_TRUE(cell.AddMark(CapRedRing));
    // The top is the highest entry in use, but a new ring goes into the lowest free one: 0x21
    // becomes 0x25, and the blue ring stays on top.
    EXPECT_EQ(cell.RunA, Rings({1, 1, 2}));
    cell.RunA = 0;  // the stack flag without rings shows nothing
    EXPECT_EQ(cell.GetTopMark(), CapNone);
}

}  // namespace
