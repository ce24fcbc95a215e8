#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "editors/Refusal.h"
#include "model/BlokActies.h"

// One row of the block dialog's actions grid: "Wann", "Was", "Wert", "Aktion", "Wert".
// `loaded` is the action the row was shown from; a row whose texts still read as it showed
// stores that action unchanged, whatever value the names could not express.
struct ActionRow {
    std::array<std::string, 5> cells;
    std::optional<TBLOKAKTIE> loaded;
    bool operator==(const ActionRow&) const = default;
};

// The names that the actions grid offers. Values that are indexes are shown plus 1.
struct ActionNames {
    std::vector<std::string> categories;     // the train categories, 0 "keine"
    std::vector<std::string> locoKinds;      // "Dampf / Diesel", "Elektrisch"
    std::vector<std::string> functionTypes;  // the loco function types by code

    // From the model's tables.
    static ActionNames FromTables();
};

// The choices of the in-place box over cell (row's texts, column); empty where the cell is
// typed into.
std::vector<std::string> ActionChoices(const ActionNames& names,
                                       const std::array<std::string, 5>& row, int column);

// The grid's rows for a list, in list order.
std::vector<ActionRow> ShowActions(const BlockActionList& list, const ActionNames& names);

// The rows back into a list, top to bottom. A row whose "Wann" is no moment name is dropped;
// a row whose "Was" or "Aktion" is no name, or whose value lies outside its kind's range, is
// refused naming the row, and `list` is left as it was.
Validation StoreActions(const std::vector<ActionRow>& rows, const ActionNames& names,
                        BlockActionList& list);
