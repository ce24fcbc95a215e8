/*
 * Turns changes in the model into window messages. Small wrappers pack their arguments into the
 * two message parameters and hand them to one helper, which looks up the main window on each call
 * and does nothing when there is none. Wrappers for blocks and turnouts mostly drop the number -1
 * before posting. The clock change bypasses the helper and calls the window directly.
 */
#include "model/Notifications.h"

#include "model/MainWindowInterface.h"

namespace {

void Post(Notification message, int wParam, int lParam = 0) {
    if (MainWindowInterface* window = MainWindow()) {
        // Both parameters are cut to 16 bits, so 40000 would arrive as -25536; numbers and flag
        // sets passed in must fit a signed 16-bit value.
        window->PostNotification(message, static_cast<int16_t>(wParam),
                                 static_cast<int16_t>(lParam));
    }
}

}  // namespace

void PostLocoChanged(int loco, int changeBits) {
    Post(WM_LOCO_CHANGED, loco, changeBits);
}

void PostTurnoutChanged(int n, bool showPosition, int painterFlags, bool localOnly) {
    if (n == -1) return;
    // The mask keeps the painter flags in bits 1 to 3, clear of the local bit: position shown,
    // flags 3 and local only give 1 + 6 + 16 = 23.
    Post(WM_TURNOUT_CHANGED, n,
         (showPosition ? 1 : 0) + 2 * (painterFlags & 7) + (localOnly ? 16 : 0));
}

void PostBlockChanged(int block) {
    if (block != -1) Post(WM_BLOCK_CHANGED, block);
}

void PostKeyChanged(int key, int painterFlags) {
    Post(WM_KEY_CHANGED, key, painterFlags);
}
void PostAuxKeyChanged(int key) {
    Post(WM_AUXKEY_CHANGED, key);
}

void PostTrainNumberChanged(int block) {
    if (block != -1) Post(WM_TRAIN_NUMBER_CHANGED, block);
}

void PostTimetableChanged(int slot) {
    Post(WM_TIMETABLE_CHANGED, slot);
}
void PostTurnoutMarked(int n) {
    Post(WM_TURNOUT_MARKED, n);
}
void PostSensorChanged(int sensor) {
    Post(WM_SENSOR_CHANGED, sensor);
}
void PostRailComNewLoco(int address, int block) {
    Post(WM_RAILCOM_NEW_LOCO, address, block);
}
void PostSetMode(int mode) {
    // A STOP request counts only while the main window is in GO; it is read here, when posting.
    const MainWindowInterface* window = MainWindow();
    if (mode == 2 ||
        (mode == 1 && window != nullptr && window->GetOperatingMode() == OperatingMode::GO)) {
        Post(WM_SET_MODE, mode);
    }
}

void PostStartOperation(bool restore, bool sendGo) {
    Post(WM_START_OPERATION, restore ? 1 : 0, sendGo ? 1 : 0);
}

void PostStopOperation(bool sendStop) {
    Post(WM_STOP_OPERATION, sendStop ? 1 : 0);
}

void PostBlockSpeedChanged(int block) {
    if (block != -1) Post(WM_BLOCK_SPEED_CHANGED, block);
}

void PostCellChanged(int column, int row) {
    Post(WM_CELL_CHANGED, column, row);
}
void PostSensorMonitorChanged(int row, int sensor) {
    Post(WM_SENSOR_MONITOR_CHANGED, row, sensor);
}

void PostTurntableChanged(int changes) {
    Post(WM_TURNTABLE_CHANGED, changes);
}

void PostBlinkPhase() {
    Post(WM_BLINK_PHASE, 0);
}

void NotifyClockChanged() {
    if (MainWindowInterface* window = MainWindow()) window->ClockChanged();
}
