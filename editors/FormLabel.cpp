/*
 * Creates captions as children of the form, decoding the text as UTF-8 so umlauts in literals come
 * out right.
 */
#include "editors/FormLabel.h"

#include <QLabel>

QLabel* AddLabel(QWidget& form, const char* text, QPoint at) {
    auto* label = new QLabel(QString::fromUtf8(text), &form);
    label->move(at);
    return label;
}

QLabel* AddLabel(QWidget& form, const char* text, const QRect& at) {
    auto* label = new QLabel(QString::fromUtf8(text), &form);
    label->setGeometry(at);
    return label;
}
