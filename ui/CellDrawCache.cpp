/*
 * Turns cell recordings into finished pictures and keeps them, so that an equal recording is drawn
 * only once. Picture compares the whole recording with those already stored, and on a miss replays
 * it on a scratch painter of the cell's size and stores the image with its pixel rows shared
 * through PixelRowStore. Played takes the same route with the caller's own sheets but stores
 * nothing in the table. Fonts and the sheets of each style are cached beside the pictures and go
 * with them in Clear, while the scratch painters stay.
 */
#include "ui/CellDrawCache.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

#include "ui/Symbolen.h"
#include "ui/Tekenen.h"
#include "ui/Tselbmp.h"

namespace {

// More texts than a plan shows in one font; a full table starts afresh.
constexpr qsizetype MaxMeasuredTexts = 4096;

const SheetCellDrawer& DefaultSheetDrawer() {
    static const SheetCellDrawer drawer;
    return drawer;
}

// The cast holds only for a painter that was opened on a QImage, as the scratch painters are.
const QImage& ImageOf(const QPainter& painter) {
    return static_cast<const QImage&>(*painter.device());
}

}  // namespace

// The hash only narrows the search; the pixels themselves decide whether a row is shared. Blocks
// never move once allocated, so a returned pointer holds until Clear.
const uint32_t* PixelRowStore::Keep(const uint32_t* row, int pixels) {
    const auto count = static_cast<size_t>(pixels);
    const uint64_t hash = HashWords(row, count);
    const auto [first, last] = rows_.equal_range(hash);
    for (auto kept = first; kept != last; ++kept)
        if (std::equal(row, row + count, kept->second)) return kept->second;
    constexpr size_t BlockWords = BlockBytes / 4;
    // Rows start on 16 bytes, as the copy likes them.
    const size_t words = (count + 3) / 4 * 4;
    // A row is never split over two blocks. One longer than BlockWords gets a block of its own
    // size, after which usedWords_ makes the next row open a new one.
    if (usedWords_ + words > BlockWords) {
        blocks_.push_back(std::make_unique<uint32_t[]>(std::max(BlockWords, words)));
        usedWords_ = 0;
    }
    uint32_t* kept = blocks_.back().get() + usedWords_;
    usedWords_ += words;
    std::copy(row, row + count, kept);
    rows_.emplace(hash, kept);
    return kept;
}

void PixelRowStore::Clear() {
    rows_.clear();
    blocks_.clear();
    // Marks the current block as full, so that the next row allocates one before blocks_.back() is
    // used.
    usedWords_ = BlockBytes / 4;
}

CachedFont::CachedFont(const TMyFont& description, int style, int pixelSize)
    : description_(description),
      style_(style),
      pixelSize_(pixelSize),
      font_(MakePanelFont(description, style)),
      metrics_(font_.Font) {
    if (pixelSize > 0) {
        font_.Font.setPixelSize(pixelSize);
        // Font metrics do not follow later changes to the font they were made from, so they are
        // made again after the pixel size is set.
        metrics_ = QFontMetricsF(font_.Font);
    }
}

double CachedFont::Width(const QString& text) const {
    if (const auto found = widths_.constFind(text); found != widths_.cend()) return *found;
    if (widths_.size() >= MaxMeasuredTexts) widths_.clear();
    const double width = metrics_.horizontalAdvance(text);
    widths_.insert(text, width);
    return width;
}

CellDrawCache& CellDrawCache::Create() {
    instance_ = new CellDrawCache;
    // Painters and fonts must go before the application does.
    qAddPostRoutine(Release);
    return *instance_;
}

void CellDrawCache::Release() {
    delete instance_;
    instance_ = nullptr;
}

void CellDrawCache::StartAfresh() {
    Clear();
    sheetGeneration_ = TSelBitmap::Generation();
}

// A returned painter lasts until newer sizes push it out: at MaxScratches the one created first
// goes, however recently it was used.
QPainter& CellDrawCache::Scratch(QSize size) {
    for (const auto& scratch : scratches_)
        if (scratch->image.size() == size) return scratch->painter;
    if (scratches_.size() >= MaxScratches) scratches_.erase(scratches_.begin());
    scratches_.push_back(std::make_unique<OpenPicture>(size));
    return scratches_.back()->painter;
}

const CachedFont& CellDrawCache::Font(const TMyFont& description, int style, int pixelSize) {
    for (const auto& font : fonts_)
        if (font->Matches(description, style, pixelSize)) return *font;
    // A recording in progress may hold the fonts it has used: the table is cut back only
    // between cells.
    fonts_.push_back(std::make_unique<CachedFont>(description, style, pixelSize));
    return *fonts_.back();
}

namespace {

// Walks from the centre of the north-west to south-east diagonal across its stroke towards the
// ground of the cell's upper right quarter, in each of the free, route and occupied colours,
// and gives the widest reach.
double MeasureDiagonalHalfWidth(const TSelBitmap* track) {
    if (!track || track->GetCellWidth() < 4 || track->GetCellHeight() < 4) return 0;
    int glyph = FirstMaskedGlyph;
    while (glyph < 18 && GlyphMask(glyph) != (DirNorthWest | DirSouthEast)) ++glyph;
    const int k = glyph - FirstMaskedGlyph;
    const QImage& picture = track->Picture();
    const double w = track->GetCellWidth();
    const double h = track->GetCellHeight();
    const double length = std::hypot(w, h);
    // Unit vector at right angles to the diagonal, pointing up and right. A cell of 30 by 40 has
    // length 50 and gives (0.8, -0.6).
    const QPointF across(h / length, -w / length);
    double reach = 0;
    for (int colour = 0; colour < 3; ++colour) {
        // Each colour takes four columns of the sheet, so k = 5 in colour 1 is column 5, row 1.
        const QRect cell = track->CellRect(k % 4 + 4 * colour, k / 4);
        if (!picture.rect().contains(cell)) continue;
        const QPointF centre(cell.x() + w / 2, cell.y() + h / 2);
        const QColor ground = picture.pixelColor((centre + QPointF(w / 4, -h / 4)).toPoint());
        for (double t = 0; t < length / 4; t += 0.5) {
            const QColor pixel = picture.pixelColor((centre + across * t).toPoint());
            const int contrast = std::max({std::abs(pixel.red() - ground.red()),
                                           std::abs(pixel.green() - ground.green()),
                                           std::abs(pixel.blue() - ground.blue())});
            // The stroke ends at the first pixel whose strongest channel difference from the
            // ground is 24 or less.
            if (contrast <= 24) break;
            reach = std::max(reach, t);
        }
    }
    // One pixel of margin. A result of 0 therefore only comes from a sheet that is absent or has
    // cells under 4 pixels.
    return reach + 1;
}

}  // namespace

const CellDrawCache::StyleSheets& CellDrawCache::LoadStyle(int style) {
    int width = 0;
    int height = 0;
    GetSymbolSize(style, width, height);
    std::optional<StyleSheets>& known = styles_[style];
    known = StyleSheets{
        {width, height}, ColourFromWindows(GetPanelBackgroundColour(style)).rgb(), {}, 0};
    for (int role = 0; role < SheetRoleCount; ++role)
        known->sheets[role] = SymbolSheet(style, static_cast<SheetRole>(role));
    known->diagonalHalfWidth =
        MeasureDiagonalHalfWidth(known->sheets[static_cast<int>(SheetRole::Gleis)]);
    return *known;
}

// Pictures are numbered from 1, so that 0 can mean none in slots_, plainTracks_ and lastAtPlace_.
// A negative key or place is simply not noted.
const CellPicture& CellDrawCache::Picture(const CellRecording& recording, int plainTrackKey,
                                          int planPlace) {
    const std::vector<uint32_t>& words = recording.Words();
    // Found by the whole recording, wherever it is looked up.
    const auto serve = [&](uint32_t picture) -> const CellPicture& {
        if (plainTrackKey >= 0) plainTracks_[plainTrackKey] = picture;
        if (planPlace >= 0) lastAtPlace_[planPlace] = picture;
        return pictures_[picture - 1].picture;
    };
    // A place mostly unchanged since its last drawing is settled here, without hashing the
    // recording.
    if (planPlace >= 0)
        if (const uint32_t last = lastAtPlace_[planPlace];
            last != 0 && pictures_[last - 1].words == words)
            return serve(last);
    const uint64_t hash = recording.Hash();
    constexpr size_t Mask = SlotCount - 1;
    // The probe stops only at a match or an empty slot, so the table must never fill up:
    // MaxPictures has to stay below SlotCount.
    size_t slot = hash & Mask;
    // Recordings of the same hash lie side by side; only the whole recording decides.
    for (; slots_[slot].picture != 0; slot = (slot + 1) & Mask) {
        if (slots_[slot].hash == hash && pictures_[slots_[slot].picture - 1].words == words)
            return serve(slots_[slot].picture);
    }
    QPainter& scratch = Scratch(recording.Size());
    recording.Replay(scratch, DefaultSheetDrawer());
    const QImage& drawn = ImageOf(scratch);
    // Counts the new picture twice, for its image and for its rows should none of them be shared
    // yet. Dropping the pictures empties all slots, so the probe position found above is void and
    // the hash's own slot is free.
    if (pictures_.size() >= MaxPictures ||
        pictureBytes_ + rows_.Bytes() + 2 * drawn.sizeInBytes() > MaxPictureBytes) {
        DropPictures();
        slot = hash & Mask;
    }
    StoredPicture& stored = pictures_.emplace_back();
    stored.words = words;
    // A deep copy, as the scratch image is painted over by the next recording of this size.
    stored.picture.image = drawn.copy();
    for (int y = 0; y < drawn.height(); ++y)
        stored.picture.rows.push_back(
            rows_.Keep(reinterpret_cast<const uint32_t*>(stored.picture.image.constScanLine(y)),
                       drawn.width()));
    pictureBytes_ += drawn.sizeInBytes();
    slots_[slot] = {hash, static_cast<uint32_t>(pictures_.size())};
    return serve(slots_[slot].picture);
}

// The result lives in the single played_ member and is overwritten by the next call.
const CellPicture& CellDrawCache::Played(const CellRecording& recording,
                                         const SheetCellDrawer& sheets) {
    QPainter& scratch = Scratch(recording.Size());
    recording.Replay(scratch, sheets);
    played_.image = ImageOf(scratch);
    // The rows point into played_.image, so they are gathered anew after each assignment.
    played_.rows.clear();
    for (int y = 0; y < played_.image.height(); ++y)
        played_.rows.push_back(reinterpret_cast<const uint32_t*>(played_.image.constScanLine(y)));
    return played_;
}

// The slots and both lookup tables hold numbers into pictures_, and the stored pictures point into
// rows_, so all of them must be emptied together.
void CellDrawCache::DropPictures() {
    pictures_.clear();
    rows_.Clear();
    pictureBytes_ = 0;
    std::fill(slots_.begin(), slots_.end(), Slot{});
    plainTracks_ = {};
    std::fill(lastAtPlace_.begin(), lastAtPlace_.end(), 0);
}

// Ends every reference handed out by Font, LoadStyle and Picture.
void CellDrawCache::Clear() {
    DropPictures();
    fonts_.clear();
    styles_ = {};
}
