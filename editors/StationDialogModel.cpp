/*
 * Turns a stored station into the texts of the dialog and the texts back into a station. Stored
 * block, route and track indexes are 0-based with -1 for none, while the texts are 1-based with
 * "0" for none; Shown and ReadElement convert between the two. Store parses into a separate
 * STATION first and hands it to the store only when Parse found nothing to refuse. IsTrackRow and
 * OutOfOperation judge unchecked texts, so they can run while the user is typing.
 */
#include "editors/StationDialogModel.h"

#include "editors/TypedNumber.h"
#include "model/LayoutNumbers.h"

namespace {

// In the order of the Column enum, which indexes it when a grid cell is refused.
const char* const ColumnCaptions[StationFields::Columns] = {
    "Fahrstraße für Einfahrt", "1. Block", "Fahrstraße für Ausfahrt", "Letzter Block"};

// A 1-based number 0..highest as 0-based, -1 for none. An empty grid cell counts as 0.
std::optional<int16_t> ReadElement(const std::string& text, int highest, bool emptyIsNone) {
    int value = 0;
    // Grid cells may be blank; the entry and exit block fields pass false and leave a blank text
    // to ReadWholeNumber.
    if (emptyIsNone && text.find_first_not_of(' ') == std::string::npos) return -1;
    // nullopt means the text is refused, which differs from -1, a valid "none".
    if (!ReadWholeNumber(text, value) || value < 0 || value > highest) return std::nullopt;
    // "1" gives index 0 and "0" gives -1, the reverse of Shown.
    return static_cast<int16_t>(value - 1);
}

std::string Range(int highest) {
    return "0 bis " + std::to_string(highest);
}

// Turns index 4 into "5" and -1 into "0".
std::string Shown(int index) {
    return std::to_string(index < 0 ? 0 : index + 1);
}

}  // namespace

StationFields StationDialogModel::Load(int s) const {
    StationFields fields;
    const STATION* station = stations_.GetStation(s);
    // An unknown station yields the default fields: modes 0, texts empty.
    if (station == nullptr) return fields;
    fields.operatingMode = station->OperatingMode;
    fields.departureMode = station->DepartureMode;
    fields.tooLongHandling = station->TooLongHandling;
    fields.minimumWait = std::to_string(station->MinimumWait);
    fields.maximumWait = std::to_string(station->MaximumWait);
    fields.entryBlock = Shown(station->EntryBlock);
    fields.exitBlock = Shown(station->ExitBlock);
    fields.throughTrack = Shown(station->ThroughTrack);
    for (int t = 0; t < STATION::TrackCapacity; ++t) {
        const StationTrack& track = station->Tracks[t];
        // Without a first block the row is no track, so any routes still stored in it are not
        // shown. Parse reads these four texts back as no track.
        if (track.FirstBlock == -1) {
            fields.tracks[t] = {"", "0", "", "0"};
        } else {
            fields.tracks[t] = {Shown(track.EntryRoute), Shown(track.FirstBlock),
                                Shown(track.ExitRoute), Shown(track.LastBlock)};
        }
    }
    return fields;
}

// 0 is refused here, although it means "none" in other fields: a station always has to be named.
// "1" gives 0.
int StationDialogModel::StationOf(const std::string& number) {
    int value = 0;
    if (!ReadWholeNumber(number, value) || value < 1 || value > STATIONS::StationCount) return -1;
    return value - 1;
}

// Looser than Parse: a block number above BlockCount still counts as a track here, but Parse
// refuses it. Text that is no number makes the row count as empty.
bool StationDialogModel::IsTrackRow(const StationFields::TrackRow& row) {
    int block = 0;
    return ReadWholeNumber(row[FirstBlock], block) && block != 0;
}

std::array<bool, STATION::TrackCapacity> StationDialogModel::OutOfOperation(
    const StationFields& fields) {
    std::array<bool, STATION::TrackCapacity> out{};
    bool gap = false;
    for (int t = 0; t < STATION::TrackCapacity; ++t) {
        const bool track = IsTrackRow(fields.tracks[t]);
        // With rows 1, 2 and 4 filled and row 3 empty, only row 4 is marked. Row 3 sets the gap,
        // which then holds for all later rows; empty rows are never marked.
        out[t] = gap && track;
        gap = gap || !track;
    }
    return out;
}

// Stops at the first bad field, so the user gets one refusal at a time. The station being built is
// local, so a refusal leaves the store untouched.
StationDialogModel::Parsed StationDialogModel::Parse(const StationFields& f) {
    STATION s;
    s.OperatingMode = static_cast<uint8_t>(f.operatingMode);
    s.DepartureMode = static_cast<uint8_t>(f.departureMode);
    s.TooLongHandling = static_cast<uint8_t>(f.tooLongHandling);
    const auto refuse = [](const char* control, const char* caption, const std::string& allowed,
                           int row = -1, int column = -1) {
        return StationRefusal{Refusal{control, caption, allowed}, row, column};
    };

    const auto entry = ReadElement(f.entryBlock, BlockCount, false);
    if (!entry) return refuse("edBvkIn", "Einfahrtblock", Range(BlockCount));
    const auto exit = ReadElement(f.exitBlock, BlockCount, false);
    if (!exit) return refuse("edBvkUit", "Ausfahrtblock", Range(BlockCount));
    s.EntryBlock = *entry;
    s.ExitBlock = *exit;
    int minimum = 0;
    int maximum = 0;
    if (!ReadWholeNumber(f.minimumWait, minimum) || minimum < 0 || minimum > HighestWait)
        return refuse("edWachtTijdMin", "min. Wartezeit (S)", Range(HighestWait));
    // The lower limit is the minimum just read: with a minimum of 30 the refusal says "30 bis
    // 3600". That is why the minimum is checked first.
    if (!ReadWholeNumber(f.maximumWait, maximum) || maximum < minimum || maximum > HighestWait)
        return refuse("edWachtTijdMax", "max. Wartezeit (S)",
                      std::to_string(minimum) + " bis " + std::to_string(HighestWait));
    s.MinimumWait = static_cast<int16_t>(minimum);
    s.MaximumWait = static_cast<int16_t>(maximum);

    s.TrackCount = 0;
    for (int t = 0; t < STATION::TrackCapacity; ++t) {
        const StationFields::TrackRow& row = f.tracks[t];
        StationTrack& track = s.Tracks[t];
        const auto first = ReadElement(row[FirstBlock], BlockCount, true);
        if (!first) return refuse("sgSporen", ColumnCaptions[FirstBlock], Range(BlockCount), t,
                                  FirstBlock);
        // Without a first block the row is no track, whatever its other cells hold.
        if (*first < 0) continue;
        track.FirstBlock = *first;
        for (int column : {EntryRoute, ExitRoute, LastBlock}) {
            // Entry and exit routes are limited by the number of routes, the last block by the
            // number of blocks.
            const int highest = column == LastBlock ? BlockCount : RouteCount;
            const auto value = ReadElement(row[column], highest, true);
            if (!value) return refuse("sgSporen", ColumnCaptions[column], Range(highest), t, column);
            (column == EntryRoute  ? track.EntryRoute
             : column == ExitRoute ? track.ExitRoute
                                   : track.LastBlock) = *value;
        }
        // Rows with a track overwrite the count with their own number, so filled rows 1, 2 and 4
        // give 4: the gap is included.
        s.TrackCount = static_cast<int16_t>(t + 1);
    }

    int through = 0;
    // The range is tested before the index is used, so Tracks[through - 1] stays inside the array.
    // The last test relies on skipped rows still having their default FirstBlock of -1.
    if (!ReadWholeNumber(f.throughTrack, through) || through < 0 || through > STATION::TrackCapacity ||
        (through > 0 && s.Tracks[through - 1].FirstBlock == -1))
        return refuse("edDoorSpoor", "Durchfahrtsgleis", "0 oder ein Gleis des Bahnhofs");
    // 0 becomes -1, no through track.
    s.ThroughTrack = static_cast<int16_t>(through - 1);
    return s;
}

// The station index is not checked here; callers pass 0-based numbers. The result is empty on
// success.
std::optional<StationRefusal> StationDialogModel::Store(int station, const StationFields& fields,
                                                        bool inOperation) {
    Parsed parsed = Parse(fields);
    if (const auto* refusal = std::get_if<StationRefusal>(&parsed)) return *refusal;
    stations_.ApplyConfiguration(station, std::get<STATION>(parsed), inOperation);
    return std::nullopt;
}
