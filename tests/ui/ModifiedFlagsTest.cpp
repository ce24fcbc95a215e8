/*
 * Checks the question asked on exit: a fixed sentence, then an entry for each changed item that
 * has one.
 */
#include "ui/ModifiedFlags.h"

#include <gtest/gtest.h>

namespace {

const std::string Question =
    "Die nachfolgende Daten haben sich geändert,\nwollen sie die Daten speichern ?";

TEST(ExitQuestion, ListsTheChangedItemsEachAfterABlankLine) {
    // MODIFIED_LOCOS has no entry, so its row expects the bare question.
    const struct {
        uint16_t flags;
        std::string listed;
    } cases[] = {
        {MODIFIED_SIGNAL_BOXES, "\n\n - Stellwerksdaten"},
        {MODIFIED_LAYOUT | MODIFIED_SIGNAL_BOXES, "\n\n - Bahndaten\n\n - Stellwerksdaten"},
        {MODIFIED_MACROS | MODIFIED_TIMETABLE, "\n\n - Makros\n\n - Fahrplan"},
        {MODIFIED_LOCOS, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExitQuestionText(c.flags), Question + c.listed);
}

}  // namespace
