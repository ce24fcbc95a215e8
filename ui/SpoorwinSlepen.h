#pragma once

#include <optional>

class QMimeData;

// What the windows of this program drag onto a track window: train numbers (from a block,
// the loco window, the trains window, the timetable editor), the operator's caps, panel
// markers and, in EDIT, turnout numbers. A drag carries its tag and a number in a MIME type of
// this program's own, so a drop from another application is never taken for one of them.
inline constexpr char TrackDragMimeType[] = "application/x-quorailix-track-drag";

// The kind of a drag, the low 8 bits of its tag.
enum TrackDragKind : int {
    DragTrainNumber = 1,
    // The caps 1 to 4 (CapKind) as kinds 2 to 5.
    DragRedCap = 2,
    DragBlueCap = 3,
    DragRedRing = 4,
    DragBlueRing = 5,
    DragPanelMarker = 6,
    DragTurnoutNumber = 7,
};

struct TrackDragTag {
    // The kind in the low 8 bits; for a marker its symbol above them.
    int tag = 0;
    // The train or turnout number; -1 for none.
    int number = -1;

    int Kind() const { return tag & 0xFF; }
    int Symbol() const { return tag / 256; }
    bool operator==(const TrackDragTag&) const = default;
};

// A cap's drag tag and back.
constexpr int CapDragKind(int capKind) {
    return capKind + 1;
}
constexpr int CapOfDragKind(int kind) {
    return kind >= DragRedCap && kind <= DragBlueRing ? kind - 1 : 0;
}
constexpr int MarkerDragTag(int symbol) {
    return symbol * 256 + DragPanelMarker;
}

// The drag's data, for a QDrag, which takes it over.
QMimeData* MakeTrackDragData(const TrackDragTag& drag);
// The drag of this program that the data carries; none for anything else.
std::optional<TrackDragTag> ReadTrackDragData(const QMimeData* data);
