#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <string>

// Answers the next message box with `button` once it is up; its text goes to `text` when
// one is given, which must outlive the box.
inline void AnswerNextBox(QMessageBox::StandardButton button, std::string* text = nullptr) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, button, text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        timer->stop();
        timer->deleteLater();
        if (text) *text = box->text().toStdString();
        box->button(button)->click();
    });
    timer->start(10);
}
