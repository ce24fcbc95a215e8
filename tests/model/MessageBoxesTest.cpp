/*
 * Requests boxes while a RecordingMainWindow exists and then inspects what that window recorded:
 * text, caption, icon and buttons. The window has to be created before the first request.
 * FormatText and CutToCharacters are also called directly, which shows that the length limit
 * belongs to the box and not to the formatting.
 */
#include "model/MessageBoxes.h"

#include <gtest/gtest.h>

#include "model/MessageTable.h"
#include "support/RecordingMainWindow.h"
#include "support/SavedGlobals.h"

namespace {

TEST(MessageBoxes, AnErrorBoxIsCaptionedWithMessageZeroInTheChosenLanguage) {
    RecordingMainWindow window;
    const SavedValue savedLanguage(MessageLanguage);
    // German comes first, so boxes[0] is the German box and boxes[1] the Dutch one.
    for (int language : {49, 31}) {
        MessageLanguage = language;
        ShowErrorFmt(GetMessageText(13).c_str(), "Anlage.zvw", 28);
    }
    ASSERT_EQ(window.boxes.size(), 2u);
    EXPECT_EQ(window.boxes[0].text, "Datei Anlage.zvw kann nicht geschrieben werden (Fehler 28)");
    EXPECT_EQ(window.boxes[0].caption, "Fehler");
    EXPECT_EQ(window.boxes[1].caption, "Fout");
    EXPECT_EQ(window.boxes[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(window.boxes[0].buttons, MessageButtons::Ok);
}

TEST(MessageBoxes, APlainMessageIsCaptionedMeldungWithoutIcon) {
    RecordingMainWindow window;
    EXPECT_EQ(ShowMessageFmt("Block %d frei", 4), MessageResult::Ok);
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text, "Block 4 frei");
    EXPECT_EQ(window.boxes[0].caption, "Meldung");
    EXPECT_EQ(window.boxes[0].icon, MessageIcon::None);
}

TEST(MessageBoxes, ALongTextIsCutAfter511Characters) {
    RecordingMainWindow window;
    std::string path = "/";
    for (int i = 0; i < 600; ++i)
        path += "ä";
    // The path has 601 characters. The box keeps the slash and 510 umlauts of two UTF-8 bytes
    // each, 1021 bytes in all, so a cut counted in bytes would fail here.
    ShowErrorFmt("%s", path.c_str());
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text, CutToCharacters(path, 511));
    EXPECT_EQ(window.boxes[0].text.size(), 1 + 510 * 2u);  // whole characters only
}

TEST(MessageBoxes, FormattingHasNoLengthLimit) {
    EXPECT_EQ(FormatText("%s-%d", std::string(3000, 'x').c_str(), 7).size(), 3002u);
    EXPECT_EQ(CutToCharacters("Weiche", 3), "Wei");
    EXPECT_EQ(CutToCharacters("Weiche", 30), "Weiche");
}

}  // namespace
