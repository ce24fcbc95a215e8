#include "Art.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <array>
#include <cmath>

namespace {

constexpr double Root2 = 1.41421356;

QPen FlatPen(const QColor& colour, double width) {
    return QPen(colour, width, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
}

// The unit vector from the cell's centre to where a leg of `direction` leaves the cell. On
// cells that are not square a diagonal leg is not at 45 degrees.
QPointF LegDirection(const Cell& c, int direction) {
    const QPointF leg = c.End(direction) - c.Centre();
    return leg / std::hypot(leg.x(), leg.y());
}

// Legs from the centre, each as its own line so that the centre stays joined. Each runs on
// along its own direction past the side, where the clip cuts it: the flat end then lies
// beyond the cell, every pixel of the stroke's width reaches the side or corner, and the
// neighbour's leg, on the same line, carries it on from exactly that point.
void DrawLegs(Cell& c, uint8_t mask, const QPen& pen) {
    c.p.setPen(pen);
    c.p.setBrush(Qt::NoBrush);
    int legs = 0;
    for (int d = 0; d < 8; ++d) {
        if (!(mask & (1 << d))) continue;
        ++legs;
        c.p.drawLine(c.Centre(), c.End(d) + LegDirection(c, d) * pen.widthF());
    }
    if (legs > 1) {
        c.p.setPen(Qt::NoPen);
        c.p.setBrush(pen.color());
        c.p.drawEllipse(c.Centre(), pen.widthF() / 2, pen.widthF() / 2);
    }
}

QColor Glow(const QColor& colour, int alpha) {
    QColor glow = colour;
    glow.setAlpha(alpha);
    return glow;
}

// One glass of a lamp chain: lit in `colour`, or dark glass when `colour` is not valid. On the
// photographed panel the glass catches the light in a small highlight.
void ChainLamp(Cell& c, QPointF at, double radius, const QColor& colour) {
    const bool lit = colour.isValid();
    c.p.setPen(Qt::NoPen);
    if (lit) {
        QRadialGradient glass(at - QPointF(radius, radius) * 0.3, radius * 1.2);
        glass.setColorAt(0, colour.lighter(150));
        glass.setColorAt(1, colour);
        c.p.setBrush(glass);
    } else {
        c.p.setBrush(c.look.lampOff);
    }
    c.p.drawEllipse(at, radius, radius);
    if (c.look.surface == Surface::Photo && radius >= 2.5) {
        c.p.setBrush(QColor(255, 255, 255, lit ? 220 : 60));
        c.p.drawEllipse(at - QPointF(radius, radius) * 0.35, radius * 0.3, radius * 0.3);
    }
}

// The lamps of a chain along a leg of `length`: a whole number of equal steps, the outer lamp
// half a step inside the side, so that the chain runs on into the neighbour without a gap
// and no lamp is cut by the cell's edge.
std::vector<double> ChainSteps(double length, double spacing) {
    const int count = std::max(1, static_cast<int>(std::lround(length / spacing)));
    std::vector<double> at;
    for (int i = 0; i < count; ++i) at.push_back(length * (i + 0.5) / count);
    return at;
}

// A lamp chain along each leg, lit in `colour` or dark glass when `colour` is not valid.
void DrawLampRow(Cell& c, uint8_t mask, const QColor& colour, double width) {
    const double spacing = std::max(width * 2.0, 3.0);
    for (int d = 0; d < 8; ++d) {
        if (!(mask & (1 << d))) continue;
        const QPointF step = LegDirection(c, d);
        const double length = QLineF(c.Centre(), c.End(d)).length();
        for (const double s : ChainSteps(length, spacing))
            ChainLamp(c, c.Centre() + step * s, width / 2, colour);
    }
}

// The corner a quarter-circle leg runs round.
QPointF QuarterCorner(const Cell& c, Quarter quarter) {
    static constexpr std::array<std::array<int, 2>, 4> Corner = {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
    return {Corner[quarter][0] * c.w, Corner[quarter][1] * c.h};
}

void DrawQuarter(Cell& c, Quarter quarter, const QPen& pen) {
    // The arc runs round the corner between its two sides, through the sides' midpoints, and
    // meets each side square: the straight leg of the neighbour carries it on.
    const double cx = QuarterCorner(c, quarter).x();
    const double cy = QuarterCorner(c, quarter).y();
    const QRectF ellipse(cx - c.w / 2, cy - c.h / 2, c.w, c.h);
    c.p.setPen(pen);
    c.p.setBrush(Qt::NoBrush);
    c.p.drawArc(ellipse, 0, 360 * 16);
}

// A lamp chain round a quarter-circle leg, spaced like the chains of the straight legs.
void DrawQuarterLamps(Cell& c, Quarter quarter, const QColor& colour, double width) {
    const QPointF corner = QuarterCorner(c, quarter);
    const double sx = corner.x() == 0 ? 1 : -1;
    const double sy = corner.y() == 0 ? 1 : -1;
    const double length = 3.14159265 / 4 * (c.w / 2 + c.h / 2);
    constexpr double QuarterTurn = 3.14159265 / 2;
    for (const double s : ChainSteps(length, std::max(width * 2.0, 3.0))) {
        const double angle = QuarterTurn * s / length;
        ChainLamp(c,
                  corner + QPointF(sx * c.w / 2 * std::cos(angle), sy * c.h / 2 * std::sin(angle)),
                  width / 2, colour);
    }
}

double GrooveWidth(const Cell& c) {
    return std::max(c.look.groove * c.h, 2.0);
}

double LineWidth(const Cell& c) {
    return std::max(c.look.line * c.h, 1.5);
}

}  // namespace

QPointF Cell::End(int direction) const {
    static constexpr std::array<std::array<double, 2>, 8> Ends = {
        {{0, 0.5}, {0, 0}, {0.5, 0}, {1, 0}, {1, 0.5}, {1, 1}, {0.5, 1}, {0, 1}}};
    return {Ends[direction & 7][0] * w, Ends[direction & 7][1] * h};
}

QPointF Cell::Step(int direction) {
    static constexpr std::array<std::array<double, 2>, 8> Steps = {{{-1, 0},
                                                                    {-1 / Root2, -1 / Root2},
                                                                    {0, -1},
                                                                    {1 / Root2, -1 / Root2},
                                                                    {1, 0},
                                                                    {1 / Root2, 1 / Root2},
                                                                    {0, 1},
                                                                    {-1 / Root2, 1 / Root2}}};
    return {Steps[direction & 7][0], Steps[direction & 7][1]};
}

void Fill(Cell& c, const QColor& colour) {
    c.p.fillRect(QRectF(0, 0, c.w, c.h), colour);
}

void Ground(Cell& c) {
    const Look& look = c.look;
    Fill(c, look.ground);
    const QRectF cell(0, 0, c.w, c.h);
    switch (look.surface) {
        case Surface::Flat:
            if (look.seam == look.ground) break;  // a display: no tiles
            c.p.setPen(QPen(look.seam, 1));
            c.p.drawLine(QPointF(c.w - 0.5, 0), QPointF(c.w - 0.5, c.h));
            c.p.drawLine(QPointF(0, c.h - 0.5), QPointF(c.w, c.h - 0.5));
            break;
        case Surface::Tile: {
            // Raised tile: light inner edge at the top left, shadow at the bottom right. The
            // two top rows stay ground: the panel colour is read there.
            c.p.setPen(FlatPen(look.ground.lighter(118), 1));
            c.p.drawLine(QPointF(3, 3.5), QPointF(c.w - 3, 3.5));
            c.p.drawLine(QPointF(3.5, 3), QPointF(3.5, c.h - 3));
            c.p.setPen(FlatPen(look.seam, 2));
            c.p.drawLine(QPointF(c.w - 1, 0), QPointF(c.w - 1, c.h));
            c.p.drawLine(QPointF(0, c.h - 1), QPointF(c.w, c.h - 1));
            break;
        }
        case Surface::Photo: {
            // A bevelled tile lit from the top left, its face softly shaded, and a dark joint
            // to the next tile along the right and bottom sides. The two top rows at the left
            // stay ground: the panel colour is read there.
            const double joint = std::max(1.5, c.h / 35);
            const double bevel = std::max(2.0, c.h / 18);
            const QRectF face = cell.adjusted(bevel, bevel, -bevel - joint, -bevel - joint);
            QLinearGradient shade(face.topLeft(), face.bottomRight());
            shade.setColorAt(0, look.ground.lighter(108));
            shade.setColorAt(0.5, look.ground);
            shade.setColorAt(1, look.ground.darker(106));
            c.p.fillRect(face, shade);
            c.p.setPen(Qt::NoPen);
            c.p.setBrush(look.ground.lighter(122));
            c.p.drawPolygon(QPolygonF({QPointF(0, 2), face.topLeft(), face.topRight(),
                                       QPointF(c.w - joint, 2)}));
            c.p.drawPolygon(QPolygonF({QPointF(0, 2), face.topLeft(), face.bottomLeft(),
                                       QPointF(0, c.h - joint)}));
            c.p.setBrush(look.seam.lighter(115));
            c.p.drawPolygon(QPolygonF({QPointF(0, c.h - joint), face.bottomLeft(),
                                       face.bottomRight(), QPointF(c.w - joint, c.h - joint)}));
            c.p.drawPolygon(QPolygonF({QPointF(c.w - joint, 2), face.topRight(),
                                       face.bottomRight(), QPointF(c.w - joint, c.h - joint)}));
            c.p.fillRect(QRectF(c.w - joint, 0, joint, c.h), look.seam.darker(150));
            c.p.fillRect(QRectF(0, c.h - joint, c.w, joint), look.seam.darker(150));
            break;
        }
        case Surface::Screen:
            if (look.seam != look.ground) {
                c.p.setPen(QPen(look.seam, 1));
                c.p.setBrush(Qt::NoBrush);
                c.p.drawRect(cell.adjusted(2.5, 2.5, -2.5, -2.5));
            }
            break;
    }
}

void TrackGroove(Cell& c, uint8_t mask) {
    if (c.look.surface == Surface::Photo) {
        // Sunken: the groove's lower edge catches the light.
        c.p.save();
        c.p.translate(0.8, 1.2);
        DrawLegs(c, mask, FlatPen(c.look.ground.lighter(114), GrooveWidth(c)));
        c.p.restore();
    }
    if (c.look.groove > 0) {
        DrawLegs(c, mask, FlatPen(Qt::black, GrooveWidth(c)));
    } else if (c.look.ground != Qt::black) {
        // A lit line on a coloured ground needs black below it to be ORed in.
        DrawLegs(c, mask, FlatPen(Qt::black, LineWidth(c) + 2));
    }
}

void TrackLight(Cell& c, uint8_t mask, const QColor& colour, double widthFactor) {
    const double width = LineWidth(c) * widthFactor;
    if (c.look.lampRow && c.look.groove > 0 && colour != Qt::black) {
        // Lamps in a groove, with a faint glow on the large styles.
        if (c.Large()) DrawLegs(c, mask, FlatPen(Glow(colour, 90), width * 1.6));
        DrawLampRow(c, mask, colour, width * 1.25);
        return;
    }
    DrawLegs(c, mask, FlatPen(colour, width));
}

void Track(Cell& c, uint8_t mask, TrackState state) {
    TrackGroove(c, mask);
    if (state != StateFree || c.look.freeLit)
        TrackLight(c, mask, c.look.track[state]);
    else if (c.look.darkChain)
        DrawLampRow(c, mask, QColor(), LineWidth(c) * 1.25);
}

void NoStateTrack(Cell& c, uint8_t mask) {
    DrawLegs(c, mask, FlatPen(c.look.noState, std::max(LineWidth(c) * 0.8, 1.5)));
}

void QuarterLight(Cell& c, Quarter quarter, const QColor& colour) {
    if (c.look.lampRow && c.look.groove > 0 && colour != Qt::black)
        DrawQuarterLamps(c, quarter, colour, LineWidth(c) * 1.25);
    else
        DrawQuarter(c, quarter, FlatPen(colour, LineWidth(c)));
}

void QuarterTrack(Cell& c, Quarter quarter, TrackState state) {
    if (c.look.surface == Surface::Photo) {
        c.p.save();
        c.p.translate(0.8, 1.2);
        DrawQuarter(c, quarter, FlatPen(c.look.ground.lighter(114), GrooveWidth(c)));
        c.p.restore();
    }
    if (c.look.groove > 0)
        DrawQuarter(c, quarter, FlatPen(Qt::black, GrooveWidth(c)));
    else if (c.look.ground != Qt::black)
        DrawQuarter(c, quarter, FlatPen(Qt::black, LineWidth(c) + 2));
    if (state != StateFree || c.look.freeLit)
        QuarterLight(c, quarter, c.look.track[state]);
    else if (c.look.darkChain)
        DrawQuarterLamps(c, quarter, QColor(), LineWidth(c) * 1.25);
}

void Bumper(Cell& c, int direction, const QColor& colour) {
    const QPointF across = Cell::Step(direction + 2) * (c.Unit() * 0.28);
    const QPointF at = c.Centre();
    c.p.setPen(QPen(colour, std::max(GrooveWidth(c) * 0.8, 2.0), Qt::SolidLine, Qt::FlatCap));
    c.p.drawLine(at - across, at + across);
}

void Lamp(Cell& c, QPointF centre, double radius, const QColor& colour, bool lit) {
    if (c.lamps)
        c.lamps->push_back(
            QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius));
    if (lit && c.Large()) {
        QRadialGradient glow(centre, radius * 1.8);
        glow.setColorAt(0, Glow(colour, 160));
        glow.setColorAt(1, Glow(colour, 0));
        c.p.setPen(Qt::NoPen);
        c.p.setBrush(glow);
        c.p.drawEllipse(centre, radius * 1.8, radius * 1.8);
    }
    c.p.setPen(QPen(Qt::black, std::max(radius * 0.25, 0.8)));
    if (lit) {
        QRadialGradient body(centre - QPointF(radius, radius) * 0.3, radius * 1.3);
        body.setColorAt(0, colour.lighter(160));
        body.setColorAt(1, colour);
        c.p.setBrush(body);
    } else {
        c.p.setBrush(c.look.lampOff);
    }
    c.p.drawEllipse(centre, radius, radius);
}

void Button(Cell& c, QPointF centre, double radius, const QColor& cap, bool square, bool lit) {
    const QRectF face(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    const double rim = std::max(radius * 0.18, 1.0);
    c.p.setPen(QPen(c.look.keyRim, rim));
    QColor top = lit ? c.look.keyLit : cap;
    if (c.look.surface == Surface::Photo || c.Large()) {
        QRadialGradient body(face.center() - QPointF(radius, radius) * (lit ? 0.1 : 0.35),
                             radius * 1.4);
        body.setColorAt(0, top.lighter(lit ? 110 : 135));
        body.setColorAt(1, top.darker(lit ? 105 : 125));
        c.p.setBrush(body);
    } else {
        c.p.setBrush(top);
    }
    if (square)
        c.p.drawRoundedRect(face, radius * 0.25, radius * 0.25);
    else
        c.p.drawEllipse(face);
    if (!lit) {
        // The raised button's highlight.
        c.p.setPen(QPen(top.lighter(150), rim * 0.8));
        c.p.setBrush(Qt::NoBrush);
        if (square)
            c.p.drawLine(face.topLeft() + QPointF(rim * 2, rim * 1.5),
                         face.topRight() + QPointF(-rim * 2, rim * 1.5));
        else
            c.p.drawArc(face.adjusted(rim, rim, -rim, -rim), 60 * 16, 90 * 16);
    }
}

void Label(Cell& c, QPointF centre, const QString& text, double height, const QColor& colour) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(std::max(static_cast<int>(height * c.h), 6));
    font.setBold(true);
    c.p.setFont(font);
    c.p.setPen(colour);
    const QRectF box(centre.x() - c.w, centre.y() - c.h, 2 * c.w, 2 * c.h);
    c.p.drawText(box, Qt::AlignCenter, text);
}

void Arrow(Cell& c, QPointF tip, int direction, double size, const QColor& colour) {
    const QPointF back = Cell::Step(direction + 4) * size;
    const QPointF side = Cell::Step(direction + 2) * (size * 0.6);
    QPainterPath path;
    path.moveTo(tip);
    path.lineTo(tip + back + side);
    path.lineTo(tip + back - side);
    path.closeSubpath();
    c.p.setPen(Qt::NoPen);
    c.p.setBrush(colour);
    c.p.drawPath(path);
}

int SignalDirection(int orientation) {
    static constexpr std::array<int, 4> Directions = {2, 4, 6, 0};  // north, east, south, west
    return Directions[orientation & 3];
}

namespace {

// The lamps of a light signal head by aspect, back to front; an invalid colour is dark.
std::vector<QColor> LampsOf(const Look& look, SignalShape shape, int aspect) {
    const QColor off;
    const QColor r = look.red, g = look.green, y = look.yellow, w = look.white;
    switch (shape) {
        case SignalShape::Main:
            switch (aspect) {
                case 0:
                    return {r, off, off};
                case 1:
                    return {g, off, off};
                case 2:
                    return {g, y, off};
                case 3:
                    return {r, off, w};  // Hp0 with Sh1
                case 6:
                    return {r, w, off};  // substitute aspect Zs1
                default:
                    return {off, off, off};
            }
        case SignalShape::Distant:
            switch (aspect) {
                case 0:
                case 6:
                    return {y, y};
                case 1:
                    return {g, g};
                case 2:
                    return {g, y};
                default:
                    return {off, off};
            }
        case SignalShape::Shunt:
            switch (aspect) {
                case 0:
                    return {r, r};
                case 1:
                    return {w, w};
                default:
                    return {off, off};
            }
        case SignalShape::SbbMain:
            switch (aspect) {
                case 0:
                    return {r, off, off};
                case 1:
                    return {g, off, off};
                case 2:
                    return {g, y, off};
                case 3:
                    return {g, g, off};
                case 4:
                    return {g, g, g};
                case 5:
                    return {g, y, y};
                case 6:
                    return {y, y, off};
                case 7:
                    return {r, w, off};
                default:
                    return {off, off, off};
            }
        case SignalShape::SbbDwarf:
            switch (aspect) {
                case 0:
                    return {w, w, off};
                case 1:
                case 3:
                case 4:
                case 5:
                    return {w, off, w};
                case 2:
                case 6:
                    return {off, w, w};
                default:
                    return {off, off, off};
            }
        case SignalShape::SbbDistant:
            switch (aspect) {
                case 0:
                case 6:
                    return {y, y};
                case 1:
                    return {g, g};
                default:
                    return {g, y};
            }
        case SignalShape::Extra:
            switch (aspect) {
                case 5:
                    return {w};
                case 6:
                    return {y};
                default:
                    return {off};
            }
        default:
            return {};
    }
}

bool IsSemaphore(SignalShape shape) {
    return shape == SignalShape::SemaphoreMain || shape == SignalShape::SemaphoreTwoArm ||
           shape == SignalShape::SemaphoreDistant || shape == SignalShape::SemaphoreShunt;
}

}  // namespace

double TrackHalfWidth(const Cell& c) {
    return std::max(c.look.groove, c.look.line) * c.h / 2 + 1;
}

namespace {

// Room beside the track, from the track's edge to the cell's side.
double SignalDepth(const Cell& c, int orientation) {
    const bool vertical = (orientation & 1) == 0;
    return (vertical ? c.w : c.h) / 2 - TrackHalfWidth(c);
}

}  // namespace

namespace {

// A signal as a control screen shows it: a small symbol in the colours of the aspect, a bar
// for a main signal, a ring for a distant signal, a square for a shunting signal, with its
// colours in halves along the track where the aspect has two.
template <typename Mast>
void ScreenSignal(Cell& c, SignalShape shape, const std::vector<QColor>& lamps, QPointF head,
                  QPointF along, double radius, const Mast& drawMast) {
    std::vector<QColor> lit;
    for (const QColor& lamp : lamps)
        if (lamp.isValid() && (lit.empty() || lit.back() != lamp)) lit.push_back(lamp);
    if (lit.empty()) lit.push_back(c.look.lampOff);
    const double half = std::max(radius * 1.6, 2.5);
    QPointF centre = head;
    double size = half;
    for (int attempt = 0; attempt < 12; ++attempt) {
        centre = HeadClearOf(c, head, along, 2 * size, size);
        if (!HeadBox(centre, along, 2 * size, size).intersects(c.keepFree)) break;
        size *= 0.88;
    }
    drawMast(centre);
    const QRectF box = HeadBox(centre, along, 2 * size, size);
    if (c.lamps) c.lamps->push_back(box);
    const bool ring = shape == SignalShape::Distant || shape == SignalShape::SbbDistant;
    const bool square = shape == SignalShape::Shunt || shape == SignalShape::SbbDwarf;
    for (size_t i = 0; i < lit.size(); ++i) {
        // Each colour fills its share of the symbol along the track.
        const double from = -size + 2 * size * double(i) / double(lit.size());
        const double to = -size + 2 * size * double(i + 1) / double(lit.size());
        const QRectF part = HeadBox(centre + along * ((from + to) / 2), along, to - from, size);
        c.p.save();
        c.p.setClipRect(part, Qt::IntersectClip);
        c.p.setPen(ring ? QPen(lit[i], std::max(size * 0.45, 1.2)) : QPen(Qt::NoPen));
        c.p.setBrush(ring ? QBrush(Qt::NoBrush) : QBrush(lit[i]));
        const QRectF inner =
            ring ? box.adjusted(size * 0.25, size * 0.25, -size * 0.25, -size * 0.25) : box;
        if (square)
            c.p.drawRect(inner);
        else
            c.p.drawEllipse(inner);
        c.p.restore();
    }
}

}  // namespace

QRectF HeadBox(QPointF centre, QPointF along, double length, double halfWidth) {
    const QPointF a = centre - along * (length / 2);
    const QPointF b = centre + along * (length / 2);
    const QPointF across(std::abs(along.y()) * halfWidth, std::abs(along.x()) * halfWidth);
    return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())) - across,
                  QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())) + across);
}

QPointF HeadClearOf(const Cell& c, QPointF centre, QPointF along, double length, double halfWidth) {
    if (c.keepFree.isEmpty()) return centre;
    // Slide along the track in steps of a pixel, away from the number first, then towards it.
    const QPointF away =
        QPointF::dotProduct(centre - c.keepFree.center(), along) >= 0 ? along : -along;
    const QRectF cell(0, 0, c.w, c.h);
    for (const QPointF direction : {away, -away}) {
        for (double shift = 0; shift < std::max(c.w, c.h); shift += 1) {
            const QPointF moved = centre + direction * shift;
            const QRectF box = HeadBox(moved, along, length, halfWidth);
            if (!cell.contains(box)) break;
            if (!box.intersects(c.keepFree)) return moved;
        }
    }
    return centre;
}

QPointF SignalHead(const Cell& c, int orientation, double& lampRadius) {
    const double depth = SignalDepth(c, orientation);
    lampRadius = std::min(depth * 0.26, c.Unit() * 0.13);
    const QPointF right = Cell::Step(SignalDirection(orientation) + 2);
    return c.Centre() + right * (TrackHalfWidth(c) + depth * 0.62);
}

void Signal(Cell& c, int orientation, SignalShape shape, int aspect) {
    const int travel = SignalDirection(orientation);
    const QPointF along = Cell::Step(travel);
    const QPointF right = Cell::Step(travel + 2);
    const double trackHalf = TrackHalfWidth(c);
    double lampRadius = 0;
    const QPointF headCentre = SignalHead(c, orientation, lampRadius);
    const QPointF foot = c.Centre() + right * (trackHalf + SignalDepth(c, orientation) * 0.12);
    const QColor mast = c.look.surface == Surface::Screen || c.look.ground.lightness() < 80
                            ? c.look.white.darker(140)
                            : QColor(Qt::black);
    const double stroke = std::max(c.Unit() * 0.05, 1.0);

    // Mast from the track to the head, with a foot bar along the track.
    const auto drawMast = [&](QPointF head) {
        const QPointF base = foot + along * QPointF::dotProduct(head - foot, along);
        c.p.setPen(QPen(mast, stroke, Qt::SolidLine, Qt::FlatCap));
        c.p.drawLine(base - along * lampRadius * 1.2, base + along * lampRadius * 1.2);
        c.p.drawLine(base, head - right * lampRadius);
    };

    if (shape == SignalShape::Uncoupler || IsSemaphore(shape)) drawMast(headCentre);
    if (shape == SignalShape::Uncoupler) {
        c.p.setPen(QPen(c.look.yellow, stroke * 1.5));
        for (int i = -1; i <= 1; ++i) {
            const QPointF at = c.Centre() + along * (i * lampRadius * 1.6);
            c.p.drawLine(at - right * trackHalf * 2.2, at + right * trackHalf * 2.2);
        }
        return;
    }
    if (IsSemaphore(shape)) {
        const QPointF top = headCentre + right * lampRadius;
        c.p.drawLine(headCentre - right * lampRadius, top);
        const double arm = lampRadius * 2.6;
        const bool clear = aspect == 1 || aspect == 2;
        const QColor armColour = clear ? c.look.green : c.look.red;
        c.p.setPen(QPen(armColour, stroke * 1.8, Qt::SolidLine, Qt::RoundCap));
        switch (shape) {
            case SignalShape::SemaphoreMain:
            case SignalShape::SemaphoreTwoArm: {
                // The arm points against the travel, raised by 45 degrees when clear.
                const QPointF arm1 = clear ? (-along + right) / Root2 : -along;
                c.p.drawLine(top, top + arm1 * arm);
                if (shape == SignalShape::SemaphoreTwoArm) {
                    const QPointF pivot = top - right * lampRadius * 1.2;
                    const QPointF arm2 = aspect == 2 ? (-along + right) / Root2 : right;
                    c.p.setPen(QPen(aspect == 2 ? c.look.green : c.look.lampOff, stroke * 1.5,
                                    Qt::SolidLine, Qt::RoundCap));
                    c.p.drawLine(pivot, pivot + arm2 * arm * 0.8);
                }
                break;
            }
            case SignalShape::SemaphoreDistant: {
                c.p.setPen(QPen(Qt::black, stroke));
                c.p.setBrush(clear ? c.look.green : c.look.yellow);
                if (clear)
                    c.p.drawEllipse(top, lampRadius * 0.7, lampRadius * 1.4);
                else
                    c.p.drawEllipse(top, lampRadius * 1.4, lampRadius * 1.4);
                break;
            }
            default: {
                c.p.setPen(QPen(Qt::black, stroke));
                c.p.setBrush(c.look.white);
                c.p.drawEllipse(top, lampRadius * 1.3, lampRadius * 1.3);
                const QPointF bar = aspect == 1 ? (along + right) / Root2 : along;
                c.p.setPen(QPen(Qt::black, stroke * 1.5));
                c.p.drawLine(top - bar * lampRadius, top + bar * lampRadius);
                break;
            }
        }
        return;
    }

    if (c.look.surface == Surface::Screen) {
        ScreenSignal(c, shape, LampsOf(c.look, shape, aspect), headCentre, along, lampRadius,
                     drawMast);
        return;
    }

    // A light signal: a dark head with its lamps in a row along the track, moved along the
    // track and made smaller where it would meet the cell's number.
    const std::vector<QColor> lamps = LampsOf(c.look, shape, aspect);
    const int count = static_cast<int>(lamps.size());
    QPointF centre = headCentre;
    double pitch = 0;
    double headLength = 0;
    for (int attempt = 0; attempt < 12; ++attempt) {
        pitch = lampRadius * 2.25;
        headLength = pitch * (count - 1) + lampRadius * 2.6;
        // The round ends of the head reach past the outer lamps.
        const double extent = headLength + lampRadius * 2.7;
        centre = HeadClearOf(c, headCentre, along, extent, lampRadius * 1.35);
        if (!HeadBox(centre, along, extent, lampRadius * 1.35).intersects(c.keepFree)) break;
        lampRadius *= 0.88;
    }
    drawMast(centre);
    const QPointF first = centre - along * (pitch * (count - 1) / 2);
    QPainterPath head;
    const QPointF a = first - along * lampRadius * 1.3;
    const QPointF b = a + along * headLength;
    head.moveTo(a);
    head.lineTo(b);
    c.p.setPen(QPen(shape == SignalShape::SbbDwarf ? QColor(40, 40, 40) : QColor(20, 20, 20),
                    lampRadius * 2.7, Qt::SolidLine, Qt::RoundCap));
    c.p.drawPath(head);
    for (int i = 0; i < count; ++i) {
        const bool lit = lamps[i].isValid();
        Lamp(c, first + along * (pitch * i), lampRadius, lit ? lamps[i] : c.look.lampOff, lit);
    }
}
