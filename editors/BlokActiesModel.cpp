/*
 * Turns block actions into the five texts of a grid row and back again. ShowActions writes each
 * action through Cells and keeps the action itself beside the texts; StoreActions reads the rows,
 * takes an untouched one from that kept action and parses the others. Which texts a value column
 * accepts depends on the name in the column before it, which WhoValueKind and ActionValueKind
 * translate into a name list or a number range. Indexes are stored from 0 and shown from 1.
 */
#include "editors/BlokActiesModel.h"

#include <QString>
#include <iterator>

#include "model/TrainCategories.h"
#include "operation/Lok.h"

namespace {

// Highest numbers as the user types them, counted from 1; the stored value is one less, so train
// 64 is stored as 63.
constexpr int TrainNumbers = 64;
constexpr int SoundNumbers = 999;
constexpr int FunctionNumbers = 32;
constexpr int MacroNumbers = 200;

// The array length is deduced from the argument, so a table can grow without a count to keep in
// step here.
template <size_t N>
std::vector<std::string> Names(const char* const (&names)[N]) {
    return {std::begin(names), std::end(names)};
}

// The first name equal to the text, letter case ignored, as a string list finds it; -1.
int Find(const std::vector<std::string>& names, const std::string& text) {
    const QString wanted = QString::fromStdString(text);
    for (size_t k = 0; k < names.size(); ++k)
        if (QString::fromStdString(names[k]).compare(wanted, Qt::CaseInsensitive) == 0)
            return static_cast<int>(k);
    return -1;
}

// An index outside the list is shown as its number plus 1: index 7 in a list of two names reads
// "8". ReadValue would not find that text among the names, so such a row survives only as long as
// it is left untouched.
std::string NameOr(const std::vector<std::string>& names, int index) {
    return index >= 0 && index < static_cast<int>(names.size()) ? names[index]
                                                                : std::to_string(index + 1);
}

bool NamesFunctionType(int action) {
    return action == BLAA_FUNCTION_ON || action == BLAA_FUNCTION_OFF;
}

// What a value column holds for a who kind or an action: a name list, or numbers 1..count.
struct ValueKind {
    // Borrowed from the ActionNames passed in, which has to outlive this object; null means the
    // value is a number.
    const std::vector<std::string>* names = nullptr;
    int count = 0;  // 0: any text, "-" being none
};

// A `who` of -1, from a text that is no name, ends in the default too and so offers no list.
ValueKind WhoValueKind(int who, const ActionNames& names) {
    switch (who) {
        case BLAW_CATEGORY:
            return {&names.categories};
        case BLAW_LOCO_TYPE:
            return {&names.locoKinds};
        case BLAW_TRAIN:
            return {nullptr, TrainNumbers};
        case BLAW_LOCO:
            return {nullptr, LocoCount};
        default:
            return {};
    }
}

// Actions not listed here take a number from 1 to 999.
ValueKind ActionValueKind(int action, const ActionNames& names) {
    switch (action) {
        case BLAA_FUNCTION_ON:
        case BLAA_FUNCTION_OFF:
            return {&names.functionTypes};
        case BLAA_OUTPUT_ON:
        case BLAA_OUTPUT_OFF:
            return {nullptr, FunctionNumbers};
        case BLAA_START_MACRO:
            return {nullptr, MacroNumbers};
        default:
            return {nullptr, SoundNumbers};
    }
}

// A value cell read by its kind; false when the kind does not allow it.
bool ReadValue(const std::string& text, const ValueKind& kind, int& value) {
    if (kind.names != nullptr) {
        value = Find(*kind.names, text);
        return value >= 0;
    }
    // With a count of 64, "12" gives 11, while "0", "65" and "abc" are refused. With a count of 0
    // everything passes, and "-" gives -1.
    bool ok = false;
    const int number = QString::fromStdString(text).trimmed().toInt(&ok);
    value = (ok ? number : 0) - 1;
    return kind.count == 0 || (ok && number >= 1 && number <= kind.count);
}

// StoreActions compares a row with this same output to find out whether it was edited, so equal
// actions must give equal texts.
std::array<std::string, 5> Cells(const TBLOKAKTIE& action, const ActionNames& names) {
    const auto who = Names(BlockActionWhoNames);
    const auto kinds = Names(BlockActionKindNames);
    std::string whoValue = std::to_string(action.WhoValue + 1);
    // Everyone needs no further value, so a dash stands in the cell; ReadValue turns it into -1 if
    // the row is edited elsewhere.
    if (action.Who == BLAW_ALL) whoValue.assign(1, '-');
    if (action.Who == BLAW_CATEGORY) whoValue = NameOr(names.categories, action.WhoValue);
    if (action.Who == BLAW_LOCO_TYPE) whoValue = NameOr(names.locoKinds, action.WhoValue);
    return {NameOr(Names(BlockActionMomentNames), action.Moment), NameOr(who, action.Who), whoValue,
            NameOr(kinds, action.Action),
            NamesFunctionType(action.Action) ? NameOr(names.functionTypes, action.ActionValue)
                                             : std::to_string(action.ActionValue + 1)};
}

}  // namespace

ActionNames ActionNames::FromTables() {
    // The position of a name in each list is the stored value, so the tables' order has to be
    // kept.
    ActionNames names;
    for (int c = 0; c < TrainCategoryList::Count; ++c)
        names.categories.push_back(TrainCategories.GetName(c));
    names.locoKinds = Names(LocoKindNames);
    for (const LocoFunctionType& type : LocoFunctionTypes)
        names.functionTypes.push_back(type.Name);
    return names;
}

std::vector<std::string> ActionChoices(const ActionNames& names,
                                       const std::array<std::string, 5>& row, int column) {
    switch (column) {
        case 0:
            return Names(BlockActionMomentNames);
        case 1:
            return Names(BlockActionWhoNames);
        case 2: {
            // The choices follow the name now in the "Was" cell, not the one the row was loaded
            // with.
            const ValueKind kind = WhoValueKind(Find(Names(BlockActionWhoNames), row[1]), names);
            return kind.names != nullptr ? *kind.names : std::vector<std::string>{};
        }
        case 3:
            return Names(BlockActionKindNames);
        case 4: {
            const int action = Find(Names(BlockActionKindNames), row[3]);
            return NamesFunctionType(action) ? names.functionTypes : std::vector<std::string>{};
        }
        default:
            return {};
    }
}

std::vector<ActionRow> ShowActions(const BlockActionList& list, const ActionNames& names) {
    std::vector<ActionRow> rows;
    for (const TBLOKAKTIE& action : list)
        rows.push_back({Cells(action, names), action});
    return rows;
}

Validation StoreActions(const std::vector<ActionRow>& rows, const ActionNames& names,
                        BlockActionList& list) {
    // Filled on the side and moved into `list` only after the last row has passed.
    BlockActionList stored;
    for (size_t k = 0; k < rows.size(); ++k) {
        const ActionRow& row = rows[k];
        const std::string rowName = "Aktion " + std::to_string(k + 1);
        const int moment = Find(Names(BlockActionMomentNames), row.cells[0]);
        // Tested before the other cells, so an emptied row is skipped instead of being refused for
        // its missing names.
        if (moment < 0) continue;
        // Has to come before the checks: a stored train index of 70 shows as "71", which ReadValue
        // would refuse against the limit of 64, yet the untouched row must keep it.
        if (row.loaded && Cells(*row.loaded, names) == row.cells) {
            stored.push_back(*row.loaded);
            continue;
        }
        const int who = Find(Names(BlockActionWhoNames), row.cells[1]);
        if (who < 0) return Refusal{"sgAkties", rowName + ", Was", "einer der Namen der Liste"};
        const int action = Find(Names(BlockActionKindNames), row.cells[3]);
        if (action < 0)
            return Refusal{"sgAkties", rowName + ", Aktion", "einer der Namen der Liste"};
        int whoValue = 0;
        const ValueKind whoKind = WhoValueKind(who, names);
        // A kind with count 0 and no names accepts any text, so the message never reads "1 bis 0".
        if (!ReadValue(row.cells[2], whoKind, whoValue))
            return Refusal{"sgAkties", rowName + ", Wert von " + row.cells[1],
                           whoKind.names ? "einer der Namen der Liste"
                                         : "1 bis " + std::to_string(whoKind.count)};
        int actionValue = 0;
        const ValueKind actionKind = ActionValueKind(action, names);
        if (!ReadValue(row.cells[4], actionKind, actionValue))
            return Refusal{"sgAkties", rowName + ", Wert von " + row.cells[3],
                           actionKind.names ? "einer der Namen der Liste"
                                            : "1 bis " + std::to_string(actionKind.count)};
        AppendBlockAction(stored, moment, who, whoValue, action, actionValue);
    }
    list = std::move(stored);
    return std::nullopt;
}
