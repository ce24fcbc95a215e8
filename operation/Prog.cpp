/*
 * Translates macro lines between text and MacroInstruction and keeps the macros themselves, their
 * variables and their run state. Both directions of the translation work from the same two tables:
 * a word's place in MacroVocabulary gives the opcode, and the opcode's row in OpcodeForms says how
 * each operand is read and written. Macros sit in optional slots whose index is also the index of
 * the sensor that can start them, so inserting or removing sensors moves macros too. Calls that
 * replace, move or list the slots hold tickLock_ while they do it.
 */
#include "operation/Prog.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "model/AutomationWake.h"
#include "platform/BinaryFile.h"

// The order is the meaning: the mnemonic of opcode k is at k, its keyword at k + 51, and the
// constants below name the places of the other words. A word inserted anywhere but the end shifts
// all that follow, so those constants must move with it.
const std::array<const char*, MacroVocabularySize> MacroVocabulary = {
    // Mnemonics of opcodes 0..50.
    "", "WSL", "LOK", "STR", "PMA", "PMU", "PSE", "JMP", "GTO", "BEL", "STP", "LET", "INC", "DEC",
    "IFV", "IFG", "IFW", "IFS", "IFK", "KNP", "PRG", "END", "BVK", "LBV", "LBS", "IFB", "VPL",
    "LBL", "LBH", "LLS", "LHS", "IFT", "VPA", "CMD", "CMD", "CMD", "REG", "STRC", "LOKD", "PLAY",
    "KER", "FCN", "FCND", "BFCN", "SMLD", "PSEM", "IFZ", "LOKK", "LBVK", "LBR", "SSB",
    // Keywords of opcodes 0..50.
    "", "switch", "lok", "route", "contact", "contact", "pause", "ifcontact", "goto", "bel", "stop",
    "let", "inc", "dec", "ifvar", "ifvarg", "ifswitch", "ifroute", "ifbutton", "button", "start",
    "end", "block", "blockspeed", "blockspeedprev", "iflok", "blockmove", "blockspeedslow",
    "blockspeedfast", "lokspeedslow", "lokspeedfast", "ifblock", "blockmoveauto", "command",
    "command", "command", "controller", "checkroute", "lokdirect", "play", "dir", "function",
    "function", "blockfunction", "setcontact", "pausem", "iftrain", "lokkmh", "blockspeedkmh",
    "blockdir", "signalssb",
    // Turnout positions: g, r, l, d; then with "a", with "b" (locked), with "ab" (locked).
    "g", "r", "l", "d", "ga", "ra", "la", "da", "gb", "rb", "lb", "db", "gab", "rab", "lab", "dab",
    "free", "", "lock", "unlock", "off", "on", "L", "R"};

namespace {

constexpr int KeywordOffset = 51;
constexpr int FirstPositionWord = 102;
constexpr int FreeWord = 118;
constexpr int LockWord = 120;
constexpr int UnlockWord = 121;
constexpr int OffWord = 122;
constexpr int OnWord = 123;
constexpr int LeftWord = 124;
constexpr int RightWord = 125;
constexpr int FirstLockedPosition = 8;  // "gb" .. "dab" lock the turnout
// Longer words are cut to this when returned, though the position still moves past the whole word.
constexpr size_t MaxWordLength = 256;

// How one argument is written and read.
enum class Arg : uint8_t {
    None,
    Number,          // within the argument's range
    Letter,          // a variable A..Z, stored 0..25
    OnOff,           // "off" 0, "on" 1
    LeftRight,       // "L" 0, "R" 1
    AnyOnOff,        // "on" 1, any other word or none 0
    TestPosition,    // a position word (its index 0..16) or a number 1..100 (stored - 1)
    SwitchPosition,  // a position word or a number with "lock"/"unlock"; fills A2 and A3
    ContactState,    // none or "on": opcode 4, "off": opcode 5; not stored
    FunctionSwitch,  // none: opcode 41; "on"/"off": opcode 42 with A3 1 or 0
};

// The range matters only for Arg::Number and by default admits every int16_t. Other kinds carry
// their limits in ReadArg.
struct ArgForm {
    Arg kind = Arg::None;
    int16_t min = INT16_MIN;
    int16_t max = INT16_MAX;
};

using OpcodeForm = std::array<ArgForm, 3>;

constexpr ArgForm Num{Arg::Number};
constexpr ArgForm Line{Arg::Number, 1, 30};
constexpr ArgForm Loco250{Arg::Number, 1, 250};
constexpr ArgForm Loco249{Arg::Number, 1, 249};
constexpr ArgForm Step127{Arg::Number, 0, 127};
constexpr ArgForm Positive{Arg::Number, 1};
constexpr ArgForm NonNegative{Arg::Number, 0};
constexpr ArgForm Letter{Arg::Letter};
constexpr ArgForm OnOff{Arg::OnOff};
constexpr ArgForm Macro{Arg::Number, 1, 200};
constexpr ArgForm Step126{Arg::Number, 0, 126};
constexpr ArgForm Controller{Arg::Number, 1, 16};
constexpr ArgForm Block999{Arg::Number, 1, 999};
constexpr ArgForm ZeroOrOne{Arg::Number, 0, 1};
constexpr ArgForm LeftRight{Arg::LeftRight};
constexpr ArgForm AnyOnOff{Arg::AnyOnOff};
constexpr ArgForm TestPosition{Arg::TestPosition};
constexpr ArgForm SwitchPosition{Arg::SwitchPosition};
constexpr ArgForm ContactState{Arg::ContactState};
constexpr ArgForm FunctionSwitch{Arg::FunctionSwitch};

// The row is the opcode, and the three columns belong to A1, A2 and A3. SwitchPosition in the
// second column also fills A3, so the third must stay None there. Rows 34 and 35 serve only for
// writing, because the text search stops at the first command entry and counts its numbers
// instead.
const std::array<OpcodeForm, MacroOpcodeCount> OpcodeForms = {{
    {},                              // 0
    {Num, SwitchPosition},           // 1 WSL
    {Loco250, Step127},              // 2 LOK
    {Positive, OnOff},               // 3 STR
    {Num, ContactState},             // 4 PMA
    {Num, ContactState},             // 5 PMU
    {Num},                           // 6 PSE
    {Num, Line},                     // 7 JMP
    {Line},                          // 8 GTO
    {Num},                           // 9 BEL
    {},                              // 10 STP
    {Letter, Num},                   // 11 LET
    {Letter},                        // 12 INC
    {Letter},                        // 13 DEC
    {Letter, Num, Line},             // 14 IFV
    {Letter, Num, Line},             // 15 IFG
    {Num, TestPosition, Line},       // 16 IFW
    {Num, OnOff, Line},              // 17 IFS
    {Num, OnOff, Line},              // 18 IFK
    {Positive, OnOff},               // 19 KNP
    {Macro},                         // 20 PRG
    {},                              // 21 END
    {Positive, OnOff},               // 22 BVK
    {Num, Step126},                  // 23 LBV
    {Num},                           // 24 LBS
    {Num, Num, Line},                // 25 IFB
    {Num, Num},                      // 26 VPL
    {Num},                           // 27 LBL
    {Num},                           // 28 LBH
    {Num},                           // 29 LLS
    {Num},                           // 30 LHS
    {Num, Line},                     // 31 IFT
    {Num, LeftRight},                // 32 VPA
    {Num},                           // 33 CMD
    {Num, Num},                      // 34 CMD
    {Num, Num, Num},                 // 35 CMD
    {Controller, Num},               // 36 REG
    {Positive, OnOff},               // 37 STRC
    {Loco250, Step127},              // 38 LOKD
    {Num},                           // 39 PLAY
    {Loco249},                       // 40 KER
    {Loco249, Num, FunctionSwitch},  // 41 FCN
    {Loco249, Num, OnOff},           // 42 FCND
    {Loco249, Num, AnyOnOff},        // 43 BFCN
    {Num, ZeroOrOne},                // 44 SMLD
    {Num},                           // 45 PSEM
    {Num, Num, Line},                // 46 IFZ
    {Loco250, NonNegative},          // 47 LOKK
    {Num, NonNegative},              // 48 LBVK
    {Block999},                      // 49 LBR
    {Num},                           // 50 SSB
}};

// Brackets and commas are worth no more than blanks, so "lok(5, 20)" and "lok 5 20" read alike.
// Line ends are not skipped, which keeps operands from being taken out of the next line.
bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == '(' || c == ')' || c == ',';
}
bool EndsWord(char c) {
    return IsSeparator(c) || c == '\r' || c == '\n';
}

bool EqualIgnoringCase(const std::string& a, const char* b) {
    const size_t length = std::strlen(b);
    if (a.size() != length) return false;
    for (size_t i = 0; i < length; ++i) {
        // The casts matter for umlauts: tolower is undefined for a negative char.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The vocabulary entry first..last that the word is; -1.
int FindWord(const std::string& word, int first, int last) {
    // The first match wins where words repeat. The ranges passed in leave out the empty entry
    // between "free" and "lock", so a missing word gives -1.
    for (int k = first; k <= last; ++k) {
        if (EqualIgnoringCase(word, MacroVocabulary[k])) return k;
    }
    return -1;
}

int OnOffValue(const std::string& word) {
    const int k = FindWord(word, OffWord, OnWord);
    return k < 0 ? -1 : k - OffWord;
}

// Works on its own copy of the position, so looking ahead consumes nothing.
bool IsNumberStart(const std::string& text, size_t pos) {
    while (pos < text.size() && IsSeparator(text[pos]))
        ++pos;
    return pos < text.size() &&
           (std::isdigit(static_cast<unsigned char>(text[pos])) || text[pos] == '-');
}

// Reads one argument into `value` (and for a switch position also A3 into `extra`); the
// opcode may change by a following word.
bool ReadArg(const std::string& text, size_t& pos, const ArgForm& form, int16_t& opcode,
             int16_t& value, int16_t& extra) {
    // On failure value may already hold a useless number; ParseInstruction reads into a local
    // instruction and drops it. A word that has to be there fails when missing, since an empty
    // word matches nothing.
    switch (form.kind) {
        case Arg::None:
            return true;
        case Arg::Number:
            return PROG::NextNumber(text, pos, value) && value >= form.min && value <= form.max;
        case Arg::Letter: {
            const std::string word = PROG::NextWord(text, pos);
            if (word.size() != 1 || !std::isalpha(static_cast<unsigned char>(word[0])))
                return false;
            value = static_cast<int16_t>(std::toupper(static_cast<unsigned char>(word[0])) - 'A');
            return true;
        }
        case Arg::OnOff:
            value = static_cast<int16_t>(OnOffValue(PROG::NextWord(text, pos)));
            return value >= 0;
        case Arg::LeftRight: {
            const int k = FindWord(PROG::NextWord(text, pos), LeftWord, RightWord);
            value = static_cast<int16_t>(k - LeftWord);
            return k >= 0;
        }
        case Arg::AnyOnOff:
            value = OnOffValue(PROG::NextWord(text, pos)) == 1 ? 1 : 0;
            return true;
        case Arg::TestPosition:
        case Arg::SwitchPosition: {
            const bool test = form.kind == Arg::TestPosition;
            if (IsNumberStart(text, pos)) {
                // Numbers are written from 1 and stored from 0. "switch(12, 3, lock)" stores A2 =
                // 2 and A3 = 1; without a following word A3 is 0, and a word other than the two
                // lock words is refused.
                if (!PROG::NextNumber(text, pos, value) || value < 1 || value > 100) return false;
                --value;
                if (test) return true;
                const std::string word = PROG::NextWord(text, pos);
                const int k = word.empty() ? 0 : FindWord(word, LockWord, UnlockWord);
                extra = static_cast<int16_t>(k == LockWord ? 1 : k == UnlockWord ? 2 : 0);
                return k >= 0;
            }
            // A test keeps the full index, so "rb" is stored as 9. A switch command splits it: 9 %
            // 4 = 1 is the position and 9 >= 8 sets A3 to 1 for locked. "ra" has index 5 and so
            // gives position 1 without the lock. "free" becomes position 0 with A3 = 2.
            const int k = FindWord(PROG::NextWord(text, pos), FirstPositionWord, FreeWord);
            if (k < 0) return false;
            const int index = k - FirstPositionWord;
            if (test) {
                value = static_cast<int16_t>(index);
            } else if (k == FreeWord) {
                value = 0;
                extra = 2;
            } else {
                value = static_cast<int16_t>(index % 4);
                extra = index >= FirstLockedPosition ? 1 : 0;
            }
            return true;
        }
        // The state lives in the opcode alone, so "contact(5, off)" changes opcode 4 to 5 and
        // leaves value as it was.
        case Arg::ContactState: {
            const std::string word = PROG::NextWord(text, pos);
            if (word.empty()) return true;
            const int on = OnOffValue(word);
            if (on >= 0) opcode = on ? MACRO_PMA : MACRO_PMU;
            return on >= 0;
        }
        case Arg::FunctionSwitch: {
            const std::string word = PROG::NextWord(text, pos);
            if (word.empty()) return true;
            const int on = OnOffValue(word);
            if (on < 0) return false;
            // The keyword "function" is found as opcode 41; a state word moves it to the form that
            // stores the state in A3.
            opcode = MACRO_FCND;
            value = static_cast<int16_t>(on);
            return true;
        }
    }
    return false;
}

// The command keyword takes one to three numbers, their count choosing the opcode.
bool ReadCommandNumbers(const std::string& text, size_t& pos, MacroInstruction& line) {
    int16_t* args[] = {&line.A1, &line.A2, &line.A3};
    int count = 0;
    // Stops at the first operand that is not a number or after the third. "cmd(5, 7)" fills A1 and
    // A2 and takes the opcode one above MACRO_CMD1; no number at all is refused.
    while (count < 3 && IsNumberStart(text, pos)) {
        if (!PROG::NextNumber(text, pos, *args[count])) return false;
        ++count;
    }
    line.Opcode = static_cast<int16_t>(MACRO_CMD1 + count - 1);
    return count > 0;
}

// An empty result means the operand is left out. The whole line is passed in because a lock word
// comes from A3 and a contact's state from the opcode. Positions are written as numbers whatever
// word was read: a tested "rb", stored as 9, comes out as 10 and reads back as 9.
std::string FormatArg(const MacroInstruction& line, const ArgForm& form, int16_t value) {
    switch (form.kind) {
        case Arg::Number:
            return std::to_string(value);
        case Arg::Letter:
            return std::string(1, value >= 0 && value < PROG::VariableCount ? 'A' + value : '?');
        case Arg::OnOff:
        case Arg::AnyOnOff:
            return MacroVocabulary[value ? OnWord : OffWord];
        case Arg::LeftRight:
            return MacroVocabulary[value ? RightWord : LeftWord];
        case Arg::TestPosition:
            return std::to_string(value + 1);
        case Arg::SwitchPosition:
            return std::to_string(value + 1) +
                   (line.A3 == 1   ? std::string(", ") + MacroVocabulary[LockWord]
                    : line.A3 == 2 ? std::string(", ") + MacroVocabulary[UnlockWord]
                                   : std::string());
        case Arg::ContactState:
            return MacroVocabulary[line.Opcode == MACRO_PMA ? OnWord : OffWord];
        case Arg::None:
        case Arg::FunctionSwitch:
            break;
    }
    return std::string();
}

}  // namespace

// The token must be a number from end to end, so "12a" and a lone "-" fail, as does 40000, which
// is beyond int16_t. On failure value stays untouched, but pos has already moved past the token.
bool PROG::NextNumber(const std::string& text, size_t& pos, int16_t& value) {
    while (pos < text.size() && IsSeparator(text[pos]))
        ++pos;
    const size_t start = pos;
    while (pos < text.size() && !EndsWord(text[pos]))
        ++pos;
    const std::string token = text.substr(start, pos - start);
    if (token.empty()) return false;
    char* end = nullptr;
    const long number = std::strtol(token.c_str(), &end, 10);
    if (*end != '\0' || !std::isdigit(static_cast<unsigned char>(token.back())) ||
        number < INT16_MIN || number > INT16_MAX)
        return false;
    value = static_cast<int16_t>(number);
    return true;
}

// Returns an empty string at the end of the text or line, which callers take as an operand left
// out.
std::string PROG::NextWord(const std::string& text, size_t& pos) {
    while (pos < text.size() && IsSeparator(text[pos]))
        ++pos;
    const size_t start = pos;
    while (pos < text.size() && !EndsWord(text[pos]))
        ++pos;
    return text.substr(start, std::min(pos - start, MaxWordLength));
}

// Opcode 1 with A1 = 12, A2 = 2 and A3 = 1 gives "switch(12, 3, lock)". The keyword is written
// even if the line was typed as a mnemonic, and the brackets disappear when no operand has text.
std::string PROG::FormatInstruction(const MacroInstruction& line) {
    if (line.Opcode < 0 || line.Opcode >= MacroOpcodeCount) return "(unknown command)";
    const OpcodeForm& form = OpcodeForms[line.Opcode];
    const int16_t values[] = {line.A1, line.A2, line.A3};
    std::string text = MacroVocabulary[line.Opcode + KeywordOffset];
    std::string args;
    for (int i = 0; i < 3; ++i) {
        const std::string arg = FormatArg(line, form[i], values[i]);
        if (arg.empty()) continue;
        args += (args.empty() ? "" : ", ") + arg;
    }
    return args.empty() ? text : text + "(" + args + ")";
}

// Line is emptied first and filled only on success, so after a refusal it holds an empty
// instruction and not its old content. Blank text is accepted as opcode 0, whose vocabulary entry
// is the empty word.
bool PROG::ParseInstruction(const std::string& text, MacroInstruction& line) {
    line = MacroInstruction();
    size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
    const size_t start = pos;
    while (pos < text.size() && !EndsWord(text[pos]))
        ++pos;
    const std::string word = text.substr(start, pos - start);

    int16_t opcode = -1;
    // The lowest opcode wins when several share a word: "contact" gives 4, "command" 33 and
    // "function" 41. The operands then settle the final opcode.
    for (int k = 0; k < MacroOpcodeCount && opcode < 0; ++k) {
        if (EqualIgnoringCase(word, MacroVocabulary[k]) ||
            EqualIgnoringCase(word, MacroVocabulary[k + KeywordOffset]))
            opcode = static_cast<int16_t>(k);
    }
    if (opcode < 0) return false;

    MacroInstruction read{opcode};
    bool ok = true;
    if (opcode == MACRO_CMD1) {
        ok = ReadCommandNumbers(text, pos, read);
    } else {
        int16_t* args[] = {&read.A1, &read.A2, &read.A3};
        // The row stays that of the word found, even when an operand changes read.Opcode on the
        // way.
        const OpcodeForm& form = OpcodeForms[opcode];
        for (int i = 0; i < 3 && ok; ++i)
            ok = ReadArg(text, pos, form[i], read.Opcode, *args[i], read.A3);
    }
    if (!ok) return false;
    // A negative first operand sets all three back to their defaults, while the opcode is kept.
    if (read.A1 < 0) read = MacroInstruction{read.Opcode};
    line = read;
    return true;
}

// Each slot starts with a default macro; an absent one comes about only by a later reset.
PROG::PROG() {
    for (auto& macro : macros_)
        macro.emplace();
}

void PROG::FreeAll() {
    const std::lock_guard lock(tickLock_);
    for (auto& macro : macros_)
        macro.reset();
}

// Waits are cleared in either case; keep preserves which macros run, their lines and the
// variables. steppingBound_ ends one past the highest slot in use: with macros in slots 0 and 6 it
// is 7, with none it is 0.
void PROG::Reset(bool keep) {
    const std::lock_guard lock(tickLock_);
    steppingBound_ = 0;
    for (int slot = 0; slot < MacroCount; ++slot) {
        if (!macros_[slot]) continue;
        MacroRecord* macro = &*macros_[slot];
        steppingBound_ = slot + 1;
        macro->WaitDeadline = 0;
        if (!keep) {
            macro->Running = 0;
            macro->CurrentLine = 0;
        }
    }
    roundRobin_ = 0;
    if (!keep) variables_.fill(0);
}

// Only Running is set, so the macro goes on from the line it stands at. The wake comes last, so
// that the automation finds the flag already set.
void PROG::StartMacro(int macro, bool bySensor) {
    MacroRecord* record = GetMacro(macro);
    if (!record || (bySensor && !record->StartBySensor)) return;
    record->Running = 1;
    WakeAutomation(WakeSource::MacroStart);
}

void PROG::OnSensorChanged(int sensor, bool on) {
    if (on) StartMacro(sensor, true);
}

void PROG::RenumberSensors(int first, int count, bool inserted) {
    if (count <= 0 || first < -1) return;
    const std::lock_guard lock(tickLock_);
    // Each direction of travel reads a slot before overwriting it: an insertion works from the top
    // down, a removal from the bottom up. With first = 4 and count = 2, an insertion moves slot 5
    // to 7, and a removal moves slot 7 to 5.
    if (inserted) {
        for (int slot = MacroCount - 1; slot > first + count; --slot)
            macros_[slot] = macros_[slot - count];
    } else {
        for (int slot = first + 1; slot <= MacroCount - 1 - count; ++slot)
            macros_[slot] = macros_[slot + count];
    }
    // The operands that name sensors, and macros, which follow the sensors; 1-based, 0 none.
    for (auto& macro : macros_) {
        if (!macro) continue;
        for (MacroInstruction& line : macro->Lines) {
            if (!NamesSensor(line)) continue;
            int16_t sensor = static_cast<int16_t>(line.A1 - 1);
            RenumberSensor(sensor, first, count, inserted);
            line.A1 = static_cast<int16_t>(sensor + 1);
        }
    }
}

// Decides for both renumbering and listing which lines carry a sensor or macro number in A1. An
// opcode added without an entry here would keep its old number when sensors move.
bool PROG::NamesSensor(const MacroInstruction& line) {
    return line.Opcode == MACRO_PMA || line.Opcode == MACRO_PMU || line.Opcode == MACRO_JMP ||
           line.Opcode == MACRO_PRG || line.Opcode == MACRO_SMLD;
}

// Adds one entry for each line, so a macro that uses a sensor twice appears twice. Sensors are
// given from 0, the macro's name counts from 1.
void PROG::ListSensorReferences(std::vector<SensorReference>& references) const {
    const std::lock_guard lock(tickLock_);
    for (int slot = 0; slot < MacroCount; ++slot) {
        if (!macros_[slot]) continue;
        for (const MacroInstruction& line : macros_[slot]->Lines) {
            if (NamesSensor(line) && line.A1 > 0)
                references.push_back({"Makro " + std::to_string(slot + 1), line.A1 - 1});
        }
    }
}

bool PROG::HasMacro(int macro) const {
    return GetMacro(macro) != nullptr;
}

// Null stands for a bad index as well as an empty slot. The pointer leads into the slot itself and
// ends with it, when FreeMacro, FreeAll or a StoreProgram of empty lines resets the slot.
const MacroRecord* PROG::GetMacro(int macro) const {
    return Valid(macro) && macros_[macro] ? &*macros_[macro] : nullptr;
}

MacroRecord* PROG::GetMacro(int macro) {
    return Valid(macro) && macros_[macro] ? &*macros_[macro] : nullptr;
}

// Replaces the whole record, including whether the macro runs and at which line, unlike
// StoreProgram.
void PROG::SetMacro(int macro, const MacroRecord& record) {
    if (!Valid(macro)) return;
    const std::lock_guard lock(tickLock_);
    macros_[macro] = record;
}

void PROG::StoreProgram(int macro,
                        const std::array<MacroInstruction, MacroRecord::LineCount>& lines,
                        bool startBySensor) {
    if (!Valid(macro)) return;
    const bool empty = std::all_of(lines.begin(), lines.end(), [](const MacroInstruction& line) {
        return line.Opcode == MACRO_EMPTY;
    });
    const std::lock_guard lock(tickLock_);
    if (empty) {
        macros_[macro].reset();
        return;
    }
    // Only the lines and the sensor start change in an existing macro, so its running flag,
    // current line and wait survive an edit. Before this, a program of nothing but empty lines has
    // already freed its slot.
    MacroRecord& record = macros_[macro] ? *macros_[macro] : macros_[macro].emplace();
    record.Lines = lines;
    record.StartBySensor = startBySensor ? 1 : 0;
}

void PROG::FreeMacro(int macro) {
    if (!Valid(macro)) return;
    const std::lock_guard lock(tickLock_);
    macros_[macro].reset();
}

// An index out of range reads as 0, and SetVariable ignores it.
int16_t PROG::GetVariable(int v) const {
    return v >= 0 && v < VariableCount ? variables_[v] : 0;
}

void PROG::SetVariable(int v, int16_t value) {
    if (v >= 0 && v < VariableCount) variables_[v] = value;
}

// Reads and checks everything into local arrays and changes no macro; the returned step applies it
// later. Any failure gives an empty step, so a damaged record cannot leave half a state behind.
CommitStep PROG::StageRunState(BinaryReader& in) {
    struct RunState {
        uint8_t running;
        int16_t line;
        int32_t deadline;
    };
    std::array<RunState, MacroCount> read{};
    for (int slot = 0; slot < MacroCount; ++slot) {
        in.MarkRecord(slot);
        RunState& state = read[slot];
        if (!in.Read(state.running) || !in.Read(state.line) || !in.Read(state.deadline)) return {};
        // Running must be 0 or 1, and the line must index Lines.
        if (state.running > 1 || state.line < 0 || state.line >= MacroRecord::LineCount) {
            in.Fail();
            return {};
        }
    }
    in.MarkRecord(-1);
    std::array<int16_t, VariableCount> variables{};
    for (int16_t& variable : variables) {
        if (!in.Read(variable)) return {};
    }
    // The values are captured by copy because the arrays end with this call. Slots without a macro
    // at the time of the commit are passed over.
    return [this, read, variables] {
        const std::lock_guard lock(tickLock_);
        for (int slot = 0; slot < MacroCount; ++slot) {
            if (MacroRecord* macro = GetMacro(slot)) {
                macro->Running = read[slot].running;
                macro->CurrentLine = read[slot].line;
                macro->WaitDeadline = read[slot].deadline;
            }
        }
        variables_ = variables;
    };
}

// Absent macros are written with default values, since StageRunState expects a record for every
// slot. Order and types must match its reads: running, line and deadline for each slot, then the
// variables.
void PROG::WriteRunState(BinaryWriter& out) const {
    const MacroRecord absent;
    for (const auto& macro : macros_) {
        const MacroRecord& record = macro ? *macro : absent;
        out.Write(record.Running);
        out.Write(record.CurrentLine);
        out.Write(record.WaitDeadline);
    }
    for (int16_t variable : variables_)
        out.Write(variable);
}
