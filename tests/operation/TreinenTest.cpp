/*
 * Tests the list of 64 trains kept by TTreinen, through its accessors, its file format and its
 * network text. Most tests fill records directly through GetRecord and then compare whole records,
 * so an unexpected change in any compared field shows up. Files are written to a scratch folder
 * and read back, some with single bytes altered, to check that a refused file leaves the list as
 * it was. The dialog, the server query and the row listener are callbacks that the tests supply
 * themselves.
 */
#include "operation/Treinen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/Opties.h"
#include "platform/BinaryFile.h"
#include "support/SavedGlobals.h"
#include "support/ScratchFolder.h"

namespace {

// A two-byte count, then 64 records of 41 bytes: 32 for the name, 2 each for loco, length and
// maximum speed, and 1 each for category, reversing and automatic. That makes 2626 bytes.
constexpr size_t TrainFileSize = 2 + 64 * 41;

// Sets CanReverse and Automatic to 1, unlike a free train, so that losing either of them is
// noticed. Block and Status keep their defaults.
TrainRecord Train(const std::string& name, int16_t loco, uint16_t length, uint8_t category,
                  uint16_t maxSpeed) {
    TrainRecord train;
    train.Name = name;
    train.Loco = loco;
    train.Length = length;
    train.Category = category;
    train.CanReverse = 1;
    train.MaxSpeed = maxSpeed;
    train.Automatic = 1;
    return train;
}

class TrainList : public testing::Test {
  protected:
    std::string Path(const std::string& name) const { return (folder_ / name).string(); }

    ScratchFolder folder_{"trains"};
    TTreinen trains_;
};

TEST_F(TrainList, ANewStoreHoldsFreeTrains) {
    for (int train = 0; train < TTreinen::TrainCount; ++train) {
        ASSERT_STREQ(trains_.GetName(train), "");
        ASSERT_EQ(trains_.GetLoco(train), 255);
        ASSERT_EQ(trains_.GetMaxSpeed(train), 120);
    }
    // Index 64 is one past the last train. Each getter answers with its own neutral value, and
    // GetRecord gives a null pointer, so callers with an unchecked index must test for it.
    EXPECT_STREQ(trains_.GetName(64), "??");
    EXPECT_EQ(trains_.GetLoco(64), 255);
    EXPECT_EQ(trains_.GetLength(64), 0);
    EXPECT_EQ(trains_.GetCategory(-1), 0);
    EXPECT_EQ(trains_.GetMaxSpeed(64), 0);
    EXPECT_EQ(trains_.GetRecord(64), nullptr);
}

TEST_F(TrainList, CategoriesComeFromTheSharedList) {
    EXPECT_TRUE(trains_.IsPassengerCategory(1));
    EXPECT_FALSE(trains_.IsPassengerCategory(7));
    EXPECT_FALSE(trains_.IsPassengerCategory(17));
}

TEST_F(TrainList, FindTrainByNameComparesTheBeginningWithoutRegardToCase) {
    *trains_.GetRecord(3) = Train("Rheingold", 4, 200, 1, 160);
    *trains_.GetRecord(5) = Train("RE 7", 5, 120, 3, 140);
    EXPECT_EQ(trains_.FindTrainByName("rhein"), 3);
    // "Rheingold" at index 3 does not begin with "re", so the search goes on to index 5. The
    // stored name must begin with the text sought, not the reverse, which is why "Rheingold 2"
    // finds nothing.
    EXPECT_EQ(trains_.FindTrainByName("re"), 5);
    EXPECT_EQ(trains_.FindTrainByName("Rheingold 2"), -1);
}

TEST_F(TrainList, TheTrainNameOfALocoFollowsTheOption) {
    *trains_.GetRecord(2) = Train("Gex", 7, 200, 7, 100);
    *trains_.GetRecord(4) = Train("Gex 2", 7, 200, 7, 100);
    const SavedValue saved(Options.TrainNameInLocoWindow);
    Options.TrainNameInLocoWindow = 1;
    // Trains 2 and 4 both have loco 7, and the lower index wins. With the option off the name is
    // empty even though a train matches.
    EXPECT_EQ(trains_.GetTrainNameOfLoco(7), "Gex");
    EXPECT_EQ(trains_.GetTrainNameOfLoco(8), "");
    Options.TrainNameInLocoWindow = 0;
    EXPECT_EQ(trains_.GetTrainNameOfLoco(7), "");
}

TEST_F(TrainList, ClearTrainKeepsTheAutomaticState) {
    TrainRecord& train = *trains_.GetRecord(1);
    train = Train("IC", 3, 300, 2, 200);
    train.Block = 17;
    train.Status = -2;
    trains_.ClearTrain(1);
    // Built from a default record, so every field not set here must have been reset by ClearTrain.
    // Block and Status survive along with Automatic.
    TrainRecord expected;
    expected.Automatic = 1;
    expected.Block = 17;
    expected.Status = -2;
    EXPECT_EQ(train, expected);
}

TEST_F(TrainList, TheTrainsFileComesBackWithNamesCutTo31Characters) {
    *trains_.GetRecord(0) = Train(std::string(31, 'a'), 0, 300, 16, 80);
    *trains_.GetRecord(63) = Train(std::string(40, 'b'), 249, 65535, 1, 250);
    *trains_.GetRecord(7) = Train("Zürich", 12, 10, 3, 1);
    // Status and Block are given values here to show that they stay out of the file: after
    // reading, both are 0.
    trains_.GetRecord(7)->Status = -4;  // not stored
    trains_.GetRecord(7)->Block = 33;
    ASSERT_TRUE(trains_.WriteTrainFile(Path("t.zug")));
    std::vector<uint8_t> bytes;
    ASSERT_EQ(ReadWholeFile(Path("t.zug"), bytes), 0);
    EXPECT_EQ(bytes.size(), TrainFileSize);
    // The count is stored low byte first. The shift binds tighter than the or, so no brackets are
    // needed.
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 64);

    TTreinen read;
    ASSERT_TRUE(read.ReadTrainFile(Path("t.zug")));
    EXPECT_EQ(*read.GetRecord(0), *trains_.GetRecord(0));
    // A name field has 32 bytes but holds at most 31 characters, so the 40 characters of this name
    // are cut, while the 31 of train 0 come back whole.
    EXPECT_EQ(read.GetName(63), std::string(31, 'b'));
    EXPECT_EQ(read.GetLength(63), 65535);
    EXPECT_STREQ(read.GetName(7), "Zürich");
    EXPECT_EQ(read.GetRecord(7)->Status, 0);
    EXPECT_EQ(read.GetRecord(7)->Block, 0);
    EXPECT_EQ(*read.GetRecord(8), *trains_.GetRecord(8));
}

TEST_F(TrainList, AFileWithoutTheCount64GivesItsCountSecond) {
    // The first word is 1 instead of 64, so the reader takes the second word, 2, as the number of
    // records. The records have the same 41-byte layout as in the full file.
    BinaryWriter out;
    out.Write(static_cast<uint16_t>(1));
    out.Write(static_cast<uint16_t>(2));
    for (int train = 0; train < 2; ++train) {
        std::string name = "Zug " + std::to_string(train);
        name.resize(32, '\0');
        out.WriteBytes(name.data(), 32);
        out.Write(static_cast<int16_t>(10 + train));
        out.Write(static_cast<uint16_t>(250));
        out.Write(static_cast<uint8_t>(9));
        out.Write(static_cast<uint8_t>(0));
        out.Write(static_cast<uint16_t>(90));
        out.Write(static_cast<uint8_t>(1));
    }
    ASSERT_TRUE(SaveFileReplacing(Path("old.zug"), out.Bytes()).Ok());
    *trains_.GetRecord(5) = Train("weg", 1, 1, 1, 1);
    ASSERT_TRUE(trains_.ReadTrainFile(Path("old.zug")));
    EXPECT_STREQ(trains_.GetName(1), "Zug 1");
    EXPECT_EQ(trains_.GetLoco(1), 11);
    EXPECT_EQ(trains_.GetCategory(1), 9);
    EXPECT_TRUE(trains_.IsAutomatic(1));
    // A file with fewer trains replaces the whole list: train 5 lies beyond its two records and
    // ends up free.
    EXPECT_STREQ(trains_.GetName(5), "");
}

TEST_F(TrainList, DamagedTrainsFilesChangeNothing) {
    *trains_.GetRecord(0) = Train("IC", 3, 300, 2, 200);
    ASSERT_TRUE(trains_.WriteTrainFile(Path("good.zug")));
    std::vector<uint8_t> good;
    ASSERT_EQ(ReadWholeFile(Path("good.zug"), good), 0);
    *trains_.GetRecord(0) = Train("RE", 4, 100, 3, 140);
    const TrainRecord before = *trains_.GetRecord(0);

    struct Damage {
        const char* what;
        size_t offset;
        std::vector<uint8_t> bytes;
    };
    // Each entry overwrites bytes at one offset. The count bytes read as 1 and then 65, one more
    // than the list holds. The loco bytes give 0x012C, or 300, and category 17 is one above the
    // highest accepted. Both of these lie in train 0, whose record starts at byte 2.
    const Damage damages[] = {
        {"count", 0, {1, 0, 65, 0}},
        {"loco", 2 + 32, {0x2C, 0x01}},
        {"category", 2 + 36, {17}},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        std::vector<uint8_t> bytes = good;
        std::copy(damage.bytes.begin(), damage.bytes.end(), bytes.begin() + damage.offset);
        ASSERT_TRUE(SaveFileReplacing(Path("bad.zug"), bytes).Ok());
        EXPECT_FALSE(trains_.ReadTrainFile(Path("bad.zug")));
        EXPECT_EQ(*trains_.GetRecord(0), before);
    }
    // One missing byte at the end is enough for the file to be refused.
    good.pop_back();
    ASSERT_TRUE(SaveFileReplacing(Path("short.zug"), good).Ok());
    EXPECT_FALSE(trains_.ReadTrainFile(Path("short.zug")));
    EXPECT_FALSE(trains_.ReadTrainFile(Path("missing.zug")));
    EXPECT_FALSE(trains_.ReadTrainFile(""));
    EXPECT_FALSE(trains_.WriteTrainFile(""));
    EXPECT_EQ(*trains_.GetRecord(0), before);
}

TEST_F(TrainList, TheNetworkTextCarriesSevenFields) {
    *trains_.GetRecord(2) = Train("name", 5, 300, 1, 160);
    trains_.GetRecord(2)->CanReverse = 0;
    // The order is name, loco, length, category, reversing, maximum speed, automatic. An empty
    // name is sent as "-", so the first field is never blank.
    EXPECT_EQ(trains_.FormatTrainText(2), "name, 5, 300, 1, 0, 160, 1");
    EXPECT_EQ(trains_.FormatTrainText(3), "-, 255, 0, 0, 0, 120, 0");

    ASSERT_TRUE(trains_.ParseTrainText(9, "name, 5, 300, 1, 7, 160, 1"));
    TrainRecord expected = *trains_.GetRecord(2);
    // The text carries 7 for reversing, and any such non-zero value is stored as 1. The other
    // fields must equal those of train 2.
    expected.CanReverse = 1;
    EXPECT_EQ(*trains_.GetRecord(9), expected);
    // "-" is how the sender writes an empty name.
    ASSERT_TRUE(trains_.ParseTrainText(9, "-,249,0,0,0,0,0"));
    EXPECT_STREQ(trains_.GetName(9), "");
    EXPECT_EQ(trains_.GetLoco(9), 249);
}

TEST_F(TrainList, ABadNetworkTextChangesNothing) {
    *trains_.GetRecord(4) = Train("IC", 3, 300, 2, 200);
    const TrainRecord before = *trains_.GetRecord(4);
    const char* texts[] = {
        "x, 250, 300, 1, 0, 160, 1",  // the loco is out of range
        "x, -1, 300, 1, 0, 160, 1",
        "x, 5, 300, 17, 0, 160, 1",  // the category
        "x, 5, 300, 1, 0, 160",      // a field is missing
        "x, 5, 300, 1, 0, 160, 1, 9",
        "x, 5, 3o0, 1, 0, 160, 1",
        "x, 5, 70000, 1, 0, 160, 1",
        "no fields",
        "",
    };
    // Train 4 is compared after each text, because a parser that stored fields one by one would
    // leave the name "x" behind before meeting the bad field.
    for (const char* text : texts) {
        EXPECT_FALSE(trains_.ParseTrainText(4, text)) << text;
        EXPECT_EQ(*trains_.GetRecord(4), before) << text;
    }
    EXPECT_FALSE(trains_.ParseTrainText(64, "x, 5, 300, 1, 0, 160, 1"));
}

TEST_F(TrainList, TheStatusTextNamesTheBlock) {
    struct Case {
        int status;
        std::string text;
    };
    const Case cases[] = {
        {0, "Zug in Block 8 fährt"},
        {-1, "Zug in Block 8 wartet auf Fahrstrasse"},
        {-4, "Zug in Block 8: keine Fahrstrasse mit Oberleitung vorhanden"},
        {-8, "Zug in Block 8: Fahrtrichtung im Startblock nicht gewählt"},
        {9, "Keine Info bekannt"},
        {-9, "Keine Info bekannt"},
    };
    // Blocks count from 0 here and from 1 in the text, so index 7 reads as Block 8.
    trains_.SetTrainBlock(6, 7);
    for (const Case& c : cases) {
        trains_.SetStatus(6, c.status);
        EXPECT_EQ(trains_.GetStatusText(6), c.text) << c.status;
    }
    EXPECT_EQ(trains_.GetStatusText(64), "Keine Info bekannt");
    EXPECT_EQ(trains_.GetTrainBlock(64), -1);
    // Setting a status out of range is ignored, and reading it back gives 0.
    trains_.SetStatus(64, -4);
    EXPECT_EQ(trains_.GetStatus(64), 0);
}

TEST_F(TrainList, AFreeTrainTextClearsANamedTrainAndEveryTextRefreshesTheRow) {
    std::vector<int> rows;
    trains_.SetRowListener([&rows](int train) { rows.push_back(train); });
    *trains_.GetRecord(4) = Train("IC", 3, 300, 2, 200);
    ASSERT_TRUE(trains_.ParseTrainText(4, "-, 255, 0, 0, 0, 120, 0"));
    TrainRecord cleared;
    EXPECT_EQ(*trains_.GetRecord(4), cleared);
    // What a free train sends comes back unchanged.
    EXPECT_TRUE(trains_.ParseTrainText(5, trains_.FormatTrainText(4)));
    EXPECT_EQ(*trains_.GetRecord(5), cleared);

    *trains_.GetRecord(4) = Train("IC", 3, 300, 2, 200);
    const TrainRecord named = *trains_.GetRecord(4);
    // Locos 0 to 249 are real and 255 means none. The values between are refused even with an
    // empty name, and the named train stays as it was.
    for (int loco = 250; loco < 255; ++loco) {
        EXPECT_FALSE(trains_.ParseTrainText(4, "-, " + std::to_string(loco) + ", 0, 0, 0, 120, 0"));
        EXPECT_EQ(*trains_.GetRecord(4), named) << loco;
    }
    // The first two entries come from the accepted texts and the other five from the refused ones,
    // so the row is refreshed even when nothing changed. Writing through GetRecord notifies
    // nobody.
    EXPECT_EQ(rows, std::vector<int>({4, 5, 4, 4, 4, 4, 4}));
    trains_.SetTrainBlock(9, 3);
    EXPECT_EQ(rows.back(), 9);
}

TEST_F(TrainList, EditAndFetchUseTheirSeams) {
    EXPECT_EQ(trains_.EditTrain(3), 0);
    trains_.SetTrainDialog([](int train) { return train + 100; });
    EXPECT_EQ(trains_.EditTrain(3), 103);
    // An index outside the list gives 0 without reaching the dialog, which would have returned
    // 164.
    EXPECT_EQ(trains_.EditTrain(64), 0);

    int asked = 0;
    trains_.SetServerQuery([&asked] {
        ++asked;
        return 7;
    });
    const SavedValue client(Options.NetworkClient);
    const SavedValue fromServer(Options.TrainsFromServer);
    Options.NetworkClient = 0;
    Options.TrainsFromServer = 1;
    EXPECT_EQ(trains_.FetchFromServer(), 0);
    Options.NetworkClient = 1;
    Options.TrainsFromServer = 0;
    EXPECT_EQ(trains_.FetchFromServer(), 0);
    Options.TrainsFromServer = 1;
    EXPECT_EQ(trains_.FetchFromServer(), 7);
    // The query ran only when both options were on; the two earlier fetches returned 0 without
    // asking.
    EXPECT_EQ(asked, 1);
}

}  // namespace
