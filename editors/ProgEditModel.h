#pragma once

#include <array>
#include <string>
#include <variant>
#include <vector>

#include "editors/MemoLines.h"
#include "editors/Refusal.h"
#include "operation/Prog.h"

// The macro editor's work without the window: a macro as its numbered lines, and lines parsed
// into a copy that replaces the macro's lines only when every line is good.
class ProgEditModel {
  public:
    static constexpr int SyntaxMessage = 53;
    static constexpr int SyntaxCaption = 54;
    using Lines = std::array<MacroInstruction, MacroRecord::LineCount>;

    explicit ProgEditModel(PROG& macros) : macros_(macros) {}

    // The macro's 30 lines as shown: "%2d %s", the line number and the call form.
    std::vector<std::string> ShowLines(int macro) const;
    static std::vector<std::string> ShowLines(const Lines& lines);
    bool StartsBySensor(int macro) const;
    // The macro the number field names, 0..199; -1 when it names none.
    static int MacroOf(const std::string& number);

    // The memo's lines, each after its line number, as instructions, or the line that cannot
    // be stored: a syntax error, an element outside its store, a 31st line.
    using Parsed = std::variant<Lines, LineRefusal>;
    static Parsed Parse(const std::vector<std::string>& memo);
    // Parses and stores into the macro the number names; the number is refused unless it is
    // 1 to 200. Lines that are all empty free the slot. A refusal stores nothing. GUI thread.
    std::variant<int, Refusal, LineRefusal> Store(const std::string& number,
                                                  const std::vector<std::string>& memo,
                                                  bool startBySensor);

  private:
    PROG& macros_;
};
