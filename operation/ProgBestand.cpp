// The macro file: the text form this program writes, and the older binary form it still reads.

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "model/MainWindowInterface.h"
#include "model/MessageBoxes.h"
#include "model/MessageTable.h"
#include "operation/Prog.h"
#include "platform/BinaryFile.h"

namespace {

// Only the writer uses the full header; ReadFileBytes accepts any first line beginning with
// "<!Quorailix", in upper or lower case.
constexpr const char* TextHeader = "<!Quorailix Macros>";
constexpr size_t HeaderLineLength = 79;
// The number ShowErrorFmt gives with the write message.
constexpr int WriteErrorNumber = 2;

// Text too short for the prefix at that offset gives false, so callers may probe offset 7 of a
// line that ends earlier. The casts matter because tolower is undefined for negative char values.
bool BeginsWithIgnoringCase(const std::string& text, size_t at, const std::string& prefix) {
    if (text.size() < at + prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[at + i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

// The leading decimal number from `at`; 0 without one. Stops before it could overflow.
int LeadingNumber(const std::string& text, size_t at, size_t* end = nullptr) {
    size_t pos = at;
    int number = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
        // Digits past the sixth are consumed but not added: "1234567" gives 123456 with `end`
        // after the 7. Such a result is still far above 200 macros or 30 lines, so the callers'
        // range checks reject it.
        if (number < 100000) number = number * 10 + (text[pos] - '0');
        ++pos;
    }
    if (end) *end = pos;
    return number;
}

void ShowSyntaxError(int macroNumber, int lineNumber) {
    MainWindowInterface* window = MainWindow();
    if (!window) return;
    const std::string syntax = FormatText(GetMessageText(PROG::MessageSyntax).c_str(), lineNumber);
    window->ShowMessageBox(FormatText("Makro %d\n%s", macroNumber, syntax.c_str()),
                           GetMessageText(PROG::MessageCaption), MessageButtons::Ok,
                           MessageIcon::Exclamation);
}

// Accepts both CRLF and LF endings. Text that ends in a newline yields one more, empty line, which
// ReadText passes over.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

}  // namespace

bool PROG::ReadFile(const std::string& name) {
    std::vector<uint8_t> bytes;
    if (ReadWholeFile(name, bytes) != 0) return false;
    return ReadFileBytes(std::string(bytes.begin(), bytes.end()));
}

// Everything is parsed into a local set of slots first, so an error halfway leaves the current
// macros as they were.
bool PROG::ReadFileBytes(const std::string& bytes) {
    // Without a newline find returns npos, and the minimum then limits the first line to 79
    // characters.
    const std::string firstLine = bytes.substr(0, std::min(bytes.find('\n'), HeaderLineLength));
    Slots read;
    if (BeginsWithIgnoringCase(firstLine, 0, "<!Quorailix")) {
        if (!ReadText(bytes, read)) return false;
    } else {
        BinaryReader in(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        if (!ReadBinary(in, read)) return false;
    }
    // Taken only after parsing, so neither the parse nor a syntax message box holds up a tick. The
    // assignment replaces all 200 slots: a macro that is not in the file is gone afterwards.
    const std::lock_guard lock(tickLock_);
    macros_ = read;
    return true;
}

// Works line by line with `open` as its state: it points at the record being filled, or is null
// outside a block, where lines other than a macro header are ignored.
bool PROG::ReadText(const std::string& text, Slots& read) {
    MacroRecord* open = nullptr;
    int openNumber = 0;
    int fileLine = 0;
    for (const std::string& line : SplitLines(text)) {
        ++fileLine;
        if (BeginsWithIgnoringCase(line, 0, "<MACRO") ||
            BeginsWithIgnoringCase(line, 0, "<MAKRO")) {
            // Offset 7 is just past "<MACRO=", so "<MACRO=12>" gives 12 and fills slot 11. A
            // number that occurs twice starts again with a fresh record, and the later block wins.
            const int number = LeadingNumber(line, 7);
            if (number < 1) continue;
            if (number > MacroCount) {
                // Here the position shown is the line in the file; for a bad instruction below it
                // is the line number within the macro.
                ShowSyntaxError(number, fileLine);
                return false;
            }
            // A block without a "<start" line may be started by its sensor.
            open = &read[number - 1].emplace();
            open->StartBySensor = 1;
            openNumber = number;
            continue;
        }
        if (!open) continue;
        if (BeginsWithIgnoringCase(line, 0, "<\\MA")) {
            open = nullptr;
        } else if (BeginsWithIgnoringCase(line, 0, "<start")) {
            open->StartBySensor = BeginsWithIgnoringCase(line, 7, "melder") ? 1 : 0;
        } else {
            size_t pos = line.find_first_not_of(' ');
            if (pos == std::string::npos) continue;
            const int lineNumber = LeadingNumber(line, pos, &pos);
            // A line without a leading number, or with 0, is skipped rather than treated as an
            // error.
            if (lineNumber < 1) continue;
            MacroInstruction instruction;
            if (lineNumber > MacroRecord::LineCount ||
                !ParseInstruction(line.substr(pos), instruction)) {
                ShowSyntaxError(openNumber, lineNumber);
                return false;
            }
            // Lines are placed by their written number, not by their order, so gaps stay empty and
            // a repeated number overwrites the earlier one.
            open->Lines[lineNumber - 1] = instruction;
        }
    }
    return true;
}

// Layout: a 16-bit count, then per macro a 16-bit slot, a running byte, a line byte, a 32-bit
// deadline and 30 instructions of 4 bytes. Slots are 0-based here, unlike the numbers in the text
// form.
bool PROG::ReadBinary(BinaryReader& in, Slots& read) {
    int16_t count = 0;
    if (!in.Read(count)) return false;
    if (count < 0 || count > MacroCount) return in.Fail();
    for (int i = 0; i < count; ++i) {
        int16_t slot = 0;
        std::optional<MacroRecord> macro{std::in_place};
        uint8_t line = 0;
        if (!in.Read(slot) || !in.Read(macro->Running) || !in.Read(line) ||
            !in.Read(macro->WaitDeadline))
            return false;
        // The line becomes an index into Lines, so 30 and above must not get through.
        if (!Valid(slot) || macro->Running > 1 || line >= MacroRecord::LineCount) return in.Fail();
        macro->CurrentLine = line;
        for (MacroInstruction& instruction : macro->Lines) {
            uint8_t raw[4];
            if (!in.ReadBytes(raw, sizeof raw)) return false;
            // The bytes are unsigned, so operands from this form lie in 0..255 and are never
            // negative.
            const MacroInstruction stored{raw[0], raw[1], raw[2], raw[3]};
            // A line is kept only in the form the text file carries.
            if (stored.Opcode >= MacroOpcodeCount ||
                !ParseInstruction(FormatInstruction(stored), instruction))
                return in.Fail();
        }
        // That form has no start-by-sensor flag; a macro there may be started by its sensor.
        macro->StartBySensor = 1;
        read[slot] = macro;
    }
    return true;
}

// Writes the program only: running byte, current line and deadline are left out, so a macro read
// back from this text is idle.
std::string PROG::WriteFileText() const {
    std::string text = std::string(TextHeader) + "\r\n";
    for (int slot = 0; slot < MacroCount; ++slot) {
        const MacroRecord* macro = GetMacro(slot);
        if (!macro) continue;
        text += FormatText("<MACRO=%d>\r\n", slot + 1);
        text += macro->StartBySensor ? "<start=melder>\r\n" : "<start=no>\r\n";
        for (int line = 0; line < MacroRecord::LineCount; ++line) {
            if (macro->Lines[line].Opcode == MACRO_EMPTY) continue;
            text +=
                FormatText("%3d %s\r\n", line + 1, FormatInstruction(macro->Lines[line]).c_str());
        }
        text += "<\\MACRO>\r\n\r\n";
    }
    return text;
}

bool PROG::WriteFile(const std::string& name) const {
    const std::string text = WriteFileText();
    if (SaveFileReplacing(name, std::vector<uint8_t>(text.begin(), text.end())).Ok()) return true;
    ShowErrorFmt(GetMessageText(MessageWriteFailed).c_str(), WriteErrorNumber);
    return false;
}
