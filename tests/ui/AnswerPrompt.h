#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <optional>

#include "ui/VraagNummer.h"

// Answers the next number prompt once it is up: `typed` typed into its empty field and OK, or
// Cancel without a text.
inline void AnswerNextPrompt(std::optional<QString> typed) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, typed] {
        auto* prompt = qobject_cast<TfrmVraagNummer*>(QApplication::activeModalWidget());
        if (prompt == nullptr) return;
        timer->stop();
        timer->deleteLater();
        if (!typed) {
            prompt->CancelButton()->click();
            return;
        }
        prompt->Field()->clear();
        QTest::keyClicks(prompt->Field(), *typed);
        prompt->OkButton()->click();
    });
    timer->start(10);
}
