/*
 * Tests timetable rows in their text form and the runner that carries them out. The row tests
 * parse a line, compare the fields and write it back, or check that a malformed line is refused.
 * The runner tests put one table in slot 0, step the DIENSTREGELING by hand with a chosen time of
 * day and millisecond clock, and compare the commands given since the last check with the expected
 * ones. One fake object plays all four neighbours, so their commands land in a single list in the
 * order they were given.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "model/Log.h"
#include "operation/Dienstregeling.h"
#include "support/RecordingMainWindow.h"
#include "support/ScratchFolder.h"

namespace {

// --- Parser and formatter ---

struct ParsedRow {
    const char* text;
    TABELREGEL row;
    const char* written;
};

class RowText : public testing::TestWithParam<ParsedRow> {};

TEST_P(RowText, ParsesAndWritesBack) {
    const ParsedRow& expected = GetParam();
    TABELREGEL row;
    // A refused line ends the test here, because the comparisons below would only look at an
    // emptied row.
    ASSERT_TRUE(row.ParseRow(expected.text)) << expected.text;
    EXPECT_EQ(row, expected.row) << expected.text;
    EXPECT_EQ(row.FormatRow(), expected.written);
}

// Row times are minutes since midnight: 12:30 is 750 and 8:05 is 485.
constexpr int T1230 = 12 * 60 + 30;

// A row holds the time, the type and two parameters. Blocks, turnouts, routes and locos count from
// 1 in the text and from 0 in the row, so ASL 2 80 gives 1 and 79, while PSE and LOK keep their
// number as typed. A time of -1 means none was given, and 255 marks an absent parameter. Lower
// case, leading blanks and a point in the time are accepted, but writing back gives one fixed
// layout with six columns for the time.
INSTANTIATE_TEST_SUITE_P(
    Rows, RowText,
    testing::Values(ParsedRow{"12.30 bvk 5 60", {T1230, TT_BVK, 4, 60}, "12:30 BVK   5 60"},
                    ParsedRow{"12:30 BVK 5 60", {T1230, TT_BVK, 4, 60}, "12:30 BVK   5 60"},
                    ParsedRow{"BVK 5", {-1, TT_BVK, 4, 255}, "      BVK   5"},
                    ParsedRow{"  WSL 7 r", {-1, TT_WSL, 6, 1}, "      WSL   7 R"},
                    ParsedRow{"STR 3 aan", {-1, TT_STR, 2, 1}, "      STR   3 AAN"},
                    ParsedRow{"STR 3 UIT", {-1, TT_STR, 2, 0}, "      STR   3 UIT"},
                    ParsedRow{"ASL 2 80", {-1, TT_ASL, 1, 79}, "      ASL   2 80"},
                    ParsedRow{"PSE 5", {-1, TT_PSE, 5, 255}, "      PSE   5"},
                    ParsedRow{"LOK 14", {-1, TT_LOK, 14, 255}, "      LOK  14"},
                    ParsedRow{"BZT 9", {-1, TT_BZT, 8, 255}, "      BZT   9"},
                    ParsedRow{"FCN 3 17", {-1, TT_FCN, 2, 17}, "      FCN   3 17"},
                    ParsedRow{"KER extra text", {-1, TT_KER, 255, 255}, "      KER"},
                    ParsedRow{"8:05 LLS", {485, TT_LLS, 255, 255}, "08:05 LLS"},
                    ParsedRow{"LHS", {-1, TT_LHS, 255, 255}, "      LHS"},
                    ParsedRow{"07:00", {420, TT_EMPTY, 0, 0}, "07:00 "}));

class RowError : public testing::TestWithParam<const char*> {};

// The row starts out filled, so an empty type afterwards shows that a failed parse clears it
// instead of leaving the old command in place.
TEST_P(RowError, IsRefusedAndLeavesAnEmptyRow) {
    TABELREGEL row{600, TT_LOK, 3, 4};
    EXPECT_FALSE(row.ParseRow(GetParam()));
    EXPECT_EQ(row.Type, TT_EMPTY);
}

// The refused lines sit close to accepted ones: 24:00 and 12:60 are just past the clock, ASL 2 81
// is one past the highest loco, and a second blank after the time is an error although leading
// blanks are not. ASL needs both of its numbers, whereas BVK may leave out the second.
INSTANTIATE_TEST_SUITE_P(Rows, RowError,
                         testing::Values("24:00 BVK 5", "12:60 BVK 5", "BVK 5 128", "12:30  BVK 5",
                                         "STR 3 an", "ASL 2 81", "ASL 2", "WSL 7 X", "BVK",
                                         "XYZ 1", "12 BVK 5"));

// --- Runner ---

class FakeStores : public TimetableBlocksInterface,
                   public TimetableRoutesInterface,
                   public TimetableTurnoutsInterface,
                   public TimetableDrivingInterface {
  public:
    int GetLoco(int block) const override { return block == trainBlock ? trainLoco : 255; }
    // A block can be occupied by the table's own train or by busyBlock, which lets a test satisfy
    // a BZT row without placing that train.
    bool IsOccupied(int block) const override { return block == trainBlock || block == busyBlock; }
    bool IsWaitingForSignal(int block) const override { return block == trainBlock && atSignal; }
    void HoldTrain(int block) override { done.push_back("hold " + std::to_string(block)); }
    void AllowDeparture(int block) override { done.push_back("go " + std::to_string(block)); }
    int FindNextBlockWithTrain(int loco) override { return loco == trainLoco ? trainBlock : -1; }
    // The attempt is recorded before the answer is given, so refused routes show up in the list
    // too.
    bool SetRouteByIndex(int n, bool set, const char* tag) override {
        done.push_back("route " + std::to_string(n) + (set ? " on " : " off ") + tag);
        return routeAccepted;
    }
    bool SetPositionIfFree(int n, int position) override {
        done.push_back("turnout " + std::to_string(n) + " " + std::to_string(position));
        return true;
    }
    void SetRequestedSpeedKmh(int loco, int kmh) override {
        done.push_back("kmh " + std::to_string(loco) + " " + std::to_string(kmh));
    }
    void VeranderLokRichting(int loco, int direction) override {
        done.push_back("reverse " + std::to_string(loco) + " " + std::to_string(direction));
    }
    void SetLocoSpeed(int loco, int step) override {
        done.push_back("step " + std::to_string(loco) + " " + std::to_string(step));
    }
    void SetFunctionMask(int loco, uint32_t mask) override {
        done.push_back("functions " + std::to_string(loco) + " " + std::to_string(mask));
    }
    void SetBlockSpeed(int loco, int kmh) override {
        done.push_back("block speed " + std::to_string(loco) + " " + std::to_string(kmh));
    }

    int trainBlock = -1;
    int trainLoco = 7;
    int busyBlock = -1;
    bool atSignal = false;
    bool routeAccepted = true;
    std::vector<std::string> done;
};

// The timetable lines of the log, without the time.
class TimetableLog {
  public:
    // The folder member is already constructed when this body runs, so its path can be used here.
    // Logger is shared by the whole program, which is why the destructor switches it off again.
    TimetableLog() { Logger.On(LOG_FPL, {}, (folder_ / "Quorailix.log").string()); }
    ~TimetableLog() { Logger.Off(); }
    std::vector<std::string> Lines() const {
        std::ifstream in(folder_ / "Quorailix.log");
        const std::string label = "  FPL  ";
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            const size_t at = line.find(label);
            if (at != std::string::npos) lines.push_back(line.substr(at + label.size()));
        }
        return lines;
    }
    // Compares the whole text after the label, so the padding inside a message such as "Regel  6"
    // counts. The file is read afresh on each call.
    bool Has(const std::string& text) const {
        for (const std::string& line : Lines())
            if (line == text) return true;
        return false;
    }

  private:
    ScratchFolder folder_{"fpllog"};
};

class Runner : public testing::Test {
  protected:
    void SetUp() override {
        // The same fake serves as all four interfaces. The clock is a lambda that reads now_ on
        // each call, so a test moves time on by changing that member.
        timetable_.SetNeighbours({&stores_, &stores_, &stores_, &stores_, [this] { return now_; }});
    }
    // A table in slot 0 of rows given as text, loco 7.
    DIENSTTABEL& Table(const std::vector<const char*>& rows, int repeat = 0) {
        // The table is built locally and handed over, then ResetAll makes it ready to run from its
        // first row. The reference returned is to the table in the slot, so tests can watch and
        // change what the runner works on.
        DIENSTTABEL table;
        table.Loco = 7;
        table.Repeat = static_cast<int16_t>(repeat);
        for (const char* text : rows) {
            EXPECT_TRUE(table.Rows[table.RowCount].ParseRow(text)) << text;
            ++table.RowCount;
        }
        timetable_.SetTable(0, table);
        timetable_.ResetAll(false, 0);
        return *timetable_.GetTable(0);
    }
    // One step of the table in slot 0: the round robin comes back to it after 64 calls.
    void Step(int minutesOfDay) {
        for (int call = 0; call < DIENSTREGELING::SlotCount; ++call)
            timetable_.RunNext(minutesOfDay);
    }
    // Swapping empties the recorded list, so each check sees only the commands given since the
    // previous one.
    std::vector<std::string> Done() {
        std::vector<std::string> done;
        done.swap(stores_.done);
        return done;
    }

    RecordingMainWindow window_;
    FakeStores stores_;
    int64_t now_ = 100000;
    DIENSTREGELING timetable_;
};

TEST_F(Runner, RowsWithoutTimeOrWaitRunInOneStepAndTheTableHalts) {
    TimetableLog log;
    DIENSTTABEL& table = Table({"WSL 3 L", "STR 2 AAN", "LOK 9", "FCN 4 5", "LLS", "LHS"});
    Step(0);
    // One step goes through all six rows because none has to wait. WSL 3 L becomes turnout index 2
    // with position 2, and LLS and LHS set block speeds of 30 and 120.
    EXPECT_EQ(Done(), (std::vector<std::string>{"turnout 2 2", "route 1 on TABELREGEL::voerUit",
                                                "step 7 9", "functions 3 5", "block speed 7 30",
                                                "block speed 7 120"}));
    // Without a repeat the table stops after its last row and goes back to row 0, so the second
    // step below gives no commands.
    EXPECT_EQ(table.Running, 0);
    EXPECT_EQ(table.CurrentRow, 0);
    EXPECT_TRUE(log.Has("Commando WSL(  3,   3) uitgevoerd"));
    EXPECT_TRUE(log.Has("Regel  6"));
    EXPECT_TRUE(log.Has("Dienstregeling klaar"));
    Step(0);
    EXPECT_TRUE(Done().empty());
}

TEST_F(Runner, ARepeatingTableMovesItsStartOnAndBeginsTheNextPassOnlyAtTheNextStep) {
    TimetableLog log;
    DIENSTTABEL& table = Table({"08:00 LOK 3"}, 60);
    Step(8 * 60);
    EXPECT_EQ(Done(), std::vector<std::string>{"step 7 3"});
    // The offset is added to the row times: 08:00 is 480, and 480 + 60 makes the row due at 540,
    // or 09:00. Hence 08:59 does nothing.
    EXPECT_EQ(table.StartOffset, 60);
    EXPECT_EQ(table.Running, 1);
    EXPECT_TRUE(log.Has("Start opnieuw om 60"));
    Step(8 * 60 + 59);
    EXPECT_TRUE(Done().empty());
    Step(9 * 60);
    EXPECT_EQ(Done(), std::vector<std::string>{"step 7 3"});
}

TEST_F(Runner, EachTableStepsOncePer64Calls) {
    Table({"LOK 1", "BZT 4", "LOK 3"});
    timetable_.RunNext(0);  // slot 0: LOK 1, then BZT 4 waits
    EXPECT_EQ(Done(), std::vector<std::string>{"step 7 1"});
    // BZT 4 waits for block index 3. It becomes occupied right away, but the 63 calls that follow
    // belong to the other slots, so only the 65th call in total notices it.
    stores_.busyBlock = 3;
    for (int call = 1; call < DIENSTREGELING::SlotCount; ++call)
        timetable_.RunNext(0);
    EXPECT_TRUE(Done().empty());
    timetable_.RunNext(0);
    EXPECT_EQ(Done(), std::vector<std::string>{"step 7 3"});
}

TEST_F(Runner, APauseEndsWhenItsSecondsHavePassed) {
    DIENSTTABEL& table = Table({"PSE 5", "LOK 1"});
    Step(0);
    // The deadline is in milliseconds: 100000 + 5 * 1000. It is reached at exactly that value, not
    // one later, and goes back to 0 once the pause is over.
    EXPECT_EQ(table.WaitDeadline, 105000);
    now_ = 104999;
    Step(0);
    EXPECT_TRUE(Done().empty());
    now_ = 105000;
    Step(0);
    EXPECT_EQ(Done(), std::vector<std::string>{"step 7 1"});
    EXPECT_EQ(table.WaitDeadline, 0);
}

TEST_F(Runner, KerTurnsTheLocoOnceAndWaitsThreeSeconds) {
    Table({"KER", "LOK 1"});
    Step(0);
    // The wait is 3000 ms from the reversal. At 2999 the row is still waiting, and the single
    // reverse command shows that stepping a waiting row does not turn the loco again.
    now_ += 2999;
    Step(0);
    EXPECT_EQ(Done(), std::vector<std::string>{"reverse 7 99"});
    now_ += 1;
    Step(0);
    EXPECT_EQ(Done(), std::vector<std::string>{"step 7 1"});
}

TEST_F(Runner, BvkZeroHoldsTheTrainUntilItStandsAtTheExitSignalAndASpeedLetsItGo) {
    TimetableLog log;
    DIENSTTABEL& table = Table({"BVK 5 0", "BVK 5 60", "LOK 2"});
    Step(0);
    EXPECT_TRUE(Done().empty());  // the loco is not in block 5 yet
    stores_.trainBlock = 4;
    Step(0);
    EXPECT_EQ(Done(), std::vector<std::string>{"hold 4"});
    // The hold is given once and remembered here, so the next step does not repeat it. The row
    // stays current until the train stands at the signal.
    EXPECT_EQ(table.StoppedInBlock, 1);
    EXPECT_TRUE(log.Has("Dienstrg trein stopt in baanvak 5"));
    Step(0);
    EXPECT_TRUE(Done().empty());
    EXPECT_EQ(table.CurrentRow, 0);
    stores_.atSignal = true;
    Step(0);
    // With the signal reached, the first row is done and the rest runs in the same step: BVK 5 60
    // finds the train in block index 4, sets its speed and releases it, then LOK 2 follows.
    EXPECT_EQ(Done(), (std::vector<std::string>{"kmh 7 60", "go 4", "step 7 2"}));
    EXPECT_EQ(table.StoppedInBlock, 0);
}

TEST_F(Runner, AslWaitsForTheNamedLocoAndFcnActsOnTheLocoItNames) {
    Table({"ASL 5 3", "FCN 12 9"});
    stores_.trainBlock = 4;
    Step(0);
    EXPECT_TRUE(Done().empty());  // loco 7 is there, the row waits for loco 3 (index 2)
    stores_.trainLoco = 2;
    Step(0);
    // FCN 12 gives loco index 11, neither the table's loco 7 nor the loco that ASL waited for.
    EXPECT_EQ(Done(), std::vector<std::string>{"functions 11 9"});
}

TEST_F(Runner, ARefusedRouteIsTriedAgainAndARowSearchWithoutRowRunsNothing) {
    DIENSTTABEL& table = Table({"STR 1 UIT", "BVK 3"});
    stores_.routeAccepted = false;
    Step(0);
    Step(0);
    // Two steps make two attempts, since a refused route keeps its row current.
    EXPECT_EQ(Done().size(), 2u);
    EXPECT_EQ(table.CurrentRow, 0);

    stores_.trainBlock = 2;
    table.FindRowOfLoco(stores_);
    // BVK 3 names block index 2, where the train now stands, so the search lands on row 1. No row
    // names block index 8, and the table then stays idle until ResetAll, even though the route
    // would now be accepted.
    EXPECT_EQ(table.CurrentRow, 1);
    stores_.trainBlock = 8;
    table.FindRowOfLoco(stores_);
    EXPECT_EQ(table.CurrentRow, DIENSTTABEL::RowNotFound);
    stores_.routeAccepted = true;
    Step(0);
    EXPECT_TRUE(Done().empty());
    EXPECT_EQ(table.CurrentRow, DIENSTTABEL::RowNotFound);
    timetable_.ResetAll(false, 0);
    Step(0);
    EXPECT_EQ(Done().size(), 1u);
}

TEST_F(Runner, HaltedTablesWaitUntilStarted) {
    Table({"LOK 4"});
    timetable_.HaltAll();
    Step(0);
    EXPECT_TRUE(Done().empty());
    timetable_.StartAll();
    Step(0);
    EXPECT_EQ(Done(), std::vector<std::string>{"step 7 4"});
}

// --- Alignment ---

TEST_F(Runner, ARepeatingTableAlignsToTheNextPassAfterTheClock) {
    DIENSTTABEL& table = Table({"08:15 LOK 1"}, 60);
    timetable_.AlignStartTimes(9 * 60 + 20);
    // At 09:20, or 560, the pass at 495 + 60 = 555 has gone by, so the offset becomes 120 and the
    // next run is at 10:15. A pass due exactly at the clock time still counts, which gives 0
    // below.
    EXPECT_EQ(table.StartOffset, 120);
    timetable_.AlignStartTimes(8 * 60 + 15);
    EXPECT_EQ(table.StartOffset, 0);
}

TEST_F(Runner, AOnceOnlyTableRewindsOnlyForAClockBeforeItsFirstTime) {
    DIENSTTABEL& table = Table({"10:00 LOK 1", "LOK 2"});
    // Row 1 is set by hand as if 10:00 had already run. A clock of 11:00 leaves it alone, while
    // 09:00 lies before the first time and starts the table again.
    table.CurrentRow = 1;
    timetable_.AlignStartTimes(11 * 60);
    EXPECT_EQ(table.CurrentRow, 1);
    timetable_.AlignStartTimes(9 * 60);
    EXPECT_EQ(table.CurrentRow, 0);
}

TEST_F(Runner, AnHourlyTableGoesOnRepeatingPastMidnight) {
    Table({"22:15 LOK 1"}, 60);
    timetable_.AlignStartTimes(22 * 60);
    std::vector<int> ranAt;
    for (int minute = 22 * 60; minute < 24 * 60 + 90; ++minute) {
        // The runner sees a clock that falls from 1439 to 0, while the loop counts on to 01:29.
        // The runs at 15 and 75 show that an offset beyond midnight still matches the wrapped
        // clock.
        Step(minute % (24 * 60));
        if (!Done().empty()) ranAt.push_back(minute % (24 * 60));
    }
    EXPECT_EQ(ranAt, (std::vector<int>{22 * 60 + 15, 23 * 60 + 15, 15, 60 + 15}));
}

}  // namespace
