/*
 * Checks the editing of loco data, first in LokEditModel and then in the dialog that uses it. Load
 * turns a record into text fields; Apply checks the fields and either stores them in one step or
 * returns a refusal that names the control. A reset of the operating hours waits in the model
 * until Apply writes it or Discard drops it. The fixtures share one private loco store, a
 * recording main window and a counter of modifications, so a test can show that nothing was stored
 * or announced. The closing test follows a loco from the dialog through a saved file into a second
 * store.
 */
#include "editors/LokEdit.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <string>
#include <thread>

#include "editors/LokEditModel.h"
#include "editors/LokSnelheid.h"
#include "support/EventuallyOnGui.h"
#include "support/RecordingMainWindow.h"
#include "support/ScratchFolder.h"

namespace {

// An index counted from 0; the dialog shows this loco as 5.
constexpr int Br01 = 4;

// A loco store of its own with one DCC loco, its hours file in a scratch folder.
class LocoData : public testing::Test {
  protected:
    LocoData() {
        // The hours file takes its place from the loco file name, so the name is set first to keep
        // both in the scratch folder.
        locos_.SetLocoFileName((folder_ / "Loks.lok").string());
        locos_.SetModifiedListener([this] { ++modified_; });
        // Writes straight into the store's record, which does not call the listener, so modified_
        // is still 0 when a test begins.
        LocoRecord& r = Record();
        r.Decoder = DECODER_DCC28;
        r.Address = 3;
        StoreText(r.Name, "BR 01");
        // Seconds: 5400 / 3600 gives the "1.50" hours shown in the dialog.
        r.RunningTime = 5400;
    }
    // Returns the live record, not a copy; a test that needs the earlier state has to copy it
    // first.
    LocoRecord& Record() { return *locos_.GetRecord(Br01); }
    std::filesystem::path HoursFile() const { return locos_.OperatingHoursFileName(); }

    ScratchFolder folder_{"lokedit"};
    RecordingMainWindow main_;
    TLoks locos_;
    LokEditModel model_{locos_};
    int modified_ = 0;
};

TEST_F(LocoData, ShowsTheStationOneUpTheHoursInHundredthsAndTheLimitInHours) {
    const LocoFields f = model_.Load(Br01);
    EXPECT_EQ(f.station, 0);  // "Standard"
    EXPECT_EQ(f.hours, "1.50");
    EXPECT_EQ(f.limit, "40");
    EXPECT_EQ(f.functions[0].duration, "ein/aus");
}

TEST_F(LocoData, StoresInOneStepKeepingTheRunningStateAndTellingOnce) {
    {
        LocoRecord& r = Record();
        // These values have no field in the dialog. They belong to the running loco, and Apply
        // must leave them as they are.
        r.CurrentSpeed = 12;
        r.FunctionMask = 0x5;
        r.PendingFlags = LOCO_SPEED_PENDING;
        r.TractionLeader = 7;
    }
    LocoFields f = model_.Load(Br01);
    f.station = 2;
    f.name = "BR 01 118";
    // Blank fields are not refused but take defaults: a maximum of 120, a crawl speed of 20 and a
    // limit of 40 hours, which is 40 * 3600 = 144000 seconds.
    f.maxSpeed = "";
    f.crawlSpeed = "";
    f.limit = "";
    EXPECT_EQ(model_.Apply(Br01, f), std::nullopt);
    const LocoRecord& r = Record();
    // The field counts one above the stored number, 2 for 1, which leaves 0 free for "Standard".
    EXPECT_EQ(r.Station, 1);
    EXPECT_STREQ(r.Name.data(), "BR 01 118");
    EXPECT_EQ(r.MaxSpeed, 120);
    EXPECT_EQ(r.CrawlSpeed, 20);
    EXPECT_EQ(r.RunningTimeLimit, 144000u);
    EXPECT_EQ(r.CurrentSpeed.Load(), 12);
    EXPECT_EQ(r.FunctionMask.Load(), 0x5u);
    EXPECT_EQ(r.PendingFlags.Load(), LOCO_SPEED_PENDING);
    EXPECT_EQ(r.TractionLeader, 7);
    EXPECT_EQ(r.RunningTime, 5400u);
    EXPECT_EQ(modified_, 1);
    EXPECT_EQ(main_.posted.size(), 1u);
}

struct DurationCase {
    const char* typed;
    int16_t stored;
};

// LocoData already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class Durations : public LocoData, public testing::WithParamInterface<DurationCase> {};

TEST_P(Durations, AreStoredAsTenthsOrTheirNames) {
    LocoFields f = model_.Load(Br01);
    f.functions[3].duration = GetParam().typed;
    ASSERT_EQ(model_.Apply(Br01, f), std::nullopt);
    EXPECT_EQ(Record().FunctionSlots[3].Duration, GetParam().stored);
}

// "0" and a blank cell become -1, the same as "ein/aus", and not the 0 that "moment" stores. A
// plain number is kept as typed, so "35" means 35 tenths.
INSTANTIATE_TEST_SUITE_P(LocoData, Durations,
                         testing::Values(DurationCase{"moment", 0}, DurationCase{"ein/aus", -1},
                                         DurationCase{"35", 35}, DurationCase{"0", -1},
                                         DurationCase{"", -1}));

struct RefusedCase {
    const char* what;
    // Spoils fields that were valid when loaded, so the refusal can only come from this change.
    std::function<void(LocoFields&)> edit;
    const char* control;
};

class Refusals : public LocoData, public testing::WithParamInterface<RefusedCase> {};

TEST_P(Refusals, NameTheFieldAndStoreNothing) {
    // A full copy, so that a partly stored record is noticed whichever field was written.
    const LocoRecord before = Record();
    LocoFields f = model_.Load(Br01);
    GetParam().edit(f);
    const Validation refusal = model_.Apply(Br01, f);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->control, GetParam().control);
    EXPECT_TRUE(Record() == before);
    EXPECT_EQ(modified_, 0);
    EXPECT_TRUE(main_.posted.empty());
}

// The fixture's loco is DCC, so rows for other decoders switch the decoder along with the address;
// 112 is refused for Selectrix although DCC takes far higher addresses. A duration of 32768 is one
// more than int16_t can hold, and a crawl speed of 81 fails against the maximum of 80 set beside
// it. The function rows all name the grid, as its cells have no control of their own.
INSTANTIATE_TEST_SUITE_P(
    LocoData, Refusals,
    testing::Values(
        RefusedCase{"MotorolaAddress",
                    [](LocoFields& f) { f.decoder = DECODER_MM14, f.address = "256"; }, "edAdres"},
        RefusedCase{"DccAddress", [](LocoFields& f) { f.address = "10240"; }, "edAdres"},
        RefusedCase{"SelectrixAddress",
                    [](LocoFields& f) { f.decoder = DECODER_SELECTRIX, f.address = "112"; },
                    "edAdres"},
        RefusedCase{"Sx2Address",
                    [](LocoFields& f) { f.decoder = DECODER_SX2, f.address = "10000"; },
                    "edAdres"},
        RefusedCase{"TextAddress", [](LocoFields& f) { f.address = "drei"; }, "edAdres"},
        RefusedCase{"NoSpeed", [](LocoFields& f) { f.maxSpeed = "0"; }, "edMaxSnelheid"},
        RefusedCase{"TooFast", [](LocoFields& f) { f.maxSpeed = "401"; }, "edMaxSnelheid"},
        RefusedCase{"CrawlAboveMaximum",
                    [](LocoFields& f) { f.maxSpeed = "80", f.crawlSpeed = "81"; }, "edKruip"},
        RefusedCase{"Limit", [](LocoFields& f) { f.limit = "100001"; }, "edGrenswaarde"},
        RefusedCase{"Output", [](LocoFields& f) { f.functions[2].output = "32"; },
                    "sgLokFunkties"},
        RefusedCase{"Duration", [](LocoFields& f) { f.functions[2].duration = "32768"; },
                    "sgLokFunkties"},
        RefusedCase{"FunctionType", [](LocoFields& f) { f.functions[2].type = "Dampfpfeife"; },
                    "sgLokFunkties"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.what; });

TEST_F(LocoData, AMovingLocoKeepsItsAddressInGoButTakesANewName) {
    main_.mode = OperatingMode::GO;
    Record().CurrentSpeed = 10;
    LocoFields f = model_.Load(Br01);
    f.address = "4";
    EXPECT_TRUE(model_.Apply(Br01, f).has_value());
    EXPECT_EQ(Record().Address, 3);
    // Loaded afresh to drop the refused address; the loco is still moving, yet a new name alone is
    // accepted.
    f = model_.Load(Br01);
    f.name = "BR 01 150";
    EXPECT_EQ(model_.Apply(Br01, f), std::nullopt);
}

TEST_F(LocoData, AResetOfTheHoursIsWrittenOnlyWhenStored) {
    model_.Load(Br01);
    model_.ResetHours();
    // Load shows the pending reset although the record still holds 5400. Loading again does not
    // cancel it; only Discard brings "1.50" back.
    EXPECT_EQ(model_.Load(Br01).hours, "0.00");
    model_.Discard();
    EXPECT_EQ(model_.Load(Br01).hours, "1.50");
    EXPECT_EQ(Record().RunningTime, 5400u);
    EXPECT_FALSE(std::filesystem::exists(HoursFile()));

    model_.ResetHours();
    // Apply is what clears the running time in the record and writes the hours file.
    ASSERT_EQ(model_.Apply(Br01, model_.Load(Br01)), std::nullopt);
    EXPECT_EQ(Record().RunningTime, 0u);
    EXPECT_TRUE(std::filesystem::exists(HoursFile()));
}

// The dialog itself, shown without waiting.
class LocoDataDialog : public LocoData {
  protected:
    void Open(int loco) {
        // Prepare fills the dialog, and show returns at once, so a test can click and check
        // without a queued answer.
        dialog_.Prepare(loco, true, true);
        dialog_.show();
    }
    void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    TfrmLokEdit dialog_{locos_, [this](int loco) { measured_ = loco; }};
    // Starts at -1, which is no loco, so a callback that was never made cannot pass for loco 0.
    int measured_ = -1;
};

TEST_F(LocoDataDialog, IsLokdatenWithOkFocusedAndEinmessenOnlyInGo) {
    Open(Br01);
    EXPECT_EQ(dialog_.windowTitle(), "Lokdaten");
    EXPECT_EQ(dialog_.size(), QSize(825, 600));
    EXPECT_EQ(dialog_.edLokInEdit->text(), "5");
    EXPECT_EQ(dialog_.cbCentrale->currentText(), "Standard");
    EXPECT_EQ(dialog_.edBedrijfsuren->text(), "1.50");
    EXPECT_FALSE(dialog_.btnInmeten->isEnabled());
    // Closed and opened again so that the button is judged after the change to GO.
    dialog_.hide();
    main_.mode = OperatingMode::GO;
    Open(Br01);
    EXPECT_TRUE(dialog_.btnInmeten->isEnabled());
    Click(dialog_.btnInmeten);
    EXPECT_EQ(measured_, Br01);
}

TEST_F(LocoDataDialog, NextOnTheLastLocoStoresItAndShowsTheFirst) {
    Open(LocoCount - 1);
    dialog_.cbLokType->setCurrentIndex(DECODER_DCC28);
    // Typed are 30 characters, of which the record keeps the first 26.
    QTest::keyClicks(dialog_.edNaam, QStringLiteral("Ein sehr langer Lokname mit 30"));
    Click(dialog_.btnVolgend);
    const LocoRecord& last = *locos_.GetRecord(LocoCount - 1);
    EXPECT_EQ(last.Decoder, DECODER_DCC28);
    EXPECT_STREQ(last.Name.data(), "Ein sehr langer Lokname mi");
    // After the last loco Next goes on to index 0, shown as "1", once the entry has been stored.
    EXPECT_EQ(dialog_.edLokInEdit->text(), "1");
    EXPECT_EQ(dialog_.Loco(), 0);
}

TEST_F(LocoDataDialog, ARefusalKeepsTheRecordShownAndStoresNothing) {
    Open(Br01);
    dialog_.edAdres->setText(QStringLiteral("20000"));
    // Next and OK are refused alike: the dialog stays on this loco, and each click raises one box.
    Click(dialog_.btnVolgend);
    EXPECT_EQ(dialog_.Loco(), Br01);
    Click(dialog_.btnOK);
    EXPECT_TRUE(dialog_.isVisible());
    EXPECT_EQ(Record().Address, 3);
    ASSERT_EQ(main_.boxes.size(), 2u);
    EXPECT_NE(main_.boxes[0].text.find("Dekoderadresse"), std::string::npos);
}

TEST_F(LocoDataDialog, CancelAfterEditsAndAResetOfTheHoursChangesNothing) {
    Open(Br01);
    dialog_.edNaam->setText(QStringLiteral("Andere"));
    Click(dialog_.btnReset);
    // The field shows the reset at once, but the record and the hours file are untouched until the
    // dialog stores.
    EXPECT_EQ(dialog_.edBedrijfsuren->text(), "0.00");
    Click(dialog_.BtnAnnuleer);
    EXPECT_EQ(dialog_.result(), TfrmLokEdit::Cancelled);
    EXPECT_STREQ(Record().Name.data(), "BR 01");
    EXPECT_EQ(Record().RunningTime, 5400u);
    EXPECT_FALSE(std::filesystem::exists(HoursFile()));
    EXPECT_EQ(modified_, 0);
}

TEST_F(LocoDataDialog, TheDurationComboWritesItsChoiceIntoTheCell) {
    Open(Br01);
    // Row 2 is function 2 and column 3 its duration. Making the cell current brings up the combo
    // box that edits it.
    dialog_.sgLokFunkties->setCurrentCell(2, 3);
    QComboBox* combo = dialog_.findChild<QComboBox*>(QStringLiteral("GridCellCombo"));
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(combo->isVisible());
    EXPECT_EQ(combo->itemText(1), "moment");
    combo->setCurrentIndex(1);
    // Emitted by hand, because setCurrentIndex alone does not count as a user's choice and the
    // cell would keep its old text.
    emit combo->activated(1);
    Click(dialog_.btnOK);
    EXPECT_EQ(dialog_.result(), TfrmLokEdit::Accepted);
    EXPECT_EQ(Record().FunctionSlots[2].Duration, LocoFunctionSlot::Momentary);
}

TEST_F(LocoDataDialog, DeleteAskedOkResetsTheRecord) {
    Open(Br01);
    // Unlike the other edits, a confirmed deletion reaches the store at once; OK is never clicked
    // here.
    Click(dialog_.btnWis);
    ASSERT_EQ(main_.boxes.size(), 1u);
    EXPECT_EQ(main_.boxes[0].text, "Diese Lok entfernen ?");
    EXPECT_EQ(main_.boxes[0].caption, "Lokomotiven");
    EXPECT_FALSE(Record().InUse());
    EXPECT_EQ(dialog_.cbLokType->currentIndex(), DECODER_NONE);
    EXPECT_EQ(modified_, 1);
}

TEST_F(LocoDataDialog, AStationThreadsReportFillsTheAddressWhileEinlesenIsDown) {
    // The store calls this on the thread that reports the address, so CaptureAddress has to bring
    // the value over to the GUI thread itself.
    locos_.SetAddressCapture([this](int address) { dialog_.CaptureAddress(address); });
    Open(Br01);
    dialog_.sbAdresInlezen->setChecked(true);
    std::thread station([this] { locos_.Bijwerken(0, 78, 0, 0, 0, 1000); });
    // After the join the report has been made, but the field may not be filled yet; the wait below
    // lets the GUI catch up.
    station.join();
    EXPECT_TRUE(EventuallyOnGui([this] { return dialog_.edAdres->text() == "78"; }));
    // The button releases itself after one address, so later reports do not overwrite the field.
    EXPECT_FALSE(dialog_.sbAdresInlezen->isChecked());
}

TEST_F(LocoDataDialog, AMissingPictureIsReportedAndHidden) {
    Open(Br01);
    dialog_.edPlaatje->setText(QString::fromStdString((folder_ / "fehlt.bmp").string()));
    // Called directly in place of the focus leaving the field, which is less dependable in a test.
    dialog_.edPlaatjeExit();
    ASSERT_EQ(main_.boxes.size(), 1u);
    EXPECT_EQ(main_.boxes[0].text, "Abbildung " + (folder_ / "fehlt.bmp").string() +
                                       " nicht gefunden");
    EXPECT_TRUE(dialog_.imgLok->isHidden());
}

// A newcomer enters a loco with its address, a function and a profile, saves and opens the
// file again.
TEST_F(LocoDataDialog, AnEnteredLocoSurvivesSavingAndReopening) {
    const int loco = 9;
    Open(loco);
    dialog_.cbLokType->setCurrentIndex(DECODER_DCC28);
    dialog_.edAdres->setText(QStringLiteral("1020"));
    dialog_.edNaam->setText(QStringLiteral("Köf II"));
    // Row 1 is function 1; column 1 holds its type and column 3 its duration.
    dialog_.sgLokFunkties->item(1, 1)->setText(QStringLiteral("Signalhorn kurz"));
    dialog_.sgLokFunkties->item(1, 3)->setText(QStringLiteral("15"));
    // The speed curve editor runs modally; it is answered from its own event loop.
    TfrmLokSnelheid& curve = dialog_.SpeedCurveEditor();
    // Queued before the click that opens the curve, since that click does not return until the
    // curve is closed.
    QTimer::singleShot(0, &curve, [&curve] {
        EXPECT_TRUE(curve.isVisible());
        curve.SetBar(1, 7);
        curve.btnOKClick();
    });
    Click(dialog_.btnSnelheidsprofiel2);
    EXPECT_FALSE(curve.isVisible());
    Click(dialog_.btnOK);
    ASSERT_EQ(dialog_.result(), TfrmLokEdit::Accepted);

    // A name other than the store's own, so the file can only come from this write.
    const std::string file = (folder_ / "Neu.lok").string();
    ASSERT_TRUE(locos_.WriteLocoFile(nullptr, file));
    // A second store starts without the entered loco, so what is checked below was read from the
    // file.
    TLoks reopened;
    reopened.SetLocoFileName(file);
    ASSERT_EQ(reopened.ReadLocoFile(nullptr, TLoks::ImportVersion, file), 0);
    const LocoRecord& r = *reopened.GetRecord(loco);
    EXPECT_EQ(r.Decoder, DECODER_DCC28);
    EXPECT_EQ(r.Address, 1020);
    EXPECT_STREQ(r.Name.data(), "Köf II");
    // The record keeps an index into the type table, so the name is compared through that table.
    EXPECT_EQ(LocoFunctionTypes[r.FunctionSlots[1].Type].Name, "Signalhorn kurz");
    EXPECT_EQ(r.FunctionSlots[1].Duration, 15);
    // Bar 1 of the curve is kept as entry 2 of the first profile.
    EXPECT_EQ(r.Profiles[0][2], 7);
}

}  // namespace
