/*
 * Paints the small column pictures of the trains window and saves them below the output root. The
 * one public function walks the list of file names and calls the drawer at the same index, so both
 * lists must keep the same order. The drawers place their shapes in fractions of the cell side, so
 * another picture size needs no new coordinates.
 */
#include "TrainPictures.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <iterator>

#include "ui/TrainWindowPictures.h"

namespace {

// A pencil across the cell, its point at the bottom left.
void DrawEdit(QPainter& p, double s) {
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(QColor(240, 190, 40));
    const QPointF body[] = {{s * 0.3, s * 0.85}, {s * 0.15, s * 0.7}, {s * 0.7, s * 0.15},
                            {s * 0.85, s * 0.3}};
    p.drawPolygon(body, 4);
    p.setBrush(QColor(40, 40, 40));
    const QPointF point[] = {{s * 0.1, s * 0.9}, {s * 0.15, s * 0.7}, {s * 0.3, s * 0.85}};
    p.drawPolygon(point, 3);
}

// A grey bin with a lid and three grooves.
void DrawWasteBin(QPainter& p, double s) {
    p.setPen(QPen(QColor(50, 50, 50), 1));
    p.setBrush(QColor(150, 150, 160));
    p.drawRect(QRectF(s * 0.25, s * 0.3, s * 0.5, s * 0.6));
    p.drawRect(QRectF(s * 0.15, s * 0.18, s * 0.7, s * 0.1));
    p.drawRect(QRectF(s * 0.4, s * 0.08, s * 0.2, s * 0.1));
    for (double x : {0.37, 0.5, 0.63})
        p.drawLine(QPointF(s * x, s * 0.4), QPointF(s * x, s * 0.8));
}

// A white "i" on a blue disc.
void DrawInfo(QPainter& p, double s) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 80, 200));
    p.drawEllipse(QRectF(s * 0.08, s * 0.08, s * 0.84, s * 0.84));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(s * 0.5, s * 0.3), s * 0.08, s * 0.08);
    p.drawRect(QRectF(s * 0.43, s * 0.43, s * 0.14, s * 0.35));
}

}  // namespace

bool WriteTrainWindowPictures(const QString& root) {
    using Drawer = void (*)(QPainter&, double);
    constexpr Drawer Drawers[] = {DrawEdit, DrawWasteBin, DrawInfo};
    // Compares the counts only: a name added without a drawer stops the build, but two swapped
    // names still compile and get each other's picture.
    static_assert(std::size(Drawers) == TrainWindowPictures.size());
    bool ok = true;
    for (size_t i = 0; i < TrainWindowPictures.size(); ++i) {
        QImage image(TrainWindowPictureSize, TrainWindowPictureSize, QImage::Format_RGB32);
        // RGB32 has no alpha, so soft edges blend into this fill and match only a ground of the
        // same colour.
        image.fill(QColor(192, 220, 192));  // the grid's ground
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        Drawers[i](p, TrainWindowPictureSize);
        // Painting has to end before save reads the image.
        p.end();
        const QString path = root + "/" + QString::fromLatin1(TrainWindowPictures[i]);
        QDir().mkpath(QFileInfo(path).absolutePath());
        // A failed file is reported and the loop goes on, so one run names every picture that
        // could not be written.
        if (!image.save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ok = false;
        }
    }
    return ok;
}
