/*
 * Converts stored font descriptions and colour numbers into Qt objects and draws text with them.
 * MakePanelFont joins the font from MakeQFont with resolved colours, and DrawPanelText takes the
 * result; nothing is kept between calls.
 */
#include "ui/MyFontQt.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>
#include <cstdlib>

#include "ui/Symbolen.h"

namespace {

constexpr double PixelsPerPoint = 96.0 / 72.0;

}  // namespace

// Red sits in the lowest byte: 0x0000FF is pure red, 0xFF0000 pure blue.
QColor ColourFromWindows(uint32_t colour) {
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

uint32_t WindowsFromColour(const QColor& colour) {
    return static_cast<uint32_t>(colour.red()) | static_cast<uint32_t>(colour.green()) << 8 |
           static_cast<uint32_t>(colour.blue()) << 16;
}

// The sign is dropped: sizes 9 and -9 both give 9 * 96 / 72 = 12 pixels.
int FontPixelHeight(const TMyFont& font) {
    return static_cast<int>(std::lround(std::abs(font.Size) * PixelsPerPoint));
}

QFont MakeQFont(const TMyFont& font) {
    QFont result(QString::fromStdString(font.Name));
    result.setBold(font.Style & FontBold);
    result.setItalic(font.Style & FontItalic);
    result.setUnderline(font.Style & FontUnderline);
    result.setStrikeOut(font.Style & FontStrikeOut);
    // Size 0 would give 0 pixels, which Qt refuses as a pixel size.
    const int pixels = std::max(FontPixelHeight(font), 1);
    result.setPixelSize(pixels);
    if (font.Size < 0) {
        // The size names the cell height: shrink the character height until the line fits.
        const double lineHeight = QFontMetricsF(result).height();
        // With 12 pixels and a line height of 15 the new size is 144 / 15 = 9.6, rounded to 10.
        if (lineHeight > 0)
            result.setPixelSize(
                std::max(1, static_cast<int>(std::lround(pixels * pixels / lineHeight))));
    }
    return result;
}

PanelFont MakePanelFont(const TMyFont& font, int style) {
    PanelFont result;
    result.Font = MakeQFont(font);
    result.Colour = ColourFromWindows(font.Colour);
    result.OnPanelBackground = font.BackColour == PanelBackgroundMarker;
    result.BackColour = ColourFromWindows(result.OnPanelBackground ? GetPanelBackgroundColour(style)
                                                                   : font.BackColour);
    result.Escapement = font.Escapement;
    return result;
}

void DrawPanelText(QPainter& canvas, const PanelFont& font, const QString& text, QPointF centre,
                   bool opaque) {
    canvas.save();
    canvas.setFont(font.Font);
    canvas.translate(centre);
    // Qt turns clockwise for positive angles, hence the sign: 900 becomes -90 degrees. The extent
    // lies around the origin, so the text turns about its own middle.
    canvas.rotate(-font.Escapement / 10.0);
    const QFontMetricsF metrics(font.Font);
    const QRectF extent(-metrics.horizontalAdvance(text) / 2, -metrics.height() / 2,
                        metrics.horizontalAdvance(text), metrics.height());
    if (opaque) canvas.fillRect(extent, font.BackColour);
    canvas.setPen(font.Colour);
    canvas.drawText(extent, Qt::AlignCenter, text);
    canvas.restore();
}
