/*
 * Checks the accessory store apart from switching: the static type table, then records, names,
 * signal aspects, speeds, resets, plan cells, references and sensor numbers. The store tests fill
 * records through the fixture's Define, put positions in with SetStateWithoutCommand so that no
 * command is needed, and read the results back through the getters. After a reset, station_ tells
 * how many commands wait. Accessory numbers run from 0 to 999, while the texts for the operator
 * show the number plus one. Two tables drive the parameterized tests for signal aspects and for
 * the initialisation option.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/Hulptoets.h"
#include "model/Wissel.h"
#include "model/WisselFakes.h"
#include "support/CaseNames.h"

namespace {

// --- The type table ---

struct KindRow {
    int code;
    // For an own definition the table says 1; the real count stands in the accessory's record.
    int positions;
    const char* name;
};

TEST(TurnoutTypeTable, RowsByCodeAndUnknownCodes) {
    // Asserted rather than expected, because row 19 is read below and exists only while there are
    // 20 rows.
    ASSERT_EQ(TurnoutTypeTable::GetCount(), 20);
    const KindRow rows[] = {
        {TURNOUT_NONE, 0, "(kein)"},
        {TURNOUT_SLIP_FOUR_COILS, 4, "Kreuzungsweiche 4 Spulen"},
        {TURNOUT_LEVEL_CROSSING, 2, "Bahnübergang"},
        {TURNOUT_EXIT_SIGNAL_SH1, 5, "Ausfahrsignal (Hp0/Hp1/Hp2/Sh1)"},
        {TURNOUT_SBB_MAIN, 7, "SBB - Hauptsignal"},
        {TURNOUT_OWN_DEFINITION, 1, "-eigene Definition-"},
        {20, 0, "-"},
        {255, 0, "-"},
    };
    // Codes without a row, here 20 and 255, give no positions and the name "-". The streamed code
    // tells which row failed, since all of them share one test.
    for (const KindRow& row : rows) {
        EXPECT_EQ(TurnoutTypeTable::GetPositionCount(row.code), row.positions) << row.code;
        EXPECT_EQ(TurnoutTypeTable::GetName(row.code), row.name) << row.code;
    }
    // The editor's order: the row order, not the code order.
    EXPECT_EQ(TurnoutTypeTable::GetRow(4).Code, TURNOUT_SLIP_FOUR_COILS);
    EXPECT_EQ(TurnoutTypeTable::GetRow(19).Code, TURNOUT_OWN_DEFINITION);
}

TEST(TurnoutTypeTable, PositionNames) {
    // The old entry shows that the list is replaced, not appended to.
    std::vector<std::string> names{"stale"};
    TurnoutTypeTable::ListPositionNames(TURNOUT_ENTRY_SIGNAL, 0, names);
    EXPECT_EQ(names, (std::vector<std::string>{"Hp0", "Hp1", "Hp2", "Zs1"}));
    TurnoutTypeTable::ListPositionNames(TURNOUT_LEVEL_CROSSING, 0, names);
    EXPECT_EQ(names, (std::vector<std::string>{"Öffnen", "Schließen"}));
    // Only here does the count argument matter: 3 gives three numbered names. The kinds above pass
    // 0 and still get the names of their row.
    TurnoutTypeTable::ListPositionNames(TURNOUT_OWN_DEFINITION, 3, names);
    EXPECT_EQ(names, (std::vector<std::string>{"Stellung 1", "Stellung 2", "Stellung 3"}));
    // An unknown kind empties the list, although the count is 3 and three names were in it.
    TurnoutTypeTable::ListPositionNames(42, 3, names);
    EXPECT_TRUE(names.empty());
}

// --- Records and queries ---

class TurnoutStore : public TurnoutFixture {};

TEST_F(TurnoutStore, ClearingKeepsStationAndProtocol) {
    Define(5, TURNOUT_SIMPLE, {12, 12}, [](WISSELGEGEVENS& r) {
        r.Interface = 2;
        r.Protocol = 0x0301;
        // All outputs are set to 0, so the pattern expected after clearing can only come from
        // ClearTurnout.
        r.Outputs = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        r.Name = "W5";
    });
    turnouts_.ClearTurnout(5);
    const WISSELGEGEVENS& record = turnouts_.GetRecord(5);
    EXPECT_FALSE(record.Defined);
    EXPECT_EQ(record.Interface, 2);
    EXPECT_EQ(record.Protocol, 0x0301);
    // Cleared outputs are not all zero: the first and third go back to 1.
    EXPECT_EQ(record.Outputs, (std::array<int16_t, 10>{1, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(record.Addresses[0], 0);
    EXPECT_EQ(record.Name, "");
    // The used count is the highest defined number plus one, so it drops to 0 with the last
    // record.
    EXPECT_EQ(turnouts_.GetUsedCount(), 0);
}

TEST_F(TurnoutStore, FindFreeNumberGivesOnlyFreeNumbers) {
    for (int n = 0; n < 998; ++n)
        Define(n, TURNOUT_SIMPLE);
    // The search runs upwards from the given number: 0 to 997 are taken, so 998 is the first free
    // one.
    EXPECT_EQ(turnouts_.FindFreeNumber(0), 998);
    Define(998, TURNOUT_SIMPLE);
    EXPECT_EQ(turnouts_.FindFreeNumber(0), 999);
    // A negative start searches from the beginning instead of failing.
    EXPECT_EQ(turnouts_.FindFreeNumber(-5), 999);
    Define(999, TURNOUT_SIMPLE);
    EXPECT_EQ(turnouts_.FindFreeNumber(0), -1);
    turnouts_.ClearTurnout(3);
    EXPECT_EQ(turnouts_.FindFreeNumber(0), 3);
    // The search does not wrap round: number 3 is free, but a start at 4 finds nothing and gives
    // -1.
    EXPECT_EQ(turnouts_.FindFreeNumber(4), -1);
}

TEST_F(TurnoutStore, UndefinedAndOutOfRangeNumbersGiveTheNoneAnswers) {
    // 7 is a valid number without a record, the others lie outside the range. 40000 also exceeds a
    // 16-bit signed value, so narrowing it before the range check would turn it negative.
    for (int n : {-1, 7, 1000, 40000}) {
        EXPECT_FALSE(turnouts_.IsDefined(n));
        EXPECT_EQ(turnouts_.GetType(n), 0);
        EXPECT_EQ(turnouts_.GetTypeName(n), "?");
        EXPECT_EQ(turnouts_.GetPosition(n), 0);
        // 255 stands for "depends on nothing", since 0 is a real position.
        EXPECT_EQ(turnouts_.GetDependencyPosition(n), 255);
        EXPECT_EQ(turnouts_.GetLabelText(0, n), "");
        EXPECT_FALSE(turnouts_.SetTurnoutPosition(n, 0, false, true));
        // 100 means that there is no such accessory; a refusal by an existing one gives 101.
        EXPECT_EQ(turnouts_.SwitchToNextPosition(n, true, false, 0), 100);
        EXPECT_EQ(turnouts_.FindShuntSignal(n), -1);
        EXPECT_FALSE(turnouts_.CheckSignalAspect(n, nullptr, 0, false));
    }
    EXPECT_EQ(turnouts_.GetPositionName(7, 0), "(unbenutzt)");
    EXPECT_EQ(turnouts_.GetDivergingSpeed(1000), 0);
    // An accessory without a record answers with the station set in the options.
    Options.TurnoutStation = 3;
    EXPECT_EQ(turnouts_.GetInterface(7), 3);
}

TEST_F(TurnoutStore, NamesAndLabels) {
    Define(0, TURNOUT_OWN_DEFINITION, {33}, [](WISSELGEGEVENS& r) {
        r.PositionCount = 4;
        r.Name = "Drehbühne";
    });
    // A record may be defined with a kind that has no row; its type name is then "?" and not the
    // table's "-".
    Define(1, 42);
    Define(2, TURNOUT_THREE_WAY);
    // Positions count from 0 but their names from 1, so position 2 is "Stellung 3".
    EXPECT_EQ(turnouts_.GetPositionName(0, 2), "Stellung 3");
    EXPECT_EQ(turnouts_.GetPositionName(2, 2), "Rechts");
    // A three-way turnout has positions 0 to 2. Position 3 still lies within the ten slots of a
    // record and is unused; 10 lies beyond them and gives "?".
    EXPECT_EQ(turnouts_.GetPositionName(2, 3), "(unbenutzt)");
    EXPECT_EQ(turnouts_.GetPositionName(2, 10), "?");
    EXPECT_EQ(turnouts_.GetTypeName(1), "?");
    EXPECT_EQ(turnouts_.GetTypeName(2), "3 Wegweiche");
    // The first argument selects the text: 1 the number plus one, 2 the first address, 3 the name.
    EXPECT_EQ(turnouts_.GetLabelText(1, 0), "1");
    EXPECT_EQ(turnouts_.GetLabelText(2, 0), "33");
    EXPECT_EQ(turnouts_.GetLabelText(2, 2), "0");
    EXPECT_EQ(turnouts_.GetLabelText(3, 0), "Drehbühne");

    int address = 0;
    bool inverted = false;
    EXPECT_TRUE(turnouts_.GetPositionAddress(0, 0, address, inverted));
    EXPECT_EQ(address, 33);
    EXPECT_FALSE(inverted);
    // The result tells that the position exists, not that an address is set: position 3 of four is
    // accepted with address 0.
    EXPECT_TRUE(turnouts_.GetPositionAddress(0, 3, address, inverted));
    EXPECT_EQ(address, 0);
    EXPECT_TRUE(inverted);
    EXPECT_FALSE(turnouts_.GetPositionAddress(0, 4, address, inverted));
    EXPECT_FALSE(turnouts_.GetPositionAddress(2, 3, address, inverted));  // three positions
}

TEST_F(TurnoutStore, DependencyPositionAndShownPosition) {
    Define(0, TURNOUT_SIMPLE);
    Define(1, TURNOUT_ENTRY_SIGNAL, {}, [](WISSELGEGEVENS& r) { r.Dependency = 0; });
    Start();
    turnouts_.SetStateWithoutCommand(0, 1, 0);
    EXPECT_EQ(turnouts_.GetDependencyPosition(1), 1);
    // Accessory 0 names no other one, so there is no position to report.
    EXPECT_EQ(turnouts_.GetDependencyPosition(0), 255);
    Options.TurnoutInitialisation = 0;
    turnouts_.Reset(true, false);  // sends again: actual unknown
    EXPECT_EQ(turnouts_.GetRecord(0).ActualPosition, PositionUnknown);
    // The shown position stays at the requested 1 while the hardware's position is unknown.
    EXPECT_EQ(turnouts_.GetShownPosition(0), 1);
    EXPECT_TRUE(turnouts_.ShowsPosition(0, 1));
}

// --- Signal aspects ---

struct AspectCase : NamedCase {
    int type;
    int position;
    int shuntType;  // 0: no shunting signal stands at it
    int shuntPosition;
    // Either a plain position number or a group: 254 takes any proceed aspect, 253 one with
    // restricted speed, 252 a shunting aspect.
    int wanted;
    // Reports a shunting aspect with speed -1 instead of 30, so that the caller can tell it from a
    // slow proceed aspect.
    bool negativeShunting;
    bool shows;
    // Stays 0 both for stop and when the wanted aspect is not shown.
    int speed;
};

class TurnoutSignalAspects : public TurnoutFixture,
                             public testing::WithParamInterface<AspectCase> {};

// Builds one main signal as accessory 0 and, if the case asks for it, a shunting signal 1 that
// depends on it. Both are put into position without commands before the aspect is checked.
TEST_P(TurnoutSignalAspects, ShowsAndAllows) {
    const AspectCase& c = GetParam();
    Define(0, c.type, {10, 10, 11, 11, 12});
    if (c.shuntType) Define(1, c.shuntType, {20, 20}, [](WISSELGEGEVENS& r) { r.Dependency = 0; });
    Start();
    // Only the Hp2 case gets this 60 back; Hp1 gives 200 whatever is set here.
    turnouts_.SetSignalSpeed(0, 60);
    turnouts_.SetStateWithoutCommand(0, c.position, 0);
    if (c.shuntType) turnouts_.SetStateWithoutCommand(1, c.shuntPosition, 0);
    // No case expects -99, so the speed must be written even when the check answers false.
    int speed = -99;
    EXPECT_EQ(turnouts_.CheckSignalAspect(0, &speed, c.wanted, c.negativeShunting), c.shows);
    EXPECT_EQ(speed, c.speed);
}

// The shunting signal counts together with its main signal. With the main signal at 0 and the
// shunting signal at 1, asking for 0 fails because the pair no longer means stop, while asking for
// 254 or 252 succeeds with speed 30. Group 253 accepts position 4 of the SBB signal with 90 but
// refuses Hp1, which carries no restriction.
INSTANTIATE_TEST_SUITE_P(
    Table, TurnoutSignalAspects,
    testing::Values(
        AspectCase{"StopShown", TURNOUT_BLOCK_SIGNAL, 0, 0, 0, 0, false, true, 0},
        AspectCase{"StopWithClearedShuntSignal", TURNOUT_BLOCK_SIGNAL, 0, TURNOUT_SPERRSIGNAL, 1, 0,
                   false, false, 0},
        AspectCase{"Hp1AnyProceed", TURNOUT_ENTRY_SIGNAL, 1, 0, 0, 254, false, true, 200},
        AspectCase{"Hp2AnyProceedHasSignalSpeed", TURNOUT_ENTRY_SIGNAL, 2, 0, 0, 254, false, true,
                   60},
        AspectCase{"Sh1IsShunting", TURNOUT_EXIT_SIGNAL_SH1, 3, 0, 0, 254, false, true, 30},
        AspectCase{"Sh1NegativeShunting", TURNOUT_EXIT_SIGNAL_SH1, 3, 0, 0, 254, true, true, -1},
        AspectCase{"ShuntSignalGivesProceed", TURNOUT_BLOCK_SIGNAL, 0, TURNOUT_SPERRSIGNAL, 1, 254,
                   false, true, 30},
        AspectCase{"ShuntAspectOfShuntSignal", TURNOUT_BLOCK_SIGNAL, 0, TURNOUT_SPERRSIGNAL, 1, 252,
                   false, true, 30},
        AspectCase{"SperrsignalShunting", TURNOUT_SPERRSIGNAL, 1, 0, 0, 252, false, true, 30},
        AspectCase{"SbbRestrictedAt90", TURNOUT_SBB_MAIN, 4, 0, 0, 253, false, true, 90},
        AspectCase{"Hp1NotRestricted", TURNOUT_ENTRY_SIGNAL, 1, 0, 0, 253, false, false, 0},
        AspectCase{"PlainPosition", TURNOUT_BLOCK_SIGNAL, 1, 0, 0, 1, false, true, 200},
        AspectCase{"OtherPosition", TURNOUT_BLOCK_SIGNAL, 1, 0, 0, 2, false, false, 0}),
    [](const testing::TestParamInfo<AspectCase>& info) { return info.param.name; });

TEST_F(TurnoutStore, SpeedsOfAspectsAndTurnouts) {
    Define(0, TURNOUT_SBB_MAIN);
    Define(1, TURNOUT_ENTRY_SIGNAL);
    // On a plain turnout, Dependency holds the diverging speed instead of an accessory number.
    // Without a value the speed is 40.
    Define(2, TURNOUT_SIMPLE, {}, [](WISSELGEGEVENS& r) { r.Dependency = 60; });
    Define(3, TURNOUT_SIMPLE);
    Start();
    turnouts_.SetStateWithoutCommand(0, 3, 0);
    EXPECT_EQ(turnouts_.GetAspectSpeed(0), 60);
    EXPECT_EQ(turnouts_.GetAspectSpeed(1), 40);
    EXPECT_EQ(turnouts_.GetAspectSpeed(3), 40);
    // The SBB signal has an aspect for each of these speeds: 90 gives position 4, 60 gives 3 and
    // 40 gives 2.
    EXPECT_EQ(turnouts_.GetAspectForSpeed(0, 90), 4);
    EXPECT_EQ(turnouts_.GetAspectForSpeed(0, 60), 3);
    EXPECT_EQ(turnouts_.GetAspectForSpeed(0, 40), 2);
    // For the entry signal the limit is 80: from there on it shows Hp1, at 79 already Hp2.
    EXPECT_EQ(turnouts_.GetAspectForSpeed(1, 80), 1);
    EXPECT_EQ(turnouts_.GetAspectForSpeed(1, 79), 2);
    // A plain turnout has no aspect to choose, so the answer is position 0.
    EXPECT_EQ(turnouts_.GetAspectForSpeed(3, 100), 0);
    EXPECT_EQ(turnouts_.GetDivergingSpeed(2), 60);
    EXPECT_EQ(turnouts_.GetDivergingSpeed(3), 40);
}

// --- Reset ---

TEST_F(TurnoutStore, ColdResetTakesBasicPositionsAndQueuesEveryAccessory) {
    // The low part of the value is the position and 0x80 the lock: 0x81 means position 1, locked.
    Define(0, TURNOUT_SIMPLE, {1, 1}, [](WISSELGEGEVENS& r) { r.BasicPosition = 0x81; });
    // A request for 2 must leave the actual position at 1, which differs from it in both bits.
    Define(1, TURNOUT_SLIP_FOUR_COILS, {2, 2, 3, 3},
           [](WISSELGEGEVENS& r) { r.BasicPosition = 2; });
    Define(2, TURNOUT_UNCOUPLER, {4});
    Define(4, TURNOUT_BLOCK_SIGNAL, {5, 5});
    // These marks are set before the reset to show that a cold one clears them.
    turnouts_.SetRouteStatus(0, 6);
    turnouts_.SetTrailed(4, true);
    turnouts_.Reset(false, true);

    // Number 3 is undefined, but the count is still the highest number, 4, plus one.
    EXPECT_EQ(turnouts_.GetUsedCount(), 5);
    EXPECT_EQ(turnouts_.GetPosition(0), 1);
    EXPECT_TRUE(turnouts_.IsLocked(0));
    EXPECT_EQ(turnouts_.GetRouteStatus(0), 0);
    EXPECT_FALSE(turnouts_.IsTrailed(4));
    EXPECT_EQ(turnouts_.GetRecord(0).ActualPosition, PositionUnknown);
    // Both halves of a four-coil slip differ, so both are commanded.
    EXPECT_EQ(turnouts_.GetRecord(1).ActualPosition, 1);
    EXPECT_TRUE(turnouts_.IsPending(0));
    EXPECT_FALSE(turnouts_.IsPending(2));
    EXPECT_TRUE(turnouts_.IsInEndPosition(2));
    // Accessories 0, 1 and 4 wait for a command. The uncoupler has no position to restore and is
    // not queued.
    EXPECT_EQ(station_.PendingTurnouts(), 3);
}

struct InitialisationCase {
    // Option 0 sends even on a later start, 1 only on the first start, 2 not even then.
    int option;
    bool firstStart;
    bool sendsAgain;
};

// GoogleTest finds this function through the type of its argument, so it has to stay in the same
// namespace as the struct.
void PrintTo(const InitialisationCase& c, std::ostream* out) {
    *out << "option " << c.option << (c.firstStart ? " first start" : " later start");
}

class TurnoutResetWithRestore : public TurnoutFixture,
                                public testing::WithParamInterface<InitialisationCase> {};

TEST_P(TurnoutResetWithRestore, SendsAgainByTheInitialisationOption) {
    Define(0, TURNOUT_SIMPLE, {1, 1});
    Start();
    turnouts_.SetStateWithoutCommand(0, 1, 0);
    Options.TurnoutInitialisation = static_cast<int16_t>(GetParam().option);
    // A restoring reset keeps position 1 in every case; the option only decides whether the
    // command goes out again. If it does, the turnout is pending and no longer counts as being in
    // its end position.
    turnouts_.Reset(true, GetParam().firstStart);
    EXPECT_EQ(turnouts_.IsPending(0), GetParam().sendsAgain);
    EXPECT_EQ(station_.PendingTurnouts(), GetParam().sendsAgain ? 1 : 0);
    EXPECT_EQ(turnouts_.IsInEndPosition(0), !GetParam().sendsAgain);
    EXPECT_EQ(turnouts_.GetPosition(0), 1);
}

INSTANTIATE_TEST_SUITE_P(Options, TurnoutResetWithRestore,
                         testing::Values(InitialisationCase{0, false, true},
                                         InitialisationCase{1, true, true},
                                         InitialisationCase{1, false, false},
                                         InitialisationCase{2, true, false}),
                         PrintedCaseName());

TEST_F(TurnoutStore, RestoringResetClearsFaultsButTheTrailedOne) {
    Define(0, TURNOUT_SIMPLE, {1, 1});
    Start();
    // 15 sets all four fault bits; the trailed one is 8 and is the only one left after the reset.
    turnouts_.SetFaultFlags(0, 15);
    turnouts_.Reset(true, false);
    EXPECT_EQ(turnouts_.GetFaultFlags(0), 8);
    // The surviving fault also decides the actual position, which becomes trailed rather than
    // unknown.
    EXPECT_EQ(turnouts_.GetRecord(0).ActualPosition, PositionTrailed);
    bool trailed = false;
    EXPECT_TRUE(turnouts_.IsBlinking(0, trailed));
    EXPECT_TRUE(trailed);

    turnouts_.SetFaultFlags(0, 15);
    turnouts_.Reset(true, false, true);  // "-T" keeps them all
    EXPECT_EQ(turnouts_.GetFaultFlags(0), 15);
}

TEST_F(TurnoutStore, MonitorSensorIndex) {
    Define(0, TURNOUT_SIMPLE, {}, [](WISSELGEGEVENS& r) {
        r.MonitorMode = 1;
        r.MonitorInputs = {100, 101, -1, -1};
    });
    Define(1, TURNOUT_SIMPLE, {}, [](WISSELGEGEVENS& r) { r.MonitorInputs = {102, -1, -1, -1}; });
    // A level crossing is found by its inputs without the monitor mode that a turnout needs.
    Define(2, TURNOUT_LEVEL_CROSSING, {}, [](WISSELGEGEVENS& r) {
        r.MonitorInputs = {103, 101, -1, -1};
    });
    Start();
    EXPECT_EQ(turnouts_.MonitorSensorIndex(100), 0);
    EXPECT_EQ(turnouts_.MonitorSensorIndex(101), 2);   // the later record wins
    EXPECT_EQ(turnouts_.MonitorSensorIndex(102), -1);  // no monitoring by sensors
    EXPECT_EQ(turnouts_.MonitorSensorIndex(103), 2);
    EXPECT_EQ(turnouts_.MonitorSensorIndex(2080), -1);
}

// --- Cells, references, renumbering ---

TEST_F(TurnoutStore, CellsOfAccessoriesTheirDistantSignalsAndKeys) {
    Define(0, TURNOUT_BLOCK_SIGNAL);
    Define(1, TURNOUT_DISTANT_SIGNAL, {}, [](WISSELGEGEVENS& r) { r.Dependency = 0; });
    Define(2, TURNOUT_SIMPLE);
    HULPTOETSEN keys;
    AuxKeyRecord key;
    key.Defined = 1;
    key.Kind = AUXKEY_TURNOUT_GROUP;
    key.Targets[0] = 2;
    key.Targets[1] = AuxKeyRecord::AnyTarget;
    key.Targets[2] = 0;
    keys.SetRecord(4, key);
    // The keys must be known before cells are added, since a key's cell is entered for the
    // accessories among its targets.
    turnouts_.SetNeighbours({&blocks_, &routes_, &sensors_, &plan_, &keys, nullptr});

    turnouts_.ClearCellLists();
    // Each accessory keeps five cells; the first five stay and later ones are ignored.
    for (int column = 0; column < 6; ++column)
        turnouts_.AddCell(column, 1, 2, 2, 0);
    turnouts_.AddCell(7, 8, 0, 2, 12 << 2);  // a signal symbol that shows its distant signal
    // This cell belongs to key 4, so it goes to the targets 2 and 0. Accessory 2 is already full,
    // and AnyTarget names no accessory.
    turnouts_.AddCell(9, 9, 4, 82, 0);
    // An accessory number beyond 999 must be ignored without touching another list.
    turnouts_.AddCell(3, 3, 1000, 2, 0);

    EXPECT_EQ(turnouts_.GetCellCount(2), 5);  // the sixth is dropped
    int column = 0;
    int row = 0;
    ASSERT_TRUE(turnouts_.GetCell(2, 4, column, row));
    EXPECT_EQ(column, 4);
    EXPECT_EQ(turnouts_.GetCellCount(1), 1);
    ASSERT_TRUE(turnouts_.GetCell(1, 0, column, row));
    EXPECT_EQ(column, 7);
    EXPECT_EQ(row, 8);
    EXPECT_EQ(turnouts_.GetCellCount(0), 2);  // its own and the key's
    ASSERT_TRUE(turnouts_.GetCell(0, 1, column, row));
    EXPECT_EQ(column, 9);
    // An index equal to the count is refused.
    EXPECT_FALSE(turnouts_.GetCell(0, 2, column, row));
}

TEST_F(TurnoutStore, ReferencesAreListedAndRemoved) {
    Define(0, TURNOUT_BLOCK_SIGNAL);
    Define(1, TURNOUT_SIMPLE, {}, [](WISSELGEGEVENS& r) { r.Coupled = 0; });
    Define(3, TURNOUT_DISTANT_SIGNAL, {}, [](WISSELGEGEVENS& r) { r.Dependency = 0; });
    // A route goal counts as a reference only while it names an accessory. Record 5 has the same
    // number as a key and is therefore neither listed nor cleared.
    Define(4, TURNOUT_BLOCK_SIGNAL, {}, [](WISSELGEGEVENS& r) { r.SsbGoal = 0; });
    Define(5, TURNOUT_BLOCK_SIGNAL, {}, [](WISSELGEGEVENS& r) {
        r.SsbGoal = 0;
        r.SsbGoalIsKey = 1;  // key 1, not accessory 1
    });
    EXPECT_EQ(turnouts_.GetReferencesText(0, false), "Magnetartikel: 2, 4, 5");
    EXPECT_EQ(turnouts_.GetRecord(1).Coupled, 0);
    // With true, the call returns the same text and then sets each listed reference to -1.
    EXPECT_EQ(turnouts_.GetReferencesText(0, true), "Magnetartikel: 2, 4, 5");
    EXPECT_EQ(turnouts_.GetRecord(1).Coupled, -1);
    EXPECT_EQ(turnouts_.GetRecord(3).Dependency, -1);
    EXPECT_EQ(turnouts_.GetRecord(4).SsbGoal, -1);
    EXPECT_EQ(turnouts_.GetRecord(5).SsbGoal, 0);
    // Without references the heading alone remains.
    EXPECT_EQ(turnouts_.GetReferencesText(0, false), "Magnetartikel: ");
}

TEST_F(TurnoutStore, SensorNumbersShiftAfterInsertionAndRemoval) {
    Define(0, TURNOUT_SIMPLE, {}, [](WISSELGEGEVENS& r) {
        r.OccupancySensor = 16;
        r.MonitorInputs = {7, 8, 40, -1};
    });
    // The first argument is the last number that stays, the second the size of the shift: 7 is
    // kept, 8 becomes 16 and 40 becomes 48. The unused entry -1 must not move.
    turnouts_.RenumberSensors(7, 8, true);
    EXPECT_EQ(turnouts_.GetRecord(0).OccupancySensor, 24);
    EXPECT_EQ(turnouts_.GetRecord(0).MonitorInputs, (std::array<int16_t, 4>{7, 16, 48, -1}));
    // Removing the inserted sensors again restores the numbers.
    turnouts_.RenumberSensors(7, 8, false);
    EXPECT_EQ(turnouts_.GetRecord(0).OccupancySensor, 16);
    EXPECT_EQ(turnouts_.GetRecord(0).MonitorInputs, (std::array<int16_t, 4>{7, 8, 40, -1}));
}

TEST_F(TurnoutStore, StationStartUpTables) {
    Define(0, TURNOUT_SIMPLE, {5});
    Define(1, TURNOUT_SIMPLE, {6}, [](WISSELGEGEVENS& r) { r.Interface = 1; });
    Define(2, TURNOUT_SIMPLE, {2100});
    // Each pair gives an object id and an address. Records are matched by address, so 2100 finds
    // no pair and its id stays 0.
    const AccessoryObjectId ids[] = {{1005, 5}, {1006, 6}};
    turnouts_.AssignAccessoryIds(ids);
    EXPECT_EQ(turnouts_.GetRecord(0).ObjectId, 1005);
    EXPECT_EQ(turnouts_.GetRecord(1).ObjectId, 1006);
    EXPECT_EQ(turnouts_.GetRecord(2).ObjectId, 0);

    std::vector<uint8_t> kinds(400, 0);
    // There is one entry for eight addresses: 5 falls into entry 0 and 2100 into entry 262.
    turnouts_.MarkSelectrixAddresses(0, kinds);
    EXPECT_EQ(kinds[0], 2);
    EXPECT_EQ(kinds[2100 / 8], 2);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 2), 2);
}

}  // namespace
