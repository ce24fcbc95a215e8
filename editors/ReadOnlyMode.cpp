/*
 * Disables a form's input widgets and remembers which ones, so that switching back leaves alone
 * those the form had disabled itself.
 */
#include "editors/ReadOnlyMode.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <utility>

namespace {

// Labels and containers are left out: disabling a container would also disable the closing buttons
// inside it.
bool IsInput(QWidget* w) {
    return qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
           qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
           qobject_cast<QAbstractSlider*>(w) || qobject_cast<QAbstractItemView*>(w) ||
           qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w);
}

}  // namespace

ReadOnlyMode::ReadOnlyMode(QWidget& form, QList<QWidget*> closers)
    : form_(form), closers_(std::move(closers)) {}

void ReadOnlyMode::Set(bool readOnly) {
    if (readOnly == on_) return;
    on_ = readOnly;
    if (!readOnly) {
        for (const QPointer<QWidget>& w : disabled_) {
            // The pointer is null if the form deleted the widget in the meantime.
            if (w) w->setEnabled(true);
        }
        disabled_.clear();
        return;
    }
    for (QWidget* w : form_.findChildren<QWidget*>()) {
        // Inputs the form disabled itself stay so; the parts of a disabled input follow it.
        if (!IsInput(w) || closers_.contains(w) || !w->isEnabled()) continue;
        w->setEnabled(false);
        // Only widgets switched off right here are recorded, which is what makes the way back
        // exact.
        disabled_.append(w);
    }
}
