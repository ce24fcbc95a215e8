/*
 * Loads symbol sheets, stores them compactly and draws single cells from them. Load resolves the
 * path, reports a file it cannot read and otherwise hands the picture to the constructor. That one
 * drops the alpha channel, clears the key colour on a transparent sheet and has Compacted choose
 * the storage format. Draw then copies one cell out of the stored picture. Constructor and
 * destructor share a counter that tells holders of sheet addresses when to look them up again.
 */
#include "ui/Tselbmp.h"

#include <QMessageBox>
#include <QPainter>
#include <algorithm>
#include <unordered_map>

#include "model/Log.h"
#include "model/MainWindowInterface.h"
#include "platform/Paths.h"

namespace {

// A QRgb has red above blue, a Windows colour the reverse: 0xFF102030 becomes 0x00302010.
uint32_t WindowsColourOf(QRgb rgb) {
    return static_cast<uint32_t>(qRed(rgb)) | static_cast<uint32_t>(qGreen(rgb)) << 8 |
           static_cast<uint32_t>(qBlue(rgb)) << 16;
}

// The key colour's pixels get alpha 0, the rest stay as they are.
QImage WithKeyColourCleared(const QImage& picture, QRgb key) {
    QImage keyed = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < keyed.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x) {
            // The mask leaves the alpha byte out, so only red, green and blue decide.
            if ((line[x] & RGB_MASK) == (key & RGB_MASK)) line[x] = 0;
        }
    }
    // Alpha is 0 or 255 here, so premultiplying changes no visible colour.
    return keyed.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The picture in the smallest format that gives back the same pixels: a colour table when it
// has at most 256 colours, three bytes a pixel when it is opaque, else as it is. The painter
// converts the cell it draws.
QImage Compacted(const QImage& picture) {
    const bool opaque = picture.format() == QImage::Format_RGB32;
    const QImage plain = opaque ? picture : picture.convertToFormat(QImage::Format_ARGB32);
    const auto colourAt = [&](const QRgb* line, int x) {
        // The top byte of an RGB32 pixel carries no meaning; setting it keeps equal colours from
        // counting as different.
        return opaque ? line[x] | 0xFF000000u : line[x];
    };
    std::unordered_map<QRgb, uchar> indexOf;
    indexOf.reserve(512);
    QList<QRgb> table;
    // Both loops stop at the 257th colour, since a table is then ruled out.
    for (int y = 0; y < plain.height() && table.size() <= 256; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(plain.constScanLine(y));
        for (int x = 0; x < plain.width() && table.size() <= 256; ++x) {
            const QRgb colour = colourAt(line, x);
            // The 257th colour's index would wrap to 0 in a uchar, but that table is discarded
            // below.
            if (indexOf.try_emplace(colour, static_cast<uchar>(table.size())).second)
                table.append(colour);
        }
    }
    if (table.size() > 256)
        return opaque ? picture.convertToFormat(QImage::Format_RGB888) : picture;
    QImage indexed(plain.size(), QImage::Format_Indexed8);
    indexed.setColorTable(table);
    for (int y = 0; y < plain.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(plain.constScanLine(y));
        uchar* to = indexed.scanLine(y);
        for (int x = 0; x < plain.width(); ++x)
            to[x] = indexOf.at(colourAt(from, x));
    }
    return indexed;
}

QPainter::CompositionMode CompositionFor(uint32_t copyMode) {
    switch (copyMode) {
        case SRCPAINT:
            return QPainter::RasterOp_SourceOrDestination;
        case SRCAND:
            return QPainter::RasterOp_SourceAndDestination;
        default:
            return QPainter::CompositionMode_Source;
    }
}

void ShowMissingBitmap(const std::string& fileName) {
    const std::string text = "Bitmap \"" + fileName + "\" nicht gefunden.";
    const std::string caption = "Fehler";
    if (MainWindowInterface* window = MainWindow()) {
        // With a main window the message goes through its interface.
        window->ShowMessageBox(text, caption, MessageButtons::Ok, MessageIcon::None);
        return;
    }
    // The sheets of the first styles load before the main window exists.
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::Ok);
    box.exec();
}

}  // namespace

std::atomic<uint64_t> TSelBitmap::generation_{0};

std::string SymbolFilePath(const std::string& fileName) {
    std::string path = fileName;
    std::replace(path.begin(), path.end(), '\\', '/');
    // Only a leading slash, after the backslashes are turned, marks a path as absolute;
    // "symbol\a.png" goes below the program's folder as "symbol/a.png".
    if (!path.empty() && path.front() == '/') return path;
    return ExecutableFolder() + "/" + path;
}

std::unique_ptr<TSelBitmap> TSelBitmap::Load(const std::string& fileName, int columns, int rows,
                                             bool transparent) {
    const std::string path = SymbolFilePath(fileName);
    QImage picture(QString::fromStdString(path));
    if (picture.isNull()) {
        ShowMissingBitmap(path);
        return nullptr;
    }
    return std::make_unique<TSelBitmap>(picture, columns, rows, transparent, path);
}

TSelBitmap::TSelBitmap(const QImage& picture, int columns, int rows, bool transparent,
                       std::string name)
    : name_(std::move(name)),
      columns_(std::max(columns, 1)),
      rows_(std::max(rows, 1)),
      cellWidth_(picture.width() / columns_),
      cellHeight_(picture.height() / rows_),
      transparent_(transparent) {
    const QImage opaque = picture.convertToFormat(QImage::Format_RGB32);
    // A null picture has no pixel (0, 0) to take the key from.
    if (transparent_ && !opaque.isNull()) {
        const QRgb key = opaque.pixel(0, 0);
        transparentColour_ = WindowsColourOf(key);
        picture_ = Compacted(WithKeyColourCleared(opaque, key));
    } else {
        picture_ = Compacted(opaque);
    }
    generation_.fetch_add(1, std::memory_order_relaxed);
}

TSelBitmap::~TSelBitmap() {
    // Freeing counts too, because a new sheet can land at the address of a freed one. Relaxed
    // order is enough for a bare count that guards no other data.
    generation_.fetch_add(1, std::memory_order_relaxed);
}

QRect TSelBitmap::CellRect(int column, int row) const {
    return {column * cellWidth_, row * cellHeight_, cellWidth_, cellHeight_};
}

void TSelBitmap::Draw(QPainter& canvas, int column, int row, int x, int y,
                      uint32_t copyMode) const {
    if (column < 0 || column >= columns_ || row < 0 || row >= rows_) {
        Logger.LogPrint(LOG_EXTRA, "Symbol (%d, %d) ausserhalb von %s", column, row, name_.c_str());
        return;
    }
    // The painter belongs to the caller, so its mode is put back after drawing.
    const QPainter::CompositionMode previous = canvas.compositionMode();
    // Source-over leaves the target as it is wherever the key colour was cleared to alpha 0.
    canvas.setCompositionMode(transparent_ ? QPainter::CompositionMode_SourceOver
                                           : CompositionFor(copyMode));
    canvas.drawImage(QPoint(x, y), picture_, CellRect(column, row));
    canvas.setCompositionMode(previous);
}
