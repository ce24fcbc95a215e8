#include "ui/CellDrawCache.h"

#include <QCoreApplication>
#include <algorithm>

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

std::unique_ptr<CellDrawCache>& CacheSlot() {
    static std::unique_ptr<CellDrawCache> cache;
    return cache;
}

// Painters and fonts must go before the application does.
void ReleaseCache() {
    CacheSlot().reset();
}

const QImage& ImageOf(const QPainter& painter) {
    return static_cast<const QImage&>(*painter.device());
}

}  // namespace

CachedFont::CachedFont(const TMyFont& description, int style, int pixelSize)
    : description_(description),
      style_(style),
      pixelSize_(pixelSize),
      font_(MakePanelFont(description, style)),
      metrics_(font_.Font) {
    if (pixelSize > 0) {
        font_.Font.setPixelSize(pixelSize);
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

CellDrawCache& CellDrawCache::Instance() {
    std::unique_ptr<CellDrawCache>& cache = CacheSlot();
    if (!cache) {
        cache = std::make_unique<CellDrawCache>();
        qAddPostRoutine(ReleaseCache);
    }
    return *cache;
}

void CellDrawCache::StartCell() {
    const uint64_t generation = TSelBitmap::Generation();
    if (generation != sheetGeneration_ || fonts_.size() >= MaxFonts) {
        Clear();
        sheetGeneration_ = generation;
    }
}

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

QColor CellDrawCache::Background(int style) {
    std::optional<QColor>& background = backgrounds_[style];
    if (!background) background = ColourFromWindows(GetPanelBackgroundColour(style));
    return *background;
}

const QImage& CellDrawCache::Picture(const CellRecording& recording) {
    const uint64_t hash = recording.Hash();
    const std::vector<uint32_t>& words = recording.Words();
    constexpr size_t Mask = SlotCount - 1;
    size_t slot = hash & Mask;
    // Recordings of the same hash lie side by side; only the whole recording decides.
    for (; slots_[slot].picture != 0; slot = (slot + 1) & Mask) {
        if (slots_[slot].hash != hash) continue;
        const StoredPicture& stored = pictures_[slots_[slot].picture - 1];
        if (stored.words == words) return stored.image;
    }
    QPainter& scratch = Scratch(recording.Size());
    recording.Replay(scratch, DefaultSheetDrawer());
    const QImage& drawn = ImageOf(scratch);
    if (pictures_.size() >= MaxPictures || pictureBytes_ + drawn.sizeInBytes() > MaxPictureBytes) {
        DropPictures();
        slot = hash & Mask;
    }
    pictures_.push_back({words, drawn.copy()});
    pictureBytes_ += drawn.sizeInBytes();
    slots_[slot] = {hash, static_cast<uint32_t>(pictures_.size())};
    return pictures_.back().image;
}

const QImage& CellDrawCache::Played(const CellRecording& recording, const SheetCellDrawer& sheets) {
    QPainter& scratch = Scratch(recording.Size());
    recording.Replay(scratch, sheets);
    return ImageOf(scratch);
}

void CellDrawCache::DropPictures() {
    pictures_.clear();
    pictureBytes_ = 0;
    std::fill(slots_.begin(), slots_.end(), Slot{});
}

void CellDrawCache::Clear() {
    DropPictures();
    fonts_.clear();
    backgrounds_ = {};
}
