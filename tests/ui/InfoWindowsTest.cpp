/*
 * Checks the small information windows: sizes scaled by resolution, the splash form, the about box
 * and the logging dialog. The windows are built without a main window and driven through their own
 * methods or simulated clicks. The logging tests also work on the shared Logger, so their fixture
 * switches it off after each test and runs inside a scratch folder where the log file may appear.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "model/Log.h"
#include "support/EventuallyOnGui.h"
#include "support/ScratchFolder.h"
#include "ui/About.h"
#include "ui/Dpi.h"
#include "ui/Logging.h"
#include "ui/Splash.h"

namespace {

TEST(Dpi, SizesScaleWithTheResolution) {
    EXPECT_EQ(ScaleByDpi(100), 100);
    // The sizes here fit 96 as the base resolution: 100 * 120 / 96 = 125.
    EXPECT_EQ(ScaleByDpi(100, 120), 125);
    EXPECT_EQ(ScaleByDpi(100, 144), 150);
    EXPECT_EQ(ScaleByDpi(457, 120), 571);  // 571.25
}

TEST(Splash, ShowsVersionAndDateAndClosesAtAClick) {
    TSplashForm splash("Version 1.0.0", "18. Dezember 2026", nullptr);
    splash.show();
    EXPECT_EQ(splash.VersionShown(), "Version 1.0.0");
    EXPECT_EQ(splash.DateShown(), "18. Dezember 2026");
    QTest::mouseClick(&splash, Qt::LeftButton, {}, QPoint(200, 300));  // on the memo
    EXPECT_FALSE(splash.isVisible());
    splash.close();  // the timer's later close does nothing more
    EXPECT_FALSE(splash.isVisible());
}

TEST(Splash, ClosesItselfAfterThreeSeconds) {
    TSplashForm splash("v", "d", nullptr);
    splash.show();
    // The form's timer fires in the event loop, so the test has to keep that loop running while it
    // waits.
    EXPECT_TRUE(EventuallyOnGui([&] { return !splash.isVisible(); }));
}

TEST(AboutBox, ListsConnectedStationsAndTheRailComVersions) {
    TAboutBox box;
    box.Fill("Version 1.0.0", "d", {}, std::nullopt);
    EXPECT_EQ(box.StationLines(), "");
    EXPECT_EQ(box.RailComSoftware(), "0");
    EXPECT_EQ(box.RailComSerial(), "0");

    box.Fill("Version 1.0.0", "d", {std::string("HSI 2.3"), std::nullopt, std::string("V4")},
             TAboutBox::RailComVersion{21, 7, 1234});
    // A missing station gets no line but keeps its number, so the third entry is still listed as
    // 3.
    EXPECT_EQ(box.StationLines(), "1: HSI 2.3\n3: V4\n");
    // The last digit goes behind the point: 21 reads 2.1, and 7 gets a leading zero as 0.7.
    EXPECT_EQ(box.RailComSoftware(), "2.1");
    EXPECT_EQ(box.RailComHardware(), "0.7");
    EXPECT_EQ(box.RailComSerial(), "1234");
}

class LoggingDialog : public testing::Test {
  protected:
    void TearDown() override { Logger.Off(); }
    ScratchFolder folder_{"logdialog", ScratchFolder::Enter::Yes};
};

TEST_F(LoggingDialog, SwitchesTheLogOnWithTheCheckedCategoriesAndOff) {
    TdlgLogging dialog;
    dialog.CategoryBox(LOG_BLK)->setChecked(true);
    dialog.CategoryBox(LOG_CS2)->setChecked(true);
    dialog.btnAanClick();
    ASSERT_TRUE(Logger.IsOn());
    // LOG_ALWAYS is in the mask although no box was checked for it.
    EXPECT_EQ(Logger.Mask(), LOG_BLK | LOG_CS2 | LOG_ALWAYS);
    EXPECT_TRUE(std::filesystem::exists(folder_ / "Quorailix.log"));
    EXPECT_FALSE(dialog.OnButton()->isEnabled());

    // Shown again, the boxes follow the log; pressing "Logging ein" changes only the mask.
    dialog.CategoryBox(LOG_BLK)->setChecked(false);
    dialog.show();
    EXPECT_TRUE(dialog.CategoryBox(LOG_BLK)->isChecked());
    dialog.CategoryBox(LOG_CS2)->setChecked(false);
    dialog.CategoryBox(LOG_MLD)->setChecked(true);
    dialog.btnAanClick();
    EXPECT_EQ(Logger.Mask(), LOG_BLK | LOG_MLD | LOG_ALWAYS);

    dialog.btnUitClick();
    EXPECT_FALSE(Logger.IsOn());
    EXPECT_TRUE(dialog.OnButton()->isEnabled());
    EXPECT_FALSE(dialog.OffButton()->isEnabled());
}

}  // namespace
