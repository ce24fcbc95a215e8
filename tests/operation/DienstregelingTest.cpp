/*
 * Exercises a timetable store with 64 slots through a fixture that fills slots 2 and 7 and leaves
 * the others empty. The tables go out through an in-memory writer or a scratch file and come back
 * into a second store, so that stored bytes, slot order and refused input can each be compared.
 * Run state travels separately from the tables and needs them loaded first. The last tests set
 * rows, offsets and waits by hand and then let a reset or an alignment bring them back to a given
 * clock time. A recording window catches the message boxes and posted messages.
 */
#include "operation/Dienstregeling.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/BinaryFile.h"
#include "support/RecordingMainWindow.h"
#include "support/ScratchFolder.h"

namespace {

// Gives a table that differs from a blank one in each field set here. Two of its rows are filled
// and it repeats every 60 minutes, which the offsets expected after a reset rely on.
DIENSTTABEL Table(const std::string& name, uint8_t loco) {
    DIENSTTABEL table;
    table.TrainName = name;
    table.Text = "Bemerkung";
    table.Loco = loco;
    table.Repeat = 60;
    table.RowCount = 2;
    // Times are minutes after midnight, so 08:15 is 8 * 60 + 15 = 495.
    table.Rows[0] = {8 * 60 + 15, TT_BVK, 4, 60};
    table.Rows[1] = {TABELREGEL::NoTime, TT_WSL, 11, 2};
    return table;
}

class Timetable : public testing::Test {
  protected:
    void SetUp() override {
        // Slots 2 and 7 are neither first nor adjacent, so an answer that mixes up a slot number
        // with a position among the filled tables shows up.
        timetable_.SetTable(2, Table("IC 501", 7));
        timetable_.SetTable(7, Table("Güterzug", 255));
    }
    // Uses the writer overload, so a test can inspect or alter the stored bytes without going
    // through a file.
    std::vector<uint8_t> FileBytes() const {
        BinaryWriter out;
        timetable_.WriteFile(out);
        return out.Bytes();
    }

    ScratchFolder folder_{"drg"};
    // Declared before the timetable, so it is constructed first and destroyed last and outlives
    // whatever the timetable sends to it.
    RecordingMainWindow window_;
    DIENSTREGELING timetable_;
};

TEST_F(Timetable, EmptySlotsAnswerWithTheirFallbacks) {
    const DIENSTREGELING empty;
    // -1 and 64 lie just outside the range while 0 and 63 are its empty ends; both kinds must give
    // the same fallback instead of failing.
    for (int slot : {-1, 0, 63, 64}) {
        EXPECT_EQ(empty.GetTable(slot), nullptr);
        EXPECT_EQ(empty.GetTableLoco(slot), 255);
        EXPECT_EQ(empty.GetTableName(slot), "DRG");
    }
    EXPECT_EQ(empty.FindTableByName("IC"), -1);
    EXPECT_EQ(empty.FileName(), "");

    const DIENSTTABEL blank;
    EXPECT_EQ(blank.Loco, 255);
    EXPECT_EQ(blank.Running, 1);
    EXPECT_EQ(blank.Rows[63], (TABELREGEL{-1, TT_EMPTY, 0, 0}));
}

TEST_F(Timetable, TablesAreFoundByTheBeginningOfTheirNameIgnoringCase) {
    EXPECT_EQ(timetable_.GetTableLoco(2), 7);
    EXPECT_EQ(timetable_.GetTableName(7), "Güterzug");
    // The search text has to be a prefix of the name: "ic 5" fits "IC 501", while the longer "IC
    // 5012" further down does not.
    EXPECT_EQ(timetable_.FindTableByName("ic 5"), 2);
    EXPECT_EQ(timetable_.FindTableByName("GÜ"), -1);  // only ASCII letters fold
    EXPECT_EQ(timetable_.FindTableByName("Gü"), 7);
    EXPECT_EQ(timetable_.FindTableByName("IC 5012"), -1);
}

TEST_F(Timetable, FileRoundTripsWithTheTablesMovedToTheFirstSlots) {
    const std::vector<uint8_t> bytes = FileBytes();
    // The file holds a two-byte count and one fixed-size record per filled slot; the 62 empty
    // slots take no room.
    ASSERT_EQ(bytes.size(), 2 + 2 * DIENSTTABEL::FileRecordSize);
    EXPECT_EQ(bytes[0], 2);
    // The first record starts at 2, behind the count. Ten bytes of name and thirty of text put the
    // loco at 40, the row count at 41, the repeat at 42 and the first row at 44.
    EXPECT_EQ(bytes[2 + 40], 7);  // loco, after the name and the text
    EXPECT_EQ(bytes[2 + 41], 2);  // row count
    // 495 is 0x01EF, stored low byte first, so this byte is 495 - 256 = 239 and the next one is 1.
    EXPECT_EQ(bytes[2 + 44], 8 * 60 + 15 - 256);

    const std::string path = (folder_ / "plan.drg").string();
    ASSERT_TRUE(timetable_.WriteFile(path));
    DIENSTREGELING read;
    ASSERT_TRUE(read.ReadFile(path));
    EXPECT_EQ(read.FileName(), path);
    EXPECT_EQ(read.TableCount(), 2);
    // Whole tables are compared, so each stored field takes part. Slot 2 comes back as 0 and slot
    // 7 as 1, because the file does not record slot numbers.
    EXPECT_EQ(*read.GetTable(0), *timetable_.GetTable(2));
    EXPECT_EQ(*read.GetTable(1), *timetable_.GetTable(7));
    EXPECT_EQ(read.GetTable(2), nullptr);
}

TEST_F(Timetable, AHandMadeFileIsReadFieldByField) {
    // Writing the fields by hand pins the layout itself; a mistake shared by the writer and the
    // reader would pass unnoticed in a round trip.
    BinaryWriter out;
    out.Write(int16_t{1});
    out.WriteFixedText(10, "E 1");
    out.WriteFixedText(30, "");
    // 249 is the highest loco accepted; the damage test below shows 250 being refused.
    out.Write(uint8_t{249});  // loco
    out.Write(uint8_t{1});    // row count
    out.Write(int16_t{0});    // repeat
    out.Write(int16_t{-1});
    out.Write(int16_t{TT_KER});
    out.Write(uint8_t{255});
    out.Write(uint8_t{255});
    // A record carries all 64 rows of 6 bytes whatever its row count says, so 63 rows must follow
    // the one written above.
    out.WriteZeros(63 * 6);
    DIENSTREGELING read;
    BinaryReader in(out.Bytes());
    ASSERT_TRUE(read.ReadFile(in));
    const DIENSTTABEL& table = *read.GetTable(0);
    EXPECT_EQ(table.TrainName, "E 1");
    EXPECT_EQ(table.Loco, 249);
    EXPECT_EQ(table.Rows[0], (TABELREGEL{-1, TT_KER, 255, 255}));
    // Rows past the row count are taken from the bytes too: zeros give time 0, not the -1 of a
    // default row.
    EXPECT_EQ(table.Rows[1], (TABELREGEL{0, TT_EMPTY, 0, 0}));
}

TEST_F(Timetable, DamagedFilesChangeNothing) {
    const std::vector<uint8_t> good = FileBytes();
    const size_t table = 2;
    // Each entry alters one byte of an otherwise good file. The count becomes 65, then 0xFF02,
    // which is negative in 16 bits; then come loco 250, 65 rows and a first row with code 12. The
    // last two hit the low and the high byte of the second row's time, separately.
    const struct {
        size_t offset;
        uint8_t value;
    } damages[] = {{0, 65},
                   {1, 0xFF},
                   {table + 40, 250},
                   {table + 41, 65},
                   {table + 46, 12},
                   {table + 44 + 6, 0xA0},
                   {table + 45 + 6, 0x05}};
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.offset);
        std::vector<uint8_t> bytes = good;
        bytes[damage.offset] = damage.value;
        DIENSTREGELING read;
        // A good file would fill slots 0 and 1 and drop this table. Finding slot 5 kept and slot 0
        // empty proves that nothing is stored until the whole input has passed.
        read.SetTable(5, Table("alt", 1));
        BinaryReader in(bytes);
        EXPECT_FALSE(read.ReadFile(in));
        EXPECT_EQ(read.GetTableName(5), "alt");
        EXPECT_EQ(read.GetTable(0), nullptr);
    }
    const std::string path = (folder_ / "short.drg").string();
    ASSERT_TRUE(SaveFileReplacing(path, std::vector<uint8_t>(good.begin(), good.end() - 1)).Ok());
    // The fixture's own tables must survive, and its file name stays empty because only a
    // successful read sets it.
    EXPECT_FALSE(timetable_.ReadFile(path));
    EXPECT_FALSE(timetable_.ReadFile((folder_ / "missing.drg").string()));
    EXPECT_EQ(timetable_.GetTableName(2), "IC 501");
    EXPECT_EQ(timetable_.FileName(), "");
}

TEST_F(Timetable, AFailedWriteShowsMessage37WithTheSystemsErrorNumber) {
    // Prepares the obstacles: a plain file where a path needs a folder, and a folder that already
    // bears the target's name.
    BinaryWriter plain;
    plain.Write(int16_t{0});
    ASSERT_TRUE(SaveFileReplacing((folder_ / "plain").string(), plain.Bytes()).Ok());
    std::filesystem::create_directory(folder_ / "folder.drg");
    struct Failure {
        std::string path;
        const char* message;
    };
    // 2, 20 and 21 are the Linux error numbers for a missing path, a path component that is not a
    // folder, and a target that is a folder.
    for (const Failure& failure : {
             Failure{(folder_ / "no" / "such.drg").string(),
                     "Fehler 2 beim Schreiben des Fahrplans."},
             Failure{(folder_ / "plain" / "such.drg").string(),  // not a folder
                     "Fehler 20 beim Schreiben des Fahrplans."},
             Failure{(folder_ / "folder.drg").string(),  // a folder of that name
                     "Fehler 21 beim Schreiben des Fahrplans."},
         }) {
        // Emptied per case, so the count of one below belongs to this path alone.
        window_.boxes.clear();
        EXPECT_FALSE(timetable_.WriteFile(failure.path));
        ASSERT_EQ(window_.boxes.size(), 1u) << failure.path;
        EXPECT_EQ(window_.boxes[0].text, failure.message);
    }
}

TEST_F(Timetable, RunStateHasFourBytesPerSlotAndBlankOnesForEmptySlots) {
    DIENSTTABEL& table = *timetable_.GetTable(2);
    table.CurrentRow = 1;
    table.StartOffset = -120;
    table.Running = 0;
    BinaryWriter out;
    timetable_.WriteRunState(out);
    const std::vector<uint8_t>& bytes = out.Bytes();
    ASSERT_EQ(bytes.size(), 64 * DIENSTTABEL::RunStateSize);
    // Slot 0 is empty and still takes its four bytes: row 0, offset 0 and running 1, the state of
    // a blank table.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4),
              (std::vector<uint8_t>{0, 0, 0, 1}));
    // Slot 2 starts at 2 * 4 = 8. Its offset of -120 is 0xFF88 in 16 bits, hence 0x88 before 0xFF.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 8, bytes.begin() + 12),
              (std::vector<uint8_t>{1, 0x88, 0xFF, 0}));

    DIENSTREGELING read;
    // The run state contains no tables, so the same table has to be in place before its state can
    // be read onto it.
    read.SetTable(2, Table("IC 501", 7));
    BinaryReader in(bytes);
    ASSERT_TRUE(read.ReadRunState(in));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(*read.GetTable(2), table);
}

TEST_F(Timetable, DamagedRunStatesChangeNothing) {
    BinaryWriter out;
    timetable_.WriteRunState(out);
    // Byte 8 is slot 2's row, where 64 is one past the last; byte 11 is its running flag, which
    // must be 0 or 1. Byte 255 is the flag of empty slot 63, so empty slots are checked as well,
    // and a fault in the very last byte still leaves slot 2 alone.
    for (const auto& [offset, value] : {std::pair<size_t, uint8_t>{8, 64}, {11, 2}, {255, 2}}) {
        std::vector<uint8_t> bytes = out.Bytes();
        bytes[offset] = value;
        // The stored state has row 0, so a row of 1 left standing shows that nothing was applied.
        timetable_.GetTable(2)->CurrentRow = 1;
        BinaryReader in(bytes);
        EXPECT_FALSE(timetable_.ReadRunState(in));
        EXPECT_EQ(timetable_.GetTable(2)->CurrentRow, 1);
    }
    std::vector<uint8_t> notFound = out.Bytes();
    // 99 lies beyond the last row but is accepted as the marker for a row that was not found.
    notFound[8] = DIENSTTABEL::RowNotFound;
    BinaryReader in(notFound);
    EXPECT_TRUE(timetable_.ReadRunState(in));
    EXPECT_EQ(timetable_.GetTable(2)->CurrentRow, 99);
}

}  // namespace

TEST_F(Timetable, ResetAllRewindsEveryTableToTheClockAndTellsItsSlot) {
    DIENSTTABEL& table = *timetable_.GetTable(2);
    table.CurrentRow = 1;
    table.StartOffset = 600;
    table.Running = 0;
    table.WaitDeadline = 4000;
    table.StoppedInBlock = 1;
    window_.posted.clear();

    // The clock is at 560 minutes. The first row at 495 repeats at 555, which is already past, and
    // then at 615, so the offset becomes 615 - 495 = 120.
    timetable_.ResetAll(false, 9 * 60 + 20);
    EXPECT_EQ(table.CurrentRow, 0);
    EXPECT_EQ(table.StartOffset, 120);  // row 1 at 08:15 is next due at 10:15
    EXPECT_EQ(table.Running, 1);
    EXPECT_EQ(table.WaitDeadline, 0);
    EXPECT_EQ(table.StoppedInBlock, 0);
    EXPECT_EQ(table.SlotIndex, 2);
    EXPECT_EQ(timetable_.GetTable(7)->SlotIndex, 7);
    EXPECT_EQ(window_.posted, (std::vector<RecordingMainWindow::Posted>{
                                  {WM_TIMETABLE_CHANGED, 2, 0}, {WM_TIMETABLE_CHANGED, 7, 0}}));

    // A first row due at this very minute counts as still to come, so no repeat is added.
    timetable_.ResetAll(false, 8 * 60 + 15);
    EXPECT_EQ(table.StartOffset, 0);
}

TEST_F(Timetable, ResetAllWithKeptRunStateOnlyEndsWaits) {
    DIENSTTABEL& table = *timetable_.GetTable(2);
    table.CurrentRow = 1;
    table.StartOffset = 600;
    table.Running = 0;
    table.WaitDeadline = 4000;
    table.StoppedInBlock = 1;
    // With the run state kept, the clock time of 0 must not realign anything: row, offset and the
    // halted state stay, while the wait and the block stop are cleared.
    timetable_.ResetAll(true, 0);
    EXPECT_EQ(table.CurrentRow, 1);
    EXPECT_EQ(table.StartOffset, 600);
    EXPECT_EQ(table.Running, 0);
    EXPECT_EQ(table.WaitDeadline, 0);
    EXPECT_EQ(table.StoppedInBlock, 0);
}

TEST_F(Timetable, AOnceOnlyTableRewindsOnlyWhenItsFirstTimedRowIsStillToCome) {
    DIENSTTABEL table = Table("RE 7", 3);
    table.Repeat = 0;
    // With no time in the first row, the 10:00 of the second decides. At 11:00 it has passed and
    // nothing moves; at 09:00 it is ahead, so row and offset return to 0.
    table.Rows[0].Time = TABELREGEL::NoTime;
    table.Rows[1].Time = 10 * 60;
    table.CurrentRow = 1;
    table.StartOffset = 30;
    table.AlignStartTime(11 * 60);
    EXPECT_EQ(table.CurrentRow, 1);
    EXPECT_EQ(table.StartOffset, 30);
    table.AlignStartTime(9 * 60);
    EXPECT_EQ(table.CurrentRow, 0);
    EXPECT_EQ(table.StartOffset, 0);
}
