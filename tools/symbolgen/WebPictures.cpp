/*
 * Draws the 96 by 64 pixel PNG pictures for the web pages: one loco, and a turnout, a crossing and
 * a signal for each of eight positions. WriteWebPictures makes the folder and passes one paint
 * callback per file to SavePicture, which owns the image and the painter. The drawers use fixed
 * pixel coordinates, so a change of Width or Height means redrawing them. Positions without a
 * drawing of their own repeat another one and carry a number to tell them apart.
 */
#include "WebPictures.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <functional>
#include <utility>

namespace {

constexpr int Width = 96;
constexpr int Height = 64;
// Positions 0 to 7: the requested position is 0 to 6, or 7 for a signal's substitute aspect.
constexpr int PositionCount = 8;

const QColor Rail(0x60, 0x60, 0x60);
const QColor Set(0x1E, 0xA0, 0x3C);

// The round caps reach 3.5 pixels past each end: a track ending at x = 88 is painted up to 91.5,
// still inside the picture.
QPen TrackPen(const QColor& colour) {
    return QPen(colour, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Counts from one while the file names count from zero: position 3 of a turnout is switch3.png and
// shows a 4 at the bottom right.
void PositionNumber(QPainter& painter, int position) {
    painter.setPen(Qt::black);
    QFont font = painter.font();
    font.setPixelSize(14);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(Width - 20, Height - 20, 18, 18), Qt::AlignCenter,
                     QString::number(position + 1));
}

// A turnout: straight, left branch, right branch; the set one drawn in green.
void DrawSwitch(QPainter& painter, int position) {
    const QLineF straight(8, 40, 88, 40);
    const QLineF left(30, 40, 80, 12);
    const QLineF right(30, 40, 80, 60);
    const QLineF* legs[] = {&straight, &left, &right};
    // The two legs that are not set go first, so the green one drawn after the loop lies on top.
    // Position 4 gives 4 % 3 = 1, the left branch.
    for (int leg = 0; leg < 3; ++leg) {
        painter.setPen(TrackPen(leg == position % 3 ? Set : Rail));
        if (leg != position % 3) painter.drawLine(*legs[leg]);
    }
    painter.setPen(TrackPen(Set));
    // All three ways share the piece from x = 8 to 30. With a branch set, the grey straight leg
    // has just covered it, so it is painted green again.
    painter.drawLine(QLineF(8, 40, 30, 40));
    painter.drawLine(*legs[position % 3]);
}

// A crossing: the straight and the diagonal track; the set one drawn in green on top.
void DrawCrossing(QPainter& painter, int position) {
    const QLineF straight(8, 32, 88, 32);
    const QLineF diagonal(16, 58, 80, 6);
    // Odd positions set the diagonal, even ones the straight track.
    const bool diagonalSet = position % 2 == 1;
    painter.setPen(TrackPen(Rail));
    painter.drawLine(diagonalSet ? straight : diagonal);
    painter.setPen(TrackPen(Set));
    painter.drawLine(diagonalSet ? diagonal : straight);
}

// A light signal on its mast: red for stop, green, green over yellow, two white lights for
// shunting; the other positions show their number.
void DrawSignal(QPainter& painter, int position) {
    painter.setPen(TrackPen(Rail));
    painter.drawLine(QLineF(8, 58, 88, 58));
    painter.setPen(QPen(Qt::black, 3));
    painter.drawLine(QLineF(48, 58, 48, 44));
    painter.setBrush(QColor(0x20, 0x20, 0x20));
    painter.drawRoundedRect(QRectF(36, 4, 24, 42), 6, 6);
    const QColor dark(0x45, 0x45, 0x45);
    QColor top = dark, middle = dark, bottom = dark;
    switch (position) {
        case 0:
            top = Qt::red;
            break;
        case 1:
            middle = QColor(0x30, 0xE0, 0x50);
            break;
        case 2:
            middle = QColor(0x30, 0xE0, 0x50);
            bottom = QColor(0xFF, 0xC8, 0x20);
            break;
        case 3:
            top = bottom = Qt::white;
            break;
        // Positions 4 to 7 share the red lamp of position 0; the number drawn at the end tells
        // them apart.
        default:
            top = Qt::red;
            break;
    }
    painter.setPen(Qt::NoPen);
    // The first entry spells out std::pair so that the element type can be deduced; the bare
    // braces after it follow that type.
    for (const auto& [y, colour] : {std::pair{14.0, top}, {25.0, middle}, {36.0, bottom}}) {
        painter.setBrush(colour);
        painter.drawEllipse(QPointF(48, y), 4.5, 4.5);
    }
    if (position > 3) PositionNumber(painter, position);
}

// A small loco seen from the side, for locos without a picture of their own.
void DrawLoco(QPainter& painter) {
    painter.setPen(QPen(Qt::black, 2));
    painter.setBrush(QColor(0xB0, 0x20, 0x20));
    painter.drawRect(QRectF(14, 20, 56, 22));
    painter.drawRect(QRectF(54, 10, 22, 32));
    painter.setBrush(QColor(0xC8, 0xE8, 0xFF));
    painter.drawRect(QRectF(59, 15, 12, 9));
    painter.setBrush(QColor(0x30, 0x30, 0x30));
    for (const double x : {24.0, 42.0, 64.0})
        painter.drawEllipse(QPointF(x, 46), 7, 7);
    painter.setPen(TrackPen(Rail));
    painter.drawLine(QLineF(4, 56, 92, 56));
}

// Runs paint before it returns, which is why the callers' lambdas may capture the loop variable by
// reference.
bool SavePicture(const QString& folder, const QString& name,
                 const std::function<void(QPainter&)>& paint) {
    QImage image(Width, Height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        // The inner block destroys the painter, and so ends painting, before the image is saved.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(painter);
    }
    const QString path = folder + "/" + name;
    if (image.save(path, "PNG")) return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

}  // namespace

bool WriteWebPictures(const QString& root) {
    const QString folder = root + "/WebIf";
    QDir().mkpath(folder);
    bool ok = SavePicture(folder, "lok.png", DrawLoco);
    for (int position = 0; position < PositionCount; ++position) {
        const QString number = QString::number(position);
        // The save stands left of && so that it runs even after an earlier failure; the other way
        // round, one bad file would skip the rest.
        ok = SavePicture(folder, "switch" + number + ".png",
                         [&](QPainter& painter) {
                             DrawSwitch(painter, position);
                             // Three drawings exist, so numbers start at position 3, which
                             // otherwise looks like position 0.
                             if (position > 2) PositionNumber(painter, position);
                         }) &&
             ok;
        ok = SavePicture(folder, "cross" + number + ".png",
                         [&](QPainter& painter) {
                             DrawCrossing(painter, position);
                             // Only two drawings here, so the numbers start one position earlier
                             // than for the turnout.
                             if (position > 1) PositionNumber(painter, position);
                         }) &&
             ok;
        ok = SavePicture(folder, "signal" + number + ".png",
                         [&](QPainter& painter) { DrawSignal(painter, position); }) &&
             ok;
    }
    return ok;
}
