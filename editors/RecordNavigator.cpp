/*
 * Moves a record editor between its records: the buttons and keys go through Step, which stores,
 * moves and shows in that order, while GoTo just shows. The form supplies the work as callbacks.
 */
#include "editors/RecordNavigator.h"

#include <QPushButton>
#include <QShortcut>
#include <utility>

RecordNavigator::RecordNavigator(QWidget& form, QPushButton& previous, QPushButton& next,
                                 Steps steps)
    : QObject(&form), previous_(previous), next_(next), steps_(std::move(steps)) {
    connect(&previous_, &QPushButton::clicked, this, [this] { Previous(); });
    connect(&next_, &QPushButton::clicked, this, [this] { Next(); });
    // The keys press the buttons, so they follow the buttons' enabling.
    const auto key = [&form](int code, QPushButton& button) {
        auto* shortcut = new QShortcut(QKeySequence(code), &form);
        connect(shortcut, &QShortcut::activated, &button, [&button] {
            if (button.isEnabled() && button.isVisible()) button.click();
        });
    };
    key(Qt::Key_PageUp, previous_);
    key(Qt::Key_PageDown, next_);
}

void RecordNavigator::GoTo(int record) {
    // The count is asked anew at each move, so it may change while the form is open.
    if (record < 0 || record >= steps_.count()) return;
    current_ = record;
    steps_.show(current_);
}

void RecordNavigator::SetEnabled(bool enabled) {
    previous_.setEnabled(enabled);
    next_.setEnabled(enabled);
}

void RecordNavigator::Step(int delta) {
    const int count = steps_.count();
    if (count <= 0) return;
    // When storeOrStay is set it replaces store, which may then be left empty.
    if (steps_.storeOrStay) {
        if (!steps_.storeOrStay(current_)) return;
    } else {
        steps_.store(current_);
    }
    // The added count keeps the remainder from going negative: with 200 records, stepping back
    // from 0 gives -1, then 199; stepping on from 199 gives 0.
    current_ = ((current_ + delta) % count + count) % count;
    steps_.show(current_);
}
