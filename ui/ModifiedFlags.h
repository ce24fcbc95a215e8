#pragma once

#include <cstdint>
#include <string>

// Unsaved changes, as bits of the main window's modified flags.
enum ModifiedFlag : uint16_t {
    MODIFIED_LAYOUT = 0x01,
    MODIFIED_MACROS = 0x02,
    MODIFIED_TIMETABLE = 0x04,
    MODIFIED_LOCOS = 0x10,
    MODIFIED_SIGNAL_BOXES = 0x20,
};

// The changes the exit question asks about; the locos are saved without asking.
constexpr uint16_t MODIFIED_ASKED_AT_EXIT =
    MODIFIED_LAYOUT | MODIFIED_MACROS | MODIFIED_TIMETABLE | MODIFIED_SIGNAL_BOXES;

// The exit question's text listing the changed items, in the chosen message language.
std::string ExitQuestionText(uint16_t modifiedFlags);
