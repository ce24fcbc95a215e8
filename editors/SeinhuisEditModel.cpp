/*
 * Turns one signal-box panel into box texts and back, and stores the outcome. Fields writes the
 * texts, Read checks them and builds a changed copy, and Apply puts that copy in the store. Fields
 * and Read keep no state, so a refusal leaves everything as it was. The texts count rows and
 * columns from 1, CellRect from 0.
 */
#include "editors/SeinhuisEditModel.h"

#include <utility>

#include "editors/NumberFields.h"

namespace {

struct Range {
    const char* control;
    const char* caption;
    int fallback;
    int low;
    int high;
};

// The number of a box, checked against its range.
std::variant<int, Refusal> ReadBox(const QString& text, const Range& range) {
    // The fallback passes through the same check, so it must lie within low and high.
    const int value = ReadCount(text, range.fallback);
    if (value >= range.low && value <= range.high) return value;
    return Refusal{range.control, range.caption,
                   std::to_string(range.low) + " bis " + std::to_string(range.high)};
}

}  // namespace

SeinhuisEditModel::SeinhuisEditModel(TSeinhuizen& panels, std::function<void()> markModified,
                                     std::function<void(int)> repaint)
    : panels_(panels), markModified_(std::move(markModified)), repaint_(std::move(repaint)) {}

PanelFields SeinhuisEditModel::Fields(const TSeinhuis& panel) {
    const auto shown = [](int value) { return QString::number(value); };
    return {QString::fromStdString(panel.Name), shown(panel.CellRect.Top + 1),
            shown(panel.CellRect.Left + 1),     shown(panel.CellRect.Bottom + 1),
            shown(panel.CellRect.Right + 1),    shown(panel.ZoomX),
            shown(panel.ZoomY)};
}

std::variant<TSeinhuis, Refusal> SeinhuisEditModel::Read(TSeinhuis panel,
                                                         const PanelFields& fields) {
    const std::string name = fields.name.toStdString();
    // The limit is in UTF-8 bytes, so an umlaut takes two.
    if (name.size() > MaxNameBytes) {
        return Refusal{"edNaam", "Name", "höchstens " + std::to_string(MaxNameBytes) + " Zeichen"};
    }
    const int rows = TSeinhuizen::PlanRows;
    const int columns = TSeinhuizen::PlanColumns;
    const int zoomLow = TSeinhuizen::MinZoom;
    const int zoomHigh = TSeinhuizen::MaxZoom;
    // The order must match the names unpacked from values below, and it decides which of several
    // bad boxes is reported.
    const std::pair<const QString*, Range> boxes[] = {
        {&fields.top, {"edBoven", "Oben", 1, 1, rows}},
        {&fields.left, {"edLinks", "Links", 1, 1, columns}},
        {&fields.bottom, {"edOnder", "Unten", 20, 1, rows}},
        {&fields.right, {"edRechts", "Rechts", 20, 1, columns}},
        {&fields.zoomX, {"edZoomX", "Zoom X", 100, zoomLow, zoomHigh}},
        {&fields.zoomY, {"edZoomY", "Zoom Y", 100, zoomLow, zoomHigh}},
    };
    int values[std::size(boxes)] = {};
    for (size_t i = 0; i < std::size(boxes); ++i) {
        const auto read = ReadBox(*boxes[i].first, boxes[i].second);
        if (const auto* refusal = std::get_if<Refusal>(&read)) return *refusal;
        values[i] = std::get<int>(read);
    }
    const auto [top, left, bottom, right, zoomX, zoomY] = values;
    // Fallbacks take part too: 30 in Oben with an empty Unten compares 30 with 20 and is refused.
    // Equal edges pass as a single row.
    if (top > bottom) return Refusal{"edOnder", "Unten", "nicht über Oben"};
    if (left > right) return Refusal{"edRechts", "Rechts", "nicht links von Links"};
    panel.Name = name;
    // Left comes before top here: rows 1 to 20 and columns 5 to 60 become {4, 0, 59, 19}.
    panel.CellRect = {left - 1, top - 1, right - 1, bottom - 1};
    panel.ZoomX = static_cast<int16_t>(zoomX);
    panel.ZoomY = static_cast<int16_t>(zoomY);
    return panel;
}

void SeinhuisEditModel::Apply(int panel, const TSeinhuis& edited) {
    TSeinhuis& stored = panels_.Panels[panel];
    // IndexText stays with the stored panel, whatever the edited copy carries, so it is saved
    // before the assignment overwrites it.
    const std::string indexText = stored.IndexText;
    stored = edited;
    stored.IndexText = indexText;
    markModified_();
    repaint_(panel);
}
