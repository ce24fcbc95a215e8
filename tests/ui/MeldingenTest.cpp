/*
 * Checks the message window: newest line first, one colour per level, and lines that arrive from
 * other threads. The first tests use the window alone. The last goes through the main window,
 * which passes lines on while a message window is open and drops them after it is closed.
 */
#include "ui/Meldingen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTextBlock>
#include <QTextEdit>
#include <thread>

#include "support/ScratchFolder.h"
#include "ui/Hoofdwin.h"

namespace {

// An empty text still gives one empty string, so emptiness is tested on Text() itself.
QStringList Lines(const TfrmMeldingen& window) {
    return window.Text().split(QLatin1Char('\n'));
}

TEST(MessagesWindow, TheNewestLineIsOnTopWithItsOwnColour) {
    TfrmMeldingen window;
    for (int i = 0; i < 10; ++i)
        window.AddMessage("Meldung " + std::to_string(i), i % 3);
    const QStringList lines = Lines(window);
    ASSERT_EQ(lines.size(), 10);
    EXPECT_TRUE(lines[0].endsWith(" - Meldung 9"));
    EXPECT_TRUE(lines[9].endsWith(" - Meldung 0"));

    const QTextDocument* document = window.findChild<QTextEdit*>()->document();
    const QColor expected[] = {Qt::white, Qt::red, Qt::yellow};
    for (int line = 0; line < 10; ++line) {
        const QTextBlock block = document->findBlockByNumber(line);
        const QColor colour = block.begin().fragment().charFormat().foreground().color();
        EXPECT_EQ(colour, expected[(9 - line) % 3]) << line;
    }
}

TEST(MessagesWindow, AnUnknownLevelKeepsThePreviousColour) {
    TfrmMeldingen window;
    window.AddMessage("rot", 1);
    window.AddMessage("weiter", 7);
    const QTextDocument* document = window.findChild<QTextEdit*>()->document();
    // The newest line is the first block, so this is "weiter" with its unknown level 7, shown in
    // the red of the line before.
    EXPECT_EQ(document->firstBlock().begin().fragment().charFormat().foreground().color(),
              QColor(Qt::red));
}

TEST(MessagesWindow, LinesFromWorkerThreadsArriveAndAClosedWindowTakesNone) {
    const ScratchFolder options("ui");
    THoofdForm main(nullptr, (options / "Quorailix.cfg").string());
    TfrmMeldingen* window = main.ShowMessagesWindow();
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i)
            main.AddMessage("Zug " + std::to_string(i), 2);
    });
    // After the join the five lines have been handed over; processing the events then brings them
    // into the window.
    worker.join();
    QApplication::processEvents();
    EXPECT_EQ(Lines(*window).size(), 5);

    window->parentWidget()->close();  // the sub-window, and the window with it
    QApplication::processEvents();
    // processEvents() alone does not carry out deferred deletions here, so they are sent
    // explicitly.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(main.MessagesWindow(), nullptr);
    std::thread late([&] { main.AddMessage("niemand liest das", 0); });
    late.join();
    QApplication::processEvents();

    TfrmMeldingen* fresh = main.ShowMessagesWindow();
    EXPECT_TRUE(fresh->Text().isEmpty());
}

}  // namespace
