/*
 * Tests the layout owner: its layout and run state files, its resets, the passes of its thread and
 * its fetching of states from a server. Creating a WINBAAN fills the global store pointers, and
 * the tests work on the stores through these. The file tests have the owner write a file into a
 * scratch folder, change or cut its bytes, read it back and compare the stores, or a newly written
 * file, with what was there before. What the owner tells the user is caught by the recording main
 * window, as message boxes or as lines of the messages window. Options, MeasuringSettings and
 * FirstOperationStart are globals that outlive the owner, so tests set or restore them themselves.
 */
#include "model/Baan.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "interfaces/BiDiBNodes.h"
#include "interfaces/Td88.h"
#include "model/BaanHeaders.h"
#include "model/Blok.h"
#include "model/BlokActies.h"
#include "model/Hulptoets.h"
#include "model/Markers.h"
#include "model/MeasuringSettings.h"
#include "model/Meld.h"
#include "model/Opties.h"
#include "model/Rijweg.h"
#include "model/Seinhuis.h"
#include "model/Tekst.h"
#include "model/TrackPlan.h"
#include "model/WindowLayout.h"
#include "model/Wissel.h"
#include "operation/Autotrein.h"
#include "operation/Dienstregeling.h"
#include "operation/Draaischijf.h"
#include "operation/Geluid.h"
#include "operation/Klok.h"
#include "operation/Lok.h"
#include "operation/Prog.h"
#include "operation/Station.h"
#include "operation/Treinen.h"
#include "platform/BinaryFile.h"
#include "support/CaseNames.h"
#include "support/Eventually.h"
#include "support/FilledLayout.h"
#include "support/RecordingMainWindow.h"
#include "support/ScratchFolder.h"

namespace {

// Gives each test a fresh owner whose file names point into a scratch folder. The window and the
// folder are declared before the owner, so they still exist while it is being destroyed.
class LayoutOwner : public testing::Test {
  protected:
    void SetUp() override {
        layoutPath_ = (folder_ / "Anlage.zvw").string();
        Options.SetDefaults();
        layout_ = std::make_unique<WINBAAN>();
        layout_->FileNames.LayoutFileName = layoutPath_;
        layout_->FileNames.LocoFileName = (folder_ / "Anlage.lok").string();
        // The loco store keeps this name itself, apart from FileNames, and derives the name of the
        // operating hours file from it.
        Locos->SetLocoFileName(layout_->FileNames.LocoFileName);
    }
    void TearDown() override {
        layout_.reset();
        // This record is a global and does not go with the owner; without this line the stretch
        // length of 123 would reach the next test.
        MeasuringSettings = MeasuringSettingsRecord();
    }

    // Checks sample values that FillLayoutSections puts into the stores, so the two must be
    // changed together. It serves after a successful read, and after a refused one to show that
    // the stores were left as they were.
    static void ExpectFilled() {
        EXPECT_EQ(Turnouts->GetRecord(5).Name, "W6");
        EXPECT_EQ(Turnouts->GetRecord(5).Addresses[0], 12);
        EXPECT_EQ(Routes->GetRoute(3)->Goal, 9);
        EXPECT_EQ(TrackPlan->At(4, 7).Block, 2);
        EXPECT_EQ(Sensors->GetBusByteCount(0), 4);
        EXPECT_EQ(LayoutTexts->GetText(0), "Bahnhof Süd");
        EXPECT_EQ(Blocks->GetBlock(2)->Name, "Gleis 3");
        EXPECT_EQ(ShadowStations->GetStation(1)->EntryBlock, 2);
        EXPECT_TRUE(Turntable->IsPresent(4));
        EXPECT_EQ(AuxKeys->GetKind(7), AUXKEY_TURNOUT_GROUP);
        EXPECT_TRUE(Td88Input->IsEnabled());
        EXPECT_EQ(MeasuringSettings.StretchLength, 123);
    }

    // A run state that differs from the initial one in several sections; `variant` picks one
    // of two such states.
    static void SetRunState(int variant) {
        // Variant 0 gives 825 minutes (13:45), variant 1 gives 360 (6:00).
        ModelClock->SetClockTime(variant == 0 ? 13 * 60 + 45 : 6 * 60);
        Sensors->SetManualState(9, variant == 0);
        Sensors->SetManualState(12, variant != 0);
        WISSELGEGEVENS turnout = Turnouts->GetRecord(5);
        turnout.RequestedPosition = static_cast<uint8_t>(variant + 1);
        Turnouts->SetRecord(5, turnout);
        Blocks->GetBlock(2)->TrainNumber = static_cast<int16_t>(4711 + variant);
        AutoTrains->AutomaticMode = static_cast<uint8_t>(1 - variant);
        ShadowStations->SetSwitchedOn(1, variant == 0);
        // This does not depend on `variant`: each call flips the key. The two states differ here
        // because the calls follow one another, so an extra call in between would make them equal.
        AuxKeys->TogglePressed(7);
    }

    // Where each section of a file written from the stores as they are now begins, in file
    // order, and where the last one ends.
    static std::vector<size_t> SectionStarts(
        size_t first, const std::vector<std::function<void(BinaryWriter&)>>& writers,
        size_t markerSize) {
        // Holds one entry more than there are writers. With first = 49, a marker of 2 bytes and
        // sections of 100 and 30 bytes it becomes 49, 151, 183; each entry but the last is where a
        // section's marker begins.
        std::vector<size_t> starts{first};
        for (const auto& write : writers) {
            BinaryWriter section;
            write(section);
            starts.push_back(starts.back() + markerSize + section.Size());
        }
        return starts;
    }

    std::vector<uint8_t> LayoutBytes() const { return FileBytes(layoutPath_); }
    static std::vector<uint8_t> FileBytes(const std::string& path) {
        std::vector<uint8_t> bytes;
        // EXPECT, because GoogleTest's ASSERT macros cannot be used in a function that returns a
        // value. On failure the caller goes on with whatever was read.
        EXPECT_EQ(ReadWholeFile(path, bytes), 0);
        return bytes;
    }
    void PutLayout(const std::vector<uint8_t>& bytes) const {
        // A failed ASSERT leaves just this helper; the test that called it runs on.
        ASSERT_TRUE(SaveFileReplacing(layoutPath_, bytes).Ok());
    }

    RecordingMainWindow window_;
    ScratchFolder folder_{"layout"};
    std::string layoutPath_;
    std::unique_ptr<WINBAAN> layout_;
};

TEST_F(LayoutOwner, CreatesEveryStoreAndTakesThemAlong) {
    for (const void* store :
         {static_cast<const void*>(TrackPlan), static_cast<const void*>(Turnouts),
          static_cast<const void*>(Routes), static_cast<const void*>(Locos),
          static_cast<const void*>(Blocks), static_cast<const void*>(Sensors),
          static_cast<const void*>(ShadowStations), static_cast<const void*>(ClickEntry),
          static_cast<const void*>(LayoutTexts), static_cast<const void*>(Macros),
          static_cast<const void*>(ModelClock), static_cast<const void*>(Timetable),
          static_cast<const void*>(Turntable), static_cast<const void*>(AuxKeys),
          static_cast<const void*>(Td88Input), static_cast<const void*>(SignalBoxPanels),
          static_cast<const void*>(Trains), static_cast<const void*>(AutoTrains)}) {
        EXPECT_NE(store, nullptr);
    }
    EXPECT_EQ(Layout, layout_.get());
    // Destroying the owner must also clear the global pointers, or they would point at stores that
    // no longer exist.
    layout_.reset();
    EXPECT_EQ(Layout, nullptr);
    EXPECT_EQ(Turnouts, nullptr);
    EXPECT_EQ(Blocks, nullptr);
    layout_ = std::make_unique<WINBAAN>();  // for TearDown
}

// The layout owner starts the loco store's thread: in GO a timed output goes off by itself.
TEST_F(LayoutOwner, TheLocoStoreSwitchesATimedOutputOffInGo) {
    window_.mode = OperatingMode::GO;
    const int loco = Locos->AddLoco("BR 01", 3, STEPS_DCC28);
    // Slot 8 belongs to bit 8 of the function mask, which is why 1u << 8 is expected below.
    Locos->GetRecord(loco)->FunctionSlots[8].Duration = 1;  // a tenth of a second
    Locos->SetFunction(loco, true, 8, true, false);
    EXPECT_EQ(Locos->GetLocoFunctionMask(loco), 1u << 8);
    // Nothing in the test switches the output off; the wait ends once the store's own thread has
    // done so.
    EXPECT_TRUE(Eventually([&] { return Locos->GetLocoFunctionMask(loco) == 0; }));
    EXPECT_EQ(Locos->GetRecord(loco)->MomentaryMask, 0u);
}

TEST_F(LayoutOwner, TheLayoutFileKeepsEverySection) {
    FillLayoutSections();
    ASSERT_TRUE(layout_->WriteLayoutFile(layoutPath_));
    EXPECT_TRUE(std::filesystem::exists(folder_ / "Anlage.lok"));
    const std::vector<uint8_t> bytes = LayoutBytes();
    // The header is 48 characters long: 23 of name and version, filled up with 25 '#'. The version
    // digits 104 stand at offsets 20 to 22, where later tests change them.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 48),
              "Quorailixcenter 7.0-104" + std::string(25, '#'));
    // This byte closes the header, so the first section starts at offset 49, the figure from which
    // the cut tests reckon.
    EXPECT_EQ(bytes[48], 0x1A);
    // The last 20 bytes are a control line. A file without it counts as damaged even if its
    // sections are complete.
    EXPECT_TRUE(IsControlLine(bytes.data() + bytes.size() - 20));

    // Emptied first, so that what ExpectFilled finds can only have come from the file.
    layout_->ClearLayout();
    MeasuringSettings = MeasuringSettingsRecord();
    EXPECT_EQ(Turnouts->GetRecord(5).Name, "");
    ASSERT_TRUE(layout_->ReadLayoutFile(layoutPath_));
    ExpectFilled();
    EXPECT_EQ(layout_->LayoutVersionRead, 104);
    EXPECT_EQ(layout_->FileNames.LocoFileName, (folder_ / "Anlage.lok").string());
    EXPECT_TRUE(window_.boxes.empty());
}

// The BiDiB stations keep their node file beside the layout the owner last read or wrote; a
// file that could not be read names no layout, and a cleared layout leaves the options folder.
TEST_F(LayoutOwner, TheBiDiBNodeFileFollowsTheLayoutFile) {
    // The name is global state. It is saved on construction and put back by the destructor, which
    // also runs when an ASSERT leaves the test early.
    struct RestoredName {
        std::string name = BiDiBLayoutFileName();
        ~RestoredName() { SetBiDiBLayoutFileName(name); }
    } restoredName;
    const std::string otherPath = (folder_ / "Zweite.zvw").string();
    ASSERT_TRUE(layout_->WriteLayoutFile(otherPath));
    EXPECT_EQ(BiDiBNodeFilePath(BiDiBLayoutFileName()), (folder_ / "Zweite.bidib").string());

    layout_->ClearLayout();
    EXPECT_EQ(BiDiBLayoutFileName(), "");
    ASSERT_TRUE(layout_->ReadLayoutFile(otherPath));
    EXPECT_EQ(BiDiBNodeFilePath(BiDiBLayoutFileName()), (folder_ / "Zweite.bidib").string());

    // Ten bytes cannot hold the 49-byte header, so the read fails and the name must stay that of
    // the last file used, not this one.
    PutLayout(std::vector<uint8_t>(10, 0));
    EXPECT_FALSE(layout_->ReadLayoutFile(layoutPath_));
    EXPECT_EQ(BiDiBLayoutFileName(), otherPath);
}

TEST_F(LayoutOwner, ThePredecessorsFilesAreRead) {
    ASSERT_TRUE(layout_->WriteLayoutFile(layoutPath_));
    std::vector<uint8_t> bytes = LayoutBytes();
    const std::string old = "PC Ferrovantage 3.0";
    // Only the header is replaced. The sections are still those just written, which is why the
    // version has to be given as 104.
    std::fill(bytes.begin(), bytes.begin() + 48, '#');
    std::copy(old.begin(), old.end(), bytes.begin());
    // The old name takes up offsets 0 to 18, so its version follows at offset 19, as a number and
    // not as digits.
    bytes[19] = 104;  // the version as one byte
    PutLayout(bytes);
    EXPECT_TRUE(layout_->ReadLayoutFile(layoutPath_));
    EXPECT_EQ(layout_->LayoutVersionRead, 104);
}

// Digits beyond what the version's byte holds are no version: the file is refused as damaged
// before any section is read.
TEST_F(LayoutOwner, AVersionTooLongForItsByteIsRefused) {
    FillLayoutSections();
    ASSERT_TRUE(layout_->WriteLayoutFile(layoutPath_));
    std::vector<uint8_t> bytes = LayoutBytes();
    // The ten digits begin at offset 19, where the version stands, and end at 28, well inside the
    // 48-character header.
    const std::string old = "PC Ferrovantage 3.0" + std::string(10, '9');
    std::fill(bytes.begin(), bytes.begin() + 48, '#');
    std::copy(old.begin(), old.end(), bytes.begin());
    PutLayout(bytes);
    // The file holds "Gleis 3" for this block, so a read that took anything from the block section
    // would show here.
    Blocks->GetBlock(2)->Name = "in memory";
    EXPECT_FALSE(layout_->ReadLayoutFile(layoutPath_));
    EXPECT_EQ(layout_->LayoutReadError, EIO);
    // Damage is reported through LayoutReadError and not in a message box.
    EXPECT_TRUE(window_.boxes.empty());
    EXPECT_EQ(Blocks->GetBlock(2)->Name, "in memory");
}

// Cells whose numbers no store has: glyphs beyond the table, connection points without a
// number or with one above 25, block numbers beyond 999. They are read, left alone by the start
// of operation's index build and plan reset, and written back byte for byte.
TEST_F(LayoutOwner, CellNumbersNoStoreHasAreKeptAndWrittenBack) {
    // The fields are plain ints, so the table can be compared with the cell after the values have
    // gone through its narrower fields.
    struct Odd {
        int row, column, glyph, kind, element, block;
    };
    // The order is row, column, glyph, kind, element, block: {10, 5, 19, 0, 1000, 2} is the cell
    // at row 10, column 5 with glyph 19, kind 0, element 1000 and block 2.
    const Odd cells[] = {
        {10, 0, 71, 0, 255, -1}, {10, 1, 255, 2, 5, -1},   {10, 2, 4, 9, -1, 3},
        {10, 3, 4, 9, 30, 3},    {10, 4, 4, 0, 255, 1000}, {10, 5, 19, 0, 1000, 2},
        {10, 6, 20, 0, 2, 1000}, {10, 7, 72, 1, 3, -1},    {11, 3, 10, 9, 30, -1},
    };
    for (const Odd& c : cells) {
        TrackCell& cell = TrackPlan->At(c.row, c.column);
        cell.Glyph = static_cast<uint8_t>(c.glyph);
        cell.Kind = static_cast<int16_t>(c.kind);
        cell.Element = static_cast<int16_t>(c.element);
        cell.Block = static_cast<int16_t>(c.block);
    }
    ASSERT_TRUE(layout_->WriteLayoutFile(layoutPath_));
    const std::vector<uint8_t> written = LayoutBytes();

    layout_->ClearLayout();
    ASSERT_TRUE(layout_->ReadLayoutFile(layoutPath_));
    for (const Odd& c : cells) {
        const TrackCell& cell = TrackPlan->At(c.row, c.column);
        // Converted to int so that both tuples have the same type and a failure shows the glyph as
        // a number, not as a character.
        EXPECT_EQ(
            std::make_tuple(int(cell.Glyph), int(cell.Kind), int(cell.Element), int(cell.Block)),
            std::make_tuple(c.glyph, c.kind, c.element, c.block))
            << c.row << "," << c.column;
    }

    TrackPlan->BuildIndexes(true, IndexReport::MessagesWindow);
    TrackPlan->Reset(false, *Turnouts);
    ASSERT_TRUE(layout_->WriteLayoutFile(layoutPath_));
    // The whole file is compared, so a number that was clamped or normalised in any cell would be
    // found. This needs a file without a time stamp, which the layout file is.
    EXPECT_EQ(LayoutBytes(), written);
}

TEST_F(LayoutOwner, VersionGatesAndADamagedFileLeaveTheStores) {
    FillLayoutSections();
    ASSERT_TRUE(layout_->WriteLayoutFile(layoutPath_));
    const std::vector<uint8_t> good = LayoutBytes();
    Blocks->GetBlock(2)->Name = "in memory";

    std::vector<uint8_t> tooOld = good;
    // Turns the version digits 104 into 50 followed by a filler character, which is below the
    // oldest version the owner accepts.
    tooOld[20] = '5';
    tooOld[21] = '0';
    tooOld[22] = '#';
    PutLayout(tooOld);
    EXPECT_FALSE(layout_->ReadLayoutFile(layoutPath_));
    ASSERT_EQ(window_.boxes.size(), 1u);
    EXPECT_EQ(window_.boxes[0].text, "Diese Datei ist zu alt.");
    EXPECT_EQ(window_.boxes[0].caption, " Achtung ! ");
    EXPECT_EQ(layout_->LayoutReadError, 0);  // told already

    std::vector<uint8_t> newer = good;
    // Changes the last digit, so 104 becomes 105. A newer version is not refused outright: the
    // user is asked, and here the answer is No.
    newer[22] = '5';
    PutLayout(newer);
    // The answer has to be ready beforehand, because the question comes up during the read.
    window_.AnswerNext(MessageResult::No);
    EXPECT_FALSE(layout_->ReadLayoutFile(layoutPath_));
    EXPECT_EQ(window_.boxes.back().buttons, MessageButtons::YesNo);
    EXPECT_EQ(Blocks->GetBlock(2)->Name, "in memory");

    std::vector<uint8_t> noControl = good;
    // Takes off just the control line; the sections before it stay whole.
    noControl.resize(noControl.size() - 20);
    PutLayout(noControl);
    // The two cases before this one left their boxes here; they must go before the check that
    // damage opens none.
    window_.boxes.clear();
    EXPECT_FALSE(layout_->ReadLayoutFile(layoutPath_));
    EXPECT_EQ(layout_->LayoutReadError, EIO);
    EXPECT_TRUE(window_.boxes.empty());
    // Every section was read, and none was taken.
    EXPECT_EQ(Blocks->GetBlock(2)->Name, "in memory");
    // Puts back the one value the test changed itself, so that ExpectFilled can check the other
    // stores for traces of the three refused reads.
    Blocks->GetBlock(2)->Name = "Gleis 3";
    ExpectFilled();
    ASSERT_FALSE(window_.messages.empty());
    // The byte named is where the missing part should have begun, which here is the length of the
    // shortened file.
    EXPECT_EQ(window_.messages.back().text, "Datei " + layoutPath_ +
                                                " beschädigt: Teil \"Kontrollzeile\", Byte " +
                                                std::to_string(noControl.size()));
    EXPECT_EQ(window_.messages.back().level, 1);

    // A missing file is told apart from a damaged one: ENOENT here, EIO above.
    EXPECT_FALSE(layout_->ReadLayoutFile((folder_ / "none.zvw").string()));
    EXPECT_EQ(layout_->LayoutReadError, ENOENT);
}

TEST_F(LayoutOwner, ACutLayoutFileChangesNothingAndNamesWhereItStopped) {
    FillLayoutSections();
    // Measured while the stores hold the content that is written below. The writers must stand in
    // the order of the file, and the marker size is 0 because layout sections follow one another
    // directly.
    const std::vector<size_t> starts =
        SectionStarts(49,
                      {[](BinaryWriter& out) { Turnouts->WriteLayout(out); },
                       [](BinaryWriter& out) { Routes->WriteLayoutSection(out); },
                       [](BinaryWriter& out) { Locos->WriteLocoFile(&out, ""); },
                       [](BinaryWriter& out) { TrackPlan->WriteLayoutSection(out); },
                       [](BinaryWriter& out) { Sensors->WriteLayout(out); },
                       [](BinaryWriter& out) { LayoutTexts->WriteLayoutSection(out); },
                       [](BinaryWriter& out) { Blocks->WriteLayoutSection(out); },
                       [](BinaryWriter& out) { ShadowStations->WriteLayoutSection(out); },
                       [](BinaryWriter& out) { Sounds->WriteSoundList(out); },
                       [](BinaryWriter& out) { Turntable->WriteLayoutSection(out); },
                       [](BinaryWriter& out) { AuxKeys->WriteLayout(out); },
                       [](BinaryWriter& out) { Td88Input->WriteLayoutSection(out); },
                       [](BinaryWriter& out) { WriteMeasuringSettings(MeasuringSettings, out); }},
                      0);
    const std::string cutPath = (folder_ / "Geschnitten.zvw").string();
    ASSERT_TRUE(layout_->WriteLayoutFile(cutPath));
    const std::vector<uint8_t> full = FileBytes(cutPath);
    // Checks the offsets before they are used: the end of the last section plus the 20-byte
    // control line must be the file size. A section that is in the file but not in the list above
    // fails here.
    ASSERT_EQ(starts.back() + 20, full.size());

    // The loaded layout: other content, partly in the same records.
    layout_->ClearLayout();
    MeasuringSettings = MeasuringSettingsRecord();
    // Turnout 5 and block 2 are also filled in the cut file, so a section taken by mistake would
    // overwrite these values.
    WISSELGEGEVENS turnout = Turnouts->GetRecord(5);
    turnout.Defined = 1;
    turnout.Name = "A1";
    Turnouts->SetRecord(5, turnout);
    Blocks->GetBlock(2)->Name = "Abstellgleis";
    ASSERT_TRUE(layout_->WriteLayoutFile(layoutPath_));
    const std::vector<uint8_t> loaded = LayoutBytes();

    // The first thirteen names go with the thirteen writers above by position, and the last one is
    // the control line behind them. A new section needs an entry at the same place in both lists.
    const std::vector<std::string> parts = {"Weichen und Signale",
                                            "Fahrstraßen",
                                            "Loks",
                                            "Gleisplan",
                                            "Melder",
                                            "Texte",
                                            "Blöcke",
                                            "Schattenbahnhöfe",
                                            "Geräusche",
                                            "Drehscheibe",
                                            "Hilfstasten",
                                            "TD88",
                                            "Messeinstellungen",
                                            "Kontrollzeile"};
    struct Cut {
        size_t at;
        // Refers to a string in `parts`, which must therefore outlive the cuts and not change size
        // while they exist.
        const std::string& part;
    };
    std::vector<Cut> cuts;
    // Two cuts for each section: one right before it and one in its middle. With the cut before
    // the control line that makes 13 * 2 + 1 = 27 files.
    for (size_t k = 0; k + 1 < starts.size(); ++k) {
        // A cut at the start leaves the section before it whole, so the message must name the
        // section that is missing altogether.
        cuts.push_back({starts[k], parts[k]});
        cuts.push_back({(starts[k] + starts[k + 1]) / 2, parts[k]});
    }
    cuts.push_back({starts.back(), parts.back()});
    const std::string savedPath = (folder_ / "Gespeichert.zvw").string();
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.at);
        ASSERT_TRUE(SaveFileReplacing(cutPath, {full.begin(), full.begin() + cut.at}).Ok());
        window_.messages.clear();
        EXPECT_FALSE(layout_->ReadLayoutFile(cutPath));
        EXPECT_EQ(layout_->LayoutReadError, EIO);
        // One message for a failed read; the list is emptied before each read so that the count
        // belongs to this cut.
        ASSERT_EQ(window_.messages.size(), 1u);
        EXPECT_NE(window_.messages[0].text.find("Teil \"" + cut.part + "\""), std::string::npos)
            << window_.messages[0].text;
        // Writing the stores out again and comparing with the reference finds a change in
        // whichever section it happened, without a check for each store.
        ASSERT_TRUE(layout_->WriteLayoutFile(savedPath));
        EXPECT_EQ(FileBytes(savedPath), loaded);
    }

    // A record cut one byte after its start: the route record 4 and the byte it begins at.
    const size_t routeRecord = (starts[2] - starts[1] - 4) / RouteCount;
    const size_t fourthRoute = starts[1] + 4 + 3 * routeRecord;
    ASSERT_TRUE(SaveFileReplacing(cutPath, {full.begin(), full.begin() + fourthRoute + 1}).Ok());
    EXPECT_FALSE(layout_->ReadLayoutFile(cutPath));
    // Entries are counted from 1. The byte given is where the unfinished record begins, not the
    // place one byte further on where the file ends.
    EXPECT_EQ(window_.messages.back().text,
              "Datei " + cutPath + " beschädigt: Teil \"Fahrstraßen\", Eintrag 4, Byte " +
                  std::to_string(fourthRoute));
}

TEST_F(LayoutOwner, ACutRunStateFileChangesNoRunStateAndNamesWhereItStopped) {
    FillLayoutSections();
    SetRunState(0);
    // The window layout stands between the header and the first marker, so its size moves every
    // offset after it.
    BinaryWriter windows;
    NoWindowLayout().WriteWindowLayout(windows);
    // The marker size is 2 here: in a run state file two bytes with a marker number stand before
    // each section. Again the order must be that of the file.
    const std::vector<size_t> starts =
        SectionStarts(49 + windows.Size(),
                      {[](BinaryWriter& out) { Turnouts->WriteState(out); },
                       [](BinaryWriter& out) { Routes->WriteRunState(out); },
                       [](BinaryWriter& out) { Locos->WriteLocoRunState(out); },
                       [](BinaryWriter& out) { Blocks->WriteRunState(out); },
                       [](BinaryWriter& out) { Sensors->WriteState(out); },
                       [](BinaryWriter& out) { Macros->WriteRunState(out); },
                       [](BinaryWriter& out) { ModelClock->WriteRunState(out); },
                       [](BinaryWriter& out) { Timetable->WriteRunState(out); },
                       [](BinaryWriter& out) { Turntable->WriteRunState(out); },
                       [](BinaryWriter& out) { AuxKeys->WriteState(out); },
                       [](BinaryWriter& out) { Sounds->WriteRunState(out); },
                       [](BinaryWriter& out) { AutoTrains->WriteRunState(out); },
                       [](BinaryWriter& out) { TrackPlan->WriteRunState(out); },
                       [](BinaryWriter& out) { Markers.WriteRunState(out); },
                       [](BinaryWriter& out) { ShadowStations->WriteRunState(out); }},
                      2);
    const std::string path = layout_->RunStateFileName();
    ASSERT_TRUE(layout_->SchrijfSpeelstand());
    const std::vector<uint8_t> full = FileBytes(path);
    // Behind the last section come a 2-byte end mark and the 20-byte control line.
    ASSERT_EQ(starts.back() + 2 + 20, full.size());

    // The cuts are made from the first state while the stores now hold the second, so a section
    // taken from a cut file would show.
    SetRunState(1);
    ASSERT_TRUE(layout_->SchrijfSpeelstand());
    // The section's time stamp is the time of writing.
    const size_t stampAt = 49 + windows.Size() - 8;
    // Takes the bytes by value, so the caller's copy keeps its stamp.
    const auto withoutStamp = [stampAt](std::vector<uint8_t> bytes) {
        std::fill(bytes.begin() + stampAt, bytes.begin() + stampAt + 8, 0);
        return bytes;
    };
    const std::vector<uint8_t> loaded = withoutStamp(FileBytes(path));
    // Guards the test itself: if both states gave the same bytes, the comparison in the loop could
    // not notice a section that was taken.
    ASSERT_NE(loaded, withoutStamp(full));

    const std::vector<std::string> parts = {"Weichen und Signale",
                                            "Fahrstraßen",
                                            "Loks",
                                            "Blöcke",
                                            "Melder",
                                            "Makros",
                                            "Modelluhr",
                                            "Fahrplan",
                                            "Drehscheibe",
                                            "Hilfstasten",
                                            "Geräusche",
                                            "Automatikzüge",
                                            "Gleisplan",
                                            "Markierungen",
                                            "Schattenbahnhöfe"};
    // The name is held by value here, unlike in the layout test, because some cuts name parts that
    // are not in the list.
    struct Cut {
        size_t at;
        std::string part;
    };
    // The window layout begins at offset 49, so a cut at 50 leaves one byte of it.
    std::vector<Cut> cuts = {{50, "Fensteranordnung"}};
    // Three cuts for each section: before its marker, right behind the marker, and in the middle
    // of its content. Even where just the marker is missing, the message names the section it
    // announces.
    for (size_t k = 0; k < parts.size(); ++k) {
        cuts.push_back({starts[k], parts[k]});
        cuts.push_back({starts[k] + 2, parts[k]});
        cuts.push_back({(starts[k] + 2 + starts[k + 1]) / 2, parts[k]});
    }
    // At this offset the end mark is missing; two bytes further on the end mark is there and the
    // control line is missing.
    cuts.push_back({starts.back(), "Endmarke"});
    cuts.push_back({starts.back() + 2, "Kontrollzeile"});
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.at);
        // The cut replaces the run state file itself, because LeesSpeelstand takes no path. The
        // write at the end of the loop overwrites it again.
        ASSERT_TRUE(SaveFileReplacing(path, {full.begin(), full.begin() + cut.at}).Ok());
        window_.messages.clear();
        int code = 0;
        EXPECT_FALSE(layout_->LeesSpeelstand(code));
        EXPECT_EQ(code, EIO);
        ASSERT_EQ(window_.messages.size(), 1u);
        // rfind with position 0 tests for a prefix; the entry and byte that follow differ from cut
        // to cut.
        EXPECT_EQ(window_.messages[0].text.rfind(
                      "Datei " + path + " beschädigt: Teil \"" + cut.part + "\"", 0),
                  0u)
            << window_.messages[0].text;
        ASSERT_TRUE(layout_->SchrijfSpeelstand());
        EXPECT_EQ(withoutStamp(FileBytes(path)), loaded);
    }
}

TEST_F(LayoutOwner, TheRunStateRoundTripsAndItsMarkersAreChecked) {
    ModelClock->SetClockTime(13 * 60 + 45);
    Sensors->SetManualState(9, true);
    ASSERT_TRUE(layout_->SchrijfSpeelstand());
    const std::string path = (folder_ / "Anlage.spl").string();
    ASSERT_TRUE(std::filesystem::exists(path));

    // Moved away from 825, so that the value checked below has to come from the file.
    ModelClock->SetClockTime(0);
    int code = -1;
    ASSERT_TRUE(layout_->LeesSpeelstand(code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ModelClock->MinutesOfDay(), 825);
    EXPECT_EQ(layout_->RunStateVersionRead, 18);

    // The marker before the loco section, 103, turned into 102.
    std::vector<uint8_t> bytes;
    ASSERT_EQ(ReadWholeFile(path, bytes), 0);
    BinaryWriter probe;
    NoWindowLayout().WriteWindowLayout(probe);
    // The first marker, 101, stands right behind the header and the window layout.
    size_t at = 49 + probe.Size();
    for (int marker = 101; marker < 103; ++marker) {
        // A marker is stored with its low byte first, so 101 is the bytes 101 and 0.
        ASSERT_EQ(bytes[at] | (bytes[at + 1] << 8), marker);
        // Find the next marker by searching past this section: sections 101 and 102 have the
        // sizes of the turnout and route run state.
        BinaryWriter section;
        if (marker == 101) Turnouts->WriteState(section);
        if (marker == 102) Routes->WriteRunState(section);
        // Skips the marker and the section behind it. The size is right because the stores still
        // have the sizes they were written with.
        at += 2 + section.Size();
    }
    ASSERT_EQ(bytes[at] | (bytes[at + 1] << 8), 103);
    // Changing the low byte is enough, as the high byte of both 103 and 102 is 0.
    bytes[at] = 102;
    ASSERT_TRUE(SaveFileReplacing(path, bytes).Ok());
    window_.messages.clear();
    EXPECT_FALSE(layout_->LeesSpeelstand(code));
    // A wrong marker gets a code of its own, apart from the EIO of a cut file, and ExpectedMarker
    // keeps the number that should have been there.
    EXPECT_EQ(code, 13);
    EXPECT_EQ(layout_->ExpectedMarker, 103);
    ASSERT_EQ(window_.messages.size(), 1u);
    // The byte in the message lies behind the two bytes of the marker, which were read before they
    // were found to be wrong.
    EXPECT_EQ(window_.messages[0].text,
              "Datei " + path + " beschädigt: Teil \"Loks\", Byte " + std::to_string(at + 2));
    EXPECT_EQ(ModelClock->MinutesOfDay(), 825);
}

TEST_F(LayoutOwner, AnHoursFileThatCannotBeCreatedStillLeavesTheRunStateWritten) {
    // Root is not stopped by a read-only folder: the hours file's folder does not exist.
    Locos->SetLocoFileName((folder_ / "fehlt" / "Anlage.lok").string());
    const int loco = Locos->AddLoco("BR 01", 3, STEPS_DCC28);
    Locos->GetRecord(loco)->RequestedSpeed = 0x85;
    window_.messages.clear();
    ASSERT_TRUE(layout_->SchrijfSpeelstand());
    ASSERT_TRUE(std::filesystem::exists(layout_->RunStateFileName()));
    // The failure is told in one message and does not make the write itself fail.
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_NE(window_.messages[0].text.find(Locos->OperatingHoursFileName()), std::string::npos);

    // Changed after writing, so that 0x85 below proves that the run state file was complete enough
    // to be read.
    Locos->GetRecord(loco)->RequestedSpeed = 0;
    int code = -1;
    ASSERT_TRUE(layout_->LeesSpeelstand(code));
    EXPECT_EQ(Locos->GetRecord(loco)->RequestedSpeed, 0x85);
}

TEST_F(LayoutOwner, ResetReportsARunStateItCannotUse) {
    // No file: nothing is said and the stores start afresh.
    EXPECT_FALSE(layout_->Reset(true));
    EXPECT_TRUE(window_.boxes.empty());

    ASSERT_TRUE(layout_->SchrijfSpeelstand());
    std::vector<uint8_t> bytes;
    const std::string path = layout_->RunStateFileName();
    ASSERT_EQ(ReadWholeFile(path, bytes), 0);
    // These are the two version digits in the run state's header: 18 becomes 09, which is too old
    // to be read.
    bytes[27] = '0';
    bytes[28] = '9';
    ASSERT_TRUE(SaveFileReplacing(path, bytes).Ok());
    EXPECT_FALSE(layout_->Reset(true));
    // Two boxes come up for one failure: first the reason, then the general one from the reset
    // with the error code.
    ASSERT_EQ(window_.boxes.size(), 2u);
    EXPECT_EQ(window_.boxes[0].text, "Spielstand ist veraltet und kann nicht gelesen werden.");
    EXPECT_EQ(window_.boxes[1].text, "Fehler 10 beim lesen des Spielstandes.");
}

TEST_F(LayoutOwner, FirstOperationStartIsOnlyTheFirstReset) {
    // Set here because the flag is global and an earlier reset in the same process may have
    // cleared it already.
    FirstOperationStart = 1;
    layout_->Reset(false);
    EXPECT_EQ(FirstOperationStart.load(), 0);
    layout_->Reset(true);
    EXPECT_EQ(FirstOperationStart.load(), 0);
}

// "-T" keeps the faults that the run state brought along; a cold start clears them anyway.
struct FaultModeCase : NamedCase {
    // Both the argument for Reset and the result expected from it: a restore that finds its file
    // answers true, a cold start false.
    bool restore;
    bool faultMode;
    int turnoutFaults;  // track, straight, diverging, trailed as bits 0 to 3
    bool blockFault;
};

class LayoutOwnerFaultMode : public LayoutOwner,
                             public testing::WithParamInterface<FaultModeCase> {};

TEST_P(LayoutOwnerFaultMode, DecidesWhichFaultsARestoreKeeps) {
    const FaultModeCase& c = GetParam();
    // The reset below clears this global flag, so its value is kept and put back at the end.
    const uint8_t firstStart = FirstOperationStart;
    WISSELGEGEVENS turnout = Turnouts->GetRecord(5);
    turnout.Defined = 1;
    turnout.Type = TURNOUT_SIMPLE;
    turnout.Addresses[0] = 12;
    Turnouts->SetRecord(5, turnout);
    // Sets the four fault bits together; 0x8, expected when only the trailed fault survives, is
    // bit 3.
    Turnouts->SetFaultFlags(5, 0xF);
    Blocks->GetBlock(2)->TrackFault = 1;
    // The faults must be in the file before the reset, since a restore takes them from there.
    ASSERT_TRUE(layout_->SchrijfSpeelstand());
    window_.faultMode = c.faultMode;

    EXPECT_EQ(layout_->Reset(c.restore), c.restore);

    EXPECT_EQ(Turnouts->GetFaultFlags(5), c.turnoutFaults);
    EXPECT_EQ(Blocks->HasTrackFault(2), c.blockFault);
    FirstOperationStart = firstStart;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LayoutOwnerFaultMode,
    testing::Values(FaultModeCase{"RestoreKeepsOnlyTrailed", true, false, 0x8, false},
                    FaultModeCase{"RestoreWithFaultModeKeepsAll", true, true, 0xF, true},
                    FaultModeCase{"ColdStartClearsAll", false, true, 0, false}),
    [](const testing::TestParamInfo<FaultModeCase>& info) { return info.param.name; });

TEST_F(LayoutOwner, ClearingTheLayoutLeavesTimetableTrainsAndPanels) {
    FillLayoutSections();
    Trains->GetRecord(2)->Name = "IC 2";
    layout_->ClearLayout();
    EXPECT_EQ(layout_->FileNames.LayoutFileName, "");
    EXPECT_EQ(Turnouts->GetRecord(5).Name, "");
    EXPECT_EQ(Blocks->GetBlock(2)->Name, "");
    // The trains list is not part of the layout, so its entry must survive although the turnouts
    // and blocks beside it are emptied.
    EXPECT_EQ(std::string(Trains->GetName(2)), "IC 2");
}

TEST_F(LayoutOwner, PassesRunOnlyInGoAndNeverInANetworkClient) {
    // Filled by the owner's thread and read by the test, hence the mutex.
    std::vector<int> steps;
    std::mutex mutex;
    auto record = [&](int step) {
        std::lock_guard lock(mutex);
        // Two passes without the timetable give six steps, so eight entries are enough, and the
        // list stops growing however long the thread runs.
        if (steps.size() < 8) steps.push_back(step);
    };
    LayoutPassSteps& pass = layout_->PassSteps();
    // The recorders take the place of the real steps, so the test sees the order of the calls
    // without running the stores.
    pass.stations = [&](int64_t) { record(1); };
    pass.blocks = [&](int64_t) { record(2); };
    pass.macros = [&](int64_t) { record(3); };
    // Would record a 4, which must not appear later, since TimetableOn is 0 by then.
    pass.timetable = [&](int) { record(4); };

    // The options change only while the thread sits paused, as they do on the GUI thread.
    const auto whilePaused = [&](const std::function<void()>& change) {
        layout_->Suspend();
        ASSERT_TRUE(layout_->WaitUntilPaused(2000));
        change();
        layout_->Resume();
    };
    // One whole turn of the thread's loop: once it has left its pause it runs the loop's body
    // to the end before it reaches the next pause.
    const auto oneTurn = [&] {
        layout_->Suspend();
        ASSERT_TRUE(layout_->WaitUntilPaused(PatienceMs));
        layout_->Resume();
        // Waits until the thread has really left its pause. Without this the next wait could be
        // met by the same pause, and no turn would have been made.
        ASSERT_TRUE(Eventually([&] { return !layout_->Paused(); }));
        layout_->Suspend();
        ASSERT_TRUE(layout_->WaitUntilPaused(PatienceMs));
        layout_->Resume();
    };
    window_.mode = OperatingMode::STOP;
    layout_->Resume();
    oneTurn();
    EXPECT_EQ(layout_->PassCount(), 0);

    whilePaused([&] {
        // Both changes are made during one pause, so the thread cannot see GO while it does not
        // yet count as a network client.
        Options.NetworkClient = 1;
        window_.mode = OperatingMode::GO;
    });
    oneTurn();
    EXPECT_EQ(layout_->PassCount(), 0);

    whilePaused([&] {
        Options.NetworkClient = 0;
        Options.TimetableOn = 0;
    });
    // Two counted passes guarantee the six recorded steps that are compared below.
    EXPECT_TRUE(Eventually([&] { return layout_->PassCount() >= 2; }));
    layout_->Suspend();
    ASSERT_TRUE(layout_->WaitUntilPaused(2000));
    std::lock_guard lock(mutex);
    ASSERT_GE(steps.size(), 6u);
    EXPECT_EQ(std::vector<int>(steps.begin(), steps.begin() + 6),
              (std::vector<int>{1, 2, 3, 1, 2, 3}));
    // The step stays at the third one, the macros, because the timetable step was left out.
    EXPECT_EQ(layout_->PassStep(), 3);
}

// A server that answers each request with a code of the test's choosing and notes the asking.
class ScriptedServer : public LayoutServerQueries {
  public:
    std::vector<std::string> asked;
    int blockCode = 0;

    int SyncModeFromServer() override { return Note("mode"); }
    // Leaves the output arguments untouched and answers with blockCode, so a test can make the
    // block request fail while the others succeed.
    int QueryTrack(int, int&, int&, int&, int&) override {
        Note("blocks");
        return blockCode;
    }
    int FetchRoutes() override { return Note("routes"); }
    int LoadTurnoutStates() override { return Note("turnouts"); }
    int RequestServerTime() override { return Note("time"); }
    int FetchTrains() override { return Note("trains"); }

  private:
    int Note(const char* request) {
        // Repeats in a row are noted once, so a fetch that asks block by block leaves a single
        // "blocks" in the list.
        if (asked.empty() || asked.back() != request) asked.push_back(request);
        return 0;
    }
};

TEST_F(LayoutOwner, FetchingFromTheServerAsksEveryRequestInTurn) {
    Options.NetworkClient = 1;
    EXPECT_EQ(layout_->FetchStatesFromServer(), 0);  // no client: nothing to ask

    ScriptedServer server;
    layout_->SetServerQueries(&server);
    EXPECT_EQ(layout_->FetchStatesFromServer(), 0);
    EXPECT_EQ(server.asked,
              (std::vector<std::string>{"mode", "blocks", "routes", "turnouts", "time", "trains"}));
    // The server is a local object and is destroyed before the owner, so the owner must let go of
    // it first.
    layout_->SetServerQueries(nullptr);
}

TEST_F(LayoutOwner, AFailingBlockRequestEndsTheFetchWithItsCode) {
    Options.NetworkClient = 1;
    ScriptedServer server;
    server.blockCode = 7;
    layout_->SetServerQueries(&server);
    EXPECT_EQ(layout_->FetchStatesFromServer(), 7);
    // The request that failed is the last one noted: routes, turnouts, time and trains are no
    // longer asked.
    EXPECT_EQ(server.asked, (std::vector<std::string>{"mode", "blocks"}));
    layout_->SetServerQueries(nullptr);
}

TEST_F(LayoutOwner, ResetStopsTheLocosAndRewindsTheTimetable) {
    const int loco = Locos->AddLoco("BR 01", 3, STEPS_DCC28);
    Locos->GetRecord(loco)->TargetSpeed = 40;
    DIENSTTABEL table;
    table.CurrentRow = 1;
    Timetable->SetTable(5, table);
    layout_->Reset(false);
    // 0x80 is speed 0 with bit 7 set, so the speed is zero although the value is not.
    EXPECT_EQ(Locos->GetRecord(loco)->CurrentSpeed, 0x80);
    EXPECT_EQ(Timetable->GetTable(5)->CurrentRow, 0);
    // The test did not set this field; the 5 is the place in the timetable where the table was
    // put.
    EXPECT_EQ(Timetable->GetTable(5)->SlotIndex, 5);
}

TEST_F(LayoutOwner, ALocoTurnedRoundTurnsItsBlocksAndRunsTheirActions) {
    const int loco = Locos->AddLoco("BR 01", 3, STEPS_DCC28);
    BlockRecord& block = *Blocks->GetBlock(4);
    // A block names its loco by the index AddLoco returned. This link is how turning the loco
    // reaches the block.
    block.TrainNumber = static_cast<int16_t>(loco);
    block.RunFlags = RUN_OCCUPIED;
    block.CurrentDirection = DIR_LEFT;
    // The action runs on turning round and switches output 3 on, so the mask below must be 1 << 3
    // = 8.
    AppendBlockAction(block.Actions, BLAM_KEREN, BLAW_ALL, 0, BLAA_OUTPUT_ON, 3);
    Locos->VeranderLokRichting(loco, TLoks::ToggleDirection);
    EXPECT_EQ(block.CurrentDirection, DIR_RIGHT);
    EXPECT_EQ(Locos->GetLocoFunctionMask(loco), 1u << 3);
}

}  // namespace
