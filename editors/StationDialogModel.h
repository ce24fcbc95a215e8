#pragma once

#include <array>
#include <optional>
#include <string>
#include <variant>

#include "editors/Refusal.h"
#include "operation/Station.h"

// The fields of the shadow-station dialog as text, the three modes as the combo boxes' items;
// per track row the entry route, first block, exit route and last block, 1-based, "0" none.
struct StationFields {
    static constexpr int Columns = 4;
    using TrackRow = std::array<std::string, Columns>;

    int operatingMode = 0;
    int departureMode = 0;
    int tooLongHandling = 0;
    std::string minimumWait;
    std::string maximumWait;
    std::string entryBlock;
    std::string exitBlock;
    std::string throughTrack;
    std::array<TrackRow, STATION::TrackCapacity> tracks{};
    bool operator==(const StationFields&) const = default;
};

// A field the dialog cannot store; for a grid cell also its track row and column (0..3).
struct StationRefusal {
    Refusal refusal;
    int row = -1;
    int column = -1;
};

// The shadow-station dialog's work without the window: a station as fields, and fields made
// into a station's configuration that is applied only when every field is good.
class StationDialogModel {
  public:
    static constexpr int HighestWait = 3600;  // seconds
    // The grid's columns, after the track number.
    enum Column { EntryRoute = 0, FirstBlock = 1, ExitRoute = 2, LastBlock = 3 };

    explicit StationDialogModel(STATIONS& stations) : stations_(stations) {}

    StationFields Load(int station) const;
    // The station number 1..16 as 0..15; -1 for any other text.
    static int StationOf(const std::string& number);
    // Whether a row holds a track: a first block other than 0.
    static bool IsTrackRow(const StationFields::TrackRow& row);
    // The rows that hold a track but come after an empty row, so take no part in operation.
    static std::array<bool, STATION::TrackCapacity> OutOfOperation(const StationFields& fields);

    using Parsed = std::variant<STATION, StationRefusal>;
    // The configuration the fields give, the track count being the last filled row.
    static Parsed Parse(const StationFields& fields);
    // Parses and applies to station 0..15; in operation between two of its steps.
    std::optional<StationRefusal> Store(int station, const StationFields& fields,
                                        bool inOperation);

  private:
    STATIONS& stations_;
};
