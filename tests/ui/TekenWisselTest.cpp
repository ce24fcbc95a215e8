// Turnouts with their legs and overlays, signals with their aspects, and route keys.

#include <algorithm>

#include "support/CaseNames.h"
#include "tests/ui/TekenFixture.h"

namespace {

// One turnout drawn in one style. The first recorded call is checked separately, by its sheet
// only, so an empty `expected` means that nothing may follow the base symbol.
struct LegCase {
    int glyph;
    int type;
    int position;
    bool occupied;
    int style;
    std::vector<SheetCall> expected;  // after the base symbol
};

void PrintTo(const LegCase& c, std::ostream* out) {
    *out << "glyph " << c.glyph << " type " << c.type << " position " << c.position
         << (c.occupied ? " occupied" : "") << " style " << c.style;
}

class TurnoutLegs : public TekenTest, public ::testing::WithParamInterface<LegCase> {};

TEST_P(TurnoutLegs, FollowThePositionAndTheState) {
    const LegCase& c = GetParam();
    DefineAccessory(7, c.type, c.position);
    if (c.occupied) SetTurnoutOccupied(7);
    Draw(Cell(c.glyph, 2, 7), c.style);
    ASSERT_FALSE(recorder.calls.empty());
    EXPECT_EQ(recorder.calls.front().sheet, std::to_string(c.style) + "/weiche");
    // begin() + 1 needs at least one call, which the ASSERT ensures. The rest is compared as a
    // whole, so a leg too many, a missing one or another order fails.
    EXPECT_EQ(std::vector<SheetCall>(recorder.calls.begin() + 1, recorder.calls.end()), c.expected);
}

const std::string L0 = "0/stellung", L1 = "1/stellung", L3 = "3/stellung", L4 = "4/stellung",
                  L5 = "5/stellung";

// The two numbers in a call are column and row. In these cases occupied legs come from row 1 and
// free ones from row 3, while glyph and position choose the columns: glyph 21 expects column 4 in
// position 0, but columns 0 and 3 in position 1.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TurnoutLegs,
    ::testing::Values(
        // Occupied in position 1: trunk west and the south-east leg in the occupied row.
        LegCase{22, TURNOUT_SIMPLE, 1, true, 1, {{L1, 0, 1, SRCPAINT}, {L1, 5, 1, SRCPAINT}}},
        // Styles 3 and 5 always show the position; free legs in the free row.
        LegCase{21, TURNOUT_SIMPLE, 0, false, 3, {{L3, 4, 3, SRCPAINT}}},
        LegCase{21, TURNOUT_SIMPLE, 1, false, 5, {{L5, 0, 3, SRCPAINT}, {L5, 3, 3, SRCPAINT}}},
        LegCase{39, TURNOUT_THREE_WAY, 2, true, 0, {{L0, 2, 1, SRCPAINT}, {L0, 5, 1, SRCPAINT}}},
        LegCase{
            46, TURNOUT_SLIP_TWO_COILS, 3, true, 0, {{L0, 2, 1, SRCPAINT}, {L0, 6, 1, SRCPAINT}}},
        // A crossing in position 0 draws no legs.
        LegCase{49, TURNOUT_CROSSING, 0, true, 1, {}},
        LegCase{50, TURNOUT_CROSSING, 1, true, 1, {{L1, 1, 1, SRCPAINT}, {L1, 5, 1, SRCPAINT}}},
        // Curved turnouts: the quarter leg, the trunk only with the straight position.
        LegCase{55, TURNOUT_SIMPLE, 1, true, 4, {{L4, 12, 1, SRCPAINT}}},
        LegCase{60, TURNOUT_SIMPLE, 0, true, 4, {{L4, 0, 1, SRCPAINT}, {L4, 4, 1, SRCPAINT}}},
        LegCase{57, TURNOUT_SIMPLE, 1, false, 3, {{L3, 20, 3, SRCPAINT}}},
        LegCase{63, TURNOUT_SIMPLE, 1, true, 3, {{L3, 16, 1, SRCPAINT}, {L3, 4, 1, SRCPAINT}}}),
    PrintedCaseName());

TEST_F(TekenTest, AnOutOfPositionTurnoutBlinksItsLegsUnlessOccupied) {
    DefineAccessory(2, TURNOUT_SIMPLE, 1);
    WISSELGEGEVENS record = turnouts.GetRecord(2);
    record.InPosition = 0;
    // `record` is a copy, so the cleared InPosition reaches the turnout only through SetRecord.
    turnouts.SetRecord(2, record);
    // The turnout is not occupied, so style 1 is told to show the position all the same; the
    // blinking is counted by these legs.
    appearance.AlwaysShowPosition = 1;
    const TrackCell cell = Cell(21, 2, 2);
    auto legs = [&] {
        return std::count_if(recorder.calls.begin(), recorder.calls.end(),
                             [](const SheetCall& c) { return c.sheet == "1/stellung"; });
    };
    const int phase = turnouts.GetBlinkPhase();
    Draw(cell, 1);
    const auto first = legs();
    turnouts.BlinkTick();
    Draw(cell, 1);
    const auto second = legs();
    // Of the two draws on either side of the tick, one shows the leg and the other does not.
    // Minimum and maximum keep the test independent of the phase it starts in.
    EXPECT_EQ(std::min(first, second), 0);
    EXPECT_EQ(std::max(first, second), 1);
    EXPECT_NE(phase, turnouts.GetBlinkPhase());
    // Style 3 draws it as if it were not blinking.
    Draw(cell, 3);
    EXPECT_TRUE(Drew({"3/stellung", 3, 3, SRCPAINT}));
}

TEST_F(TekenTest, OverlaysOfARouteLockedAndALockedTurnout) {
    DefineAccessory(4, TURNOUT_SIMPLE, 0);
    turnouts.SetStateWithoutCommand(4, 0, 1);
    Draw(Cell(26, 2, 4), 4);
    // Domino: only route-locked, status 0: neither legs nor overlays.
    EXPECT_EQ(recorder.calls, (std::vector<SheetCall>{{"4/weiche", 1, 1, SRCCOPY}}));
    turnouts.SetLocked(4, true);
    SetTurnoutOccupied(4);
    Draw(Cell(26, 2, 4), 3);
    EXPECT_TRUE(Drew({"3/festleger", 9, 1, SRCPAINT}));
    EXPECT_TRUE(Drew({"3/sperr", 1, 1, SRCPAINT}));
    Draw(Cell(26, 2, 4), 1);
    EXPECT_TRUE(Drew({"1/festleger", 1, 1, SRCPAINT}));
}

struct SignalCase {
    int type;
    int subtype;
    int orientation;
    int position;
    int style;
    SheetCall picture;
};

void PrintTo(const SignalCase& c, std::ostream* out) {
    *out << "type " << c.type << " subtype " << c.subtype << " orientation " << c.orientation
         << " position " << c.position << " style " << c.style;
}

class SignalAspects : public TekenTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalAspects, TakeTheirColumnFromTheSubtypeAndTheRowFromThePosition) {
    const SignalCase& c = GetParam();
    options.ExpertMode = 1;
    DefineAccessory(9, c.type, c.position);
    // The cell holds subtype and orientation in one number, so the orientation must stay within 0
    // to 3 to remain separable: 13 and 1 give 53, 6 and 2 give 26.
    Draw(Cell(4, 2, 9, -1, c.subtype * 4 + c.orientation), c.style);
    ASSERT_FALSE(recorder.calls.empty());
    EXPECT_EQ(recorder.calls.front(), c.picture);
}

// The row is not simply the position: position 2 of the entry signal gives row 1 in style 1 but
// row 2 in style 7, and position 7 of the exit signal gives row 6 in style 1 but row 0 in style 3.
// The style can move the column too: the Sperrsignal is at 28 in style 5 and at 20 in style 0.
INSTANTIATE_TEST_SUITE_P(
    Types, SignalAspects,
    ::testing::Values(
        SignalCase{TURNOUT_BLOCK_SIGNAL, 5, 0, 1, 1, {"1/signal", 13, 1, SRCCOPY}},
        SignalCase{TURNOUT_ENTRY_SIGNAL, 6, 2, 2, 1, {"1/signal", 11, 1, SRCCOPY}},  // expert Hp2
        SignalCase{TURNOUT_ENTRY_SIGNAL, 6, 2, 2, 7, {"7/signal", 11, 2, SRCCOPY}},
        SignalCase{TURNOUT_EXIT_SIGNAL_SH1, 13, 1, 7, 1, {"1/signal", 6, 6, SRCCOPY}},
        SignalCase{TURNOUT_EXIT_SIGNAL_SH1, 13, 1, 7, 3, {"3/signal", 6, 0, SRCCOPY}},
        SignalCase{TURNOUT_SPERRSIGNAL, 9, 3, 1, 5, {"5/signal", 28, 1, SRCCOPY}},
        SignalCase{TURNOUT_SPERRSIGNAL, 9, 3, 1, 0, {"0/signal", 20, 1, SRCCOPY}},
        SignalCase{TURNOUT_SBB_MAIN, 5, 0, 3, 4, {"4/signal", 13, 1, SRCCOPY}},
        SignalCase{TURNOUT_SBB_DWARF, 7, 0, 6, 5, {"5/signal", 5, 6, SRCCOPY}},
        SignalCase{TURNOUT_EXTRA_SIGNAL, 31, 1, 0, 2, {"2/signal", 14, 3, SRCCOPY}},
        // Semaphores: the style-1 sheet in style 1, the style-0 sheet elsewhere but on ESTW.
        SignalCase{TURNOUT_BLOCK_SIGNAL, 1, 0, 1, 1, {"1/formsignal", 13, 1, SRCCOPY}},
        SignalCase{TURNOUT_BLOCK_SIGNAL, 1, 0, 1, 6, {"0/formsignal", 13, 1, SRCCOPY}},
        SignalCase{TURNOUT_BLOCK_SIGNAL, 2, 1, 0, 3, {"3/signal", 6, 0, SRCCOPY}}),
    PrintedCaseName());

// Both draws use style 2 and the same cell, so only the style in the options can make the
// difference: with 1 the picture at column 13, row 4 must be absent, with 4 it must be there.
TEST_F(TekenTest, ADistantSignalOfSubtypeTenFollowsTheOptionsStyle) {
    DefineAccessory(3, TURNOUT_DISTANT_SIGNAL, 0);
    const TrackCell cell = Cell(4, 2, 3, -1, 10 * 4);
    options.DefaultAppearance.Style = 1;
    Draw(cell, 2);
    EXPECT_FALSE(Drew({"2/signal", 13, 4, SRCCOPY}));
    options.DefaultAppearance.Style = 4;
    Draw(cell, 2);
    EXPECT_TRUE(Drew({"2/signal", 13, 4, SRCCOPY}));
}

TEST_F(TekenTest, ASignalsFootShowsItsBlocksStateAndARouteItsIndication) {
    DefineAccessory(1, TURNOUT_BLOCK_SIGNAL, 1);
    turnouts.SetRouteStatus(1, BRS_TRAIN, 1);
    SetBlock(6, true, 0);
    Draw(Cell(4, 2, 1, 6, 5 * 4 + 2), 1);
    // The order counts too: SRCCOPY lays down the signal, SRCPAINT ORs a picture over it, and
    // SRCAND clears pixels before the last SRCPAINT ORs its own in. Subtype 5 in orientation 2
    // takes column 15, two beyond the 13 of orientation 0 above.
    EXPECT_EQ(recorder.calls, (std::vector<SheetCall>{{"1/signal", 15, 1, SRCCOPY},
                                                      {"1/signal", 2, 1, SRCPAINT},
                                                      {"1/signal", 2, 4, SRCAND},
                                                      {"1/signal", 6, 5, SRCPAINT}}));
}

struct KeyCase {
    int kind;
    int orientation;
    bool occupied;
    int style;
    SheetCall picture;
};

void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << "kind " << c.kind << " orientation " << c.orientation << (c.occupied ? " occupied" : "")
         << " style " << c.style;
}

class RouteKeys : public TekenTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(RouteKeys, TakeTheirColumnFromOrientationAndState) {
    const KeyCase& c = GetParam();
    SetBlock(2, c.occupied, 0);
    // Unlike a signal's, a key's orientation goes into the cell as it is; its state comes from
    // block 2, set just before.
    Draw(Cell(4, c.kind, 0, 2, c.orientation), c.style);
    ASSERT_FALSE(recorder.calls.empty());
    EXPECT_EQ(recorder.calls.front(), c.picture);
}

// All five columns fit orientation / 2, rounded down, plus 4 when occupied: 4 and 5 free give 2, 6
// occupied gives 3 + 4 = 7. The row varies with kind and style: kind 28 takes row 2 in style 1 but
// row 1 in style 0.
INSTANTIATE_TEST_SUITE_P(Kinds, RouteKeys,
                         ::testing::Values(KeyCase{1, 4, false, 1, {"1/tasten", 2, 0, SRCCOPY}},
                                           KeyCase{1, 4, true, 1, {"1/tasten", 6, 0, SRCCOPY}},
                                           KeyCase{28, 5, false, 1, {"1/tasten", 2, 2, SRCCOPY}},
                                           KeyCase{28, 5, false, 0, {"0/tasten", 2, 1, SRCCOPY}},
                                           KeyCase{66, 6, true, 6, {"6/tasten", 7, 1, SRCCOPY}}),
                         PrintedCaseName());

// The cell has no block (-1), so column 13 comes from the highlight and not from an occupied
// state.
TEST_F(TekenTest, TheDominoStylesFirstClickHighlightsAKey) {
    Draw(Cell(4, 1, 0, -1, 2), 4, HighlightFirstClick);
    EXPECT_EQ(recorder.calls.front(), (SheetCall{"4/tasten", 13, 0, SRCCOPY}));
}

}  // namespace
