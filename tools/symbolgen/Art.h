#pragma once

#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <vector>

#include "Looks.h"

// One cell being drawn: the painter is moved to the cell's corner and clipped to it.
struct Cell {
    QPainter& p;
    int style;
    const Look& look;
    double w;
    double h;
    // Signal sheets: the rectangle the cell's number is printed in, which no lamp may cover,
    // and where the lamps drawn are recorded.
    QRectF keepFree = {};
    std::vector<QRectF>* lamps = nullptr;

    QPointF Centre() const { return {w / 2, h / 2}; }
    double Unit() const { return std::min(w, h); }
    // Where a leg of direction index 0 (west) to 7 (south-west, clockwise) leaves the cell.
    QPointF End(int direction) const;
    // The unit vector of direction index 0 to 7.
    static QPointF Step(int direction);
    bool Large() const { return h >= 60; }
};

// The quarter-circle legs of the right-angle turnouts, by their leg bits 8 to 11.
enum Quarter {
    QuarterWestNorth = 0,
    QuarterWestSouth = 1,
    QuarterEastSouth = 2,
    QuarterNorthEast = 3
};

// The panel's ground in the style's surface.
void Ground(Cell& c);
// Fills the cell with one colour (black for OR overlays, white for AND masks).
void Fill(Cell& c, const QColor& colour);

// A track with legs from the centre to the sides of the mask (direction bits 0x01 to 0x80):
// the dark groove and, unless free, its lit line. On screens only the lit line.
void Track(Cell& c, uint8_t mask, TrackState state);
// Only the lit line of the legs, as an overlay drawn on black or on the transparent key.
void TrackLight(Cell& c, uint8_t mask, const QColor& colour, double widthFactor = 1.0);
// The groove alone, where a lit overlay will be ORed in later.
void TrackGroove(Cell& c, uint8_t mask);
// A track in the no-state colour, thinner.
void NoStateTrack(Cell& c, uint8_t mask);
// A quarter-circle leg: groove plus light, or light only.
void QuarterTrack(Cell& c, Quarter quarter, TrackState state);
void QuarterLight(Cell& c, Quarter quarter, const QColor& colour);
// The bumper of a track end facing the given direction index.
void Bumper(Cell& c, int direction, const QColor& colour);

// A round lamp; `lit` false draws it dark.
void Lamp(Cell& c, QPointF centre, double radius, const QColor& colour, bool lit);
// A push button of the panel: round or square, raised or pressed and lit.
void Button(Cell& c, QPointF centre, double radius, const QColor& cap, bool square, bool lit);
// A small engraved label, centred on the point, at a height in cell units.
void Label(Cell& c, QPointF centre, const QString& text, double height, const QColor& colour);
// A filled arrow head pointing in direction index 0 to 7.
void Arrow(Cell& c, QPointF tip, int direction, double size, const QColor& colour);

// Signals, drawn beside the track on the right-hand side of a train running in the signal's
// direction (orientation 0 north, 1 east, 2 south, 3 west).
enum class SignalShape {
    Main,              // light main signal
    Distant,           // light distant signal
    Shunt,             // light shunting signal
    SemaphoreMain,     // semaphore arms
    SemaphoreTwoArm,   // semaphore with a second arm for the slow aspect
    SemaphoreDistant,  // disc of a semaphore distant signal
    SemaphoreShunt,    // shunting semaphore ("Wartezeichen" disc)
    SbbMain,           // Swiss main signal
    SbbDwarf,          // Swiss dwarf signal
    SbbDistant,        // Swiss distant signal
    Uncoupler,         // uncoupling track marker
    Extra,             // extra signal: a lit indicator board
};
void Signal(Cell& c, int orientation, SignalShape shape, int aspect);
// Where the head of a signal of this orientation sits, and the radius of its lamps.
QPointF SignalHead(const Cell& c, int orientation, double& lampRadius);
// The rectangle of a signal head of `length` along the track and `halfWidth` across it.
QRectF HeadBox(QPointF centre, QPointF along, double length, double halfWidth);
// The head's centre moved along the track until the head stays clear of the cell's number
// and inside the cell; unmoved when no such place exists.
QPointF HeadClearOf(const Cell& c, QPointF centre, QPointF along, double length, double halfWidth);
// The half width of the track's groove or line.
double TrackHalfWidth(const Cell& c);
// The direction index a signal's orientation faces.
int SignalDirection(int orientation);
