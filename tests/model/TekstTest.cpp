/*
 * Checks the 200 text slots of a layout and their section in the layout file. Texts enter through
 * AddText, which picks a slot, or SetText, which is given one, and both refuse what the file could
 * not hold. Reading a section replaces all slots or, if the section is bad, none.
 */
#include "model/Tekst.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/BinaryFile.h"

namespace {

TEST(LayoutTexts, AddTakesTheFirstFreeSlotUntilAllAreUsed) {
    TTeksten texts;
    // Fills slots 0 to 198, so the next text takes the last slot and the one after it finds none.
    for (int slot = 0; slot < 199; ++slot)
        ASSERT_EQ(texts.AddText("Text " + std::to_string(slot)), slot);
    EXPECT_EQ(texts.AddText("Bahnhof"), 199);
    EXPECT_EQ(texts.AddText("Noch einer"), TTeksten::AllSlotsUsed);

    // A cleared slot in the middle is the lowest free one and is used again.
    texts.ClearText(17);
    EXPECT_EQ(texts.AddText("Hafen"), 17);
    EXPECT_EQ(texts.GetText(17), "Hafen");
    texts.Clear();
    EXPECT_EQ(texts.GetText(199), "");
    EXPECT_EQ(texts.AddText("Erster"), 0);
}

TEST(LayoutTexts, ATextLongerThanTheFileKeepsIsRefusedWhereItIsEntered) {
    TTeksten texts;
    const std::string longest(79, 'x');
    // 79 characters, but more bytes in UTF-8: fits.
    const std::string umlauts = std::string(78, 'a') + "ü";
    // The limit is 79 characters, not bytes: the text with the umlaut has 80 bytes in UTF-8 and
    // still fits.
    EXPECT_EQ(texts.AddText(longest), 0);
    EXPECT_EQ(texts.AddText(umlauts), 1);
    EXPECT_EQ(texts.AddText(longest + "y"), TTeksten::TextTooLong);
    EXPECT_FALSE(texts.SetText(0, longest + "y"));
    EXPECT_EQ(texts.GetText(0), longest);
    EXPECT_TRUE(texts.SetText(5, "Lokschuppen"));
    EXPECT_FALSE(texts.SetText(200, "x"));
    EXPECT_EQ(texts.GetText(-1), "");
}

TEST(LayoutTexts, SectionRoundTripsInWindows1252) {
    TTeksten texts;
    ASSERT_TRUE(texts.SetText(0, "Süd"));
    ASSERT_TRUE(texts.SetText(199, "Ende"));
    BinaryWriter out;
    texts.WriteLayoutSection(out);
    // Count 200, "Süd" in three bytes, 198 empty slots, "Ende".
    ASSERT_EQ(out.Size(), 2u + 2 + 3 + 198 * 2 + 2 + 4);
    // The low byte comes first. Bytes 0 and 1 hold the count, 2 and 3 the first length, and the
    // text starts at 4, which puts the umlaut at 5.
    EXPECT_EQ(out.Bytes()[0], 200);
    EXPECT_EQ(out.Bytes()[2], 3);
    EXPECT_EQ(out.Bytes()[5], 0xFC);

    TTeksten read;
    // An old text in a slot that is empty in the file must not survive the reading.
    read.SetText(3, "alt");
    BinaryReader in(out.Bytes());
    ASSERT_TRUE(read.ReadLayoutSection(in, 104));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(read.GetText(0), "Süd");
    EXPECT_EQ(read.GetText(3), "");
    EXPECT_EQ(read.GetText(199), "Ende");
}

TEST(LayoutTexts, SlotsBeyond200AreReadAndDropped) {
    BinaryWriter out;
    out.Write<int16_t>(202);
    for (int slot = 0; slot < 202; ++slot)
        out.WriteCountedText(slot == 201 ? "weg" : "", false);
    out.Write<int16_t>(0x7777);  // the next section
    TTeksten texts;
    BinaryReader in(out.Bytes());
    ASSERT_TRUE(texts.ReadLayoutSection(in, 104));
    // The surplus texts are consumed, so the reader stands exactly at the two bytes of the next
    // section.
    EXPECT_EQ(in.Remaining(), 2u);
}

TEST(LayoutTexts, ABadSectionChangesNothing) {
    // Builds one text whatever the count says. A negative length is written as given but adds no
    // characters.
    const auto section = [](int16_t count, int16_t length) {
        BinaryWriter out;
        out.Write(count);
        out.Write(length);
        out.WriteBytes(std::string(std::max<int16_t>(length, 0), 'a').data(),
                       std::max<int16_t>(length, 0));
        return out.Bytes();
    };
    // In turn: a text of 80 characters, a negative length, a negative count, and a count of two
    // with just one text present. In the last case the first text is good, so nothing may be
    // stored before the whole section is read.
    for (const auto& bytes : {section(1, 80), section(1, -1), section(-1, 0), section(2, 3)}) {
        TTeksten texts;
        texts.SetText(0, "bleibt");
        BinaryReader in(bytes);
        EXPECT_FALSE(texts.ReadLayoutSection(in, 104));
        EXPECT_EQ(texts.GetText(0), "bleibt");
    }
}

}  // namespace
