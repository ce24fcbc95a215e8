// The main window's clock and operating-hours timers, its hot keys and its screen modes.

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QWindow>
#include <algorithm>

#include "model/Baan.h"
#include "model/Log.h"
#include "model/Opties.h"
#include "operation/Lok.h"
#include "ui/Hoofdwin.h"
#include "ui/Spoorwin.h"

// Handles the periodic work, the hot keys and the F11 screen modes. Blink and timeout steps run on
// each clock tick in GO, the model clock and route timers on every second one. Keys are caught at
// the native window by eventFilter and pass through FormKeyDown to HandleHotKey. Screen modes rely
// on ShowFullScreen saving the geometry and flags that RestoreWindow puts back.
void THoofdForm::tmKlokTimer() {
    const bool go = mode_ == OperatingMode::GO;
    // A network client's clock and routes follow the server.
    const bool networkClient = Options.NetworkClient != 0;
    // The phase alternates between 0 and 1, which halves the rate of this block. The model clock
    // also runs outside GO; the route timers do not.
    if (clockTimerPhase_ == 0 && !networkClient) {
        clockSteps_.modelClock(clock_());
        // Measured by the layout owner's pass clock, so they stand still while it is paused.
        if (go) clockSteps_.routeTimers(layout_->LayoutTime());
    }
    if (go) {
        clockSteps_.turnoutBlink();
        clockSteps_.substituteSignalTimeout();
        clockSteps_.storedRouteBlink();
    }
    clockTimerPhase_ = clockTimerPhase_ == 0 ? 1 : 0;
}

void THoofdForm::tmBedrijfsurenTimer() {
    if (mode_ != OperatingMode::GO) return;
    // A late or early tick adds the time that passed, not a fixed second.
    const int64_t now = clock_();
    // With a remainder of 300 ms and 1250 ms passed, the sum is 1550: one second is added and 550
    // ms are kept for the next tick. A clock that was set back counts as zero, so the remainder
    // does not turn negative.
    const int64_t elapsedMs =
        std::max<int64_t>(0, now - runningTimeFrom_) + runningTimeRemainderMs_;
    runningTimeFrom_ = now;
    runningTimeRemainderMs_ = elapsedMs % 1000;
    if (elapsedMs >= 1000) Locos->AddRunningTime(static_cast<uint32_t>(elapsedMs / 1000));
}

// True means the key is used up and, through eventFilter, goes no further. False lets it travel on
// to the focused widget even when a command was run.
bool THoofdForm::HandleHotKey(int key, Qt::KeyboardModifiers modifiers) {
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    switch (key) {
        case Qt::Key_Escape:
            // Escape is used up in every mode but halts in GO alone.
            if (mode_ == OperatingMode::GO) ToggleHalt();
            return true;
        case Qt::Key_C:
            if (alt) toolWindows_->Show({ToolWindow::CommandWindow});
            return false;
        case Qt::Key_G:
            if (ctrl) sbRailplanClick();
            return false;
        case Qt::Key_L:
            if (ctrl) sbLokClick();
            return false;
        case Qt::Key_M:
            if (alt) Logger.LogMarker();
            return false;
        case Qt::Key_F11:
            // -1 lies outside 0 to 3, so SetScreenMode takes the next step of its cycle.
            SetScreenMode(-1);
            return false;
        case Qt::Key_F12:
            // toggle() causes no click, so the handler is called by hand. It reads the new state,
            // hence the order.
            btnVergroot->toggle();
            btnVergrootClick();
            return false;
        default:
            return false;
    }
}

void THoofdForm::btnVergrootClick() {
    QMdiSubWindow* active = mdiArea_->activeSubWindow();
    // There may be no active window, or one of another kind; then no zoom box changes.
    if (auto* window = active ? qobject_cast<TfrmSpoor*>(active->widget()) : nullptr) {
        window->ShowZoomBox(btnVergroot->isChecked());
    }
}

void THoofdForm::InstallKeyPreview() {
    // A change of the window flags may give the main window a new native window.
    QWindow* window = windowHandle();
    // Before the native window exists there is nothing to watch, and a window already watched is
    // left alone.
    if (window == nullptr || window == keyPreviewWindow_) return;
    window->installEventFilter(this);
    keyPreviewWindow_ = window;
}

bool THoofdForm::eventFilter(QObject* watched, QEvent* e) {
    // Keys are seen here before Qt passes them to the focused widget, so hot keys work wherever
    // the focus is.
    if (watched == keyPreviewWindow_ && e->type() == QEvent::KeyPress) {
        return FormKeyDown(*static_cast<QKeyEvent*>(e));
    }
    return QMainWindow::eventFilter(watched, e);
}

bool THoofdForm::FormKeyDown(const QKeyEvent& e) {
    return HandleHotKey(e.key(), e.modifiers());
}

void THoofdForm::SetScreenMode(int mode) {
    // A valid mode enters the cycle at that point: after SetScreenMode(1) hides the bars, the next
    // F11 takes step 2. With one screen, steps 2 and 3 both restore the window.
    if (mode >= 0 && mode <= 3) screenModeNext_ = static_cast<int16_t>(mode);
    switch (screenModeNext_) {
        case 0:
            ShowFullScreen();
            break;
        case 1:
            ShowBars(false);
            break;
        case 2:
            if (QGuiApplication::screens().size() > 1) {
                SpanScreens();
            } else {
                RestoreWindow();
            }
            break;
        default:
            RestoreWindow();
            break;
    }
    screenModeNext_ = static_cast<int16_t>(screenModeNext_ == 3 ? 0 : screenModeNext_ + 1);
}

void THoofdForm::ShowFullScreen() {
    // Saved before anything changes, or RestoreWindow would bring back the frameless full-screen
    // state.
    savedWindowRect_ = geometry();
    savedWindowFlags_ = windowFlags();
    ChangeWindowFlags((savedWindowFlags_ | Qt::FramelessWindowHint) &
                      ~Qt::WindowMaximizeButtonHint);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    setGeometry(0, 0, screen.width(), screen.height());
}

void THoofdForm::ShowBars(bool visible) {
    pnlSpeedbar->setVisible(visible);
    statusBar()->setVisible(visible);
    menuBar()->setVisible(visible);
}

void THoofdForm::SpanScreens() {
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    setGeometry(0, 0, desktop.width(), desktop.height());
}

void THoofdForm::RestoreWindow() {
    ChangeWindowFlags(savedWindowFlags_);
    // Before any full screen there is no place to go back to.
    if (!savedWindowRect_.isEmpty()) setGeometry(savedWindowRect_);
    ShowBars(true);
}

void THoofdForm::ChangeWindowFlags(Qt::WindowFlags flags) {
    if (flags == windowFlags()) return;
    // Qt hides a widget when its window flags are set, so a visible window must be shown again; a
    // hidden one stays hidden.
    const bool visible = isVisible();
    setWindowFlags(flags);
    if (visible) show();
}
