// Draws the symbol sheets, the function-key pictures, the drag cursors and the tool bar
// pictures into <output folder>/symbol/..., then touches the stamp file the build waits for.
//
//   quorailix_symbolgen <output folder> <stamp file>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <functional>

#include "Sheets.h"
#include "TrainPictures.h"
#include "ToolbarButtons.h"
#include "WebPictures.h"

namespace {

QString PathIn(const QString& root, const std::string& file) {
    return root + "/" + QString::fromStdString(file);
}

// QImage::save makes no folders, so the parent path is created first. The file format follows from
// the suffix of the path.
bool Save(const QImage& image, const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (image.save(path)) return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

// The key colour cannot carry soft edges: a pixel is kept when it is mostly covered, mixed
// with the colour it will lie on, and becomes the key colour otherwise.
QImage FlattenOnKey(const QImage& drawn, const QColor& underlay) {
    QImage flat(drawn.size(), QImage::Format_RGB32);
    // RGB32 pixels are stored with a full alpha byte, while the key constant is compared below as
    // plain RGB.
    const QRgb key = 0xFF000000 | SheetKeyColourRgb;
    for (int y = 0; y < drawn.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(flat.scanLine(y));
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb pixel = in[x];  // premultiplied
            const int alpha = qAlpha(pixel);
            // The cut lies at 96 of 255, about 38 percent cover: alpha 95 becomes the key colour,
            // alpha 96 is kept and mixed.
            if (alpha < 96) {
                out[x] = key;
                continue;
            }
            // Source over underlay: with alpha 128, a premultiplied 100 and an underlay of 200,
            // this gives 100 + 200 * 127 / 255 = 100 + 99 = 199. The cap matters because qRgb
            // keeps only the low eight bits, so 256 would turn into 0.
            const auto mix = [&](int premultiplied, int below) {
                return std::min(255, premultiplied + below * (255 - alpha) / 255);
            };
            QRgb colour =
                qRgb(mix(qRed(pixel), underlay.red()), mix(qGreen(pixel), underlay.green()),
                     mix(qBlue(pixel), underlay.blue()));
            // Flips the lowest green bit, a step too small to see, so that a drawn pixel is not
            // taken for a transparent one.
            if ((colour & RGB_MASK) == SheetKeyColourRgb) colour ^= 0x000100;  // never the key
            out[x] = colour;
        }
    }
    // The top left pixel becomes the key colour whatever the first cell painted there, so position
    // (0, 0) of a flattened sheet holds the key.
    flat.setPixel(0, 0, key);
    return flat;
}

// Draws a grid of cells, each through `paint` with the painter at the cell's corner.
QImage DrawGrid(int columns, int rows, int cellWidth, int cellHeight, bool transparent,
                const std::function<void(QPainter&, int, int)>& paint) {
    QImage image(columns * cellWidth, rows * cellHeight,
                 transparent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    // An RGB32 image cannot hold transparency, so such grids start white.
    image.fill(transparent ? Qt::transparent : Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            // Save and restore undo the shift, the clip and whatever pen, brush or font the
            // callback leaves set; without them each cell's shift would add to the one before.
            painter.save();
            painter.translate(column * cellWidth, row * cellHeight);
            // Set after the shift, so the clip is in cell coordinates. Strokes that run over the
            // edge are cut off and do not reach the neighbouring cell.
            painter.setClipRect(0, 0, cellWidth, cellHeight);
            paint(painter, column, row);
            painter.restore();
        }
    }
    return image;
}

// The roles whose sheets get a lamp file beside the picture.
bool IsSignalSheet(const SymbolSheetEntry& sheet) {
    return sheet.role == SheetRole::Signal || sheet.role == SheetRole::Formsignal ||
           sheet.role == SheetRole::SignalSpiel;
}

// Draws one sheet, collects the lamp rectangles on the way and writes the picture, then for signal
// sheets the lamp file. The style indexes SymbolStyles directly, so it must be a valid index
// there. A picture that cannot be saved ends the work on this sheet before its lamp file is
// touched.
bool WriteSheet(const QString& root, const SymbolSheetEntry& sheet) {
    const SymbolStyleFiles& files = SymbolStyles[sheet.style];
    const Look& look = LookOf(sheet.style);
    QString lampLines;
    QImage image = DrawGrid(
        sheet.columns, sheet.rows, files.cellWidth, files.cellHeight, sheet.transparent,
        [&](QPainter& painter, int column, int row) {
            // A new list for each cell, so the lines written below carry the column and row of the
            // cell that recorded the lamps.
            std::vector<QRectF> lamps;
            Cell cell{painter, sheet.style, look, double(files.cellWidth), double(files.cellHeight),
                      {},      &lamps};
            PaintSheetCell(cell, sheet, column, row);
            // One line per lamp: column, row, left, top, width, height. A lamp at (3.5, 4) of size
            // 5 by 5 in column 2, row 0 becomes "2 0 3.50 4.00 5.00 5.00". The rectangle is
            // written as recorded, without adding the cell's place in the sheet.
            for (const QRectF& lamp : lamps)
                lampLines += QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                                 .arg(column)
                                 .arg(row)
                                 .arg(lamp.left(), 0, 'f', 2)
                                 .arg(lamp.top(), 0, 'f', 2)
                                 .arg(lamp.width(), 0, 'f', 2)
                                 .arg(lamp.height(), 0, 'f', 2);
        });
    // Has to come before the conversion to RGB888, which has no alpha channel and so could no
    // longer tell covered pixels from empty ones.
    if (sheet.transparent) image = FlattenOnKey(image, UnderlayOf(sheet));
    if (!Save(image.convertToFormat(QImage::Format_RGB888), PathIn(root, SheetFileName(sheet))))
        return false;
    // For other sheets the collected lines are dropped.
    if (!IsSignalSheet(sheet)) return true;
    QFile lampFile(PathIn(root, LampFileName(sheet)));
    // Bytes written can be compared with the length of the text because the lines hold only
    // digits, signs, points, spaces and line ends, one Latin-1 byte each. A signal sheet without
    // lamps passes with 0 == 0 and leaves an empty file.
    if (!lampFile.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        lampFile.write(lampLines.toLatin1()) != lampLines.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(lampFile.fileName()));
        return false;
    }
    return true;
}

// ---- function keys ----

void FunctionIcon(QPainter& p, const std::string& file, double s, bool on) {
    const QColor ink = on ? QColor(40, 30, 0) : QColor(60, 60, 60);
    p.setPen(QPen(ink, s * 0.07, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF c(s / 2, s / 2);
    // Letters take the colour of the current pen, so this must be called after the ink pen is set.
    const auto text = [&](const QString& t) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(static_cast<int>(s * 0.5));
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, t);
    };
    if (file.find("licht") != std::string::npos) {
        p.setBrush(on ? QColor(255, 240, 120) : QColor(220, 220, 220));
        p.drawEllipse(QPointF(c.x(), s * 0.42), s * 0.2, s * 0.2);
        p.drawRect(QRectF(s * 0.42, s * 0.62, s * 0.16, s * 0.16));
    } else if (file.find("rauch") != std::string::npos) {
        // Three puffs that rise to the right and grow: the centre goes from (0.3, 0.65) to (0.66,
        // 0.35) of the side, and each radius gains one pixel per step.
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QPointF(s * (0.3 + 0.18 * i), s * (0.65 - 0.15 * i)), s * 0.1 + i,
                          s * 0.08 + i);
    } else if (file.find("telex") != std::string::npos) {
        // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock: starting
        // at 90 and running 180 degrees gives the left half of the hook.
        p.drawArc(QRectF(s * 0.2, s * 0.3, s * 0.35, s * 0.4), 90 * 16, 180 * 16);
        p.drawLine(QPointF(s * 0.37, s * 0.3), QPointF(s * 0.8, s * 0.3));
        p.drawLine(QPointF(s * 0.37, s * 0.7), QPointF(s * 0.6, s * 0.7));
    } else if (file.find("sound") != std::string::npos) {
        QPainterPath speaker;
        speaker.moveTo(s * 0.2, s * 0.4);
        speaker.lineTo(s * 0.35, s * 0.4);
        speaker.lineTo(s * 0.5, s * 0.25);
        speaker.lineTo(s * 0.5, s * 0.75);
        speaker.lineTo(s * 0.35, s * 0.6);
        speaker.lineTo(s * 0.2, s * 0.6);
        speaker.closeSubpath();
        p.drawPath(speaker);
        // From -45 to +45 degrees, the sound wave on the speaker's right.
        p.drawArc(QRectF(s * 0.45, s * 0.3, s * 0.3, s * 0.4), -45 * 16, 90 * 16);
    } else if (file.find("direkt") != std::string::npos) {
        text(QStringLiteral("D"));
    } else if (file.find("rangier") != std::string::npos) {
        text(QStringLiteral("R"));
    } else if (file.find("scheinwrf") != std::string::npos) {
        p.drawEllipse(QPointF(s * 0.35, c.y()), s * 0.15, s * 0.2);
        // The beams fan out: 0.12 of the side apart at the lamp, 0.2 at the far end.
        for (int i = -1; i <= 1; ++i)
            p.drawLine(QPointF(s * 0.55, c.y() + i * s * 0.12),
                       QPointF(s * 0.8, c.y() + i * s * 0.2));
    } else if (file.find("fuehrerstand") != std::string::npos) {
        p.drawRect(QRectF(s * 0.2, s * 0.35, s * 0.6, s * 0.4));
        p.drawRect(QRectF(s * 0.3, s * 0.42, s * 0.15, s * 0.12));
        p.drawLine(QPointF(c.x(), s * 0.15), QPointF(c.x(), s * 0.3));
    } else if (file.find("glocke") != std::string::npos) {
        QPainterPath bell;
        bell.moveTo(s * 0.25, s * 0.7);
        bell.quadTo(s * 0.3, s * 0.25, c.x(), s * 0.25);
        bell.quadTo(s * 0.7, s * 0.25, s * 0.75, s * 0.7);
        bell.closeSubpath();
        p.drawPath(bell);
        p.drawEllipse(QPointF(c.x(), s * 0.78), s * 0.05, s * 0.05);
    } else if (file.find("signalhorn") != std::string::npos) {
        QPainterPath horn;
        horn.moveTo(s * 0.2, s * 0.45);
        horn.lineTo(s * 0.55, s * 0.45);
        horn.lineTo(s * 0.8, s * 0.3);
        horn.lineTo(s * 0.8, s * 0.7);
        horn.lineTo(s * 0.55, s * 0.55);
        horn.lineTo(s * 0.2, s * 0.55);
        horn.closeSubpath();
        p.drawPath(horn);
    } else {  // the two whistles
        // Also the fallback: a name with none of the words above gets this whistle without any
        // message.
        p.drawRect(QRectF(s * 0.2, s * 0.4, s * 0.45, s * 0.2));
        p.drawLine(QPointF(s * 0.65, s * 0.5), QPointF(s * 0.8, s * 0.5));
        if (file.find("triller") != std::string::npos)
            p.drawEllipse(QPointF(s * 0.35, s * 0.5), s * 0.05, s * 0.05);
    }
}

// Each file is a strip with one row of key states, drawn by DrawGrid and FunctionIcon.
bool WriteFunctionKeys(const QString& root) {
    bool ok = true;
    for (const FunctionKeyPicture& picture : FunctionKeyPictures) {
        const double s = FunctionKeyCellSize;
        const QImage image = DrawGrid(
            picture.columns, 1, FunctionKeyCellSize, FunctionKeyCellSize, false,
            [&](QPainter& p, int column, int) {
                // Column 0 is the key switched off, column 1 switched on. A picture with a single
                // column therefore has only the off state.
                const bool on = column == 1;
                p.fillRect(QRectF(0, 0, s, s), on ? QColor(250, 220, 90) : QColor(212, 208, 200));
                p.setPen(QPen(QColor(120, 120, 120), 1));
                // The half pixel puts the one-pixel line on pixel centres; on whole coordinates
                // antialiasing would spread it over two rows of weaker grey.
                p.drawRect(QRectF(0.5, 0.5, s - 1, s - 1));
                FunctionIcon(p, picture.file, s, on);
            });
        // Save comes first so that the remaining keys are written even after one has failed.
        ok = Save(image.convertToFormat(QImage::Format_RGB888), PathIn(root, picture.file)) && ok;
    }
    return ok;
}

// ---- tool bar ----

// A group key as the panel shows it: a square grey key with a black frame in the German
// panels, a round key on a dark plate in the Swiss ones; the engraving says which key it is.
void ToolbarKey(QPainter& p, const ToolbarPicture& picture) {
    const double s = ToolbarPictureSize;
    p.fillRect(QRectF(0, 0, s, s), QColor(212, 208, 200));
    const QColor ink(20, 20, 20);
    if (picture.swiss) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 60, 70));
        p.drawRoundedRect(QRectF(1, 1, s - 2, s - 2), 4, 4);
        p.setPen(QPen(QColor(200, 200, 200), 1));
        p.setBrush(QColor(235, 235, 225));
        p.drawEllipse(QPointF(s / 2, s / 2), s * 0.36, s * 0.36);
    } else {
        p.setPen(QPen(ink, 1.5));
        p.setBrush(QColor(150, 150, 150));
        p.drawRect(QRectF(2.5, 2.5, s - 5, s - 5));
    }
    // Replaces the pen and brush of the body. Two of the engravings below change them again, but
    // only after their own dark lines are drawn.
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (picture.button) {
        case GroupKeyButton::TurnoutGroup:  // a turnout: the straight track and its branch
            p.drawLine(QPointF(s * 0.25, s * 0.62), QPointF(s * 0.75, s * 0.62));
            p.drawLine(QPointF(s * 0.38, s * 0.62), QPointF(s * 0.7, s * 0.32));
            break;
        case GroupKeyButton::SignalGroup:  // a signal: mast and a red lamp
            p.drawLine(QPointF(s * 0.5, s * 0.45), QPointF(s * 0.5, s * 0.76));
            // Changed after the mast, so that the mast keeps the thick line and the lamp gets a
            // thin rim.
            p.setPen(QPen(ink, 1));
            p.setBrush(QColor(220, 30, 30));
            p.drawEllipse(QPointF(s * 0.5, s * 0.35), s * 0.12, s * 0.12);
            break;
        case GroupKeyButton::RouteHelp: {  // a route released: an arrow through a cross
            p.drawLine(QPointF(s * 0.25, s * 0.5), QPointF(s * 0.75, s * 0.5));
            p.drawLine(QPointF(s * 0.62, s * 0.38), QPointF(s * 0.75, s * 0.5));
            p.drawLine(QPointF(s * 0.62, s * 0.62), QPointF(s * 0.75, s * 0.5));
            p.setPen(QPen(QColor(200, 0, 0), 1.5));
            p.drawLine(QPointF(s * 0.35, s * 0.3), QPointF(s * 0.55, s * 0.7));
            p.drawLine(QPointF(s * 0.55, s * 0.3), QPointF(s * 0.35, s * 0.7));
            break;
        }
    }
}

// A grid of a single cell, used for its painter setup and clipping.
bool WriteToolbarPictures(const QString& root) {
    bool ok = true;
    for (const ToolbarPicture& picture : ToolbarPictures) {
        const QImage image = DrawGrid(1, 1, ToolbarPictureSize, ToolbarPictureSize, false,
                                      [&](QPainter& p, int, int) { ToolbarKey(p, picture); });
        ok = Save(image.convertToFormat(QImage::Format_RGB888), PathIn(root, picture.file)) && ok;
    }
    return ok;
}

// ---- cursors ----

bool WriteCursors(const QString& root) {
    bool ok = true;
    for (size_t i = 0; i < DragCursorPictures.size(); ++i) {
        const double s = DragCursorSize;
        QImage image(DragCursorSize, DragCursorSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath arrow;  // the pointer, its tip at the hot spot
        arrow.moveTo(1, 1);
        arrow.lineTo(1, 17);
        arrow.lineTo(5, 13);
        arrow.lineTo(8, 19);
        arrow.lineTo(10.5, 18);
        arrow.lineTo(7.5, 12);
        arrow.lineTo(13, 12);
        arrow.closeSubpath();
        p.setPen(QPen(Qt::white, 1.2));
        p.setBrush(Qt::black);
        p.drawPath(arrow);
        p.setPen(QPen(Qt::black, 1));
        // The badge fills the lower right, from 0.42 to 0.97 of the side across and 0.5 to 0.95
        // down. It is painted after the arrow and covers it where the two meet.
        const QRectF badge(s * 0.42, s * 0.5, s * 0.55, s * 0.45);
        // The case numbers are indices into DragCursorPictures, so reordering that table would put
        // the badges into the wrong files. Index 3 and above get the cap.
        switch (i) {
            case 0:
            case 1:  // a loco; with a plus for multiple traction
                p.setBrush(QColor(200, 40, 40));
                p.drawRect(badge.adjusted(0, s * 0.1, 0, -s * 0.08));
                p.drawRect(QRectF(badge.left() + 2, badge.top() + 1, s * 0.15, s * 0.12));
                p.setBrush(Qt::black);
                p.drawEllipse(QPointF(badge.left() + 4, badge.bottom() - 2), 2, 2);
                p.drawEllipse(QPointF(badge.right() - 4, badge.bottom() - 2), 2, 2);
                // The plus is centred at (0.72, 0.23) of the side, above the badge, with arms 0.15
                // long.
                if (i == 1) {
                    p.setPen(QPen(QColor(0, 140, 0), 2.5));
                    p.drawLine(QPointF(s * 0.72, s * 0.08), QPointF(s * 0.72, s * 0.38));
                    p.drawLine(QPointF(s * 0.57, s * 0.23), QPointF(s * 0.87, s * 0.23));
                }
                break;
            case 2:  // a turnout
                p.setPen(QPen(Qt::black, 2.5));
                p.drawLine(QPointF(badge.left(), badge.bottom() - 3),
                           QPointF(badge.right(), badge.bottom() - 3));
                p.drawLine(QPointF(badge.left() + 4, badge.bottom() - 3),
                           QPointF(badge.right(), badge.top()));
                break;
            default:  // a cap
                p.setBrush(QColor(220, 30, 30));
                p.drawEllipse(badge.center(), s * 0.2, s * 0.2);
                break;
        }
        p.end();
        ok = Save(image, PathIn(root, DragCursorPictures[i].file)) && ok;
    }
    return ok;
}

}  // namespace

// Returns 2 for a wrong number of arguments, 1 when a picture or the stamp cannot be written, and
// 0 otherwise. Every writer runs even after an earlier one has failed, so one build shows all the
// files that went wrong.
int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <output folder> <stamp file>\n", argv[0]);
        return 2;
    }
    // Fonts and painting need an application object, but no screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform variable has to be set before this line, as the constructor reads it to choose
    // the platform plugin.
    QGuiApplication application(argc, argv);
    const QString root = QString::fromLocal8Bit(argv[1]);
    bool ok = true;
    for (const SymbolSheetEntry& sheet : SymbolSheetTable)
        ok = WriteSheet(root, sheet) && ok;
    ok = WriteFunctionKeys(root) && ok;
    ok = WriteCursors(root) && ok;
    ok = WriteToolbarPictures(root) && ok;
    ok = WriteToolbarButtonPictures(root) && ok;
    ok = WriteWebPictures(root) && ok;
    ok = WriteTrainWindowPictures(root) && ok;
    // After any failure the stamp is left alone, so it does not report a finished run.
    if (!ok) return 1;
    QFile stamp(QString::fromLocal8Bit(argv[2]));
    // Opening with Truncate creates or empties the file; nothing is written into it.
    return stamp.open(QIODevice::WriteOnly | QIODevice::Truncate) ? 0 : 1;
}
