#pragma once

#include <functional>
#include <string>
#include <vector>

#include "editors/Refusal.h"
#include "model/Rijweg.h"

class TBLOKKEN;

// One row of a list of the route editor: the number typed in the key column and its value.
struct RouteRow {
    std::string key;
    std::string value;
    bool operator==(const RouteRow&) const = default;
};

// "Fahrstraße"'s fields as texts and choices.
struct RouteFields {
    bool startIsKey = false;
    std::string start;
    bool goalIsKey = false;
    std::string goal;
    bool shunting = false;
    int aspect = -1;  // item of "Signalstellung:", -1 none
    std::string speed;
    int releaseMode = 0;
    std::string releaseParameter;
    bool releaseOnOff = false;
    std::vector<RouteRow> path, flank, overlap;  // turnouts: number, position name
    std::string startBlock;
    bool colourStartBlock = false;
    std::vector<RouteRow> blocks;    // block number, direction text
    std::vector<RouteRow> overlapBlocks;  // block number only
    std::string sound;
    std::string macro;
    bool operator==(const RouteFields&) const = default;
};

// The route editor without the window: a working copy of one route, shown as texts, read back
// and checked, and stored in one step under the route store's lock. "Löschen" clears only the
// copy. GUI thread.
class StraatModel {
  public:
    StraatModel(RIJWEGEN& routes, WISSELS& turnouts, TBLOKKEN& blocks,
                std::function<void()> markModified);

    static constexpr int RecordCount = RouteCount;

    void Load(int n);
    int Index() const { return index_; }
    RouteRecord& Copy() { return copy_; }
    const RouteRecord& Copy() const { return copy_; }
    RouteFields Show() const;
    // The position names a turnout row offers; the direction texts a block row offers (none
    // for a block with a fixed direction).
    std::vector<std::string> PositionChoices(const std::string& turnoutKey) const;
    std::vector<std::string> DirectionChoices(const std::string& blockKey) const;
    // The aspects the start signal offers.
    std::vector<std::string> AspectChoices(int start) const;

    Validation Read(const RouteFields& fields);
    void Clear() { ClearRouteRecord(copy_); }
    void Apply();

  private:
    RIJWEGEN& routes_;
    WISSELS& turnouts_;
    TBLOKKEN& blocks_;
    std::function<void()> markModified_;
    int index_ = 0;
    RouteRecord copy_;
};
