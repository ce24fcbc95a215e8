/*
 * Drives the train editor through its real widgets and checks what OK, cancelling and refused
 * input leave in the train record. Each test gets its own stores: Show loads the record into the
 * dialog, the test types or clicks, Ok presses the button, and Record reads the store directly.
 * Stores count from 0 while the dialog shows numbers from 1, so loco index 11 appears as 12.
 */
#include "editors/EditTrein.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "model/TrainCategories.h"
#include "operation/Lok.h"
#include "operation/Treinen.h"
#include "support/RecordingMainWindow.h"

namespace {

constexpr int Train = 3;

// The dialog on train 4 of stores of their own; loco 12 is "V 200". The pick window is a
// stand-in that picks the loco the test names.
class TrainDialog : public testing::Test {
  protected:
    TrainDialog() {
        LocoRecord& v200 = *locos_.GetRecord(11);
        v200.Decoder = DECODER_DCC28;
        StoreText(v200.Name, "V 200");
        // Locos 11 and 4 are the ones given a decoder; the number 30 refused further down names a
        // record left as the store made it.
        locos_.GetRecord(4)->Decoder = DECODER_DCC28;
        TrainRecord& train = Record();
        train.Name = "IC 601";
        // Values that differ from one another, so that an OK which overwrites a field without an
        // input shows up in the test.
        train.Automatic = 1;
        train.Block = 7;
        train.Status = TRAIN_NO_ROUTE;
        train.StartTime = 600;
    }
    TrainRecord& Record() { return *trains_.GetRecord(Train); }
    void Show() {
        dialog_.SetTrain(Train);
        dialog_.show();
    }
    void Ok() { QTest::mouseClick(dialog_.btnOK, Qt::LeftButton); }

    RecordingMainWindow main_;
    TLoks locos_;
    TTreinen trains_;
    // Read when the pick button is clicked, so a test can change it after the dialog is built.
    int picks_ = 4;
    // Declared last because it takes the stores by reference: they are built before it and
    // destroyed after it.
    TfrmEditTrein dialog_{trains_, locos_,
                          [this](QWidget&, std::function<void(int)> picked) { picked(picks_); }};
};

TEST_F(TrainDialog, ATrainWithoutLocoShowsEmptyLocoFieldsAndKeepsNone) {
    Show();
    EXPECT_EQ(dialog_.windowTitle(), "Zug bearbeiten oder anlegen");
    EXPECT_EQ(dialog_.size(), QSize(365, 280));
    EXPECT_EQ(dialog_.edNaam->text(), "IC 601");
    EXPECT_EQ(dialog_.edLoknummer->text(), "");
    EXPECT_EQ(dialog_.edLoknaam->text(), "");
    EXPECT_EQ(dialog_.cbTreinType->count(), TrainCategoryList::Count);
    Ok();
    EXPECT_EQ(Record().Loco, NoLoco);
}

TEST_F(TrainDialog, TypedLocoTwelveAndAnEmptySpeedStoreIndexElevenAnd120) {
    // Differs from 120, so the stored 120 can only come from the emptied field and not from the
    // old value.
    Record().MaxSpeed = 160;
    Show();
    QTest::keyClicks(dialog_.edLoknummer, QStringLiteral("12"));
    EXPECT_EQ(dialog_.edLoknaam->text(), "V 200");
    dialog_.edMaxSnelheid->clear();
    dialog_.edLengte->setText(QStringLiteral("180"));
    Ok();
    EXPECT_EQ(dialog_.result(), QDialog::Accepted);
    const TrainRecord& train = Record();
    EXPECT_EQ(train.Loco, 11);
    EXPECT_EQ(train.MaxSpeed, 120);
    EXPECT_EQ(train.Length, 180);
    // What automatic operation writes, and the hidden times, stay.
    EXPECT_EQ(train.Automatic.Load(), 1);
    EXPECT_EQ(train.Block.Load(), 7);
    EXPECT_EQ(train.Status.Load(), TRAIN_NO_ROUTE);
    EXPECT_EQ(train.StartTime, 600);
}

TEST_F(TrainDialog, APickedLocoIsStoredOnlyOnOk) {
    Show();
    QTest::mouseClick(dialog_.btnKiesLok, Qt::LeftButton);
    EXPECT_EQ(dialog_.edLoknummer->text(), "5");
    dialog_.reject();
    EXPECT_EQ(Record().Loco, NoLoco);

    picks_ = 11;
    Show();
    QTest::mouseClick(dialog_.btnKiesLok, Qt::LeftButton);
    EXPECT_EQ(dialog_.edLoknaam->text(), "V 200");
    Ok();
    EXPECT_EQ(Record().Loco, 11);
}

struct RefusedTrain {
    // Object name by which findChild finds the field; an unknown name would give a null pointer.
    const char* control;
    const char* typed;
};

class RefusedTrains : public TrainDialog, public testing::WithParamInterface<RefusedTrain> {};

TEST_P(RefusedTrains, StayOpenAndChangeNothing) {
    const TrainRecord before = Record();
    Show();
    dialog_.findChild<QLineEdit*>(GetParam().control)->setText(GetParam().typed);
    Ok();
    EXPECT_TRUE(dialog_.isVisible());
    EXPECT_TRUE(Record() == before);
    EXPECT_EQ(main_.boxes.size(), 1u);
}

// Text that is no number is refused as a loco, whereas an empty loco field means none; likewise a
// speed of 0 is refused, whereas an empty speed becomes 120.
INSTANTIATE_TEST_SUITE_P(TrainDialog, RefusedTrains,
                         testing::Values(RefusedTrain{"edLoknummer", "251"},
                                         RefusedTrain{"edLoknummer", "30"},
                                         RefusedTrain{"edLoknummer", "zwölf"},
                                         RefusedTrain{"edLengte", "10001"},
                                         RefusedTrain{"edMaxSnelheid", "0"},
                                         RefusedTrain{"edMaxSnelheid", "401"}));

}  // namespace
