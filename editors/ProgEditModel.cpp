/*
 * Turns a macro into numbered text lines and back, and refuses text that cannot be stored. Parse
 * drops the line number, has PROG parse the rest, then lets the opcode decide which store each
 * argument points into and checks the argument against that store's size. Store resolves the typed
 * macro number first, parses the whole memo next and calls StoreProgram last, so a refusal at
 * either earlier step leaves the macro as it was.
 */
#include "editors/ProgEditModel.h"

#include <charconv>

#include "model/LayoutNumbers.h"
#include "model/MessageBoxes.h"

namespace {

// The stores an instruction's number may name.
enum class Element { None, Turnout, Block, Route, Sensor, Loco, Macro };

// The German word a refusal shows for the element, and the highest number it may have; numbers run
// from 1.
struct ElementRange {
    const char* what;
    int highest;
};

ElementRange RangeOf(Element element) {
    switch (element) {
        case Element::Turnout:
            return {"Magnetartikel", TurnoutCount};
        case Element::Block:
            return {"Block", BlockCount};
        case Element::Route:
            return {"Fahrstraße", RouteCount};
        case Element::Sensor:
            return {"Melder", SensorCount};
        case Element::Loco:
            return {"Lok", LocoCount};
        case Element::Macro:
            return {"Makro", PROG::MacroCount};
        case Element::None:
            break;
    }
    return {"", 0};
}

// What the first and the second argument of each opcode name.
struct Names {
    Element a1 = Element::None;
    Element a2 = Element::None;
};

// An argument left at None is not range-checked, so an opcode missing here is stored with whatever
// numbers it was given. A new opcode that names an element needs its case here.
Names NamesOf(int opcode) {
    using E = Element;
    switch (opcode) {
        case MACRO_WSL:
        case MACRO_IFW:
        case MACRO_SSB:  // a signal, in the turnout store
            return {E::Turnout};
        case MACRO_LOK:
        case MACRO_LOKD:
        case MACRO_LLS:
        case MACRO_LHS:
        case MACRO_KER:
        case MACRO_FCN:
        case MACRO_FCND:
        case MACRO_LOKK:
            return {E::Loco};
        case MACRO_STR:
        case MACRO_IFS:
        case MACRO_STRC:
            return {E::Route};
        case MACRO_PMA:
        case MACRO_PMU:
        case MACRO_JMP:
        case MACRO_SMLD:
            return {E::Sensor};
        case MACRO_PRG:
            return {E::Macro};
        case MACRO_BVK:
        case MACRO_LBV:
        case MACRO_LBS:
        case MACRO_IFB:  // its second number is compared with the block's loco + 1
        case MACRO_LBL:
        case MACRO_LBH:
        case MACRO_IFT:
        case MACRO_VPA:
        case MACRO_BFCN:
        case MACRO_IFZ:
        case MACRO_LBVK:
        case MACRO_LBR:
            return {E::Block};
        case MACRO_VPL:
            return {E::Block, E::Block};
        case MACRO_REG:
            // Only the second argument names an element; the first passes unchecked.
            return {E::None, E::Block};
        default:
            return {};
    }
}

// The instruction after the line number the editor shows in front of it.
std::string WithoutLineNumber(const std::string& line) {
    size_t at = 0;
    while (at < line.size() && (line[at] == ' ' || (line[at] >= '0' && line[at] <= '9')))
        ++at;
    return line.substr(at);
}

bool IsBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r") == std::string::npos;
}

std::optional<Refusal> OutsideStore(int line, Element element, int value) {
    if (element == Element::None) return std::nullopt;
    const ElementRange range = RangeOf(element);
    // Zero is refused too, since the numbers the user types count from 1.
    if (value >= 1 && value <= range.highest) return std::nullopt;
    return Refusal{"mmoRegels", "Zeile " + std::to_string(line),
                   std::string(range.what) + " 1 bis " + std::to_string(range.highest)};
}

}  // namespace

std::vector<std::string> ProgEditModel::ShowLines(const Lines& lines) {
    std::vector<std::string> shown;
    for (int i = 0; i < MacroRecord::LineCount; ++i) {
        const MacroInstruction& line = lines[i];
        // The first line starts " 1 ", the tenth "10 ", so the instructions line up. An empty
        // instruction leaves the number alone.
        shown.push_back(FormatText("%2d %s", i + 1,
                                   line.Opcode == MACRO_EMPTY
                                       ? ""
                                       : PROG::FormatInstruction(line).c_str()));
    }
    return shown;
}

std::vector<std::string> ProgEditModel::ShowLines(int macro) const {
    const MacroRecord* record = macros_.GetMacro(macro);
    // A macro without a record is shown as value-initialised lines, so the editor still gets its
    // full set.
    return ShowLines(record ? record->Lines : Lines{});
}

bool ProgEditModel::StartsBySensor(int macro) const {
    const MacroRecord* record = macros_.GetMacro(macro);
    return record != nullptr && record->StartBySensor != 0;
}

int ProgEditModel::MacroOf(const std::string& number) {
    size_t begin = number.find_first_not_of(' ');
    size_t end = number.find_last_not_of(' ');
    if (begin == std::string::npos) return -1;
    int value = 0;
    const char* first = number.data() + begin;
    const char* last = number.data() + end + 1;
    const auto [stop, error] = std::from_chars(first, last, value);
    // The whole trimmed text must be a number: " 7 " gives 6, while "12a" stops before its end and
    // gives -1, as do "0" and "201".
    if (error != std::errc() || stop != last || value < 1 || value > PROG::MacroCount) return -1;
    return value - 1;
}

ProgEditModel::Parsed ProgEditModel::Parse(const std::vector<std::string>& memo) {
    // A memo shorter than the array leaves the remaining instructions value-initialised.
    Lines lines{};
    for (size_t i = 0; i < memo.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        const std::string text = WithoutLineNumber(memo[i]);
        if (i >= lines.size()) {
            // Surplus lines that are blank, or hold just a number, are tolerated; the first one
            // with other text is refused.
            if (IsBlank(text)) continue;
            return LineRefusal{number, Refusal{"mmoRegels", "Zeile " + std::to_string(number),
                                               "höchstens 30 Zeilen"}};
        }
        MacroInstruction& line = lines[i];
        // A syntax error carries no Refusal, which tells it apart from the range errors below.
        if (!PROG::ParseInstruction(text, line)) return LineRefusal{number, std::nullopt};
        const Names names = NamesOf(line.Opcode);
        if (auto refusal = OutsideStore(number, names.a1, line.A1))
            return LineRefusal{number, refusal};
        if (auto refusal = OutsideStore(number, names.a2, line.A2))
            return LineRefusal{number, refusal};
    }
    return lines;
}

std::variant<int, Refusal, LineRefusal> ProgEditModel::Store(
    const std::string& number, const std::vector<std::string>& memo, bool startBySensor) {
    const int macro = MacroOf(number);
    if (macro < 0) return Refusal{"edMacroInEdit", "Makro", "1 bis 200"};
    const Parsed parsed = Parse(memo);
    if (const auto* refusal = std::get_if<LineRefusal>(&parsed)) return *refusal;
    // Reached only with a complete, checked set of lines, so the macro is replaced as a whole.
    macros_.StoreProgram(macro, std::get<Lines>(parsed), startBySensor);
    return macro;
}
