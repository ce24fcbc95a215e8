// Lays out every cell of every sheet of a panel style on one picture, each cell enlarged
// and labelled with its column and row, so the artwork can be checked by eye.
//
//   quorailix_contactsheet <folder holding symbol/> <output folder> [part of a file name]
// writes <output folder>/style<n>.png for the styles 0 to 7; with a name part, only the
// sheets whose file name contains it.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "ui/SymbolSheets.h"

namespace {

constexpr int Margin = 6;
constexpr int LabelHeight = 11;
constexpr int TitleHeight = 18;
constexpr QRgb KeyShownAs = 0xFF606060;  // see-through pixels on a neutral grey

// Small cells are enlarged so that both they and their labels can be read; the large
// styles are shrunk so that a style still fits on one picture.
double ScaleFor(int cellHeight) {
    // The limits are inclusive: a height of 40 becomes 80 and 80 stays 80, while 81 is halved to
    // 40 once WriteStyle drops the fraction.
    if (cellHeight <= 40) return 2.0;
    if (cellHeight <= 80) return 1.0;
    return 0.5;
}

// Returns a copy for display; in a transparent sheet every pixel of the colour at the top left
// corner turns grey. RGB32 gives each pixel four bytes, which lets the scan lines be read as QRgb.
QImage Shown(const QImage& sheet, bool transparent) {
    QImage image = sheet.convertToFormat(QImage::Format_RGB32);
    if (!transparent) return image;
    // Taken before the loop, which overwrites this very pixel first.
    const QRgb key = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] == key) line[x] = KeyShownAs;
    }
    return image;
}

// Returns false when a sheet cannot be loaded or the picture cannot be saved. A style with no
// matching sheet counts as success and writes no picture.
bool WriteStyle(const QString& root, const QString& out, int style, const QString& filter) {
    const SymbolStyleFiles& files = SymbolStyles[style];
    const double scale = ScaleFor(files.cellHeight);
    const int cellW = static_cast<int>(files.cellWidth * scale);
    const int cellH = static_cast<int>(files.cellHeight * scale);
    // Narrow cells still get 26 pixels to leave room for the label: a cell 16 wide is placed every
    // 28 pixels, one 64 wide every 66.
    const int pitchX = std::max(cellW, 26) + 2;
    const int pitchY = cellH + LabelHeight + 2;

    struct Block {
        // Points into SymbolSheetTable, so the loop below has to iterate by reference.
        const SymbolSheetEntry* sheet;
        QImage image;
    };
    std::vector<Block> blocks;
    for (const SymbolSheetEntry& sheet : SymbolSheetTable) {
        if (sheet.style != style) continue;
        if (!QString::fromStdString(SheetFileName(sheet)).contains(filter)) continue;
        QImage image(root + "/" + QString::fromStdString(SheetFileName(sheet)));
        if (image.isNull()) {
            std::fprintf(stderr, "missing %s\n", SheetFileName(sheet).c_str());
            return false;
        }
        blocks.push_back({&sheet, Shown(image, sheet.transparent)});
    }
    if (blocks.empty()) return true;
    // Blocks flow down in columns about as high as the whole is wide.
    const auto heightOf = [&](const Block& b) {
        return TitleHeight + b.sheet->rows * pitchY + Margin;
    };
    const auto widthOf = [&](const Block& b) { return b.sheet->columns * pitchX + Margin; };
    double area = 0;
    int columnHeight = 0;
    for (const Block& b : blocks) {
        area += double(heightOf(b)) * widthOf(b);
        columnHeight = std::max(columnHeight, heightOf(b));
    }
    // At least as high as the tallest block; otherwise one and a half times the side of a square
    // of the total area, so 40000 square pixels give a height of 300.
    columnHeight = std::max(columnHeight, static_cast<int>(std::sqrt(area) * 1.5));
    std::vector<QPoint> origins;
    int x = Margin, y = Margin, columnWidth = 0, width = 0, height = 0;
    for (const Block& b : blocks) {
        // The first block of a column stays put even if it is too high. A tallest block of 300
        // with a limit of 300 ends at 306, and without the test on y it would leave an empty
        // column behind.
        if (y > Margin && y + heightOf(b) > columnHeight) {
            x += columnWidth;
            y = Margin;
            columnWidth = 0;
        }
        origins.emplace_back(x, y);
        y += heightOf(b);
        columnWidth = std::max(columnWidth, widthOf(b));
        width = std::max(width, x + columnWidth);
        height = std::max(height, y);
    }
    QImage page(width + Margin, height + Margin, QImage::Format_RGB32);
    page.fill(QColor(250, 250, 250));
    QPainter p(&page);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(9);
    for (size_t b = 0; b < blocks.size(); ++b) {
        const Block& block = blocks[b];
        const SymbolSheetEntry& sheet = *block.sheet;
        const int left = origins[b].x();
        int y = origins[b].y();
        // The source cell comes from the picture's real size, not from the style's cell size, so
        // the title shows what the file holds and drawImage scales it to the target.
        const int sourceW = block.image.width() / sheet.columns;
        const int sourceH = block.image.height() / sheet.rows;
        font.setPixelSize(13);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(left, y + 14,
                   QString("%1  (%2 x %3, cell %4 x %5%6)")
                       .arg(QString::fromStdString(SheetFileName(sheet)))
                       .arg(sheet.columns)
                       .arg(sheet.rows)
                       .arg(sourceW)
                       .arg(sourceH)
                       .arg(sheet.transparent ? ", transparent" : ""));
        y += TitleHeight;
        font.setPixelSize(9);
        font.setBold(false);
        p.setFont(font);
        for (int row = 0; row < sheet.rows; ++row) {
            for (int column = 0; column < sheet.columns; ++column) {
                const QRect target(left + column * pitchX, y + row * pitchY + LabelHeight, cellW,
                                   cellH);
                // Smoothing only when shrinking; enlarged cells keep their hard pixel edges.
                p.setRenderHint(QPainter::SmoothPixmapTransform, scale < 1);
                p.drawImage(target, block.image,
                            QRect(column * sourceW, row * sourceH, sourceW, sourceH));
                p.setPen(QColor(200, 200, 200));
                // Shifted so that the frame runs just outside the cell and covers none of its
                // pixels.
                p.drawRect(target.adjusted(-1, -1, 0, 0));
                p.setPen(QColor(60, 60, 160));
                p.drawText(QRect(target.left(), target.top() - LabelHeight, pitchX, LabelHeight),
                           Qt::AlignLeft | Qt::AlignVCenter, QString("%1,%2").arg(column).arg(row));
            }
        }
    }
    p.end();
    const QString path = out + QString("/style%1.png").arg(style);
    if (!page.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s <folder holding symbol/> <output folder> [name part]\n",
                     argv[0]);
        return 2;
    }
    // Has to be set before the application object, which chooses its platform plugin on
    // construction; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[2]);
    // Without a name part the filter stays empty, and every file name contains the empty string.
    const QString filter = argc == 4 ? QString::fromLocal8Bit(argv[3]) : QString();
    // Saving an image does not create folders.
    QDir().mkpath(out);
    bool ok = true;
    // WriteStyle stands left of && so that the remaining styles are still written after one has
    // failed.
    for (int style = 0; style < static_cast<int>(SymbolStyles.size()); ++style)
        ok = WriteStyle(QString::fromLocal8Bit(argv[1]), out, style, filter) && ok;
    return ok ? 0 : 1;
}
