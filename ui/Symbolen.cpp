/*
 * Loads symbol sheets on demand and answers questions about them: the sheet of a role, the symbol
 * size and the panel background. SymbolSheet is the path the size and background functions take;
 * it has LoadStyleSymbols create the group and load the style, then looks the role up. The two
 * global groups share this state, and the sheet pointers handed out stay valid only while their
 * group lives. Drag cursors are read from their files directly, outside the groups.
 */
#include "ui/Symbolen.h"

#include <QPixmap>

#include "model/Log.h"

std::unique_ptr<TSymbolen> StyleSheets;
std::unique_ptr<TSymbolen> PanelSymbols;

namespace {

constexpr int FirstPanelStyle = 4;
constexpr uint32_t Silver = 0xC0C0C0;

bool InGroup(TSymbolen::Group group, int style) {
    // Compares two yes/no answers, so it holds when both sides are panel or both are static:
    // StaticStyles with style 3 gives false == false, a match.
    return (group == TSymbolen::Group::PanelStyles) == (style >= FirstPanelStyle);
}

std::unique_ptr<TSymbolen>& GroupOf(int style) {
    return style < FirstPanelStyle ? StyleSheets : PanelSymbols;
}

}  // namespace

std::unique_ptr<TSymbolen> TSymbolen::Load(Group group) {
    std::unique_ptr<TSymbolen> symbols = Empty();
    // The styles in the table's order: 0, 1, 3, 2 and 4 to 7.
    for (const SymbolSheetEntry& entry : SymbolSheetTable) {
        // Runs once per sheet entry, but LoadStyle does its work at a style's first entry and
        // answers from its flags for the rest.
        if (InGroup(group, entry.style) && !symbols->LoadStyle(entry.style)) return nullptr;
    }
    return symbols;
}

std::unique_ptr<TSymbolen> TSymbolen::Empty() {
    return std::unique_ptr<TSymbolen>(new TSymbolen);
}

bool TSymbolen::LoadStyle(int style) {
    if (style < 0 || style >= static_cast<int>(sheets_.size())) return false;
    // A failed style stays failed for the life of this object; a retry needs a new group.
    if (tried_[style]) return loaded_[style];
    tried_[style] = true;
    for (const SymbolSheetEntry& entry : SymbolSheetTable) {
        if (entry.style != style) continue;
        auto sheet =
            TSelBitmap::Load(SheetFileName(entry), entry.columns, entry.rows, entry.transparent);
        if (!sheet) {
            // Drops the sheets already read, so that a style is either complete or has no sheets
            // at all.
            sheets_[style] = {};
            return false;
        }
        sheets_[style][static_cast<int>(entry.role)] = std::move(sheet);
    }
    loaded_[style] = true;
    return true;
}

const TSelBitmap* TSymbolen::Sheet(int style, SheetRole role) const {
    if (style < 0 || style >= static_cast<int>(sheets_.size())) return nullptr;
    return sheets_[style][static_cast<int>(role)].get();
}

bool LoadStyleSymbols(int style) {
    if (style < 0 || style >= static_cast<int>(SymbolStyles.size())) return false;
    std::unique_ptr<TSymbolen>& group = GroupOf(style);
    // Also covers a group that was freed, or whose full load failed: it starts again with no style
    // tried.
    if (!group) group = TSymbolen::Empty();
    return group->LoadStyle(style);
}

bool LoadStyleSheets() {
    // Replaces the group, so sheet pointers taken earlier for styles 0 to 3 no longer hold.
    StyleSheets = TSymbolen::Load(TSymbolen::Group::StaticStyles);
    return StyleSheets != nullptr;
}

void FreeStyleSheets() {
    StyleSheets.reset();
}

const TSelBitmap* SymbolSheet(int style, SheetRole role) {
    if (!LoadStyleSymbols(style)) return nullptr;
    return GroupOf(style)->Sheet(style, role);
}

void GetSymbolSize(int style, int& width, int& height) {
    const TSelBitmap* track = SymbolSheet(style, SheetRole::Gleis);
    if (track == nullptr) {
        Logger.LogPrint(LOG_EXTRA, "Symbol size invalid: %d", style);
        return;
    }
    width = track->GetCellWidth();
    height = track->GetCellHeight();
}

uint32_t GetPanelBackgroundColour(int style) {
    // Style 7 shows its panels on the background of the photographic style.
    const int source = style == 7 ? 2 : style;
    const TSelBitmap* track = SymbolSheet(source, SheetRole::Gleis);
    // The pixels read below are (1, 1) and (2, 1), which need at least 3 columns and 2 rows.
    if (track == nullptr || track->Picture().width() < 3 || track->Picture().height() < 2)
        return Silver;
    // Red and green of pixel 1 and blue of pixel 2 of the second row: the sheets' background
    // is uniform there.
    const QRgb first = track->Picture().pixel(1, 1);
    const QRgb second = track->Picture().pixel(2, 1);
    // Windows order has red in the lowest byte: red 0x10, green 0x20 and blue 0x30 give 0x302010.
    return static_cast<uint32_t>(qRed(first)) | static_cast<uint32_t>(qGreen(first)) << 8 |
           static_cast<uint32_t>(qBlue(second)) << 16;
}

QCursor LoadDragCursor(int index) {
    if (index < 0 || index >= static_cast<int>(DragCursorPictures.size()))
        return QCursor(Qt::ArrowCursor);
    const DragCursorPicture& picture = DragCursorPictures[index];
    QPixmap pixmap(QString::fromStdString(SymbolFilePath(picture.file)));
    if (pixmap.isNull()) return QCursor(Qt::ArrowCursor);
    return QCursor(pixmap, picture.hotX, picture.hotY);
}
