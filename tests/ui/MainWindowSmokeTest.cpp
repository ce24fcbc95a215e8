#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMenuBar>
#include <QThread>
#include <QTimer>
#include <thread>

#include "model/MessageBoxes.h"
#include "model/Notifications.h"
#include "ui/Hoofdwin.h"

namespace {

TEST(MainWindow, StartsShowsItsFrameAndQuitsCleanly) {
    THoofdForm window;
    window.show();
    EXPECT_EQ(window.windowTitle(), "Quorailix");
    ASSERT_NE(window.MdiArea(), nullptr);
    EXPECT_TRUE(window.menuBar()->actions().isEmpty());
    EXPECT_EQ(MainWindow(), &window);

    QTimer::singleShot(50, &window, &QWidget::close);
    QTimer::singleShot(100, qApp, &QApplication::quit);
    EXPECT_EQ(QApplication::exec(), 0);
}

TEST(MainWindow, WorkerThreadsReachTheGuiThread) {
    THoofdForm window;
    bool ranOnGui = false;
    std::thread worker([&] {
        PostBlockChanged(4);  // posted, handled later without harm
        window.RunOnGuiThread([&] { ranOnGui = QThread::currentThread() == window.thread(); });
        QMetaObject::invokeMethod(qApp, &QApplication::quit, Qt::QueuedConnection);
    });
    QApplication::exec();
    worker.join();
    EXPECT_TRUE(ranOnGui);
}

TEST(MainWindow, AMessageBoxAnswersFromTheGuiThread) {
    THoofdForm window;
    // Close the box as soon as it is up; its default answer for OK is OK.
    QTimer::singleShot(50, [] {
        if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    EXPECT_EQ(ShowMessageFmt("Test %d", 1), MessageResult::Ok);
}

TEST(MainWindow, WithoutMainWindowTheInterfaceIsEmpty) {
    { THoofdForm window; }
    EXPECT_EQ(MainWindow(), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    // The GUI tests run without a display, also when CTest lists them.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
