#pragma once

// Shared by the cell drawers (Tekenen.cpp, TekenWissel.cpp, TekenSymbool.cpp); not for other
// users.

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/LayoutNumbers.h"
#include "model/Tekst.h"
#include "ui/CellDrawCache.h"
#include "ui/CellRecording.h"
#include "ui/MyFontQt.h"
#include "ui/SymbolSheets.h"
#include "ui/Tekenen.h"

// A font of the drawing's font cache and the colours one text is drawn in: drawers change the
// colours only.
struct CellFont {
    const CachedFont* cached;
    QColor Colour;
    QColor BackColour;

    const PanelFont& Resolved() const { return cached->Font(); }
    bool OnPanelBackground() const { return cached->Font().OnPanelBackground; }
    double Height() const { return cached->Height(); }
    double Width(const QString& text) const { return cached->Width(text); }
};

// One cell being composed: the recording its drawing goes into, the cell, and what it is
// drawn with. `width` and `height` are the picture's size (twice the symbol size for double
// cells).
struct CellPaint {
    CellRecording& canvas;
    const DrawingContext& context;
    const TrackCell& cell;
    int style;
    int width;
    int height;
    int symbolWidth;
    int symbolHeight;
    int highlight;

    const DrawingStores& Stores() const { return context.stores; }
    const TVormgeving& Appearance() const;
    bool ExpertMode() const;
    // The options' own style, which some symbols follow instead of the window's.
    int OptionsStyle() const;

    // What the cell is drawn with: the stores' state, or the route wizard's marks over it.
    int TurnoutPosition(int n, int stored) const;
    bool TurnoutRouteLocked(int n, bool stored) const;
    // A marked turnout stands in its mark's position: it neither blinks nor shows as trailed.
    bool TurnoutBlinking(int n, bool& trailed) const;
    int BlockRouteStatus(int block) const;

    // Sheet cell of the cell's style at (x, y) of the picture.
    void Draw(SheetRole role, int column, int row, uint32_t mode, int x = 0, int y = 0) const {
        DrawFrom(style, role, column, row, mode, x, y);
    }
    void DrawFrom(int sheetStyle, SheetRole role, int column, int row, uint32_t mode, int x = 0,
                  int y = 0) const;
    void DrawSheet(const TSelBitmap* sheet, int column, int row, uint32_t mode, int x = 0,
                   int y = 0) const;

    // A font of the appearance resolved for the style, at its own size or `pixelSize`; built
    // once and then reused.
    CellFont Font(const TMyFont& font, int pixelSize = 0) const;
    // The number font and the train-number fonts, resolved for the style.
    CellFont NumberFont() const;
    CellFont TrainNumberFont() const;
    CellFont RotatedTrainNumberFont() const;
    // DrawPanelText: the text centred on a point, on its back colour where `opaque`.
    void Text(const CellFont& font, const QString& text, QPointF centre, bool opaque) const;
    void Text(const CellFont& font, std::string_view utf8, QPointF centre, bool opaque) const;
    // Text in the number font on the number background, centred on a point.
    void NumberText(const std::string& text, QPointF centre) const;
};

// Range checks before a number indexes a store.
constexpr bool IsAuxKeyNumber(int n) {
    return n >= 0 && n < AuxKeyCount;
}
constexpr bool IsTextSlot(int n) {
    return n >= 0 && n < TTeksten::SlotCount;
}
constexpr bool IsSensorNumber(int n) {
    return n >= 0 && n < SensorCount;
}
constexpr bool IsScreenStyle(int style) {
    return style == 3 || style == 5;
}

QString ToQString(const std::string& text);

// The CellDrawState of a block; 0 for no block.
// The state bits a route status gives a cell; a central block's hold counts as a route only
// where `centralCountsAsRoute`.
int RouteStatusDrawState(int routeStatus, bool centralCountsAsRoute);
int BlockDrawState(const CellPaint& paint, int block);
// Plain track of glyphs 3 to 20 and the track ends 51 to 54.
void DrawTrackSymbol(const CellPaint& paint, int state, int x = 0, int y = 0);

// Turnout and signal drawers.
void DrawTurnout(const CellPaint& paint, bool showLegs, bool trailed);
void DrawPositionLegs(const CellPaint& paint, int legMask, int state);
void DrawStatusOverlay(const CellPaint& paint, int glyph, int state);
void DrawSignalOrKey(const CellPaint& paint, int state);
// Whether a turnout's legs show without a route: panel light, appearance, group key.
bool TurnoutShowsLegs(const CellPaint& paint, int turnout, bool& trailed);

// Element symbols.
void DrawElementSymbol(const CellPaint& paint, bool texts, int kind, int state);
void DrawMarkerSymbol(const CellPaint& paint, bool asElement);
