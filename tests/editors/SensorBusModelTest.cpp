/*
 * Tests the models behind the sensor bus and debounce editors without any window. Panel gives a
 * bus from the store as texts, Apply turns both panels back and returns either nothing or a
 * refusal, and the Choose calls change only what the model holds. Contacts are numbered from 1 in
 * the texts and from 0 in the store, eight to a byte. The last tests cover typed contact numbers,
 * insertion and the filter values.
 */
#include "editors/SensorBusModel.h"

#include <gtest/gtest.h>


#include "editors/DebounceModel.h"
#include "interfaces/StationTypes.h"
#include "model/Wissel.h"

namespace {

constexpr int Standard = 0, Loconet = 3, L88 = 4;

SensorBus Bus(int source, int type, int bytes, int bits, int firstByte, int address = 0) {
    SensorBus bus;
    bus.Source = static_cast<int16_t>(source);
    bus.DecoderType = static_cast<int16_t>(type);
    bus.ByteCount = static_cast<int16_t>(bytes);
    bus.BitsPerDecoder = static_cast<int16_t>(bits);
    bus.FirstByte = static_cast<int16_t>(firstByte);
    bus.StartAddress = static_cast<int16_t>(address);
    return bus;
}

class SensorBusEditing : public testing::Test {
  protected:
    // Slot 1 is an HSI-88, slot 2 a uCon, slot 3 a Märklin CAN station; slot 0 speaks P50X.
    static int Family(int slot) {
        // Four entries, so a station in these tests is 0 to 3; -1 means none and has no entry
        // here.
        constexpr int families[] = {FAMILY_P50X, FAMILY_HSI88, FAMILY_UCON, FAMILY_MAERKLIN_CAN};
        return families[slot];
    }
    SensorBusModel Model() { return SensorBusModel(sensors_, &Family); }
    // Reads the store through a new model, so it shows what was stored and not what an earlier
    // model still holds.
    SensorBusPanels Shown() {
        const SensorBusModel model = Model();
        return {model.Panel(0), model.Panel(1)};
    }

    MELD sensors_;
};

// A standard decoder of 16 contacts takes two bytes, so 64 bytes show as 32; with 8 contacts they
// show as 64. L88 shows 64 at either width. First byte 2 gives contact 2 * 8 + 1 = 17, and address
// 10 is shown times eight as 80.
TEST_F(SensorBusEditing, ShownCountsFollowTheDecoderFactor) {
    const struct {
        SensorBus bus;
        const char* decoders;
        const char* firstContact;
        const char* address;
    } cases[] = {
        {Bus(0, Loconet, 4, 16, 0, 10), "4", "1", "80"},
        {Bus(0, Standard, 64, 16, 0), "32", "1", "0"},
        {Bus(0, Standard, 64, 8, 2), "64", "17", "0"},
        {Bus(0, L88, 64, 16, 0), "64", "1", "0"},
        {Bus(0, L88, 64, 8, 0), "64", "1", "0"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(sensors_.SetBus(0, c.bus));
        const SensorBusPanel shown = Shown()[0];
        EXPECT_EQ(shown.decoders, c.decoders) << c.decoders;
        EXPECT_EQ(shown.firstContact, c.firstContact) << c.firstContact;
        EXPECT_EQ(shown.startAddress, c.address) << c.address;
    }
}

TEST_F(SensorBusEditing, StoringTurnsTypedValuesBack) {
    ASSERT_TRUE(sensors_.SetBus(0, Bus(0, Loconet, 4, 16, 100, 10)));
    ASSERT_TRUE(sensors_.SetBus(1, Bus(1, Standard, 64, 16, 10)));
    SensorBusModel model = Model();
    SensorBusPanels panels = {model.Panel(0), model.Panel(1)};
    EXPECT_EQ(model.Apply(panels), std::nullopt);  // unchanged, as often as it is shown
    EXPECT_EQ(sensors_.GetBus(0), Bus(0, Loconet, 4, 16, 100, 10));
    EXPECT_EQ(sensors_.GetBus(1), Bus(1, Standard, 64, 16, 10));

    // Integer division by eight: 85 / 8 gives 10, the address already stored, just as contact 20
    // below gives (20 - 1) / 8 = 2 and shows as 17 again.
    panels[0].startAddress = "85";
    panels[1].firstContact = "20";  // off the byte boundary: byte 2
    panels[1].decoders = "3";
    EXPECT_EQ(model.Apply(panels), std::nullopt);
    EXPECT_EQ(sensors_.GetBus(0).StartAddress, 10);
    EXPECT_EQ(sensors_.GetBus(1).FirstByte, 2);
    EXPECT_EQ(sensors_.GetBus(1).ByteCount, 6);
    EXPECT_EQ(Shown()[1].firstContact, "17");
    EXPECT_EQ(sensors_.GetSensorByteCount(), 4 + 6);
}

// The choices live in the model, and Apply is not called here. The Extras check proves that they
// did take effect, so the unchanged buses mean something.
TEST_F(SensorBusEditing, CancellingAfterChangesLeavesBothBusesAsTheyWere) {
    const SensorBus one = Bus(0, Loconet, 4, 16, 0, 10);
    const SensorBus two = Bus(3, L88, 8, 8, 20);
    ASSERT_TRUE(sensors_.SetBus(0, one));
    ASSERT_TRUE(sensors_.SetBus(1, two));
    SensorBusModel model = Model();
    model.ChooseStation(0, 2);
    model.ChooseType(0, Standard);
    model.ChooseStation(1, -1);
    model.ChooseType(1, 1);
    EXPECT_EQ(model.Extras(0).caption, "uCON S88 Anschluss (li-mi-re):");
    EXPECT_EQ(sensors_.GetBus(0), one);
    EXPECT_EQ(sensors_.GetBus(1), two);
}

// In these cases a uCon set to Loconet keeps its S88 caption, while with no station or the P50X
// one Loconet asks for the report address. The Märklin CAN station has a different caption for
// each of the three types tried.
TEST_F(SensorBusEditing, ExtraInputsFollowEachBussOwnStationAndType) {
    const struct {
        int station;
        int type;
        SensorBusExtras extras;
    } cases[] = {
        {-1, Loconet, {"Reportadresse:", true, true, false, false, false}},
        {0, Standard, {}},
        {0, Loconet, {"Reportadresse:", true, true, false, false, false}},
        {1, Standard, {"LDT-HSI Anschluss (li-mi-re):", true, true, true, true, false}},
        {2, Loconet, {"uCON S88 Anschluss (li-mi-re):", true, true, true, true, false}},
        {3, Standard, {"S88 Dekoder am S88 Bus:", true, true, false, false, true}},
        {3, L88, {"L88 Offset Bus (1-2-3)", true, true, true, true, true}},
        {3, Loconet, {"Extra Eingabe:", false, false, false, false, true}},
    };
    for (const auto& c : cases) {
        SensorBusModel model = Model();
        model.ChooseStation(1, c.station);
        model.ChooseType(1, c.type);
        EXPECT_EQ(model.Extras(1), c.extras) << c.station << " " << c.type;
        EXPECT_EQ(model.Extras(0), SensorBusExtras{});  // bus 1 has no station
    }
}

TEST_F(SensorBusEditing, RefusalsNameTheFieldAndStoreNothing) {
    ASSERT_TRUE(sensors_.SetBus(0, Bus(0, Standard, 4, 8, 0)));
    const SensorBus before = sensors_.GetBus(0);
    const struct {
        const char* name;
        std::function<void(SensorBusPanels&)> change;
        Refusal refusal;
    } cases[] = {
        {"byte 261",
         [](SensorBusPanels& p) {
             // Contact 2073 begins byte 259 counted from 0, the last of the 260 that hold 2080
             // contacts. Two one-byte decoders would need one byte more, so the range offered is 0
             // to 1.
             p[0].firstContact = "2073";
             p[0].decoders = "2";
         },
         {"edAantalUnits1", "Zahl der Meldedekoder (Meldbus 1)", "0 bis 1"}},
        {"not a number", [](SensorBusPanels& p) { p[0].startAddress = "abc"; },
         {"edStartadres1", "Startadresse 1. Dekoder (Meldbus 1)", "0 bis 32767"}},
        {"beyond 16 bits", [](SensorBusPanels& p) { p[1].identifier = "40000"; },
         {"edKennung2", "Kennung (Meldbus 2)", "0 bis 32767"}},
        {"overlap",
         [](SensorBusPanels& p) {
             p[1].station = 1;
             p[1].decoders = std::string("1");
             // Contact 25 is in byte 3, and the first bus fills bytes 0 to 3 with contacts 1 to
             // 32.
             p[1].firstContact = "25";
         },
         {"edStartmelder2", "Startmelder (Meldbus 2)", "nicht in den Meldern 1 bis 32 von Meldbus 1"}},
    };
    for (const auto& c : cases) {
        SensorBusModel model = Model();
        SensorBusPanels panels = {model.Panel(0), model.Panel(1)};
        c.change(panels);
        EXPECT_EQ(model.Apply(panels), c.refusal) << c.name;
        // Both buses are checked, since a refusal on the second must not leave the first already
        // written.
        EXPECT_EQ(sensors_.GetBus(0), before) << c.name;
        EXPECT_EQ(sensors_.GetBus(1), SensorBus{}) << c.name;
    }
    // Empty is 0, and a second bus just behind the first is no overlap.
    SensorBusModel model = Model();
    SensorBusPanels panels = {model.Panel(0), model.Panel(1)};
    panels[0].startAddress = "";
    panels[1] = {.station = 1, .type = Standard, .sixteenBit = false, .decoders = "1",
                 .firstContact = "33", .startAddress = "", .left = "", .middle = "",
                 .right = "", .identifier = ""};
    EXPECT_EQ(model.Apply(panels), std::nullopt);
    EXPECT_EQ(sensors_.GetBus(1).FirstByte, 4);
}

// An accepted number comes back counted from 0, so 16 gives 15. The upper limit 2072 leaves one
// group of eight behind it, up to 2080. Empty or unreadable text and numbers off a multiple of
// eight give message 48, while 0, 2080 and -8 are multiples and fail on the range.
TEST(ContactNumber, IsAMultipleOfEightInsideTheSensors) {
    using Answer = std::variant<int, Refusal, SensorBusModel::ContactMessage>;
    const Refusal outside{"edContact", "Nach Kontakt", "8 bis 2072"};
    const struct {
        const char* typed;
        Answer answer;
    } cases[] = {
        {"16", 15}, {"8", 7}, {"2072", 2071}, {"12", SensorBusModel::ContactMessage{48}},
        {"", SensorBusModel::ContactMessage{48}}, {"x", SensorBusModel::ContactMessage{48}},
        {"0", outside}, {"2080", outside}, {"-8", outside},
    };
    for (const auto& c : cases) {
        const Answer answer = SensorBusModel::ReadContact(c.typed);
        // Must be fatal: std::get on the wrong alternative below would throw.
        ASSERT_EQ(answer.index(), c.answer.index()) << c.typed;
        if (const int* first = std::get_if<int>(&answer)) {
            EXPECT_EQ(*first, std::get<int>(c.answer));
        } else if (const auto* refusal = std::get_if<Refusal>(&answer)) {
            EXPECT_EQ(*refusal, std::get<Refusal>(c.answer)) << c.typed;
        } else {
            EXPECT_EQ(std::get<SensorBusModel::ContactMessage>(answer).message, 48) << c.typed;
        }
    }
}

TEST(ContactInsertion, PushingAReferencePastTheLastSensorIsRefusedNamingIt) {
    MELD sensors;
    WISSELS turnouts;
    WISSELGEGEVENS turnout = turnouts.GetRecord(4);
    turnout.Defined = 1;
    turnout.Type = TURNOUT_SIMPLE;
    turnout.OccupancySensor = 2074;  // contact 2075
    turnouts.SetRecord(4, turnout);
    sensors.SetRenumberers({.turnouts = &turnouts});
    SensorBusModel model(sensors, [](int) { return 0; });
    // Sixteen contacts go in after contact 16, which would move index 2074 to 2090, past the last
    // index 2079. The insertion is refused as a whole, and the message counts turnout and sensor
    // from 1.
    EXPECT_EQ(model.Insert(15, 16),
              (Refusal{"edContact", "Nach Kontakt",
                       "Weiche 5 nutzt Melder 2075, der hinter Melder 2080 käme"}));
    EXPECT_EQ(turnouts.GetRecord(4).OccupancySensor, 2074);
}

TEST(DebounceValues, RowsReachTheEndOfTheFurthestConfiguredBus) {
    MELD sensors;
    DebounceModel model(sensors);
    EXPECT_EQ(model.SensorRows(), 0);
    ASSERT_TRUE(sensors.SetBus(2, Bus(1, Standard, 4, 8, 10)));
    ASSERT_TRUE(sensors.SetBus(3, Bus(-1, Standard, 40, 8, 100)));  // read from no station
    // Bus 2 ends at byte 10 + 4, and 14 * 8 gives 112 rows. The bus without a station would reach
    // byte 140 and is left out.
    EXPECT_EQ(model.SensorRows(), 112);
}

TEST(DebounceValues, ZeroToTwoHundredFiftyOrEmptyIsStoredAnythingElseRefused) {
    MELD sensors;
    ASSERT_TRUE(sensors.SetBus(0, Bus(0, Standard, 1, 8, 0)));
    DebounceModel model(sensors);
    std::vector<std::string> texts = model.Load();
    ASSERT_EQ(texts.size(), 8u);
    texts[0] = "0";
    texts[1] = "250";
    // A blank is not 0: it puts back the default filter and loads as empty text again.
    texts[2] = " ";
    EXPECT_EQ(model.Apply(texts), std::nullopt);
    EXPECT_EQ(sensors.GetFilter(0), 0);
    EXPECT_EQ(sensors.GetFilter(1), 250);
    EXPECT_EQ(sensors.GetFilter(2), MELD::DefaultFilter);
    EXPECT_EQ(model.Load()[2], "");
    for (const char* wrong : {"251", "300", "-1", "x"}) {
        texts[5] = wrong;
        // A valid change ahead of the bad row; filter 0 staying at 0 shows that a refused list is
        // not stored in part.
        texts[0] = "9";
        EXPECT_EQ(model.Apply(texts), (Refusal{"sgFilterWaarden", "Melder 6", "leer oder 0 bis 250"}))
            << wrong;
        EXPECT_EQ(sensors.GetFilter(0), 0) << wrong;
    }
}

}  // namespace
