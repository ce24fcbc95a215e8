#pragma once

#include <QColor>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <array>
#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

class QPainter;
class TSelBitmap;
class SheetCellDrawer;
struct PanelFont;

// A 64-bit hash of `count` words, for lookups that then compare the words themselves.
uint64_t HashWords(const uint32_t* words, size_t count);

// The drawing operations that compose one cell's picture, in order, kept as a compact list of
// words: the cell drawers record them without touching a pixel, then they are played onto a
// painter. Equal lists draw equal pictures as long as every sheet and font they name is alive
// and unchanged; the list is therefore the key of a composed picture (see CellDrawCache).
// Each operation plays with the same painter calls the drawers would make themselves, so a
// played picture is the drawn one pixel for pixel. GUI thread only.
class CellRecording {
  public:
    // Forgets every operation and starts a picture of `size` filled with `background`.
    void Start(QSize size, QRgb background);
    QSize Size() const;

    // Cell (column, row) of `sheet` at (x, y); a null sheet is passed on as well.
    void Sheet(const TSelBitmap* sheet, int column, int row, int x, int y, uint32_t copyMode);
    // The same, drawn only inside the triangle `clip`.
    void Sheet(const TSelBitmap* sheet, int column, int row, int x, int y, uint32_t copyMode,
               const std::array<QPointF, 3>& clip);
    void Fill(const QRect& rect, const QColor& colour);
    // A fill clipped to `clip`.
    void Fill(const QRectF& rect, const QColor& colour, const QRect& clip);
    // A rectangle outlined in `outline` (one pixel) and filled with `fill`.
    void Rectangle(const QRect& rect, const QColor& fill, const QColor& outline);
    void Rectangle(const QRectF& rect, const QColor& fill, const QColor& outline);
    // An antialiased ellipse; an invalid `pen` draws no outline, an invalid `brush` no fill.
    void Ellipse(QPoint centre, int radiusX, int radiusY, const QColor& pen, int penWidth,
                 const QColor& brush);
    void Ellipse(QPointF centre, double radiusX, double radiusY, const QColor& pen, int penWidth,
                 const QColor& brush);
    // DrawPanelText with `font` in the given colours.
    void PanelText(const PanelFont& font, const QColor& colour, const QColor& backColour,
                   const QString& text, QPointF centre, bool opaque);
    // The same for UTF-8 text, recorded as the QString made of it would be.
    void PanelText(const PanelFont& font, const QColor& colour, const QColor& backColour,
                   std::string_view text, QPointF centre, bool opaque);
    // Text in `rect` with alignment `flags`, clipped to `clip` when given, and drawn turned by
    // `angle` degrees about `origin` when the angle is not 0.
    void Text(const PanelFont& font, const QColor& colour, const QRectF& rect, int flags,
              const QString& text, const QRect* clip = nullptr, QPointF origin = {},
              double angle = 0);

    // Plays the operations onto `canvas` at its origin, clipped to the picture; sheet cells
    // go through `sheets`.
    void Replay(QPainter& canvas, const SheetCellDrawer& sheets) const;

    uint64_t Hash() const { return HashWords(words_.data(), words_.size()); }
    const std::vector<uint32_t>& Words() const { return words_; }

  private:
    enum class Op : uint32_t {
        Sheet,
        ClippedSheet,
        Fill,
        ClippedFill,
        Rectangle,
        Ellipse,
        PanelText,
        Text,
    };

    // Appends one operation's words.
    class Writer {
      public:
        explicit Writer(std::vector<uint32_t>& words) : words_(words) {}
        void Word(uint32_t word) { words_.push_back(word); }
        void Int(int value) { Word(static_cast<uint32_t>(value)); }
        void Long(uint64_t value) {
            Word(static_cast<uint32_t>(value));
            Word(static_cast<uint32_t>(value >> 32));
        }
        void Double(double value) { Long(std::bit_cast<uint64_t>(value)); }
        void Pointer(const void* pointer) {
            Long(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)));
        }
        void Colour(const QColor& colour) {
            Word(colour.isValid());
            Word(colour.isValid() ? colour.rgba() : 0);
        }
        void Rect(const QRect& rect) {
            Int(rect.x());
            Int(rect.y());
            Int(rect.width());
            Int(rect.height());
        }
        void Rect(const QRectF& rect) {
            Double(rect.x());
            Double(rect.y());
            Double(rect.width());
            Double(rect.height());
        }
        void Text(const QString& text);
        void Text(std::string_view utf8);

      private:
        std::vector<uint32_t>& words_;
    };
    // A writer of a PanelText operation up to its text.
    Writer PanelTextHead(const PanelFont& font, const QColor& colour, const QColor& backColour,
                         QPointF centre, bool opaque);
    // A writer of an operation's words, the first written.
    Writer Add(Op op) {
        words_.push_back(static_cast<uint32_t>(op));
        return Writer(words_);
    }

    std::vector<uint32_t> words_;
};
