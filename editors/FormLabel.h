#pragma once

#include <QPoint>
#include <QRect>

class QLabel;
class QWidget;

// A caption on a form, placed where the form's layout puts it: at a point in its own size, or
// in a rectangle. The form owns it.
QLabel* AddLabel(QWidget& form, const char* text, QPoint at);
QLabel* AddLabel(QWidget& form, const char* text, const QRect& at);
