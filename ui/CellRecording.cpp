/*
 * Turns drawing calls into a flat list of 32-bit words and plays that list back as painter calls.
 * Start lays down width, height and background, each drawing method appends an operation code and
 * its arguments, and Replay walks the words with a WordReader. The list holds no operation lengths
 * or end marks, so the order of writes in a recording method and the order of reads in its Replay
 * case are one format and must change together. The same words go through HashWords for lookups,
 * so equal arguments have to give equal words.
 */
#include "ui/CellRecording.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "ui/MyFontQt.h"
#include "ui/Tekenen.h"

namespace {

// Reads the words back in the order they were put.
class WordReader {
  public:
    explicit WordReader(const std::vector<uint32_t>& words) : words_(words) {}

    bool AtEnd() const { return next_ >= words_.size(); }
    // The caller must know that a word is left: AtEnd is tested only between operations, not
    // within one.
    uint32_t Word() { return words_[next_++]; }
    int Int() { return static_cast<int>(Word()); }
    bool Bool() { return Word() != 0; }
    // Low half first, as Writer::Long puts them, and bit for bit, so no rounding creeps in. 1.0
    // has the bits 0x3FF0000000000000 and is read from the words 0 and 0x3FF00000.
    double Double() {
        const uint64_t low = Word();
        const uint64_t high = Word();
        return std::bit_cast<double>(low | high << 32);
    }
    // Only the address was recorded, so the object must still be alive when the words are played.
    template <typename T>
    const T* Pointer() {
        const uint64_t low = Word();
        const uint64_t high = Word();
        return reinterpret_cast<const T*>(static_cast<uintptr_t>(low | high << 32));
    }
    // Takes two words even for an invalid colour. The first one tells an invalid colour (0, 0)
    // from a fully transparent black (1, 0), which share the second.
    QColor Colour() {
        const bool valid = Word() != 0;
        const QRgb rgba = Word();
        return valid ? QColor::fromRgba(rgba) : QColor();
    }
    QRect Rect() {
        const int x = Int();
        const int y = Int();
        const int width = Int();
        const int height = Int();
        return {x, y, width, height};
    }
    QRectF RectF() {
        const double x = Double();
        const double y = Double();
        const double width = Double();
        const double height = Double();
        return {x, y, width, height};
    }
    QPointF PointF() {
        const double x = Double();
        const double y = Double();
        return {x, y};
    }
    // Undoes Writer::Text: the length in UTF-16 units, then two units to a word with the earlier
    // one in the low half. "abc" comes as 3, 0x00620061, 0x00000063.
    QString Text() {
        const int length = Int();
        QString text(length, Qt::Uninitialized);
        for (int i = 0; i < length; i += 2) {
            const uint32_t pair = Word();
            text[i] = QChar(static_cast<char16_t>(pair & 0xFFFF));
            // With an odd length the last upper half is padding, and storing it would write past
            // the end of the text.
            if (i + 1 < length) text[i + 1] = QChar(static_cast<char16_t>(pair >> 16));
        }
        return text;
    }

  private:
    // A reference, so the recording must outlive the reader and stay unchanged while it is read.
    const std::vector<uint32_t>& words_;
    size_t next_ = 0;
};

// An invalid colour has to be turned into NoPen here, because a pen made from it would still be a
// solid one.
QPen PenOf(const QColor& colour, int width) {
    return colour.isValid() ? QPen(colour, width) : QPen(Qt::NoPen);
}

QBrush BrushOf(const QColor& colour) {
    return colour.isValid() ? QBrush(colour) : QBrush(Qt::NoBrush);
}

}  // namespace

// Whole blocks of eight words feed two words to each lane, and the up to seven left over go singly
// to the lanes in turn. For 10 words, words 0 to 7 make one block, then word 8 goes to lane 0 and
// word 9 to lane 1.
uint64_t HashWords(const uint32_t* words, size_t count) {
    // Four independent lanes of two words each, so that the multiplications overlap.
    constexpr uint64_t Multiplier = 0x9E3779B97F4A7C15ull;
    // A multiplication carries differences only towards the higher bits; the shift brings them
    // back down, so that the low bits of the result depend on the whole value too.
    auto step = [](uint64_t lane, uint64_t value) {
        lane = (lane ^ value) * Multiplier;
        return lane ^ (lane >> 29);
    };
    // The second word is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    auto pair = [words](size_t i) { return words[i] | uint64_t{words[i + 1]} << 32; };
    // Seeding with the count makes lists that differ only in trailing zero words start from
    // different lanes.
    std::array<uint64_t, 4> lanes = {count, count + 1, count + 2, count + 3};
    size_t i = 0;
    // Written as a sum because count is unsigned: count - 8 would wrap round for lists shorter
    // than eight words.
    for (; i + 8 <= count; i += 8)
        for (size_t lane = 0; lane < 4; ++lane)
            lanes[lane] = step(lanes[lane], pair(i + 2 * lane));
    for (; i < count; ++i)
        lanes[i % 4] = step(lanes[i % 4], words[i]);
    return step(step(step(lanes[0], lanes[1]), lanes[2]), lanes[3]);
}

// Must come before any drawing method: Size and Replay take the first words as this header,
// whatever they are.
void CellRecording::Start(QSize size, QRgb background) {
    words_.clear();
    words_.push_back(static_cast<uint32_t>(size.width()));
    words_.push_back(static_cast<uint32_t>(size.height()));
    words_.push_back(background);
}

// Before Start there are no words and the size is the invalid QSize, -1 by -1, not 0 by 0.
QSize CellRecording::Size() const {
    return words_.size() < 2 ? QSize()
                             : QSize(static_cast<int>(words_[0]), static_cast<int>(words_[1]));
}

// The length goes first because the reader has no other way to find the end of the text. An odd
// last unit is padded with zero, so equal texts give equal words; a null text and an empty one
// both give just the length 0.
void CellRecording::Writer::Text(const QString& text) {
    const qsizetype length = text.size();
    Int(static_cast<int>(length));
    const QChar* units = text.constData();
    for (qsizetype i = 0; i < length; i += 2) {
        const uint32_t high = i + 1 < length ? units[i + 1].unicode() : 0;
        Word(units[i].unicode() | high << 16);
    }
}

// Both ways through must give the words the QString overload gives, or one label would have two
// recordings. Bytes can be copied only when all are ASCII: "é" is two bytes in UTF-8 but one
// UTF-16 unit, so even its length would differ.
void CellRecording::Writer::Text(std::string_view utf8) {
    const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    if (!std::all_of(utf8.begin(), utf8.end(), ascii)) {
        Text(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
        return;
    }
    // ASCII bytes are their own UTF-16 units: numbers and labels need no QString in between.
    const size_t length = utf8.size();
    Int(static_cast<int>(length));
    for (size_t i = 0; i < length; i += 2) {
        const uint32_t high = i + 1 < length ? static_cast<unsigned char>(utf8[i + 1]) : 0;
        Word(static_cast<unsigned char>(utf8[i]) | high << 16);
    }
}

// The sheet's address stands for its contents, so two sheets with equal pixels still give
// different recordings.
void CellRecording::Sheet(const TSelBitmap* sheet, int column, int row, int x, int y,
                          uint32_t copyMode) {
    Writer out = Add(Op::Sheet);
    out.Pointer(sheet);
    out.Int(column);
    out.Int(row);
    out.Int(x);
    out.Int(y);
    out.Word(copyMode);
}

// Has an operation code of its own, which is how Replay knows that three corners, twelve words,
// follow the copy mode.
void CellRecording::Sheet(const TSelBitmap* sheet, int column, int row, int x, int y,
                          uint32_t copyMode, const std::array<QPointF, 3>& clip) {
    Writer out = Add(Op::ClippedSheet);
    out.Pointer(sheet);
    out.Int(column);
    out.Int(row);
    out.Int(x);
    out.Int(y);
    out.Word(copyMode);
    for (const QPointF& corner : clip) {
        out.Double(corner.x());
        out.Double(corner.y());
    }
}

void CellRecording::Fill(const QRect& rect, const QColor& colour) {
    Writer out = Add(Op::Fill);
    out.Rect(rect);
    out.Colour(colour);
}

void CellRecording::Fill(const QRectF& rect, const QColor& colour, const QRect& clip) {
    Writer out = Add(Op::ClippedFill);
    out.Rect(rect);
    out.Colour(colour);
    out.Rect(clip);
}

// Shares one operation with the fractional overload. The coordinates are stored as doubles, which
// hold every int exactly, and the leading 1 makes Replay turn them back and call the integer
// drawRect.
void CellRecording::Rectangle(const QRect& rect, const QColor& fill, const QColor& outline) {
    Writer out = Add(Op::Rectangle);
    out.Word(1);  // whole pixels
    out.Rect(QRectF(rect));
    out.Colour(fill);
    out.Colour(outline);
}

void CellRecording::Rectangle(const QRectF& rect, const QColor& fill, const QColor& outline) {
    Writer out = Add(Op::Rectangle);
    out.Word(0);
    out.Rect(rect);
    out.Colour(fill);
    out.Colour(outline);
}

// Stores the bounding rectangle instead of centre and radii: centre (10, 10) with radii 3 and 2
// becomes x 7, y 8, width 6, height 4.
void CellRecording::Ellipse(QPoint centre, int radiusX, int radiusY, const QColor& pen,
                            int penWidth, const QColor& brush) {
    Writer out = Add(Op::Ellipse);
    out.Word(1);  // whole pixels
    out.Rect(QRectF(QRect(centre.x() - radiusX, centre.y() - radiusY, 2 * radiusX, 2 * radiusY)));
    out.Colour(pen);
    out.Int(penWidth);
    out.Colour(brush);
}

void CellRecording::Ellipse(QPointF centre, double radiusX, double radiusY, const QColor& pen,
                            int penWidth, const QColor& brush) {
    Writer out = Add(Op::Ellipse);
    out.Word(0);
    out.Rect(QRectF(centre.x() - radiusX, centre.y() - radiusY, 2 * radiusX, 2 * radiusY));
    out.Colour(pen);
    out.Int(penWidth);
    out.Colour(brush);
}

// Leaves the operation unfinished: the caller must add the text to the returned writer before
// anything else is recorded. The colours are stored beside the font's address, so one font object
// can serve texts in many colours.
CellRecording::Writer CellRecording::PanelTextHead(const PanelFont& font, const QColor& colour,
                                                   const QColor& backColour, QPointF centre,
                                                   bool opaque) {
    Writer out = Add(Op::PanelText);
    out.Pointer(&font);
    out.Colour(colour);
    out.Colour(backColour);
    out.Double(centre.x());
    out.Double(centre.y());
    out.Word(opaque);
    return out;
}

void CellRecording::PanelText(const PanelFont& font, const QColor& colour, const QColor& backColour,
                              const QString& text, QPointF centre, bool opaque) {
    PanelTextHead(font, colour, backColour, centre, opaque).Text(text);
}

void CellRecording::PanelText(const PanelFont& font, const QColor& colour, const QColor& backColour,
                              std::string_view text, QPointF centre, bool opaque) {
    PanelTextHead(font, colour, backColour, centre, opaque).Text(text);
}

void CellRecording::Text(const PanelFont& font, const QColor& colour, const QRectF& rect, int flags,
                         const QString& text, const QRect* clip, QPointF origin, double angle) {
    Writer out = Add(Op::Text);
    out.Pointer(&font);
    out.Colour(colour);
    out.Rect(rect);
    out.Int(flags);
    // Without a clip its four words are left out, and this flag tells Replay whether to read them.
    out.Word(clip != nullptr);
    if (clip) out.Rect(*clip);
    out.Double(origin.x());
    out.Double(origin.y());
    out.Double(angle);
    out.Text(text);
}

// Leaves the painter's state as it found it, through the outer save and restore, so a painter kept
// open can play one recording after another. An empty recording draws nothing, not even a
// background.
void CellRecording::Replay(QPainter& canvas, const SheetCellDrawer& sheets) const {
    WordReader in(words_);
    if (in.AtEnd()) return;
    const int width = in.Int();
    const int height = in.Int();
    const QRgb background = in.Word();
    canvas.save();
    canvas.setClipRect(QRect(0, 0, width, height));
    // Covers whatever an earlier picture left on the canvas. fromRgb ignores the alpha bits, so
    // the background is opaque.
    canvas.fillRect(QRect(0, 0, width, height), QColor::fromRgb(background));
    while (!in.AtEnd()) {
        // A case must take all words of its operation, used or not; otherwise the next argument
        // would be read as an operation code.
        switch (static_cast<Op>(in.Word())) {
            case Op::Sheet: {
                const auto* sheet = in.Pointer<TSelBitmap>();
                const int column = in.Int();
                const int row = in.Int();
                const int x = in.Int();
                const int y = in.Int();
                // Only one read may stand among a call's arguments, since C++ leaves the order in
                // which they are evaluated open.
                sheets.Draw(canvas, sheet, column, row, x, y, in.Word());
                break;
            }
            case Op::ClippedSheet: {
                const auto* sheet = in.Pointer<TSelBitmap>();
                const int column = in.Int();
                const int row = in.Int();
                const int x = in.Int();
                const int y = in.Int();
                const uint32_t copyMode = in.Word();
                QPolygonF clip;
                for (int corner = 0; corner < 3; ++corner) {
                    const double cx = in.Double();
                    clip << QPointF(cx, in.Double());
                }
                QPainterPath path;
                // The polygon needs no fourth point back to the start: an open path is closed
                // implicitly when used as an area.
                path.addPolygon(clip);
                canvas.save();
                // Intersecting keeps the picture's bounds in force along with the triangle.
                canvas.setClipPath(path, Qt::IntersectClip);
                sheets.Draw(canvas, sheet, column, row, x, y, copyMode);
                canvas.restore();
                break;
            }
            case Op::Fill: {
                const QRect rect = in.Rect();
                canvas.fillRect(rect, in.Colour());
                break;
            }
            case Op::ClippedFill: {
                const QRectF rect = in.RectF();
                const QColor colour = in.Colour();
                canvas.save();
                canvas.setClipRect(in.Rect());
                canvas.fillRect(rect, colour);
                canvas.restore();
                break;
            }
            case Op::Rectangle: {
                const bool whole = in.Bool();
                const QRectF rect = in.RectF();
                // The fill was recorded before the outline, so it is read first although the pen
                // is set first.
                const QColor fill = in.Colour();
                canvas.save();
                canvas.setPen(in.Colour());
                canvas.setBrush(fill);
                if (whole)
                    canvas.drawRect(rect.toRect());
                else
                    canvas.drawRect(rect);
                canvas.restore();
                break;
            }
            case Op::Ellipse: {
                const bool whole = in.Bool();
                const QRectF rect = in.RectF();
                const QColor pen = in.Colour();
                const int penWidth = in.Int();
                const QColor brush = in.Colour();
                canvas.save();
                // Set between save and restore, so the smoothing does not spread to the operations
                // after it.
                canvas.setRenderHint(QPainter::Antialiasing);
                canvas.setPen(PenOf(pen, penWidth));
                canvas.setBrush(BrushOf(brush));
                if (whole)
                    canvas.drawEllipse(rect.toRect());
                else
                    canvas.drawEllipse(rect);
                canvas.restore();
                break;
            }
            case Op::PanelText: {
                // A copy, because the colours are replaced below and the font at that address is
                // shared with other recordings.
                PanelFont font = *in.Pointer<PanelFont>();
                font.Colour = in.Colour();
                font.BackColour = in.Colour();
                const QPointF centre = in.PointF();
                const bool opaque = in.Bool();
                DrawPanelText(canvas, font, in.Text(), centre, opaque);
                break;
            }
            case Op::Text: {
                const auto* font = in.Pointer<PanelFont>();
                const QColor colour = in.Colour();
                const QRectF rect = in.RectF();
                const int flags = in.Int();
                const bool clipped = in.Bool();
                canvas.save();
                // Set before any turning, so the clip stays upright in picture coordinates while
                // the text turns.
                if (clipped) canvas.setClipRect(in.Rect());
                canvas.setPen(colour);
                canvas.setFont(font->Font);
                const QPointF origin = in.PointF();
                const double angle = in.Double();
                // Once translated and turned, `rect` counts from `origin`: with origin (10, 20)
                // and 90 degrees, its point (5, 0) lands on (10, 25). At angle 0 `rect` is in
                // picture coordinates and `origin` has no effect.
                if (angle != 0) {
                    canvas.translate(origin);
                    canvas.rotate(angle);
                }
                canvas.drawText(rect, flags, in.Text());
                canvas.restore();
                break;
            }
        }
    }
    canvas.restore();
}
