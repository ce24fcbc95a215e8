/*
 * Drives the sensor bus dialog through its widgets and checks the sensor store, the recorded
 * message boxes and the modified flags. The dialog is shown without blocking, so a test opens it,
 * types, clicks and looks at the result in turn. OK writes the typed buses to the store, while
 * inserting and removing contacts act at once after a confirmation and renumber the block
 * references. Contacts are typed from 1 and stored from 0.
 */
#include "editors/SensorBusDialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "interfaces/StationTypes.h"
#include "model/Blok.h"
#include "support/RecordingMainWindow.h"
#include "ui/ModifiedFlags.h"

namespace {

// The real dialog on a sensor store of its own; slot 2 holds a connected uCon station.
class SensorBusDialog : public testing::Test {
  protected:
    SensorBusDialog() {
        SensorBus loconet;
        loconet.Source = 0;
        loconet.DecoderType = 3;
        loconet.ByteCount = 4;
        loconet.StartAddress = 10;
        EXPECT_TRUE(sensors_.SetBus(0, loconet));
        sensors_.SetRenumberers({.blocks = &blocks_});
        main_.mode = OperatingMode::EDIT;
    }

    void Open() {
        dialog_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog_));
    }
    void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    RecordingMainWindow main_;
    MELD sensors_;
    TBLOKKEN blocks_;
    uint16_t modified_ = 0;
    int debounceShown_ = 0;
    // Slots count from 0 here, so slot 1 is the station the list shows as 2. Flags are ORed
    // together, so modified_ holds the union of the reports in a test.
    TfrmMeld dialog_{sensors_,
                     {.stationFamily = [](int slot) { return slot == 1 ? FAMILY_UCON : 0; },
                      .connectedStation = [](int slot) { return slot == 1 ? "uCon" : ""; },
                      .markModified = [this](uint16_t flags) { modified_ |= flags; },
                      .showDebounceValues = [this] { ++debounceShown_; }}};
};

TEST_F(SensorBusDialog, ShowsBothBusesAndTheConnectedStations) {
    Open();
    EXPECT_EQ(dialog_.windowTitle(), "Rückmeldekontakte");
    EXPECT_EQ(dialog_.size(), QSize(390, 620));
    EXPECT_FALSE(dialog_.isModal());
    const SensorBusWidgets& one = dialog_.bus[0];
    // Entry 0 stands for no station, so Source 0 is shown as entry 1.
    EXPECT_EQ(one.cbMeldtype->currentIndex(), 1);
    EXPECT_EQ(one.cbMeldtype->itemText(0), "keine");
    EXPECT_EQ(one.cbMeldtype->itemText(1), "1");
    EXPECT_EQ(one.cbMeldtype->itemText(2), "2: uCon");
    EXPECT_EQ(one.cbBusType->currentText(), "Loconet");
    EXPECT_EQ(one.edAantalUnits->text(), "4");
    EXPECT_EQ(one.edStartadres->text(), "80");
    EXPECT_EQ(one.lblExtra->text(), "Reportadresse:");
    EXPECT_TRUE(one.edLinks->isVisible());
    EXPECT_FALSE(one.edMidden->isVisible());
    EXPECT_TRUE(dialog_.lblVerbunden->isVisible());
    EXPECT_TRUE(dialog_.rbAantal16->isChecked());
}

TEST_F(SensorBusDialog, OkStoresWhatWasTypedAndHides) {
    Open();
    SensorBusWidgets& two = dialog_.bus[1];
    two.cbMeldtype->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, so the signal of a user's choice is sent by hand.
    emit two.cbMeldtype->activated(2);
    EXPECT_EQ(two.lblExtra->text(), "uCON S88 Anschluss (li-mi-re):");
    EXPECT_TRUE(two.edRechts->isVisible());
    two.edAantalUnits->setText("2");
    two.edStartmelder->setText("65");
    two.edLinks->setText("1");
    Click(dialog_.btnOK);
    EXPECT_FALSE(dialog_.isVisible());
    const SensorBus stored = sensors_.GetBus(1);
    EXPECT_EQ(stored.Source, 1);
    // Two decoders of 16 contacts take 4 bytes, and contact 65 is the first of byte 8, (65 - 1) /
    // 8. The left count of 1 is likewise stored doubled.
    EXPECT_EQ(stored.ByteCount, 4);
    EXPECT_EQ(stored.FirstByte, 8);
    EXPECT_EQ(stored.HsiLeft, 2);
    EXPECT_EQ(sensors_.GetBus(0).StartAddress, 10);
    EXPECT_EQ(modified_, MODIFIED_LAYOUT);
    // Bytes in use are added up, 4 + 4; the empty bytes in front of the second bus do not count.
    EXPECT_EQ(sensors_.GetSensorByteCount(), 8);
}

TEST_F(SensorBusDialog, AbbruchAfterChangingStationTypeAndCountsStoresNothing) {
    const SensorBus one = sensors_.GetBus(0);
    Open();
    SensorBusWidgets& w = dialog_.bus[0];
    w.cbMeldtype->setCurrentIndex(0);
    emit w.cbMeldtype->activated(0);
    w.cbBusType->setCurrentIndex(0);
    emit w.cbBusType->activated(0);
    EXPECT_EQ(w.edStartadres->text(), "80");  // typed values stay
    w.edAantalUnits->setText("9");
    Click(dialog_.btnCancel);
    EXPECT_FALSE(dialog_.isVisible());
    EXPECT_EQ(sensors_.GetBus(0), one);
    EXPECT_EQ(sensors_.GetBus(1), SensorBus{});
    // Opening again loads from the store, so the abandoned 9 is gone.
    Open();
    EXPECT_EQ(dialog_.bus[0].edAantalUnits->text(), "4");
}

TEST_F(SensorBusDialog, ARefusalNamesTheFieldAndKeepsTheDialogOpen) {
    Open();
    dialog_.bus[0].edStartmelder->setText("abc");
    Click(dialog_.btnOK);
    EXPECT_TRUE(dialog_.isVisible());
    ASSERT_EQ(main_.boxes.size(), 1u);
    EXPECT_EQ(main_.boxes[0].text, "Startmelder (Meldbus 1): 0 bis 2080");
    EXPECT_EQ(modified_, 0);
}

// The eight contacts after 16 go, that is indexes 16 to 23. Index 18 lies among them and becomes
// -1, while 30 moves down by eight to 22.
TEST_F(SensorBusDialog, RemovingAsksThenListsTheReferencesThatBecameNone) {
    blocks_.GetBlock(1)->OccupancySensor[0] = 18;  // contact 19
    blocks_.GetBlock(1)->OccupancySensor[1] = 30;
    Open();
    dialog_.edContact->setText("16");
    dialog_.rbAantal8->setChecked(true);
    Click(dialog_.btnVerwijder);
    // The question comes first and the report second; with no answer prepared, the recorder lets
    // the removal go ahead.
    ASSERT_EQ(main_.boxes.size(), 2u);
    EXPECT_EQ(main_.boxes[0].caption, " Achtung ");
    EXPECT_EQ(main_.boxes[0].buttons, MessageButtons::OkCancel);
    EXPECT_EQ(main_.boxes[1].text, "Kontakte entfernt\nOhne Melder:\nBlock 2 (Melder 19)");
    EXPECT_EQ(blocks_.GetBlock(1)->OccupancySensor[0], -1);
    EXPECT_EQ(blocks_.GetBlock(1)->OccupancySensor[1], 22);
    EXPECT_EQ(modified_, MODIFIED_LAYOUT | MODIFIED_MACROS);
}

TEST_F(SensorBusDialog, InsertingAsksTooAndCancelChangesNothing) {
    blocks_.GetBlock(1)->OccupancySensor[0] = 18;
    Open();
    dialog_.edContact->setText("16");
    // Covers one box only, so the second click below is confirmed and 18 moves up by 16 to 34.
    main_.AnswerNext(MessageResult::Cancel);
    Click(dialog_.btnToevoegen);
    EXPECT_EQ(main_.boxes.size(), 1u);
    EXPECT_EQ(blocks_.GetBlock(1)->OccupancySensor[0], 18);
    Click(dialog_.btnToevoegen);
    ASSERT_EQ(main_.boxes.size(), 3u);
    EXPECT_EQ(main_.boxes[2].text, "Kontakte zugefügt");
    EXPECT_EQ(blocks_.GetBlock(1)->OccupancySensor[0], 34);
}

// 12 is no multiple of eight; 0 is one but falls below the range; 16 is valid but the mode is
// wrong. Each attempt ends in one box, without the question.
TEST_F(SensorBusDialog, ContactsMoveOnlyInEditAndAtAMultipleOfEight) {
    blocks_.GetBlock(1)->OccupancySensor[0] = 18;
    Open();
    dialog_.edContact->setText("12");
    Click(dialog_.btnToevoegen);
    dialog_.edContact->setText("0");
    Click(dialog_.btnToevoegen);
    // Changed while the dialog is open: the mode is checked at the click.
    main_.mode = OperatingMode::STOP;
    dialog_.edContact->setText("16");
    Click(dialog_.btnVerwijder);
    ASSERT_EQ(main_.boxes.size(), 3u);
    EXPECT_EQ(main_.boxes[0].text, "Ungültiger Wert für 'Nach Kontakt', soll Mehrzahl von 8 sein");
    EXPECT_EQ(main_.boxes[1].text, "Nach Kontakt: 8 bis 2072");
    EXPECT_EQ(main_.boxes[2].text, "Entfernen: nur im Modus EDIT");
    EXPECT_EQ(blocks_.GetBlock(1)->OccupancySensor[0], 18);
}

TEST_F(SensorBusDialog, TheDebounceButtonRecountsAndOpensTheValues) {
    Open();
    Click(dialog_.btnFilterWaarden);
    EXPECT_EQ(debounceShown_, 1);
}

}  // namespace
