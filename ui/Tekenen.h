#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/TrackCell.h"
#include "model/TurnoutInterfaces.h"

class QPainter;
class TSelBitmap;
class WISSELS;
class TBLOKKEN;
class MELD;
class HULPTOETSEN;
class TTeksten;
class MarkerTable;
class KNOP;
class TVormgeving;
class OPTIES;
class RAILPLAN;
struct WizardMarks;

// The names a block label shows for a train number: locos (0 to 249), timetables (1000 to
// 1063), trains (1500 to 1563) and the short train labels (2000 to 2009). The loco list, the
// timetable and the trains own them; the drawing only asks.
class TrainNameSource {
  public:
    virtual ~TrainNameSource() = default;
    // Empty when the number names nothing.
    virtual std::string NameForTrainNumber(int trainNumber) const = 0;
};

// Every sheet cell a drawer puts into a cell's picture passes here, so that a test can record
// the sequence of (sheet, column, row, mode) instead of looking at pixels.
class SheetCellDrawer {
  public:
    virtual ~SheetCellDrawer() = default;
    // Draws cell (column, row) of `sheet` at (x, y); a missing sheet draws nothing.
    virtual void Draw(QPainter& canvas, const TSelBitmap* sheet, int column, int row, int x, int y,
                      uint32_t copyMode) const;
};

// The stores a cell's picture depends on. Read on the GUI thread without their locks; a
// missing store counts as one in its cleared state.
struct DrawingStores {
    const WISSELS* turnouts = nullptr;
    const TBLOKKEN* blocks = nullptr;
    const MELD* sensors = nullptr;
    const HULPTOETSEN* auxKeys = nullptr;
    const TTeksten* texts = nullptr;
    const MarkerTable* markers = nullptr;
    // The model clock's minutes of the day (KLOK::MinutesOfDay); 00:00 without one.
    std::function<int()> clockMinutesOfDay;
    const KNOP* clicks = nullptr;
    const TrainNameSource* trainNames = nullptr;
    // The options: expert mode, the train-number switches and the options' own appearance.
    const OPTIES* options = nullptr;
    // The plan the drawn cells lie in. A cell of it draws the part of its neighbours' diagonal
    // track that crosses one of its corners; without a plan, or for a cell outside it, the
    // cell is drawn alone.
    const RAILPLAN* plan = nullptr;
};

// Everything a cell is drawn with besides the cell itself.
struct DrawingContext {
    DrawingStores stores;
    // The window's appearance; its style is the style drawn in unless `style` is set.
    const TVormgeving* appearance = nullptr;
    int style = -1;
    int zoom = 100;  // percent; the window's cell size is the style's symbol size times this
    // EDIT with the block tool: block numbers instead of turnout numbers.
    bool blockEditDisplay = false;
    // Null: the sheets' own Draw, and composed pictures are kept. A drawer of its own is
    // called for every sheet cell of every drawing.
    const SheetCellDrawer* sheets = nullptr;
    // The route wizard's marks, drawn over the stores' state: its turnouts in the positions of
    // their entries, its blocks as a train route. Null while no wizard runs.
    const WizardMarks* routeMarks = nullptr;

    int Style() const;
    // The style's symbol size scaled by the zoom: one cell of the window.
    QSize CellSize() const;
};

// The state bits gathered for a cell's block, or a turnout's own, before drawing.
enum CellDrawState : uint8_t {
    CellOccupied = 0x01,
    CellRoute = 0x02,        // route status 4 or 6 (7 as well in styles 3 and 5)
    CellShuntRoute = 0x04,   // route status 5
    CellRouteLocked = 0x08,  // turnouts only
    CellCommanded = 0x10,    // route status 3
    CellSetting = 0x40,      // route status 2
};

// The two highlight forms a repaint request may ask for on keys and signals.
enum CellHighlight : int {
    HighlightFirstClick = 0x01,
    HighlightSecond = 0x02,
};

// A painter made ready for drawing many cells: whether a cell's picture can be copied straight
// into the painter's image (an RGB32 picture painted one to one, unclipped, opaque, with a
// whole-pixel translation at most) is found out once. While it is in use, the painter's
// transform, clip, opacity and composition mode stay as they were when it was made.
class CellCanvas {
  public:
    explicit CellCanvas(QPainter& painter);
    QPainter& Painter() const { return painter_; }
    // The first pixel of `area` in the image, or null when a picture cannot be copied there;
    // rows lie `BytesPerLine` apart.
    uchar* CopyTarget(const QRect& area) const;
    qsizetype BytesPerLine() const { return bytesPerLine_; }

  private:
    QPainter& painter_;
    uchar* bits_ = nullptr;  // null when nothing can be copied
    qsizetype bytesPerLine_ = 0;
    QRect imageRect_;
    QPoint shift_;
};

// Paints one cell of the plan into `target` of `canvas`: composed at the style's symbol size
// and stretched into the rectangle. Writes the style and target size into the cell's drawing
// words and changes nothing else. A block label, speed box or clock covers two cells: the
// rectangle grows to the right on glyph 4 or upwards on glyph 10, and the grown rectangle is
// returned. With `texts` off layout texts are skipped, with `symbols` off only track and
// turnouts are drawn. A cell that draws exactly as one drawn before is not composed again: its
// picture is kept (see CellDrawCache) and copied, row by row onto an RGB32 image painted one
// to one. GUI thread only.
QRect DrawTrackCell(TrackCell& cell, QPainter& canvas, const QRect& target,
                    const DrawingContext& context, int highlightFlags = 0, bool texts = true,
                    bool symbols = true);
// The same on a canvas prepared once for many cells.
QRect DrawTrackCell(TrackCell& cell, const CellCanvas& canvas, const QRect& target,
                    const DrawingContext& context, int highlightFlags = 0, bool texts = true,
                    bool symbols = true);

// The cell's picture alone, at the style's symbol size (twice as wide or high for a double
// cell).
QImage DrawCellImage(const TrackCell& cell, const DrawingContext& context, int highlightFlags = 0,
                     bool texts = true, bool symbols = true);

// Drops the kept pictures and fonts: the next cells are composed afresh. Only for tests and
// measurements; the drawing never serves a picture that differs from a fresh one.
void ClearCellDrawCache();

// A layout text (element kind 3) is drawn whole, centred on its cell and reaching over the
// neighbours; DrawTrackCell draws it after the cell's picture. A window that repaints a cell
// draws again the texts that reach over it, all backgrounds first and then all letters, so that
// neighbouring texts never erase each other.
enum class TextLayer { Background, Letters };
// The part of the canvas the cell's text covers when the cell is drawn into `target`; empty
// for a cell that shows no text.
QRect LayoutTextArea(const TrackCell& cell, const QRect& target, const DrawingContext& context);
void DrawLayoutText(const TrackCell& cell, QPainter& canvas, const QRect& target,
                    const DrawingContext& context, TextLayer layer);
// How many cells to each side a layout text may reach.
constexpr int LayoutTextReach = 8;

// A diagonal track crossing from one neighbour of a cell into the next passes over the corner
// they share with the cell, and its stroke covers a small triangle of the cell there: the cell
// draws that triangle. CrossedCorners gives the corners of the plan cell at (row, column)
// that such a diagonal crosses, as the direction bits 0x02 (north-west), 0x08 (north-east),
// 0x20 (south-east) and 0x80 (south-west); 0 outside the plan.
uint8_t CrossedCorners(const RAILPLAN& plan, int row, int column);
// The cells that draw a part of the diagonals of the cell at (row, column) and so must be
// drawn again with it: those beside the corners its diagonals cross.
std::vector<QPoint> CellsCarryingDiagonalsOf(const RAILPLAN& plan, int row, int column);

// The red frame around a selected cell, one pixel inside the rectangle.
void DrawCellFrame(QPainter& canvas, const QRect& target);

// Element kinds whose picture covers this cell and its neighbour.
inline bool IsDoubleCell(const TrackCell& cell) {
    return cell.Kind == KindBlockLabel || cell.Kind == KindSpeedBox || cell.Kind == KindClockBox;
}

// The picture of an own-definition accessory: a sheet of one row, one cell per position.
class SheetTurnoutPicture : public TurnoutPicture {
  public:
    explicit SheetTurnoutPicture(std::unique_ptr<TSelBitmap> sheet);
    ~SheetTurnoutPicture() override;
    const TSelBitmap* Sheet() const { return sheet_.get(); }

  private:
    std::unique_ptr<TSelBitmap> sheet_;
};

// The turnout store's picture loader: null when the file cannot be loaded.
std::unique_ptr<TurnoutPicture> LoadTurnoutPicture(const std::string& fileName, int columns);
