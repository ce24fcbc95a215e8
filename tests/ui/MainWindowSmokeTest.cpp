/*
 * Runs the main window by itself in a real QApplication: start and close, the option file, the
 * drag cursors, calls from a worker thread and a message box. Each test builds its own window with
 * an option file in a scratch folder. MainWindow() gives the living window and null once it is
 * gone. The main() at the end prepares the platform and the runtime folder before Qt starts.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMenuBar>
#include <QThread>
#include <QTimer>
#include <filesystem>
#include <thread>

#include "model/MessageBoxes.h"
#include "model/Notifications.h"
#include "model/Opties.h"
#include "support/QtRuntimeFolder.h"
#include "support/ScratchFolder.h"
#include "ui/Hoofdwin.h"

namespace {

TEST(MainWindow, StartsShowsItsFrameAndQuitsCleanly) {
    const ScratchFolder options("ui");
    THoofdForm window(nullptr, (options / "Quorailix.cfg").string());
    window.show();
    EXPECT_EQ(window.windowTitle(), "Quorailix");
    ASSERT_NE(window.MdiArea(), nullptr);
    // The menus come with their commands; the window list and the stations are there from the
    // start.
    ASSERT_EQ(window.menuBar()->actions().size(), 3);
    EXPECT_EQ(window.menuBar()->actions()[0]->text(), "Fenster");
    EXPECT_EQ(window.menuBar()->actions()[1]->text(), "Bearbeiten");
    EXPECT_EQ(window.menuBar()->actions()[1]->menu()->actions()[0]->text(), "LDT TD-88");
    EXPECT_EQ(window.menuBar()->actions()[2]->text(), "Zentralen");
    EXPECT_EQ(MainWindow(), &window);

    // Both timers need the event loop, so they fire inside exec(). The window closes first, and
    // the quit at 100 ms ends the loop in any case.
    QTimer::singleShot(50, &window, &QWidget::close);
    QTimer::singleShot(100, qApp, &QApplication::quit);
    EXPECT_EQ(QApplication::exec(), 0);
}

TEST(MainWindow, ReadsTheOptionsAtStartAndWritesThemAtClose) {
    const ScratchFolder options("ui");
    const std::string path = (options / "Quorailix.cfg").string();
    {
        THoofdForm window(nullptr, path);
        EXPECT_EQ(Options.FileName, path);
        EXPECT_EQ(Options.Scale, 87);  // no file yet: the defaults
        EXPECT_FALSE(window.VersionText.empty());
        // Changed in memory only; closing the window is what writes it to the file.
        Options.Scale = 160;
        window.show();
        window.close();
    }
    ASSERT_TRUE(std::filesystem::exists(path));
    // Puts the scale back from 160 to the default 87, so the 160 seen next can only come from the
    // file.
    Options.SetDefaults();
    THoofdForm again(nullptr, path);
    EXPECT_EQ(Options.Scale, 160);
    // Options is global and would carry the 160 into the following tests.
    Options.SetDefaults();
}

TEST(MainWindow, LoadsTheFourDragCursors) {
    const ScratchFolder options("ui");
    THoofdForm window(nullptr, (options / "Quorailix.cfg").string(), {"-V"});
    for (int index = 0; index < 4; ++index) {
        // A cursor made from a picture has this shape; a default cursor would be an arrow.
        EXPECT_EQ(window.DragCursor(index).shape(), Qt::BitmapCursor) << index;
    }
}

TEST(MainWindow, WorkerThreadsReachTheGuiThread) {
    const ScratchFolder options("ui");
    THoofdForm window(nullptr, (options / "Quorailix.cfg").string());
    bool ranOnGui = false;
    std::thread worker([&] {
        PostBlockChanged(4);  // posted, handled later without harm
        window.RunOnGuiThread([&] { ranOnGui = QThread::currentThread() == window.thread(); });
        // Queued, so it waits for the GUI thread if exec() has not begun yet. A direct quit()
        // before that would be lost.
        QMetaObject::invokeMethod(qApp, &QApplication::quit, Qt::QueuedConnection);
    });
    // Must run before the join, since this loop handles what the worker sends to the GUI thread.
    QApplication::exec();
    worker.join();
    EXPECT_TRUE(ranOnGui);
}

TEST(MainWindow, AMessageBoxAnswersFromTheGuiThread) {
    const ScratchFolder options("ui");
    THoofdForm window(nullptr, (options / "Quorailix.cfg").string());
    // Close the box as soon as it is up; its default answer for OK is OK.
    QTimer::singleShot(50, [] {
        if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    // The box runs an event loop of its own while it waits, and the timer fires in there.
    EXPECT_EQ(ShowMessageFmt("Test %d", 1), MessageResult::Ok);
}

TEST(MainWindow, WithoutMainWindowTheInterfaceIsEmpty) {
    const ScratchFolder options("ui");
    { THoofdForm window(nullptr, (options / "Quorailix.cfg").string()); }
    EXPECT_EQ(MainWindow(), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    // The GUI tests run without a display, also when CTest lists them.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const QtRuntimeFolder runtime;
    QApplication application(argc, argv);
    // Comes after QApplication, which has already taken its own arguments out of argc and argv.
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
