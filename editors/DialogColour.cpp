/*
 * Colours a widget's background through the Window role of its own palette.
 */
#include "editors/DialogColour.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

void SetDialogGreen(QWidget& form) {
    QPalette green = form.palette();
    green.setColor(QPalette::Window, QColor(192, 220, 192));
    form.setPalette(green);
    form.setAutoFillBackground(true);
}
