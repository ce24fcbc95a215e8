/*
 * Paints the model clock as an analogue dial and lets the user set it by typing. Each paint reads
 * hours and minutes from clock_ afresh, so an update() is enough to move the hands. A double click
 * shows the text field over the dial; the event filter catches its Enter and Escape keys, and both
 * ways end in HideTimeField.
 */
#include "ui/Klokwin.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <cmath>
#include <cstdio>

#include "operation/Klok.h"
#include "ui/Dpi.h"

namespace {

constexpr double Pi = 3.14159265358979;

// The point at `radius` from the centre, `angle` measured clockwise from 12 o'clock.
QPoint OnDial(QPoint centre, double angle, int radius) {
    // Screen y grows downwards, so the cosine is subtracted: angle 0 lies straight above the
    // centre, a quarter turn to its right.
    return {centre.x() + static_cast<int>(radius * std::sin(angle)),
            centre.y() - static_cast<int>(radius * std::cos(angle))};
}

void DrawLine(QPainter& painter, int width, QPoint from, QPoint to) {
    painter.setPen(QPen(Qt::black, std::max(width, 1)));
    painter.drawLine(from, to);
}

}  // namespace

// Integer lengths, multiplied before dividing to lose less. For s = 200: radius 90, rim 4, minute
// hand 65, hour hand 65 * 3 / 4 = 48, hand width 8.
ClockDial ClockDial::ForSize(int s) {
    const int minuteHand = s * 13 / 40;
    return {s * 9 / 20, s / 50, minuteHand, minuteHand * 3 / 4, s / 25};
}

TfrmKlok::TfrmKlok(KLOK& clock, std::function<bool()> isNetworkClient, QWidget* parent)
    : QWidget(parent),
      meTijd(new QLineEdit(this)),
      clock_(clock),
      isNetworkClient_(std::move(isNetworkClient)) {
    setWindowTitle(QStringLiteral("Uhr"));
    resize(ScaleByDpi(173), ScaleByDpi(155));
    meTijd->setObjectName(QStringLiteral("meTijd"));
    meTijd->setPlaceholderText(QStringLiteral("__:__"));
    meTijd->setMaxLength(5);
    meTijd->hide();
    meTijd->installEventFilter(this);
}

void TfrmKlok::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const int s = std::min(width(), height());
    const ClockDial dial = ClockDial::ForSize(s);
    const QPoint centre(width() / 2, height() / 2);
    painter.setPen(QPen(Qt::black, std::max(dial.rimWidth, 1)));
    painter.setBrush(Qt::white);
    painter.drawEllipse(centre, dial.radius, dial.radius);
    // Below 100 pixels the width would be 0, which DrawLine raises to 1; the minute marks are left
    // out instead.
    if (s / 100 > 0) {
        for (int mark = 0; mark < 60; ++mark) {
            const double angle = mark * 2 * Pi / 60;
            DrawLine(painter, s / 100, OnDial(centre, angle, s * 15 / 40),
                     OnDial(centre, angle, s * 8 / 20));
        }
    }
    for (int hour = 0; hour < 12; ++hour) {
        const double angle = hour * Pi / 6;
        DrawLine(painter, s / 33, OnDial(centre, angle, s * 13 / 40),
                 OnDial(centre, angle, s * 8 / 20));
    }
    const double minuteAngle = clock_.Minutes() * Pi / 30;
    // The hour hand moves on by a twelfth of the minute hand's angle. At 15:30 that is 3 * 30 = 90
    // degrees plus 180 / 12 = 15, so 105.
    const double hourAngle = (clock_.Hours() % 12) * Pi / 6 + minuteAngle / 12;
    DrawLine(painter, dial.handWidth, centre, OnDial(centre, minuteAngle, dial.minuteHand));
    DrawLine(painter, dial.handWidth, centre, OnDial(centre, hourAngle, dial.hourHand));
}

void TfrmKlok::mouseDoubleClickEvent(QMouseEvent*) {
    // An empty function counts as "not a client", so typing is allowed.
    if (isNetworkClient_ && isNetworkClient_()) return;
    meTijd->clear();
    // Sized first, because the centring below uses the field's width and height.
    meTijd->adjustSize();
    meTijd->move((width() - meTijd->width()) / 2, (height() - meTijd->height()) / 2);
    meTijd->show();
    meTijd->setFocus();
}

bool TfrmKlok::eventFilter(QObject* watched, QEvent* e) {
    if (watched == meTijd && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            TakeTypedTime();
            return true;
        }
        if (key == Qt::Key_Escape) {
            HideTimeField();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

// Both numbers must be read and in range: "7:5" sets 7 * 60 + 5 = 425 minutes, while "24:00"
// leaves the clock as it is. The field closes in either case, without a message.
void TfrmKlok::TakeTypedTime() {
    int hours = 0;
    int minutes = 0;
    const std::string text = meTijd->text().toStdString();
    if (std::sscanf(text.c_str(), "%d:%d", &hours, &minutes) == 2 && hours >= 0 && hours <= 23 &&
        minutes >= 0 && minutes <= 59)
        clock_.SetClockTime(hours * 60 + minutes);
    HideTimeField();
}

void TfrmKlok::HideTimeField() {
    meTijd->hide();
    update();
}
