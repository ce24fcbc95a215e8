/*
 * Runs Qt's font dialog and carries the answer over into a copy of the starting font, so members
 * the dialog does not offer survive.
 */
#include "editors/FontChooser.h"

#include <QFontDialog>

#include "ui/MyFontQt.h"

std::optional<TMyFont> ChooseFontWithDialog(const TMyFont& start, QWidget* parent) {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, MakeQFont(start), parent);
    if (!ok) return std::nullopt;
    TMyFont font = start;
    font.Name = chosen.family().toStdString().substr(0, TMyFont::MaxNameLength);
    // Qt answers -1 as point size for a font sized in pixels, so the pixel height is converted
    // then.
    font.Size = chosen.pointSize() > 0 ? chosen.pointSize()
                                       : PointSizeForPixelHeight(chosen.pixelSize());
    font.Style = static_cast<uint8_t>((chosen.bold() ? FontBold : 0) |
                                      (chosen.italic() ? FontItalic : 0) |
                                      (chosen.underline() ? FontUnderline : 0) |
                                      (chosen.strikeOut() ? FontStrikeOut : 0));
    return font;
}
