#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "editors/Refusal.h"
#include "model/Wissel.h"

class RIJWEGEN;
class STATIONS;
class TBLOKKEN;

// The turnout editor's fields as texts and choices, the form's side of the model.
struct TurnoutFields {
    static constexpr int AddressColumns = 4;  // grid columns 1..4; the three-column grid uses 2
    using AddressCells = std::array<std::string, AddressColumns>;

    int typeRow = 0;
    std::string count;  // "Zahl der Stellungen:"
    std::string name;
    std::vector<AddressCells> addresses;  // one per grid row
    bool bitEntry = false;
    int protocol = 0;
    int bidibType = 0;
    int station = 0;  // "Standard", "1".."4"
    int basic = 0;    // item of the basic-position box
    std::string coupled;
    bool reverse = false;
    std::string dependency;
    std::string pulse;
    bool withoutGroupKey = false;
    bool alwaysSwitch = false;
    std::string ssbGoal;
    bool ssbGoalIsKey = false;
    std::string occupancy;
    bool occupancyOn = true;
    int monitorMode = 0;
    std::array<std::string, WISSELGEGEVENS::MonitorInputCount> monitors;
    std::array<bool, WISSELGEGEVENS::MonitorInputCount> monitorOn{};
    std::string picture;
};

// One row of the address grid: the position it addresses and the record's slot for it.
struct AddressRow {
    std::string position;
    int slot;
    bool used;  // false: shown as "-" and never loaded or stored
};

// "Bearbeiten von Weichen und Signalen" without the window: a copy of one accessory record,
// shown as texts, read back and checked, and stored in one step. Type, station and "Löschen"
// change only the copy, so "Abbruch" leaves the store as it was. GUI thread.
class WisselEditModel {
  public:
    struct Stores {
        WISSELS& turnouts;
        TBLOKKEN* blocks = nullptr;
        RIJWEGEN* routes = nullptr;
        STATIONS* stations = nullptr;
    };
    // `selectrixSlot` tells whether a command-station slot (0..3) speaks Selectrix;
    // `markModified` marks the layout changed.
    WisselEditModel(Stores stores, std::function<bool(int slot)> selectrixSlot,
                    std::function<void()> markModified);

    static constexpr int RecordCount = TurnoutCount;
    static constexpr int MaxOwnPositions = WISSELGEGEVENS::SlotCount;

    // A copy of record n; `kind` is the type proposed for an undefined record.
    void Load(int n, int kind = TURNOUT_NONE);
    int Index() const { return index_; }
    // The first undefined record, -1 when every one is defined.
    int FindFree() const { return stores_.turnouts.FindFreeNumber(0); }
    const WISSELGEGEVENS& Copy() const { return copy_; }
    // The copy as the form shows it.
    TurnoutFields Show() const;

    // The copy takes the type of a type-box row; an own definition takes its count from
    // `count` (2 when that is no number).
    void ApplyType(int row, const std::string& count);
    void SetStation(int item) { copy_.Interface = static_cast<int16_t>(item - 1); }
    // Whether the copy's command station speaks Selectrix.
    bool IsSelectrix() const;

    // The rows of the address grid of the copy's type.
    std::vector<AddressRow> AddressRows() const;
    // The items of the basic-position box: the position names, for turnouts again with "Nur ".
    std::vector<std::string> BasicItems() const;
    std::vector<std::string> PositionNames() const;

    // The form's fields into the copy; a refusal names the field and changes nothing.
    Validation Read(const TurnoutFields& fields);
    // "Löschen" answered OK: the copy becomes a cleared record; with `references` the
    // accessories, blocks, routes and shadow stations that refer to it lose the reference
    // when the copy is stored. The report text of what refers to it.
    std::string Delete(bool references);
    // The copy into the store, the references removed when asked, the layout marked changed.
    void Apply();

  private:
    Stores stores_;
    std::function<bool(int)> selectrixSlot_;
    std::function<void()> markModified_;
    int index_ = 0;
    WISSELGEGEVENS copy_;
    bool removeReferences_ = false;
};

// The output choices of the address grid, "0 (rot)", "1 (grün)", "2", "3", and the bit choices
// "1" to "8" of the Selectrix grid.
const std::vector<std::string>& OutputChoices();
const std::vector<std::string>& BitChoices();
