#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The one way the core reaches the main window. The Qt main window implements it; tests use
// a recording one. Every function may be called from any thread: the implementation hands
// work that touches a window over to the GUI thread.

enum class OperatingMode : int { EDIT = 0, STOP = 1, GO = 2 };

enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageIcon { None, Exclamation, Question, Information };
enum class MessageResult { Ok, Cancel, Yes, No };

// The notification messages, WM_APP + 1100 to WM_APP + 1119, in this order.
constexpr int WM_APP = 0x8000;
enum Notification : int {
    WM_LOCO_CHANGED = WM_APP + 1100,
    WM_TURNOUT_CHANGED,
    WM_BLOCK_CHANGED,
    WM_KEY_CHANGED,
    WM_AUXKEY_CHANGED,
    WM_TRAIN_NUMBER_CHANGED,
    WM_TIMETABLE_CHANGED,
    WM_TURNOUT_MARKED,
    WM_NO_OPERATION,
    WM_SENSOR_CHANGED,
    WM_RAILCOM_NEW_LOCO,
    WM_SET_MODE,
    WM_START_OPERATION,
    WM_STOP_OPERATION,
    WM_BLOCK_SPEED_CHANGED,
    WM_CELL_CHANGED,
    WM_CLOCK_CHANGED,
    WM_SENSOR_MONITOR_CHANGED,
    WM_TURNTABLE_CHANGED,
    WM_BLINK_PHASE,  // the turnouts' blink phase turned: repaint the blinking cells
};
constexpr int FirstNotification = WM_LOCO_CHANGED;
constexpr int LastNotification = WM_BLINK_PHASE;

class MainWindowInterface {
  public:
    virtual ~MainWindowInterface() = default;

    virtual OperatingMode GetOperatingMode() const = 0;
    virtual bool IsHalted() const = 0;
    // "-T": faults stay set when the run state is restored.
    virtual bool FaultMode() const = 0;
    virtual void ToggleHalt() = 0;

    // Shows a modal message box on the GUI thread and waits for the answer.
    virtual MessageResult ShowMessageBox(const std::string& text, const std::string& caption,
                                         MessageButtons buttons, MessageIcon icon) = 0;

    // Adds a line to the messages window when it is open; level 0 white, 1 red, 2 yellow.
    virtual void AddMessage(const std::string& text, int level) = 0;

    // Shows a text in a panel of the status bar.
    virtual void ShowStatusPanel(int panel, const std::string& text) = 0;
    // The hourglass while the accessories are set at the start of operation.
    virtual void SetBusyCursor(bool busy) = 0;

    // Posts a notification; the handlers run later on the GUI thread, in posting order.
    virtual void PostNotification(Notification message, int16_t wParam, int16_t lParam) = 0;

    // Runs the step on the GUI thread and returns when it is done.
    virtual void RunOnGuiThread(const std::function<void()>& step) = 0;

    // The model clock has changed: the windows redraw their clocks on the GUI thread.
    virtual void ClockChanged() = 0;
};

// The main window, or null before it exists (and in tests that set none).
MainWindowInterface* MainWindow();
void SetMainWindow(MainWindowInterface* window);
