/*
 * Drives the number and text prompt through its modal dialog. AskNumber and AskText return only
 * when the dialog is closed, so each test first arms WhenShown, whose timer fires inside the
 * dialog's event loop, works the field and clicks a button. For numbers, -1 means no start value
 * on the way in and Cancel on the way out; a cancelled text gives no value.
 */
#include "ui/VraagNummer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>

namespace {

// Runs `answer` on the prompt once it is shown modally.
void WhenShown(TfrmVraagNummer& prompt, std::function<void()> answer) {
    // A child of the prompt, so it is deleted with it.
    auto* timer = new QTimer(&prompt);
    QObject::connect(timer, &QTimer::timeout, [timer, &prompt, answer] {
        if (QApplication::activeModalWidget() != &prompt) return;
        // Stopped before the answer runs, since events handled during the typing could otherwise
        // fire it a second time.
        timer->stop();
        answer();
    });
    timer->start(5);
}

TEST(NumberPrompt, WithoutAStartValueTheFieldIsEmptyAndAnEmptyAnswerIsZero) {
    TfrmVraagNummer prompt;
    bool searchEnabled = true;
    QString shown = QStringLiteral("x");
    WhenShown(prompt, [&] {
        searchEnabled = prompt.SearchButton()->isEnabled();
        shown = prompt.Field()->text();
        prompt.OkButton()->click();
    });
    EXPECT_EQ(prompt.AskNumber(-1), 0);
    EXPECT_FALSE(searchEnabled);
    EXPECT_EQ(shown, QString());
    EXPECT_EQ(prompt.Prompt()->text(), QStringLiteral("Nummer:"));
}

TEST(NumberPrompt, TheTypedNumberIsAnsweredAndCancelGivesMinusOne) {
    TfrmVraagNummer prompt;
    QString shown;
    WhenShown(prompt, [&] {
        shown = prompt.Field()->text();
        // Emptied first, so that 7 replaces the start value 12 instead of joining it.
        prompt.Field()->clear();
        QTest::keyClicks(prompt.Field(), QStringLiteral("7"));
        prompt.OkButton()->click();
    });
    EXPECT_EQ(prompt.AskNumber(12), 7);
    EXPECT_EQ(shown, QStringLiteral("12"));
    WhenShown(prompt, [&] { prompt.CancelButton()->click(); });
    EXPECT_EQ(prompt.AskNumber(12), -1);
}

TEST(NumberPrompt, TheSearchGetsTheTypedNumberAndShowsItsAnswerPlusOne) {
    TfrmVraagNummer prompt;
    int asked = -1;
    WhenShown(prompt, [&] {
        prompt.SearchButton()->click();
        prompt.OkButton()->click();
    });
    // The field's 9 goes to the search; its result 4 is put back as 5, which OK then answers.
    EXPECT_EQ(prompt.AskNumber(9, [&](int typed) {
        asked = typed;
        return 4;
    }),
              5);
    EXPECT_EQ(asked, 9);
}

TEST(NumberPrompt, ATextIsCutToTheBufferLessItsEnd) {
    TfrmVraagNummer prompt;
    bool searchEnabled = true;
    WhenShown(prompt, [&] {
        searchEnabled = prompt.SearchButton()->isEnabled();
        QTest::keyClicks(prompt.Field(), QStringLiteral("abcdef"));
        prompt.OkButton()->click();
    });
    // A buffer of 5 leaves 4 characters beside the end mark, so "abcdef" becomes "abcd".
    EXPECT_EQ(prompt.AskText(5), "abcd");
    EXPECT_FALSE(searchEnabled);
    EXPECT_EQ(prompt.Prompt()->text(), QStringLiteral("Text:"));
    WhenShown(prompt, [&] {
        QTest::keyClicks(prompt.Field(), QStringLiteral("abc"));
        prompt.CancelButton()->click();
    });
    EXPECT_EQ(prompt.AskText(80), std::nullopt);
}

}  // namespace
