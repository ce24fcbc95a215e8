#pragma once

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "model/Myfont.h"
#include "model/TrackPlan.h"
#include "platform/ThreadCheck.h"
#include "ui/CellRecording.h"
#include "ui/MyFontQt.h"
#include "ui/SymbolSheets.h"
#include "ui/Tselbmp.h"

// A panel font resolved once, with its metrics and the widths of the texts measured in it.
class CachedFont {
  public:
    CachedFont(const TMyFont& description, int style, int pixelSize);

    bool Matches(const TMyFont& description, int style, int pixelSize) const {
        return style_ == style && pixelSize_ == pixelSize && description_ == description;
    }
    const PanelFont& Font() const { return font_; }
    double Height() const { return metrics_.height(); }
    double Width(const QString& text) const;

  private:
    TMyFont description_;
    int style_;
    int pixelSize_;
    PanelFont font_;
    QFontMetricsF metrics_;
    mutable QHash<QString, double> widths_;
};

// Pixel rows kept once however many pictures hold them: pictures of one style share most of
// their rows, and copying from fewer rows keeps more of them in the processor's caches.
class PixelRowStore {
  public:
    // A kept row equal to `row` of `pixels` pixels, valid until Clear.
    const uint32_t* Keep(const uint32_t* row, int pixels);
    void Clear();
    int64_t Bytes() const { return static_cast<int64_t>(blocks_.size()) * BlockBytes; }

  private:
    static constexpr size_t BlockBytes = 256 * 1024;
    std::unordered_multimap<uint64_t, const uint32_t*> rows_;
    std::vector<std::unique_ptr<uint32_t[]>> blocks_;
    size_t usedWords_ = BlockBytes / 4;  // of the last block
};

// A composed cell picture, and its rows for copying.
struct CellPicture {
    QImage image;
    std::vector<const uint32_t*> rows;
};

// What composing cells keeps between calls: the scratch pictures by size, the resolved fonts,
// the recording being made and the composed pictures by their recordings. A picture is looked
// up by its recording's hash and served only when the whole recording matches. Recordings name
// sheets and fonts by address, so everything is dropped when a sheet is made or freed and when
// the fonts are full; a full picture store starts afresh as well. GUI thread only, like all
// drawing: no locks.
class CellDrawCache {
  public:
    // Made on first use, freed before the application goes.
    static CellDrawCache& Instance() { return instance_ ? *instance_ : Create(); }

    // Called before a cell is recorded.
    void StartCell() {
        QUORAILIX_ASSERT_THREAD(guiThread_);
        if (TSelBitmap::Generation() != sheetGeneration_ || fonts_.size() >= MaxFonts)
            StartAfresh();
    }
    CellRecording& Recording() { return recording_; }

    // A painter kept open on a scratch picture of `size`.
    QPainter& Scratch(QSize size);
    const CachedFont& Font(const TMyFont& description, int style, int pixelSize);
    // What the cells of a style 0 to 7 are composed on, read from its sheets once.
    struct StyleSheets {
        QSize symbol;  // GetSymbolSize, 0 x 0 when the style is not loaded
        QRgb background;
        std::array<const TSelBitmap*, SheetRoleCount> sheets;
        // How far a diagonal track's stroke reaches to each side of its centre line, soft edge
        // included, in symbol pixels: measured once on the track sheet.
        double diagonalHalfWidth;
    };
    const StyleSheets& Style(int style) {
        const std::optional<StyleSheets>& known = styles_[style];
        return known ? *known : LoadStyle(style);
    }

    // A plain track cell's picture, or a track end's, depends on its style, glyph and colour
    // group alone: it is found by that key, without recording the cell, once a recording has
    // given it.
    // Styles by plain track glyphs 3 to 18 and track ends 51 to 54 by colour groups.
    static constexpr int PlainTrackKeys = 8 * 20 * 5;
    // The picture kept under `plainTrackKey`, null while there is none. Valid until the next
    // call of Picture or Played.
    const CellPicture* PlainTrack(int plainTrackKey) const {
        const uint32_t picture = plainTracks_[plainTrackKey];
        return picture ? &pictures_[picture - 1].picture : nullptr;
    }

    // Places of a plan's cells, row * RAILPLAN::Columns + column.
    static constexpr int PlanPlaces = RAILPLAN::Rows * RAILPLAN::Columns;
    // The picture of `recording` drawn with the sheets' own Draw: the stored one, or played
    // onto a scratch picture and stored; kept under `plainTrackKey` as well when that is not
    // -1. `planPlace` is the place of the plan cell drawn, -1 for another cell. Valid until
    // the next call.
    const CellPicture& Picture(const CellRecording& recording, int plainTrackKey = -1,
                               int planPlace = -1);
    // The picture of `recording` played through `sheets`, never stored. Valid until the next
    // call.
    const CellPicture& Played(const CellRecording& recording, const SheetCellDrawer& sheets);

    // Drops every font and picture.
    void Clear();

  private:
    static CellDrawCache& Create();
    static void Release();
    void StartAfresh();
    const StyleSheets& LoadStyle(int style);
    void DropPictures();

    static inline CellDrawCache* instance_ = nullptr;

    // A painter kept open on its picture, so that composing a cell starts no painter.
    struct OpenPicture {
        explicit OpenPicture(QSize size) : image(size, QImage::Format_RGB32), painter(&image) {}
        QImage image;
        QPainter painter;
    };
    struct StoredPicture {
        std::vector<uint32_t> words;
        CellPicture picture;
    };

    // A style's single and double cells, with room for a second zoom.
    static constexpr size_t MaxScratches = 6;
    // More than any set of appearances uses at once.
    static constexpr size_t MaxFonts = 64;
    // Several screens full of different cells even in the largest style.
    static constexpr size_t MaxPictures = 4096;
    static constexpr int64_t MaxPictureBytes = int64_t{128} << 20;
    // Open addressing over twice as many slots as pictures; slot 0 means empty.
    static constexpr size_t SlotCount = 2 * MaxPictures;
    struct Slot {
        uint64_t hash = 0;
        uint32_t picture = 0;  // index into pictures_ plus 1
    };

    std::vector<std::unique_ptr<OpenPicture>> scratches_;
    std::vector<std::unique_ptr<CachedFont>> fonts_;
    std::vector<Slot> slots_ = std::vector<Slot>(SlotCount);
    std::vector<StoredPicture> pictures_;
    std::array<uint32_t, PlainTrackKeys> plainTracks_{};  // index into pictures_ plus 1
    // The picture each plan place was served last, index into pictures_ plus 1: a cell drawn
    // again mostly draws the same, and its words are then compared without hashing them.
    std::vector<uint32_t> lastAtPlace_ = std::vector<uint32_t>(PlanPlaces);
    PixelRowStore rows_;
    int64_t pictureBytes_ = 0;  // besides the rows
    CellPicture played_;
    std::array<std::optional<StyleSheets>, 8> styles_;
    uint64_t sheetGeneration_ = 0;
    CellRecording recording_;
    ThreadCheck guiThread_;
};
