/*
 * Draws the turntable as a ring of spokes around a disc with the bridge across it, and turns mouse
 * clicks and three buttons into targets for the turntable object. The window keeps no bridge
 * position: it sends a target with SetTarget, and the notification bits that later reach
 * TurntableChanged cause the redraw and switch the buttons. Drawing and hit testing share one
 * geometry from DrawingArea, Centre and Radius, with SlotOfSpoke translating between screen angle
 * and slot, so a change to one of them moves both.
 */
#include "ui/Draaischijfwin.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <cmath>
#include <numbers>

#include "operation/Draaischijf.h"
#include "platform/Clock.h"
#include "ui/Dpi.h"

namespace {

constexpr int SpokeCount = DRAAISCHIJF::ConnectionCount;
constexpr double SpokeAngle = 2 * std::numbers::pi / SpokeCount;  // 7.5 degrees
constexpr int SpokeLength = 10;
constexpr int ThickPen = 3;
constexpr int RailOffset = 5;
const QColor Absent(192, 192, 192);

// Spoke i lies at i x 7.5 degrees counter-clockwise from the right and belongs to this slot.
int SlotOfSpoke(int spoke) {
    // The modulo brings spoke 0 back to slot 0 instead of 48. Slots therefore run clockwise: spoke
    // 12, straight up, is slot 36. The mapping is its own inverse, which is why SpokePoint and
    // DrawBridge use it to get a spoke from a slot.
    return (SpokeCount - spoke) % SpokeCount;
}

}  // namespace

TfrmDraaischijf::TfrmDraaischijf(DRAAISCHIJF& turntable, std::function<void()> markModified,
                                 QWidget* parent)
    : QWidget(parent),
      turntable_(turntable),
      markModified_(std::move(markModified)),
      btnLinks(new QPushButton(QStringLiteral("Schritt"), this)),
      btnDraai(new QPushButton(QStringLiteral("Drehe"), this)),
      btnRechts(new QPushButton(QStringLiteral("Schritt"), this)) {
    setObjectName(QStringLiteral("frmDraaischijf"));
    setWindowTitle(QStringLiteral("Drehscheibe"));
    btnLinks->setObjectName(QStringLiteral("btnLinks"));
    btnDraai->setObjectName(QStringLiteral("btnDraai"));
    btnRechts->setObjectName(QStringLiteral("btnRechts"));
    const int buttonTop = ScaleByDpi(155);
    const int buttonWidth = ScaleByDpi(60);
    const int buttonHeight = ScaleByDpi(25);
    btnLinks->setGeometry(ScaleByDpi(9), buttonTop, buttonWidth, buttonHeight);
    btnDraai->setGeometry(ScaleByDpi(75), buttonTop, buttonWidth, buttonHeight);
    btnRechts->setGeometry(ScaleByDpi(141), buttonTop, buttonWidth, buttonHeight);
    const auto turn = [this](int kind) { turntable_.SetTarget(kind, 0, MillisecondClock()); };
    connect(btnLinks, &QPushButton::clicked, this, [turn] { turn(TURNTABLE_STEP_DOWN); });
    connect(btnDraai, &QPushButton::clicked, this, [turn] { turn(TURNTABLE_HALF_TURN); });
    connect(btnRechts, &QPushButton::clicked, this, [turn] { turn(TURNTABLE_STEP_UP); });
    resize(ScaleByDpi(ClientWidth), ScaleByDpi(ClientHeight));
    EnableButtons(false);
}

void TfrmDraaischijf::ApplyOperatingMode(int mode) {
    mode_ = mode;
    EnableButtons(mode != 0 && !turntable_.IsMoving());
    update();
}

void TfrmDraaischijf::TurntableChanged(int changes) {
    // The commanded bit is handled before the arrived bit, so a notification carrying both leaves
    // the buttons enabled outside edit mode.
    if (changes & TURNTABLE_COMMANDED) EnableButtons(false);
    if (changes & TURNTABLE_ARRIVED) EnableButtons(mode_ != 0);
    if (changes & TURNTABLE_STEPPED) update(DrawingArea());
}

void TfrmDraaischijf::EnableButtons(bool on) {
    for (QPushButton* button : {btnLinks, btnDraai, btnRechts})
        button->setEnabled(on);
}

QRect TfrmDraaischijf::DrawingArea() const {
    return QRect(ScaleByDpi(9), ScaleByDpi(1), ScaleByDpi(200), ScaleByDpi(150));
}

QPointF TfrmDraaischijf::Centre() const {
    const QRect area = DrawingArea();
    return QPointF(area.left() + area.width() / 2, area.top() + area.height() / 2);
}

double TfrmDraaischijf::Radius() const {
    const QRect area = DrawingArea();
    // Integer arithmetic at 96 pixels per inch: min(200, 150) * 7 / 20 gives 52, so spokes of
    // length 10 end 62 pixels from the centre, within the 75 available above and below.
    return std::min(area.width(), area.height()) * 7 / 20;
}

// Direction alone picks the slot; the distance from the centre plays no part. A point straight
// above the centre has 90 degrees, (90 + 3.75) / 7.5 truncates to 12, and spoke 12 is slot 36. At
// 357 degrees the quotient is 48, which the modulo turns into spoke 0.
int TfrmDraaischijf::SlotAt(QPoint point) const {
    if (point.y() >= DrawingArea().bottom()) return -1;
    const QPointF centre = Centre();
    double angle = std::atan2(centre.y() - point.y(), point.x() - centre.x());  // y upwards
    if (angle < 0) angle += 2 * std::numbers::pi;
    // Half a spoke added before truncating rounds to the nearest spoke.
    const int spoke = static_cast<int>((angle + SpokeAngle / 2) / SpokeAngle) % SpokeCount;
    return SlotOfSpoke(spoke);
}

QPoint TfrmDraaischijf::SpokePoint(int slot) const {
    const double angle = SlotOfSpoke(slot) * SpokeAngle;
    // Half way along the spoke: 52 + 5 = 57 pixels out, so slot 36 gives the point (109, 19),
    // which SlotAt maps back to 36.
    const double r = Radius() + SpokeLength / 2.0;
    const QPointF centre = Centre();
    return QPointF(centre.x() + r * std::cos(angle), centre.y() - r * std::sin(angle)).toPoint();
}

void TfrmDraaischijf::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    DrawSpokes(painter);
    DrawBridge(painter);
}

void TfrmDraaischijf::DrawSpokes(QPainter& painter) const {
    const bool edit = mode_ == 0;
    const QPointF centre = Centre();
    const double r = Radius();
    for (int spoke = 0; spoke < SpokeCount; ++spoke) {
        const bool present = turntable_.IsPresent(SlotOfSpoke(spoke));
        const QColor colour = edit ? (present ? Qt::red : Qt::black) : (present ? Qt::black : Absent);
        painter.setPen(QPen(colour, ThickPen));
        const double c = std::cos(spoke * SpokeAngle);
        const double s = std::sin(spoke * SpokeAngle);
        painter.drawLine(QPointF(centre.x() + r * c, centre.y() - r * s),
                         QPointF(centre.x() + (r + SpokeLength) * c,
                                 centre.y() - (r + SpokeLength) * s));
    }
}

void TfrmDraaischijf::DrawBridge(QPainter& painter) const {
    const QPointF centre = Centre();
    const double r = Radius();
    painter.setPen(QPen(Qt::black, ThickPen));
    painter.setBrush(Qt::white);
    // The white disc is filled before the rails are drawn, since it would cover them.
    painter.drawEllipse(centre, r, r);
    // The bridge lies along the spoke of the slot equal to its position, across the disc.
    const double angle = SlotOfSpoke(turntable_.Position()) * SpokeAngle;
    const QPointF along(r * std::cos(angle), -r * std::sin(angle));
    // Perpendicular to `along`: at angle 0 the bridge runs horizontally and this is (0, 5), which
    // puts the thin rails 5 pixels above and below the thick centre line.
    const QPointF across(RailOffset * std::sin(angle), RailOffset * std::cos(angle));
    painter.drawLine(centre - along, centre + along);
    painter.setPen(QPen(Qt::black, 1));
    for (const QPointF& offset : {across, -across})
        painter.drawLine(centre - along + offset, centre + along + offset);
}

void TfrmDraaischijf::mousePressEvent(QMouseEvent* event) {
    const int slot = SlotAt(event->position().toPoint());
    if (slot < 0) return;
    if (mode_ == 0) {
        turntable_.TogglePresent(slot);
        if (markModified_) markModified_();
        update(DrawingArea());
    } else if (turntable_.IsPresent(slot)) {
        // In operation a click on a connection that is not present is ignored. No repaint is asked
        // for here, because the drawing follows the TURNTABLE_STEPPED notifications.
        turntable_.SetTarget(TURNTABLE_GO_TO, slot, MillisecondClock());
    }
}
