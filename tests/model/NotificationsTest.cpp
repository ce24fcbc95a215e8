/*
 * Calls the notification functions and compares what reaches the main window, in order, with the
 * expected messages and their two parameters. A RecordingMainWindow stands in for the real window
 * as long as it exists, and its mode decides whether a stop request gets through.
 */
#include "model/Notifications.h"

#include <gtest/gtest.h>

#include "support/RecordingMainWindow.h"

namespace {

using Posted = RecordingMainWindow::Posted;

TEST(Notifications, PostersPackTheirParameters) {
    RecordingMainWindow window;
    PostLocoChanged(12, 0x41);
    PostTurnoutChanged(7, true, 3, true);
    PostTurnoutChanged(-2, false, 0, false);
    PostCellChanged(199, 99);
    PostStartOperation(true, false);
    PostRailComNewLoco(1234, -1);
    // The first turnout packs to 23: 1 for the first true, 3 shifted left by one for 6, and 16 for
    // the last true. Turnout -2 is still posted; only -1 is dropped.
    const std::vector<Posted> expected = {
        {WM_LOCO_CHANGED, 12, 0x41}, {WM_TURNOUT_CHANGED, 7, 1 + 6 + 16},
        {WM_TURNOUT_CHANGED, -2, 0}, {WM_CELL_CHANGED, 199, 99},
        {WM_START_OPERATION, 1, 0},  {WM_RAILCOM_NEW_LOCO, 1234, -1},
    };
    EXPECT_EQ(window.posted, expected);
    EXPECT_EQ(WM_LOCO_CHANGED, 33868);
    EXPECT_EQ(WM_SENSOR_MONITOR_CHANGED, 33885);
}

TEST(Notifications, MinusOneNamesNothingAndPostsNothing) {
    RecordingMainWindow window;
    PostBlockChanged(-1);
    PostTrainNumberChanged(-1);
    PostBlockSpeedChanged(-1);
    PostTurnoutChanged(-1, true, 1, false);
    EXPECT_TRUE(window.posted.empty());
}

TEST(Notifications, AStopRequestCountsOnlyInGo) {
    RecordingMainWindow window;
    // In STOP the requests 1 and 0 vanish while 2 passes. After the switch to GO the same request
    // 1 is posted.
    window.mode = OperatingMode::STOP;
    PostSetMode(1);
    PostSetMode(0);
    PostSetMode(2);
    window.mode = OperatingMode::GO;
    PostSetMode(1);
    const std::vector<Posted> expected = {{WM_SET_MODE, 2, 0}, {WM_SET_MODE, 1, 0}};
    EXPECT_EQ(window.posted, expected);
}

TEST(Notifications, TheClockChangeIsToldNotPosted) {
    RecordingMainWindow window;
    NotifyClockChanged();
    EXPECT_EQ(window.clockChanges, 1);
    EXPECT_TRUE(window.posted.empty());
}

TEST(Notifications, WithoutAMainWindowNothingHappens) {
    // This holds only while no RecordingMainWindow is alive, so none may be created here.
    ASSERT_EQ(MainWindow(), nullptr);
    PostBlockChanged(3);
    PostSetMode(2);
    NotifyClockChanged();
}

}  // namespace
