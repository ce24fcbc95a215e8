/*
 * Checks the table of debounce times against a sensor store with one bus. Showing the dialog fills
 * the grid from the store, the tests edit cells in column 1, and only the close button writes them
 * back, after which the store is read again.
 */
#include "editors/DebounceDialog.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "model/Meld.h"
#include "support/RecordingMainWindow.h"

namespace {

class DebounceDialog : public testing::Test {
  protected:
    DebounceDialog() {
        SensorBus bus;
        bus.Source = 0;
        // Two bytes of eight sensors give the 16 rows expected below. The dialog member already
        // exists when this body runs, so the bus and the filter must be set before show.
        bus.ByteCount = 2;
        EXPECT_TRUE(sensors_.SetBus(0, bus));
        sensors_.SetFilter(3, 12);
        dialog_.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog_));
    }
    void Type(int row, const QString& text) { dialog_.sgFilterWaarden->item(row, 1)->setText(text); }

    RecordingMainWindow main_;
    MELD sensors_;
    TfrmFilterWaarden dialog_{sensors_};
};

TEST_F(DebounceDialog, ListsEverySensorOfTheBusesWithEmptyForTheDefault) {
    EXPECT_EQ(dialog_.windowTitle(), "Entprellungszeiten");
    QTableWidget& grid = *dialog_.sgFilterWaarden;
    EXPECT_EQ(grid.horizontalHeaderItem(0)->text(), "Melder");
    EXPECT_EQ(grid.horizontalHeaderItem(1)->text(), "Zeit * 100 ms");
    ASSERT_EQ(grid.rowCount(), 16);
    EXPECT_EQ(grid.item(15, 0)->text(), "16");
    EXPECT_EQ(grid.item(3, 1)->text(), "12");
    EXPECT_EQ(grid.item(0, 1)->text(), "");
}

TEST_F(DebounceDialog, OkStoresAndCloses) {
    // 0 is a time of its own, while an empty cell puts the default back.
    Type(0, "0");
    Type(3, "");
    QTest::mouseClick(dialog_.btnClose, Qt::LeftButton);
    EXPECT_FALSE(dialog_.isVisible());
    EXPECT_EQ(sensors_.GetFilter(0), 0);
    EXPECT_EQ(sensors_.GetFilter(3), MELD::DefaultFilter);
}

TEST_F(DebounceDialog, ARefusalNamesTheSensorAndStoresNothing) {
    Type(0, "5");
    // Row 9 is sensor 10, one above the limit of 250. The valid 5 in row 0 must not be stored
    // either, so the whole table has to be checked before the first write.
    Type(9, "251");
    QTest::mouseClick(dialog_.btnClose, Qt::LeftButton);
    EXPECT_TRUE(dialog_.isVisible());
    ASSERT_EQ(main_.boxes.size(), 1u);
    EXPECT_EQ(main_.boxes[0].text, "Melder 10: leer oder 0 bis 250");
    EXPECT_EQ(sensors_.GetFilter(0), MELD::DefaultFilter);
}

TEST_F(DebounceDialog, ClosingOtherwiseStoresNothing) {
    Type(0, "5");
    dialog_.close();
    EXPECT_EQ(sensors_.GetFilter(0), MELD::DefaultFilter);
    // Showing it again reads the store afresh, so the abandoned 5 is gone.
    dialog_.show();
    EXPECT_EQ(dialog_.sgFilterWaarden->item(0, 1)->text(), "");
}

}  // namespace
