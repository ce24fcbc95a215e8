/*
 * Paints a small picture for each entry of a table of toolbar buttons and saves it as a PNG under
 * a given root directory. The writing function at the end gives each entry its own transparent
 * image and painter, and a switch on the entry's subject picks the drawing. The drawings are built
 * from helpers that set the pen and brush and from larger motifs, such as the loco or the pencil,
 * that several pictures share. No base scale is set, so coordinates are plain image pixels with y
 * growing downwards. Later shapes cover earlier ones, so the order of the calls is part of each
 * picture.
 */
#include "ToolbarButtons.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <utility>

#include "ui/ToolbarButtonPictures.h"

namespace {

// One small palette and one outline for every picture, so that the bar reads as one set.
const QColor Ink(40, 40, 40);
const QColor Paper(252, 252, 246);
const QColor LocoRed(200, 40, 40);
const QColor Blue(60, 120, 200);
const QColor Glass(200, 225, 245);
const QColor Green(40, 160, 60);
const QColor Yellow(245, 205, 60);
const QColor Steel(150, 150, 160);
const QColor Rail(90, 90, 90);

// Sets both pen and brush and leaves them set, so every shape drawn afterwards keeps this look
// until the next call that changes them.
void Outlined(QPainter& p, const QColor& fill, double width = 1.2) {
    p.setPen(QPen(Ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
}

// Clears the brush as well, so a closed shape drawn after this would be a bare outline. Filled
// shapes need a new fill first.
void Stroke(QPainter& p, const QColor& colour, double width) {
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
}

// Joins the last point back to the first by itself, so callers list each corner once. Uses
// whatever pen and brush are current.
void Polygon(QPainter& p, std::initializer_list<QPointF> points) {
    p.drawPolygon(QPolygonF(QList<QPointF>(points)));
}

void Lines(QPainter& p, double left, double right, std::initializer_list<double> ys) {
    for (double y : ys)
        p.drawLine(QPointF(left, y), QPointF(right, y));
}

void Text(QPainter& p, const QRectF& box, const QString& text, int pixels, const QColor& colour) {
    QFont font(QStringLiteral("DejaVu Sans"));
    // A size in pixels keeps the text in proportion to the drawing whatever resolution the image
    // reports; a size in points would depend on it.
    font.setPixelSize(pixels);
    font.setBold(true);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(box, Qt::AlignCenter, text);
}

// A loco seen from the side on its rail, filling the picture: long hood, cab on the right.
void Loco(QPainter& p) {
    // The rail goes first so that the wheels, which reach down to about its upper edge, lie over
    // it.
    Stroke(p, Rail, 1.5);
    p.drawLine(QPointF(1, 21.5), QPointF(23, 21.5));
    Outlined(p, LocoRed);
    p.drawRect(QRectF(2, 9, 13, 8));
    // The cab starts at x = 14, one unit inside the hood that ends at 15, and its fill hides the
    // hood's right edge.
    p.drawRect(QRectF(14, 5, 8, 12));
    p.drawRect(QRectF(5, 5.5, 2.5, 3.5));
    Outlined(p, Glass, 1);
    p.drawRect(QRectF(16, 7, 4, 3.5));
    Outlined(p, Ink, 1);
    for (double x : {6.0, 11.0, 18.0})
        p.drawEllipse(QPointF(x, 18.5), 2.2, 2.2);
}

// A pencil whose tip touches `tip`, lying towards the upper right.
void Pencil(QPainter& p, QPointF tip, double length) {
    // Saving and restoring keeps the shift and rotation, and the pen and brush set here, from
    // reaching the caller's later shapes.
    p.save();
    p.translate(tip);
    // Qt turns clockwise for positive angles, so -45 makes the local x axis run to the upper
    // right. Everything below is laid out along that axis, with the tip at 0.
    p.rotate(-45);
    Outlined(p, QColor(240, 215, 170), 1);
    Polygon(p, {{0, 0}, {4, -2.2}, {4, 2.2}});
    p.setBrush(Ink);
    // The lead has nearly the same slope as the wood (0.8 / 1.4 against 2.2 / 4), so it fits into
    // the point.
    Polygon(p, {{0, 0}, {1.4, -0.8}, {1.4, 0.8}});
    Outlined(p, Yellow, 1);
    // The body runs from 4 to length - 2 and the rubber takes the last 2 units: for length 14,
    // body 4 to 12 and rubber 12 to 14. The length must be above 6 for the body to have any width.
    p.drawRect(QRectF(4, -2.2, length - 6, 4.4));
    Outlined(p, QColor(235, 140, 150), 1);
    p.drawRect(QRectF(length - 2, -2.2, 2, 4.4));
    p.restore();
}

// A sheet of paper with text lines.
void Sheet(QPainter& p, const QRectF& sheet, std::initializer_list<double> lines) {
    Outlined(p, Paper);
    p.drawRect(sheet);
    Stroke(p, Steel, 1.2);
    // The text lines keep 3 units clear of both sides, while their heights are absolute picture
    // coordinates, not offsets from the sheet's top. Moving a sheet means changing them too.
    Lines(p, sheet.left() + 3, sheet.right() - 3, lines);
}

// All parts are fractions of the radius, so the same face serves as a full picture and as a small
// badge.
void ClockFace(QPainter& p, QPointF centre, double radius) {
    Outlined(p, Paper);
    p.drawEllipse(centre, radius, radius);
    Stroke(p, Ink, 1);
    for (int hour = 0; hour < 12; hour += 3) {
        const double angle = hour * M_PI / 6;
        // Sine for x and minus cosine for y measure the angle clockwise from the top: hour 3 gives
        // 90 degrees and the direction (1, 0), to the right.
        const QPointF along(std::sin(angle), -std::cos(angle));
        p.drawLine(centre + along * radius * 0.72, centre + along * radius * 0.92);
    }
    Stroke(p, Ink, 1.5);
    p.drawLine(centre, centre + QPointF(0, -radius * 0.65));
    p.drawLine(centre, centre + QPointF(radius * 0.45, radius * 0.15));
}

void Speaker(QPainter& p) {
    Outlined(p, Steel);
    Polygon(p, {{3, 9}, {7, 9}, {12, 4.5}, {12, 19.5}, {7, 15}, {3, 15}});
}

// A gear of eight teeth.
void Gear(QPainter& p, QPointF centre, double radius) {
    QPainterPath gear;
    constexpr int Teeth = 8;
    // Four points make one tooth: two on the outer radius, then two at 0.72 of it. With 32 points
    // the step is 11.25 degrees, so each tooth and its gap take 45 degrees.
    for (int i = 0; i < 4 * Teeth; ++i) {
        const double angle = i * M_PI / (2 * Teeth);
        const double r = (i % 4 < 2) ? radius : radius * 0.72;
        const QPointF point = centre + QPointF(std::cos(angle), std::sin(angle)) * r;
        if (i == 0) {
            gear.moveTo(point);
        } else {
            gear.lineTo(point);
        }
    }
    // Without closing, the edge from the last point back to the first would get no outline.
    gear.closeSubpath();
    // The path's default odd-even fill turns this inner circle into a hole, through which whatever
    // lies beneath the gear stays visible.
    gear.addEllipse(centre, radius * 0.3, radius * 0.3);
    Outlined(p, Steel, 1);
    p.drawPath(gear);
}

// There is no default branch: a subject without a case draws nothing and leaves its image
// transparent. Each case must set its own pen and brush before its first shape.
void Draw(QPainter& p, ToolbarSubject subject) {
    switch (subject) {
        case ToolbarSubject::OpenFile:  // a folder opening
            Outlined(p, QColor(225, 170, 50));
            Polygon(p, {{2, 5}, {9, 5}, {11, 7}, {20, 7}, {20, 20}, {2, 20}});
            Outlined(p, QColor(250, 210, 90));
            Polygon(p, {{5.5, 11}, {23, 11}, {19.5, 20}, {2, 20}});
            break;
        case ToolbarSubject::SaveFile:  // a floppy disk
            Outlined(p, Blue);
            p.drawRoundedRect(QRectF(3, 3, 18, 18), 1.5, 1.5);
            Outlined(p, QColor(205, 205, 215), 1);
            p.drawRect(QRectF(7, 3, 10, 6));
            // Only the brush changes; the thin outline set for the metal shutter still applies.
            p.setBrush(Ink);
            p.drawRect(QRectF(13, 4, 2, 4));
            Outlined(p, Paper, 1);
            p.drawRect(QRectF(6, 12.5, 12, 8.5));
            break;
        case ToolbarSubject::TrackWindow:  // a window holding a track plan with a turnout
            Outlined(p, Paper);
            p.drawRect(QRectF(2, 3, 20, 18));
            Outlined(p, Blue);
            p.drawRect(QRectF(2, 3, 20, 4));
            Stroke(p, Ink, 1.8);
            p.drawLine(QPointF(4.5, 16.5), QPointF(19.5, 16.5));
            p.drawPolyline(QPolygonF({QPointF(8, 16.5), QPointF(12.5, 11.5), QPointF(19.5, 11.5)}));
            break;
        case ToolbarSubject::Loco:
            Loco(p);
            break;
        case ToolbarSubject::Trains:  // a coach behind a loco
            Stroke(p, Rail, 1.5);
            p.drawLine(QPointF(1, 20.5), QPointF(23, 20.5));
            Outlined(p, Green);
            p.drawRect(QRectF(1.5, 9.5, 9, 7));
            Outlined(p, Glass, 1);
            p.drawRect(QRectF(3, 11, 2.5, 2.5));
            p.drawRect(QRectF(6.5, 11, 2.5, 2.5));
            Stroke(p, Ink, 1.2);
            // The coupling spans the gap between the coach's right end at 10.5 and the loco's left
            // end at 12.5.
            p.drawLine(QPointF(10.5, 15), QPointF(12.5, 15));
            Outlined(p, LocoRed);
            p.drawRect(QRectF(12.5, 10.5, 6, 6));
            p.drawRect(QRectF(17, 7, 5.5, 9.5));
            Outlined(p, Ink, 1);
            for (double x : {3.5, 8.5, 15.0, 20.0})
                p.drawEllipse(QPointF(x, 18), 1.6, 1.6);
            break;
        case ToolbarSubject::LocoList:  // a list of locos
            Outlined(p, Paper);
            p.drawRect(QRectF(3, 2, 18, 20));
            for (double y : {5.0, 10.5, 16.0}) {
                // Set again for each row, because the stroke for the text line below clears the
                // brush.
                Outlined(p, LocoRed, 1);
                p.drawRect(QRectF(5.5, y, 4.5, 3));
                Stroke(p, Ink, 1.2);
                p.drawLine(QPointF(12, y + 1.5), QPointF(18.5, y + 1.5));
            }
            break;
        case ToolbarSubject::SignalBox:  // a signal box with its band of windows
            Outlined(p, QColor(190, 120, 80));
            p.drawRect(QRectF(3, 10, 18, 11));
            Outlined(p, QColor(150, 50, 40));
            Polygon(p, {{1, 10.5}, {12, 3}, {23, 10.5}});
            Outlined(p, Glass, 1);
            p.drawRect(QRectF(5, 12, 14, 4));
            Stroke(p, Ink, 1);
            // The bars cut the 14-unit band that starts at x = 5 into thirds: 5 + 14 / 3 is about
            // 9.7, and 5 + 28 / 3 about 14.3.
            for (double x : {9.7, 14.3})
                p.drawLine(QPointF(x, 12), QPointF(x, 16));
            Outlined(p, QColor(110, 70, 40), 1);
            p.drawRect(QRectF(10.5, 17.5, 3, 3.5));
            break;
        case ToolbarSubject::Clock:
            ClockFace(p, {12, 12}, 9.5);
            break;
        case ToolbarSubject::Turntable:  // the pit, its bridge and the tracks around it
            Stroke(p, Rail, 2);
            for (double angle : {0.0, 60.0, 120.0, 180.0}) {
                const double a = angle * M_PI / 180;
                // The minus sign makes positive angles turn upwards on the screen, so 60 degrees
                // points to the upper right and no track lies below the middle.
                const QPointF along(std::cos(a), -std::sin(a));
                p.drawLine(QPointF(12, 12) + along * 9, QPointF(12, 12) + along * 11.5);
            }
            Outlined(p, QColor(205, 200, 185));
            p.drawEllipse(QPointF(12, 12), 9, 9);
            p.save();
            // With the origin moved to the pit's centre, the bridge turns about its own middle.
            // Its half length of 8.5 stays inside the pit's radius of 9.
            p.translate(12, 12);
            p.rotate(-30);
            Outlined(p, Steel, 1);
            p.drawRect(QRectF(-8.5, -2, 17, 4));
            p.restore();
            Outlined(p, Ink, 1);
            p.drawEllipse(QPointF(12, 12), 1.2, 1.2);
            break;
        case ToolbarSubject::ChooseSound:  // a speaker and a note
            Speaker(p);
            Outlined(p, Ink, 1);
            p.drawEllipse(QPointF(18, 17), 2.5, 2);
            Stroke(p, Ink, 1.3);
            p.drawLine(QPointF(20.3, 16.5), QPointF(20.3, 5.5));
            p.drawLine(QPointF(20.3, 5.5), QPointF(23, 8.5));
            break;
        case ToolbarSubject::PlaySound:  // a speaker sounding
            Speaker(p);
            Stroke(p, Ink, 1.5);
            for (double radius : {4.5, 8.5})
                p.drawArc(QRectF(12 - radius, 12 - radius, 2 * radius, 2 * radius), -45 * 16,
                          90 * 16);
            break;
        case ToolbarSubject::SensorMonitor: {  // a screen of sensor lamps, some lit
            Outlined(p, QColor(45, 45, 55));
            p.drawRect(QRectF(2, 3, 20, 14));
            Outlined(p, Steel, 1);
            p.drawRect(QRectF(10, 17, 4, 3));
            p.drawRect(QRectF(6.5, 20, 11, 1.8));
            p.setPen(Qt::NoPen);
            // Counts lamps across both rows, 0 to 3 above and 4 to 7 below. Lamps 0 and 2 are lit
            // above, 5 and 7 below, so the pattern is staggered. The case has its own braces
            // because later case labels may not jump past this initialisation.
            int lamp = 0;
            for (double y : {7.5, 12.5}) {
                for (double x : {6.0, 10.0, 14.0, 18.0}) {
                    const bool lit = lamp == 0 || lamp == 2 || lamp == 5 || lamp == 7;
                    p.setBrush(lit ? QColor(250, 210, 40) : QColor(95, 95, 100));
                    p.drawEllipse(QPointF(x, y), 1.6, 1.6);
                    ++lamp;
                }
            }
            break;
        }
        case ToolbarSubject::Messages:  // a speech balloon with lines of text
            Outlined(p, QColor(255, 248, 200));
            {
                QPainterPath balloon;
                balloon.addRoundedRect(QRectF(2, 3, 20, 13), 3, 3);
                QPainterPath tail;
                tail.addPolygon(QPolygonF({QPointF(7, 15), QPointF(5.5, 21), QPointF(12, 15)}));
                tail.closeSubpath();
                // The tail starts at y = 15, inside the balloon that ends at 16, so uniting them
                // gives one outline. Drawn apart, a line would cut across where they meet.
                p.drawPath(balloon.united(tail));
            }
            Stroke(p, Ink, 1.2);
            Lines(p, 6, 18, {7, 10});
            p.drawLine(QPointF(6, 13), QPointF(14, 13));
            break;
        case ToolbarSubject::Edit:  // a pencil on a sheet
            Sheet(p, QRectF(3, 2, 13, 18), {6, 9.5, 13});
            Pencil(p, {11, 19.5}, 14);
            break;
        case ToolbarSubject::Stop:  // a red octagon with a white bar
            Outlined(p, QColor(215, 35, 35));
            {
                QPolygonF octagon;
                for (int i = 0; i < 8; ++i) {
                    // The half step puts the corners at 22.5, 67.5 degrees and so on, which makes
                    // the top, bottom and sides flat. Whole steps would stand the octagon on a
                    // corner.
                    const double a = (i + 0.5) * M_PI / 4;
                    octagon << QPointF(12 + 10 * std::cos(a), 12 + 10 * std::sin(a));
                }
                p.drawPolygon(octagon);
            }
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawRect(QRectF(6, 10.3, 12, 3.4));
            break;
        case ToolbarSubject::Go:  // a green disc with a forward triangle
            Outlined(p, Green);
            p.drawEllipse(QPointF(12, 12), 10, 10);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            // The triangle's centre of gravity is the disc's centre: (9 + 18 + 9) / 3 = 12.
            // Centring its bounding box instead would shift it to the left.
            Polygon(p, {{9, 6.5}, {18, 12}, {9, 17.5}});
            break;
        case ToolbarSubject::Connect:  // a plug going into its socket
            Stroke(p, Ink, 1.5);
            p.drawLine(QPointF(0.5, 12), QPointF(3, 12));
            p.drawLine(QPointF(21, 12), QPointF(23.5, 12));
            Outlined(p, Steel);
            p.drawRoundedRect(QRectF(3, 7.5, 7, 9), 1.5, 1.5);
            Stroke(p, Ink, 1.6);
            // The pins end at 13, short of the socket at 14.5, which leaves the gap visible.
            Lines(p, 10, 13, {10, 14});
            Outlined(p, QColor(80, 80, 90));
            p.drawRoundedRect(QRectF(14.5, 6.5, 6.5, 11), 1.5, 1.5);
            break;
        case ToolbarSubject::Timetable:  // a table with a clock
            Outlined(p, Paper);
            p.drawRect(QRectF(2, 2, 17, 19));
            Outlined(p, Blue, 1);
            p.drawRect(QRectF(2, 2, 17, 4));
            Stroke(p, Steel, 1);
            Lines(p, 3, 18, {10, 14, 18});
            p.drawLine(QPointF(8, 6.5), QPointF(8, 20.5));
            // Drawn last because it overlaps the table's lower right corner.
            ClockFace(p, {17.5, 17}, 5.5);
            break;
        case ToolbarSubject::AutoTrain:  // a loco with the sign of automatic running
            p.save();
            // The shift comes before the scaling, so it is 2 full units: a loco point (x, y) lands
            // on (0.8x, 0.8y - 2). The rail moves from 21.5 to 15.2, which makes room for the
            // badge. Line widths shrink as well.
            p.translate(0, -2);
            p.scale(0.8, 0.8);
            Loco(p);
            p.restore();
            Outlined(p, Green, 1);
            p.drawEllipse(QPointF(17.5, 17.5), 5.8, 5.8);
            // The text box has the same centre as the disc, (17.5, 17.5), so centred text sits in
            // its middle.
            Text(p, QRectF(11.5, 11.5, 12, 12), QStringLiteral("A"), 9, Qt::white);
            break;
        case ToolbarSubject::Macro:  // a list of steps worked by a gear
            Sheet(p, QRectF(2, 2, 13, 18), {6, 9.5, 13, 16.5});
            Gear(p, {16.5, 16.5}, 6.5);
            break;
        case ToolbarSubject::Zoom:  // a magnifier
            Stroke(p, Ink, 3.5);
            // The handle goes first so that the lens, drawn over it, hides its rounded inner end.
            p.drawLine(QPointF(15.5, 15.5), QPointF(21, 21));
            Outlined(p, Glass, 1.8);
            p.drawEllipse(QPointF(10, 10), 6.5, 6.5);
            Stroke(p, Ink, 1.5);
            p.drawLine(QPointF(7, 10), QPointF(13, 10));
            p.drawLine(QPointF(10, 7), QPointF(10, 13));
            break;
        case ToolbarSubject::Settings:  // three sliders
            Stroke(p, Ink, 1.6);
            Lines(p, 3, 21, {6, 12, 18});
            Outlined(p, Blue, 1);
            // Each pair is the centre of a knob of 3.5 by 5.5, and its y must match one of the
            // slider lines above.
            for (const auto& [x, y] : {std::pair{14.0, 6.0}, {7.0, 12.0}, {17.0, 18.0}})
                p.drawRect(QRectF(x - 1.75, y - 2.75, 3.5, 5.5));
            break;
        case ToolbarSubject::SelectTool:  // the mouse pointer
            Outlined(p, Paper);
            Polygon(p,
                    {{6, 2.5}, {6, 19}, {10, 15}, {13, 21.5}, {15.7, 20.3}, {12.7, 14}, {18, 14}});
            break;
        case ToolbarSubject::DrawTool:  // a pencil drawing a turnout
            Stroke(p, Rail, 2.5);
            p.drawLine(QPointF(2, 20), QPointF(22, 20));
            p.drawLine(QPointF(5, 20), QPointF(11.5, 13.5));
            // The tip is placed exactly on the end of the branch line, so the two must move
            // together.
            Pencil(p, {11.5, 13.5}, 13);
            break;
        case ToolbarSubject::NumberTool:  // a cell getting its number
            Outlined(p, Paper);
            p.drawRect(QRectF(2, 5, 20, 14));
            Text(p, QRectF(2, 5, 20, 14), QStringLiteral("12"), 11, Ink);
            break;
        case ToolbarSubject::RouteTool:  // a route set through a turnout, to its end
            Stroke(p, Rail, 3);
            p.drawLine(QPointF(9, 17), QPointF(22, 17));
            // The green route is drawn after the grey rail, so it covers the joint at (9, 17) and
            // only the track not taken stays grey.
            Stroke(p, Green, 3);
            p.drawPolyline(
                QPolygonF({QPointF(2, 17), QPointF(9, 17), QPointF(14.5, 8), QPointF(18, 8)}));
            p.setPen(Qt::NoPen);
            p.setBrush(Green);
            Polygon(p, {{17, 3.5}, {23, 8}, {17, 12.5}});
            break;
        case ToolbarSubject::BlockTool:  // a block marked on the track between its joints
            Stroke(p, Rail, 3);
            p.drawLine(QPointF(1, 16), QPointF(23, 16));
            Stroke(p, LocoRed, 3);
            // Painted over the grey track from joint to joint; the ticks below use the same x
            // values, 6 and 18.
            p.drawLine(QPointF(6, 16), QPointF(18, 16));
            Stroke(p, Ink, 1.5);
            for (double x : {6.0, 18.0})
                p.drawLine(QPointF(x, 12.5), QPointF(x, 19.5));
            Outlined(p, Yellow, 1);
            p.drawRect(QRectF(7.5, 4, 9, 6));
            break;
    }
}

}  // namespace

// Returns false if any picture could not be saved, but goes on with the rest, so one run reports
// every failure. Qt needs a running QGuiApplication for the pictures that contain text.
bool WriteToolbarButtonPictures(const QString& root) {
    bool ok = true;
    for (const ToolbarButtonPicture& picture : ToolbarButtonPictures) {
        QImage image(ToolbarButtonPictureSize, ToolbarButtonPictureSize,
                     QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, so it must be cleared before the antialiased
        // shapes are blended onto it.
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is saved, so the drawing is
            // finished by then.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::TextAntialiasing);
            Draw(painter, picture.subject);
        }
        const QString path = root + "/" + QString::fromLatin1(picture.file);
        // The result is not checked here: if the directory cannot be made, the save below fails
        // and reports the path.
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ok = false;
        }
    }
    return ok;
}
