#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "editors/BlokActiesModel.h"
#include "editors/Refusal.h"
#include "model/Blok.h"

// The block dialog's controls as values: texts of the edit boxes (UTF-8), item indexes of the
// combo boxes, check marks. Pairs are indexed by direction, 0 right to left, 1 left to right;
// the release sensors and exit signals by the end the train leaves at, 0 left, 1 right.
struct BlockFields {
    // The sensor-level boxes.
    static constexpr int LevelOn = 0;
    static constexpr int LevelOff = 1;
    static constexpr int LevelCm = 2;
    // `cbRijrichting`'s stub items.
    static constexpr int StubLeft = 3;
    static constexpr int StubRight = 4;
    // The empty fourth item of the departure boxes: a rule the names do not hold.
    static constexpr int DepartureUnnamed = 3;

    int blockType = 0;
    std::string name;
    int direction = 0;
    int defaultDirection = 0;
    bool showSymbol = false;
    int contactType = 0;
    std::string length;
    int alignment = 0;
    bool noBraking = false;
    bool directStop = false;
    bool dropsAfterLeaving = false;
    std::string releasePause;
    std::string departurePause;
    std::array<std::string, 2> occupancy, brake, stop, release, entrySignal, exitSignal;
    std::array<int, 2> brakeLevel{}, stopLevel{}, releaseLevel{};
    std::string illuminationTurnout;
    int illuminationPosition = 0;
    std::string detector;
    bool detectorOccupancy = false;
    int tachoType = 0;
    std::string measuringStart, measuringEnd, measuringDistance;

    bool automatic = false;
    bool catenary = false;
    std::array<std::string, 2> maxSpeed, minDwell, maxDwell;
    std::array<bool, 2> longTrain{};
    std::array<int, 2> departureRule{};

    bool operator==(const BlockFields&) const = default;
};

// Which right-to-left and left-to-right fields a direction item uses.
struct DirectionUse {
    std::array<bool, 2> entry;  // occupancy, entry signal, stop and brake of the direction
    std::array<bool, 2> exit;   // the exit signal at the left / right end
};
DirectionUse UseOfDirection(int item);

// The block dialog's work without its widgets. It edits a copy of one block: showing turns the
// copy into fields, taking validates fields and actions and writes them into the copy, and
// Apply hands the copy to the block store in one step. The rule grids, "Kopieren" and
// "Löschen" change the copy at once. GUI thread.
class BlokgegevensModel {
  public:
    // `selectrixFirstSlot`: the first command-station slot holds a Selectrix product, whose
    // detectors report no occupancy.
    BlokgegevensModel(TBLOKKEN& blocks, std::function<bool()> selectrixFirstSlot);

    // A fresh copy of block n (0..999).
    void Load(int n);
    int Current() const { return current_; }
    const BlockRecord& Copy() const { return copy_; }

    BlockFields Fields() const;
    std::vector<ActionRow> Actions() const { return ShowActions(copy_.Actions, names_); }
    const ActionNames& Names() const { return names_; }
    bool DetectorIsSelectrix() const { return selectrixFirstSlot_(); }

    // Validates everything shown; a refusal names the field and leaves the copy as it was.
    Validation Take(const BlockFields& fields, const std::vector<ActionRow>& actions);
    // The copy into the store: configuration only, one notification.
    void Apply() const { blocks_.ApplyConfiguration(current_, copy_); }

    // The rule grids: rows 0..4 flip their bit of category 1..16; row 5 is the probability.
    void ToggleRule(int direction, int row, int category);
    // The probability text as typed: not a number counts 100; outside 0..100 it is refused and
    // the copy keeps its value.
    Validation SetProbability(int direction, int category, const std::string& text);
    // The page change: both directions' speeds, stops and over-long flags into the copy, with
    // the storing defaults for text that is not a number.
    void TakeDirectionPages(const BlockFields& fields);
    // "Kopieren" on the page of `to`: speeds, stops, over-long flag and rule words from the
    // other direction.
    void CopyDirection(int to);
    // "Löschen": the copy gets the block defaults.
    void Clear();

  private:
    TBLOKKEN& blocks_;
    std::function<bool()> selectrixFirstSlot_;
    ActionNames names_ = ActionNames::FromTables();
    int current_ = 0;
    BlockRecord copy_;
};
