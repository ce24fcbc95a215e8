/*
 * Builds the exit question from message 16 plus one line for each set flag that has an entry here;
 * MODIFIED_LOCOS has none and adds nothing.
 */
#include "ui/ModifiedFlags.h"

#include "model/MessageTable.h"

std::string ExitQuestionText(uint16_t modifiedFlags) {
    std::string text = GetMessageText(16);
    const struct {
        uint16_t flag;
        int message;
    } items[] = {{MODIFIED_LAYOUT, 17}, {MODIFIED_MACROS, 18}, {MODIFIED_TIMETABLE, 19}};
    for (const auto& item : items) {
        if (modifiedFlags & item.flag) text.append("\n").append(GetMessageText(item.message));
    }
    if (modifiedFlags & MODIFIED_SIGNAL_BOXES) text += "\n\n - Stellwerksdaten";
    return text;
}
