/*
 * Tests the speed curve editor of a loco with real mouse clicks on a store of its own. Each test
 * sets decoder and top speed, loads the loco, moves bars or buttons, and then reads either the
 * table on screen or the profile in the store. The two differ on purpose: changes stay in the
 * editor until OK or the measuring button stores them. Bars, table entries and profile indices
 * count from 1, directions from 0.
 */
#include "editors/LokSnelheid.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

#include "support/RecordingMainWindow.h"

namespace {

constexpr int Loco = 2;

// The editor on a loco of a store of its own; `decoder` sets its highest step.
class SpeedCurve : public testing::Test {
  protected:
    // The record has to be filled before SetLoco(), because the editor takes the number of steps
    // and the speed range from it.
    void Edit(DecoderType decoder, int maxKmh = 140) {
        LocoRecord& r = *locos_.GetRecord(Loco);
        r.Decoder = decoder;
        r.MaxSpeed = static_cast<uint16_t>(maxKmh);
        editor_.SetLoco(Loco);
        editor_.show();
    }
    // Column 0 holds the step label, column 1 the speed and column 2 the measured mark.
    QString Row(int entry) const { return editor_.sgStappen->item(entry - 1, 1)->text(); }
    const SpeedProfile& Stored(int direction) { return locos_.GetRecord(Loco)->Profiles[direction]; }
    // The bar as the user drags it.
    void Drag(int bar, int kmh) {
        QScrollBar* scroll = editor_.bars[bar - 1];
        // The bar runs upside down, with its maximum standing for 0 km/h. With a maximum of 140, a
        // speed of 40 is bar value 100.
        scroll->setValue(scroll->maximum() - kmh);
    }

    RecordingMainWindow main_;
    TLoks locos_;
    int measured_ = -1;
    TfrmLokSnelheid editor_{locos_, [this](int loco) { measured_ = loco; }};
};

// With 14 steps a bar moves just its own row. The neighbours keep the untouched profile, which
// rises by 5 km/h per entry: 4 × 5 = 20 and 6 × 5 = 30.
TEST_F(SpeedCurve, FourteenStepsShowFourteenBarsEachOnItsOwnRow) {
    Edit(DECODER_DCC14);
    EXPECT_EQ(editor_.windowTitle(), "Geschwindigkeitskennlinie");
    EXPECT_EQ(editor_.size(), QSize(440, 430));
    EXPECT_TRUE(editor_.bars[13]->isVisible());
    EXPECT_FALSE(editor_.bars[14]->isVisible());
    EXPECT_EQ(editor_.sgStappen->rowCount(), 14);
    Drag(5, 40);
    EXPECT_EQ(Row(5), "40");
    EXPECT_EQ(Row(4), "20");
    EXPECT_EQ(Row(6), "30");
}

// With 28 steps bar n stands on entry 2n, and the odd entries lie halfway between bars. Bars 2, 3
// and 4 at 20, 30 and 45 give row 5 = 25 and row 7 = 37, from 37.5. Row 1 has no bar below it and
// shows 8 when bar 1 is at 15. Moving bar 3 twice shows that the midpoints follow its last
// position.
TEST_F(SpeedCurve, TwentyEightStepsPutTheMidpointsBesideAMovedBar) {
    Edit(DECODER_DCC28);
    Drag(2, 20);
    Drag(4, 45);
    Drag(3, 10);
    Drag(3, 30);
    EXPECT_EQ(Row(5), "25");
    EXPECT_EQ(Row(6), "30");
    EXPECT_EQ(Row(7), "37");
    Drag(1, 15);
    EXPECT_EQ(Row(1), "8");
    EXPECT_EQ(Row(2), "15");
    EXPECT_EQ(editor_.edSneldheid->text(), "15");
}

TEST_F(SpeedCurve, LinearFillReachesTheMaximumAtTheHighestStep) {
    Edit(DECODER_DCC28);
    QTest::mouseClick(editor_.btnLineair, Qt::LeftButton);
    EXPECT_EQ(main_.boxes.at(0).text, "Eingemessene Daten entfernen ?");
    EXPECT_EQ(main_.boxes.at(0).caption, "Achtung");
    // The fill spreads 140 km/h over 28 steps: 140 × 1 / 28 = 5, and step 14 gets 70.
    EXPECT_EQ(Row(1), "5");
    EXPECT_EQ(Row(14), "70");
    EXPECT_EQ(Row(28), "140");
    EXPECT_EQ(Stored(0)[1], 5);  // nothing stored before OK
    QTest::mouseClick(editor_.btnOK, Qt::LeftButton);
    EXPECT_EQ(Stored(0)[28], 140);
    EXPECT_EQ(Stored(0)[14], 70);
}

struct WideDecoder {
    DecoderType decoder;
    int rows;
    int lastLabel;
    int linearLast;  // the linear fill of the last entry at 124 km/h
};

// By the rule of two entries per bar, bar 16 would reach entry 32, but these tables end at 31.
class WideDecoders : public SpeedCurve, public testing::WithParamInterface<WideDecoder> {};

// Bar 16 stands for the last entry; nothing reaches past the table.
TEST_P(WideDecoders, StayInTheTable) {
    Edit(GetParam().decoder, 124);
    EXPECT_TRUE(editor_.bars[15]->isVisible());
    EXPECT_EQ(editor_.sgStappen->rowCount(), GetParam().rows);
    EXPECT_EQ(editor_.sgStappen->item(GetParam().rows - 1, 0)->text().toInt(),
              GetParam().lastLabel);
    Drag(16, 100);
    EXPECT_EQ(Row(31), "100");
    QTest::mouseClick(editor_.btnLineair, Qt::LeftButton);
    EXPECT_EQ(Row(31).toInt(), GetParam().linearLast);
    QTest::mouseClick(editor_.btnOK, Qt::LeftButton);
    EXPECT_EQ(Stored(0)[31], GetParam().linearLast);
}

// Selectrix ends at step 31, so its last entry gets the full 124 km/h. With 128 steps the last row
// stands for step 124, which is below the highest step, so the linear fill stops short at 121.
INSTANTIATE_TEST_SUITE_P(SpeedCurve, WideDecoders,
                         testing::Values(WideDecoder{DECODER_SELECTRIX, 31, 31, 124},
                                         WideDecoder{DECODER_DCC128, 31, 124, 121}));

// The direction switch makes the editor keep the edits of the side it leaves; comparing the whole
// record proves that this happens outside the store.
TEST_F(SpeedCurve, CancelKeepsTheProfileAfterADirectionSwitch) {
    Edit(DECODER_DCC28);
    const LocoRecord before = *locos_.GetRecord(Loco);
    Drag(3, 99);
    editor_.sgStappen->item(0, 2)->setText(QStringLiteral("x"));
    QTest::mouseClick(editor_.rbVooruit, Qt::LeftButton);
    EXPECT_EQ(editor_.Direction(), 1);
    QTest::mouseClick(editor_.btnAnnuleer, Qt::LeftButton);
    EXPECT_TRUE(*locos_.GetRecord(Loco) == before);
}

TEST_F(SpeedCurve, ASwitchStoresTheShownDirectionsMarksForOk) {
    Edit(DECODER_DCC28);
    editor_.sgStappen->item(0, 2)->setText(QStringLiteral("x"));
    editor_.sgStappen->item(1, 2)->setText(QStringLiteral("nein"));
    QTest::mouseClick(editor_.rbVooruit, Qt::LeftButton);
    QTest::mouseClick(editor_.btnOK, Qt::LeftButton);
    // Entry 1 sets bit 1 of the mask. The text "nein" in entry 2 is not a mark, and the table of
    // the other direction, shown when OK is clicked, must not overwrite the first one's marks.
    EXPECT_EQ(locos_.GetRecord(Loco)->MeasuredMask, 1u << 1);
}

TEST_F(SpeedCurve, BelowFortyOneKmhNeitherMarkShows) {
    Edit(DECODER_DCC28, 40);
    EXPECT_FALSE(editor_.lblSnelheid30->isVisible());
    EXPECT_FALSE(editor_.lblSnelheid60->isVisible());
}

TEST_F(SpeedCurve, MeasuringStoresFirstAndReloadsAfter) {
    Edit(DECODER_DCC28);
    Drag(2, 33);
    QTest::mouseClick(editor_.btnInmeten, Qt::LeftButton);
    EXPECT_EQ(measured_, Loco);
    // Bar 2 is entry 4. No OK was clicked, so the value got here through the measuring button.
    EXPECT_EQ(Stored(0)[4], 33);
}

}  // namespace
