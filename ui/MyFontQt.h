#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QString>
#include <cstdint>

#include "model/Myfont.h"

class QPainter;

// Turns the core's font descriptions into Qt fonts and colours for the drawers. Sizes are
// fixed pixels at 96 dots per inch, so a symbol looks the same on every screen. GUI thread.

QColor ColourFromWindows(uint32_t colour);
uint32_t WindowsFromColour(const QColor& colour);

// The font's height in pixels at 96 dpi, whichever way its size was given: the character
// height for a point size, the cell height for a negative (pixel-given) size.
int FontPixelHeight(const TMyFont& font);

// Face, pixel size and style bits; a negative size gives a font whose line height (ascent
// plus descent) is the cell height.
QFont MakeQFont(const TMyFont& font);

// A font ready to draw in a style: its back colour with "Tischhintergrund" resolved to the
// style's panel background, and whether it was that marker (texts on the panel background
// are drawn with a transparent background).
struct PanelFont {
    QFont Font;
    QColor Colour;
    QColor BackColour;
    bool OnPanelBackground = false;
    int Escapement = 0;  // tenths of a degree, counter-clockwise; 900 runs upward
};
PanelFont MakePanelFont(const TMyFont& font, int style);

// Draws the text centred on `centre`, turned by the font's escapement; with `opaque` its
// extent is first filled with the back colour.
void DrawPanelText(QPainter& canvas, const PanelFont& font, const QString& text, QPointF centre,
                   bool opaque);
