/*
 * Tests the main window's hot keys and its screen modes. HandleHotKey returns true when a key is
 * used up and false when it goes on to the focused widget, which it also does for keys it has
 * acted on. Press calls it directly, while one test sends key events through the window handle to
 * prove that the hot keys see them before a child window does. The screen mode tests check the
 * frame, the geometry and the bars together, as a mode can change all three.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/Log.h"
#include "model/Opties.h"
#include "support/ScratchFolder.h"
#include "ui/Hoofdwin.h"

namespace {

// A main window that counts the track windows it was asked to open.
class CountingMainWindow : public THoofdForm {
  public:
    using THoofdForm::THoofdForm;
    // Does not call the base class, so Ctrl+G is counted without a track window being made.
    TfrmSpoor* sbRailplanClick() override {
        ++trackWindowsOpened;
        return nullptr;
    }
    int trackWindowsOpened = 0;
};

// A window in the frame that keeps the keys it is given.
class KeyTaker : public QWidget {
  public:
    std::vector<int> keys;

  protected:
    // Without a call to the base class the event stays accepted, so the key ends here and does not
    // travel on to the parent.
    void keyPressEvent(QKeyEvent* e) override { keys.push_back(e->key()); }
};

class HotKeys : public testing::Test {
  protected:
    void SetUp() override {
        Options = OPTIES();
        Open({"-V"});
    }
    // The log is switched off here because one test turns it on, and the switch is global.
    void TearDown() override {
        window_.reset();
        Logger.Off();
        Options = OPTIES();
    }

    void Open(const std::vector<std::string>& parameters) {
        // The old window is destroyed first; a plain assignment would build the new one while the
        // old one still exists.
        window_.reset();
        window_ = std::make_unique<CountingMainWindow>(
            nullptr, (folder_ / "Quorailix.cfg").string(), parameters);
    }

    bool Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        return window_->HandleHotKey(key, modifiers);
    }

    bool Frameless() const { return window_->windowFlags().testFlag(Qt::FramelessWindowHint); }
    // Not the opposite of BarsHidden: with only some bars hidden both are false, which is why the
    // cycle test checks both. isHidden also works when the main window itself was never shown,
    // where isVisible would be false.
    bool BarsShown() const {
        return !window_->pnlSpeedbar->isHidden() && !window_->statusBar()->isHidden() &&
               !window_->menuBar()->isHidden();
    }
    bool BarsHidden() const {
        return window_->pnlSpeedbar->isHidden() && window_->statusBar()->isHidden() &&
               window_->menuBar()->isHidden();
    }
    static QRect FullScreen() {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        return {0, 0, screen.width(), screen.height()};
    }

    ScratchFolder folder_{"keys", ScratchFolder::Enter::Yes};
    std::unique_ptr<CountingMainWindow> window_;
};

TEST_F(HotKeys, EscSwitchesHaltOnlyInGoAndIsAlwaysUsedUp) {
    // Outside GO the key has no effect, yet it is still used up.
    for (OperatingMode mode : {OperatingMode::STOP, OperatingMode::EDIT}) {
        window_->SetOperatingMode(mode);
        EXPECT_TRUE(Press(Qt::Key_Escape));
        EXPECT_FALSE(window_->IsHalted());
        EXPECT_EQ(window_->GetOperatingMode(), mode);
    }
    window_->SetOperatingMode(OperatingMode::GO);
    // Esc asks for no modifier, so holding Shift makes no difference.
    EXPECT_TRUE(Press(Qt::Key_Escape, Qt::ShiftModifier));
    EXPECT_TRUE(window_->IsHalted());
    EXPECT_TRUE(Press(Qt::Key_Escape));
    EXPECT_FALSE(window_->IsHalted());
    // Halting and releasing leave the operating mode as it was.
    EXPECT_EQ(window_->GetOperatingMode(), OperatingMode::GO);
}

TEST_F(HotKeys, ANamedModifierMustBeHeldOthersDoNotMatter) {
    // Ctrl+G opens a track window whatever else is held, but G without Ctrl opens none. The last
    // three rows are other letters that must not open one either. In each case the key is passed
    // on.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        int trackWindows;
    } cases[] = {
        {Qt::Key_G, Qt::ControlModifier, 1},
        {Qt::Key_G, Qt::ControlModifier | Qt::AltModifier, 1},
        {Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier, 1},
        {Qt::Key_G, Qt::NoModifier, 0},
        {Qt::Key_G, Qt::AltModifier | Qt::ShiftModifier, 0},
        {Qt::Key_H, Qt::ControlModifier, 0},
        {Qt::Key_C, Qt::AltModifier, 0},
        {Qt::Key_L, Qt::ControlModifier, 0},
    };
    for (const auto& c : cases) {
        // All cases share one window, so the count starts anew for each.
        window_->trackWindowsOpened = 0;
        EXPECT_FALSE(Press(c.key, c.modifiers)) << c.key << " " << c.modifiers;
        EXPECT_EQ(window_->trackWindowsOpened, c.trackWindows) << c.key << " " << c.modifiers;
    }
}

TEST_F(HotKeys, AltMWritesAMarkerIntoTheLogWhenItIsOn) {
    const std::filesystem::path log = folder_ / LogSwitch::DefaultPath;
    EXPECT_FALSE(Press(Qt::Key_M, Qt::AltModifier));
    // With the log off the marker is dropped, and no file is created for it.
    EXPECT_FALSE(std::filesystem::exists(log));

    ASSERT_TRUE(Logger.On(LOG_BLK));
    const auto text = [&] {
        std::ifstream in(log);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = text();
    EXPECT_FALSE(Press(Qt::Key_M));
    EXPECT_EQ(text(), before);
    EXPECT_FALSE(Press(Qt::Key_M, Qt::AltModifier | Qt::ControlModifier));
    // The search starts at the old length, so only a marker written by the last press counts.
    EXPECT_NE(text().find("### MARKER ###", before.size()), std::string::npos) << text();
}

TEST_F(HotKeys, F12FlipsTheZoomButton) {
    ASSERT_TRUE(window_->btnVergroot->isCheckable());
    EXPECT_FALSE(window_->btnVergroot->isChecked());
    EXPECT_FALSE(Press(Qt::Key_F12));
    EXPECT_TRUE(window_->btnVergroot->isChecked());
    // Shift does not matter here, so the second press switches the button back.
    EXPECT_FALSE(Press(Qt::Key_F12, Qt::ShiftModifier));
    EXPECT_FALSE(window_->btnVergroot->isChecked());
}

TEST_F(HotKeys, KeysPressedInTheFrameReachTheHotKeysFirst) {
    auto* taker = new KeyTaker;
    // A plain QWidget takes no focus by default, and without it the keys would not reach the
    // taker.
    taker->setFocusPolicy(Qt::StrongFocus);
    window_->MdiArea()->addSubWindow(taker);
    window_->show();
    taker->setFocus();
    window_->SetOperatingMode(OperatingMode::GO);
    // Asked for after show, since a widget has no window handle before its native window exists.
    QWindow* frame = window_->windowHandle();
    ASSERT_NE(frame, nullptr);

    QTest::keyClick(frame, Qt::Key_Escape);  // used up
    EXPECT_TRUE(window_->IsHalted());
    QTest::keyClick(frame, Qt::Key_F12);  // acted on and passed on
    EXPECT_TRUE(window_->btnVergroot->isChecked());
    QTest::keyClick(frame, Qt::Key_A);
    // Esc is missing since it was used up, while F12 arrives although it also flipped the zoom
    // button.
    EXPECT_EQ(taker->keys, (std::vector<int>{Qt::Key_F12, Qt::Key_A}));

    // Full screen changes the window flags; the keys still come first to the hot keys.
    window_->SetScreenMode(0);
    ASSERT_TRUE(Frameless());
    ASSERT_NE(window_->windowHandle(), nullptr);
    // The handle is fetched again and not taken from frame, because new window flags can bring a
    // new native window.
    QTest::keyClick(window_->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(window_->IsHalted());
    // Still F12 and A only: the second Esc released the halt and was used up too.
    EXPECT_EQ(taker->keys.size(), 2u);
}

TEST_F(HotKeys, TheScreenModesOfTheCommandLineAndF11Cycle) {
    // Mode 2 depends on the number of screens, and the expected values hold for one.
    if (QGuiApplication::screens().size() != 1) GTEST_SKIP() << "needs a single screen";
    Open({"-SCREEN1"});
    EXPECT_TRUE(Frameless());  // full screen, then the bare window
    EXPECT_EQ(window_->geometry(), FullScreen());
    EXPECT_TRUE(BarsHidden());

    const struct {
        bool frameless;
        bool barsShown;
    } presses[] = {
        {false, true},  // 2: spanning, on one screen the restored window
        {false, true},  // 3: restored
        {true, true},   // 0: full screen again
        {true, false},  // 1: bare
    };
    // The window starts in mode 1, so the four presses go through 2, 3 and 0 and end in 1 again.
    for (const auto& expected : presses) {
        EXPECT_FALSE(Press(Qt::Key_F11));
        EXPECT_EQ(Frameless(), expected.frameless);
        EXPECT_EQ(BarsShown(), expected.barsShown);
        EXPECT_EQ(BarsHidden(), !expected.barsShown);
    }
}

TEST_F(HotKeys, OnASingleScreenSpanningRestoresTheWindow) {
    if (QGuiApplication::screens().size() != 1) GTEST_SKIP() << "needs a single screen";
    const QRect before(100, 120, 700, 500);
    window_->setGeometry(before);
    // Kept as a whole, so the later check covers the other flags as well as the frame.
    const Qt::WindowFlags flags = window_->windowFlags();
    window_->SetScreenMode(0);
    EXPECT_EQ(window_->geometry(), FullScreen());
    window_->SetScreenMode(1);
    EXPECT_TRUE(BarsHidden());
    window_->SetScreenMode(2);
    // The place restored is the one from before mode 0: going on to mode 1 must not overwrite it
    // with the full screen size.
    EXPECT_EQ(window_->geometry(), before);
    EXPECT_EQ(window_->windowFlags(), flags);
    EXPECT_TRUE(BarsShown());
}

TEST_F(HotKeys, RestoringBeforeAnyFullScreenKeepsThePlace) {
    const QRect before(50, 60, 640, 480);
    window_->setGeometry(before);
    // Nothing has been remembered yet at this point, so restoring has to leave the geometry alone.
    window_->SetScreenMode(3);
    EXPECT_EQ(window_->geometry(), before);
    EXPECT_FALSE(Frameless());
    EXPECT_TRUE(BarsShown());
}

}  // namespace
