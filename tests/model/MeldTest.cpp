/*
 * Feeds sensor reports into MELD and checks who hears of them, in what order and when. Reports
 * arrive as whole bytes or as single changes; a sensor that goes on is passed on at once, while
 * going off may first wait for a filter that DebounceTick counts down. The recording listeners
 * share one journal, which Take empties between steps. Further tests cover forced sensors, saved
 * state, the layout section and the renumbering of sensor numbers held by other stores.
 */
#include "model/Meld.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/Blok.h"
#include "model/MeasuringSettings.h"
#include "model/Opties.h"
#include "model/Wissel.h"
#include "platform/BinaryFile.h"
#include "support/Eventually.h"
#include "support/RecordingMainWindow.h"

namespace {

// Every listener writes into one journal, so the order between them shows.
struct Journal {
    std::mutex mutex;
    std::vector<std::string> entries;
    // Locked because reports can come from several threads, as in the test with two reporters.
    void Add(const std::string& entry) {
        std::lock_guard lock(mutex);
        entries.push_back(entry);
    }
};

// Takes both roles, so the same objects can be registered as listeners and as stores to renumber.
// The name at the front of an entry tells them apart.
class RecordingListener : public SensorListener, public SensorRenumbering {
  public:
    RecordingListener(Journal& journal, std::string name) : journal_(journal), name_(name) {}
    void OnSensorChanged(int sensor, bool on) override {
        journal_.Add(name_ + " " + std::to_string(sensor) + (on ? " on" : " off"));
    }
    void RenumberSensors(int first, int count, bool inserted) override {
        journal_.Add(name_ + " renumber " + std::to_string(first) + " " + std::to_string(count) +
                     (inserted ? " in" : " out"));
    }
    void ListSensorReferences(std::vector<SensorReference>& /*references*/) const override {}

  private:
    Journal& journal_;
    std::string name_;
};

class Sensors : public testing::Test {
  protected:
    void SetUp() override {
        // Without a delay a sensor that goes off is dispatched at once, so tests without a filter
        // of their own need no ticks.
        Options.SensorDebounce = 0;
        SensorBus bus;
        bus.Source = 0;
        // Four bytes on bus 0 cover sensors 0 to 31. The count is then refreshed, and it decides
        // which sensors the ticks reach.
        bus.ByteCount = 4;
        ASSERT_TRUE(sensors_.SetBus(0, bus));
        sensors_.UpdateSensorByteCount();
        // The position in this list fixes both the role and the order of the calls: the sixth,
        // macros, hears of sensors going on but not off.
        sensors_.SetListeners({&blocks_, &turnouts_, &routes_, &monitor_, &measuring_, &macros_});
    }
    // Options is shared by the whole process, so a delay set in one test must not reach the next.
    void TearDown() override { Options.SensorDebounce = 0; }

    // Leaves the journal empty, so a check sees just what happened since the last call. It does
    // not lock, so no other thread may be reporting meanwhile.
    std::vector<std::string> Take() {
        std::vector<std::string> entries;
        entries.swap(journal_.entries);
        return entries;
    }

    RecordingMainWindow window_;
    Journal journal_;
    // These keep a reference to journal_ and are registered with sensors_, so they stand between
    // the two: built after the journal and destroyed after sensors_.
    RecordingListener blocks_{journal_, "blocks"}, turnouts_{journal_, "turnouts"},
        routes_{journal_, "routes"}, monitor_{journal_, "monitor"},
        measuring_{journal_, "measuring"}, macros_{journal_, "macros"};
    MELD sensors_;
};

TEST_F(Sensors, AByteReportDispatchesEachChangedBitInOrder) {
    // All listeners hear of sensor 8 before the first one hears of 15, and the window gets one
    // message per changed sensor.
    sensors_.ProcessSensorByte(1, 0x81, true);  // sensors 8 and 15
    const std::vector<std::string> on = {"blocks 8 on",   "turnouts 8 on",   "routes 8 on",
                                         "monitor 8 on",  "measuring 8 on",  "macros 8 on",
                                         "blocks 15 on",  "turnouts 15 on",  "routes 15 on",
                                         "monitor 15 on", "measuring 15 on", "macros 15 on"};
    EXPECT_EQ(Take(), on);
    EXPECT_EQ(window_.posted, (std::vector<RecordingMainWindow::Posted>{
                                  {WM_SENSOR_CHANGED, 8, 0}, {WM_SENSOR_CHANGED, 15, 0}}));

    sensors_.ProcessSensorByte(1, 0x81, true);  // the same bits again: nothing
    EXPECT_TRUE(Take().empty());

    sensors_.ProcessSensorByte(1, 0x01, true);  // sensor 8 free; macros hear only "on"
    EXPECT_EQ(Take(), (std::vector<std::string>{"blocks 8 off", "turnouts 8 off", "routes 8 off",
                                                "monitor 8 off", "measuring 8 off"}));
    EXPECT_FALSE(sensors_.IsOccupied(8));
    EXPECT_TRUE(sensors_.IsOccupied(15));
}

TEST_F(Sensors, BitsRunFromTheMostSignificantEnd) {
    sensors_.ProcessSensorByte(0, 0x80, true);
    // A report gives the state of all eight sensors, so 0x80 is repeated to keep sensor 0 on while
    // 0x01 adds sensor 7.
    sensors_.ProcessSensorByte(0, 0x81, true);
    sensors_.ProcessSensorByte(1, 0x80, true);
    EXPECT_TRUE(sensors_.IsOccupied(0));
    EXPECT_TRUE(sensors_.IsOccupied(7));
    EXPECT_TRUE(sensors_.IsOccupied(8));
    EXPECT_FALSE(sensors_.IsOccupied(1));
}

TEST_F(Sensors, ASingleReportActsOnlyOnAChangeAndTellsTheMonitorEachTime) {
    sensors_.ProcessSensorChange(20, true, false);
    sensors_.ProcessSensorChange(20, true, false);  // repeats the known state
    // The first report gives the normal six calls and one more to the monitor; the repeated one
    // gives just that extra monitor call.
    const std::vector<std::string> expected = {"blocks 20 on",  "turnouts 20 on",  "routes 20 on",
                                               "monitor 20 on", "measuring 20 on", "macros 20 on",
                                               "monitor 20 on", "monitor 20 on"};
    EXPECT_EQ(Take(), expected);
    EXPECT_EQ(sensors_.GetDisplayState(20), 2);
    // Sensor 20 is bit 4 from the top of byte 2, which is 0x80 >> 4 = 0x08. The single report has
    // already set it, so the byte brings no change.
    sensors_.ProcessSensorByte(2, 0x08, false);  // the byte already holds the reported bit
    EXPECT_TRUE(Take().empty());
}

TEST_F(Sensors, SwitchingOffWaitsForTheFilter) {
    // With a filter of 3 the sensor stays occupied for two ticks after it was reported free, and
    // the third tick sends the "off".
    sensors_.SetFilter(3, 3);
    sensors_.ProcessSensorChange(3, true, false);
    sensors_.ProcessSensorChange(3, false, false);
    Take();
    sensors_.DebounceTick();
    sensors_.DebounceTick();
    EXPECT_TRUE(sensors_.IsOccupied(3));
    EXPECT_TRUE(Take().empty());
    sensors_.DebounceTick();
    EXPECT_FALSE(sensors_.IsOccupied(3));
    EXPECT_EQ(Take().front(), "blocks 3 off");

    // The options' default applies where the filter is 255.
    Options.SensorDebounce = 2;
    sensors_.ProcessSensorChange(4, true, false);
    sensors_.ProcessSensorChange(4, false, false);
    // The state of a sensor that is counting down is the number of ticks left, here the full
    // default of 2.
    EXPECT_EQ(sensors_.GetState(4), 2);
}

TEST_F(Sensors, ASensorOnAgainWhileCountingDownIsDispatchedAgain) {
    sensors_.SetFilter(5, 4);
    sensors_.ProcessSensorChange(5, true, false);
    sensors_.ProcessSensorChange(5, false, false);
    sensors_.DebounceTick();
    Take();
    sensors_.ProcessSensorChange(5, true, false);
    // The listeners hear "on" a second time without an "off" between, so they have to cope with a
    // repeated "on". The countdown is dropped and the state is back at On.
    EXPECT_EQ(Take().front(), "blocks 5 on");
    EXPECT_EQ(sensors_.GetState(5), MELD::On);
}

TEST_F(Sensors, AForcedSensorHidesItsRawChanges) {
    sensors_.SetManualState(10, true);
    EXPECT_EQ(Take().front(), "blocks 10 on");
    EXPECT_EQ(sensors_.GetDisplayState(10), 3);
    // Sensor 10 is the third bit from the top of byte 1, hence 0x20. While the sensor is forced,
    // the reports reach no listener.
    sensors_.ProcessSensorByte(1, 0x20, true);  // sensor 10 reported on, then off
    sensors_.ProcessSensorByte(1, 0x00, true);
    EXPECT_TRUE(Take().empty());

    sensors_.SetFilter(10, 2);
    sensors_.SetManualState(10, false);  // the sensor itself is free: its delay starts
    EXPECT_EQ(sensors_.GetState(10), 2);
    sensors_.DebounceTick();
    sensors_.DebounceTick();
    // The first monitor call stands apart from the normal "off" round, which follows when the two
    // ticks have run out.
    EXPECT_EQ(Take(),
              (std::vector<std::string>{"monitor 10 off", "blocks 10 off", "turnouts 10 off",
                                        "routes 10 off", "monitor 10 off", "measuring 10 off"}));
}

TEST_F(Sensors, ASensorBeyondTheBusesNeverCountsDown) {
    // Sensor 100 lies in byte 12, outside the four bytes of the bus. Ticks do not reach it, so it
    // stays occupied after five of them in spite of its filter of 2.
    sensors_.SetFilter(100, 2);
    sensors_.ProcessSensorChange(100, true, false);
    sensors_.ProcessSensorChange(100, false, false);
    for (int i = 0; i < 5; ++i)
        sensors_.DebounceTick();
    EXPECT_TRUE(sensors_.IsOccupied(100));
}

TEST_F(Sensors, NumbersOutsideTheSensorsAreIgnored) {
    // The nearest invalid number on either side. Setters must ignore it, and getters answer as for
    // a free sensor.
    for (int s : {-1, SensorCount}) {
        sensors_.ProcessSensorChange(s, true, false);
        sensors_.SetManualState(s, true);
        sensors_.SetSensorBit(s, true);
        EXPECT_FALSE(sensors_.IsOccupied(s));
        EXPECT_FALSE(sensors_.IsManual(s));
        EXPECT_EQ(sensors_.GetDisplayState(s), 0);
    }
    sensors_.ProcessSensorByte(-1, 0xFF, true);
    sensors_.ProcessSensorByte(MELD::ByteCount, 0xFF, true);
    EXPECT_EQ(sensors_.GetBusBytes(-1), nullptr);
    EXPECT_TRUE(Take().empty());
}

TEST_F(Sensors, TwoThreadsReportingOneByteDispatchEachChangeOnce) {
    // A listener slot may be null and is then skipped. One listener is enough to count the
    // dispatches.
    sensors_.SetListeners({&blocks_, nullptr, nullptr, nullptr, nullptr, nullptr});
    for (int round = 0; round < 200; ++round) {
        // Even rounds set all eight sensors and odd rounds clear them, so each round changes every
        // sensor. Both threads send the same value, and just one of them may find the change.
        const uint8_t value = (round % 2) ? 0x00 : 0xFF;
        std::thread a([&] { sensors_.ProcessSensorByte(0, value, true); });
        std::thread b([&] { sensors_.ProcessSensorByte(0, value, true); });
        a.join();
        b.join();
    }
    // 100 times on and 100 times off for each of the 8 sensors, never twice in a row.
    const std::vector<std::string> entries = Take();
    EXPECT_EQ(entries.size(), 200u * 8);
    for (int s = 0; s < 8; ++s) {
        std::string previous;
        for (const std::string& entry : entries) {
            // Keeps the entries of this one sensor. The space after the number makes the match
            // exact, so that 1 could not also match 10.
            if (entry.rfind("blocks " + std::to_string(s) + " ", 0) != 0) continue;
            EXPECT_NE(entry, previous);
            previous = entry;
        }
    }
}

TEST_F(Sensors, ResetRebuildsTheStatesFromTheSavedBits) {
    sensors_.ProcessSensorChange(1, true, false);
    sensors_.SetManualState(9, true);
    BinaryWriter state;
    sensors_.WriteState(state);
    // 520 is 2 x 260, and 260 bytes hold one bit for each of the 2080 sensors.
    EXPECT_EQ(state.Size(), 520u);

    MELD restored;
    // The saved state holds no buses, so the new object gets its bus first.
    restored.SetBus(0, sensors_.GetBus(0));
    BinaryReader in(state.Bytes());
    ASSERT_TRUE(restored.ReadState(in));
    // Builds the sensor states from the bits just read, for the reported sensor 1 as well as the
    // forced sensor 9. With false, both are cleared.
    restored.Reset(true);
    EXPECT_TRUE(restored.IsOccupied(1));
    EXPECT_TRUE(restored.IsOccupied(9));
    EXPECT_EQ(restored.GetDisplayState(1), 2);  // the raw bits follow the saved ones

    restored.Reset(false);
    EXPECT_FALSE(restored.IsOccupied(1));
    EXPECT_FALSE(restored.IsManual(9));
}

TEST_F(Sensors, InsertingAndRemovingRenumbersTheOtherStoresInOrder) {
    MeasuringSettings.LeftSensor = 15;
    MeasuringSettings.MiddleSensor = 16;
    MeasuringSettings.RightSensor = 40;
    // The order differs from that of the listeners: here routes come before turnouts.
    sensors_.SetRenumberers({&blocks_, &routes_, &turnouts_, &macros_});
    // Numbers above 15 move up by 8: 16 becomes 24 and 40 becomes 48, while 15 itself stays.
    sensors_.ShiftSensorsAfterInsert(15, 8);
    EXPECT_EQ(Take(),
              (std::vector<std::string>{"blocks renumber 15 8 in", "routes renumber 15 8 in",
                                        "turnouts renumber 15 8 in", "macros renumber 15 8 in"}));
    EXPECT_EQ(MeasuringSettings.LeftSensor, 15);
    EXPECT_EQ(MeasuringSettings.MiddleSensor, 24);
    // Removes 16 to 31. The middle sensor, now 24, falls inside and is lost; the right one moves
    // from 48 to 32.
    sensors_.ShiftSensorsAfterRemove(15, 16);
    EXPECT_EQ(MeasuringSettings.RightSensor, 48 - 16);
    EXPECT_EQ(MeasuringSettings.MiddleSensor, -1);  // inside the removed range: none
    Take();
    sensors_.ShiftSensorsAfterInsert(-1, 8);
    sensors_.ShiftSensorsAfterInsert(8, 0);
    EXPECT_TRUE(Take().empty());
    // These settings are global and are changed by the shift calls, so they are put back for the
    // tests that follow.
    MeasuringSettings = MeasuringSettingsRecord();
}

TEST_F(Sensors, LayoutSectionRoundTripAndOldBusRecords) {
    SensorBus hsi;
    hsi.Source = 2;
    hsi.DecoderType = 1;
    hsi.ByteCount = 6;
    hsi.FirstByte = 10;
    hsi.HsiLeft = 2;
    hsi.Identifier = 7;
    ASSERT_TRUE(sensors_.SetBus(3, hsi));
    sensors_.SetFilter(2079, 9);
    BinaryWriter out;
    sensors_.WriteLayout(out);
    // A 2-byte count, four bus records of 22 bytes and one filter byte per sensor. Using bus 3
    // makes the unused buses before it part of the section.
    EXPECT_EQ(out.Size(), 2u + 4 * 22 + 2080);
    MELD read;
    BinaryReader in(out.Bytes());
    ASSERT_TRUE(read.ReadLayout(in, 104));
    EXPECT_EQ(read.GetBus(3), hsi);
    EXPECT_EQ(read.GetFilter(2079), 9);
    EXPECT_EQ(read.GetFilter(0), MELD::DefaultFilter);

    BinaryWriter old;
    old.Write(int16_t{2});
    for (int b = 0; b < 2; ++b) {
        // A record of version 55 has eight numbers where the newer one has eleven. It carries no
        // bus type, which therefore reads as 0.
        for (int16_t v : {1, 4, 16, 1, 2, 0, 0, 0})
            old.Write(v);
    }
    old.WriteZeros(2080);
    BinaryReader oldIn(old.Bytes());
    ASSERT_TRUE(read.ReadLayout(oldIn, 55));
    EXPECT_EQ(read.GetBusType(1), 0);
    EXPECT_EQ(read.GetBusByteCount(1), 4);
    EXPECT_EQ(read.GetBusFirstByte(1), 2);
    // Zero is a stored filter and is kept as such; it is not replaced by the default.
    EXPECT_EQ(read.GetFilter(2079), 0);
    // Shows that the shorter records were read at their own size. Taken as 22 bytes each, they
    // would have eaten into the filters.
    EXPECT_TRUE(oldIn.AtEnd());
}

TEST_F(Sensors, BusesThatWouldReachPastTheSensorsAreRefused) {
    struct Case {
        int16_t firstByte, byteCount, source;
    };
    // A bus must lie within bytes 0 to 259. The cases are an end at 261, a negative start, a start
    // at 260 even with no bytes, and a length of 300.
    for (const Case& c : {Case{250, 11, 0}, Case{-1, 2, 0}, Case{260, 0, 0}, Case{0, 300, 0}}) {
        SensorBus bus;
        bus.Source = c.source;
        bus.FirstByte = c.firstByte;
        bus.ByteCount = c.byteCount;
        EXPECT_FALSE(sensors_.SetBus(1, bus));

        BinaryWriter out;
        out.Write(int16_t{1});
        for (int16_t v : {c.source, int16_t{0}, c.byteCount, int16_t{16}, int16_t{0}, c.firstByte,
                          int16_t{0}, int16_t{0}, int16_t{0}, int16_t{0}, int16_t{0}}) {
            out.Write(v);
        }
        out.WriteZeros(2080);
        BinaryReader in(out.Bytes());
        // The same bus arriving from a layout is refused as well, and the whole section with it:
        // bus 0 still has its four bytes.
        EXPECT_FALSE(sensors_.ReadLayout(in, 104));
        EXPECT_EQ(sensors_.GetBusByteCount(0), 4);  // unchanged
    }
}

// A bus naming a command-station slot that does not exist is kept as stored and brings no
// bytes; only the editor refuses to make one.
TEST_F(Sensors, ABusOfAnUnknownStationSlotIsKeptAndBringsNoBytes) {
    SensorBus bus;
    bus.Source = 9;
    bus.ByteCount = 4;
    EXPECT_FALSE(sensors_.SetBus(1, bus));
    BinaryWriter out;
    out.Write(int16_t{1});
    for (int16_t v : {int16_t{9}, int16_t{0}, int16_t{4}, int16_t{16}, int16_t{0}, int16_t{0},
                      int16_t{0}, int16_t{0}, int16_t{0}, int16_t{0}, int16_t{0}})
        out.Write(v);
    out.WriteZeros(2080);
    BinaryReader in(out.Bytes());
    ASSERT_TRUE(sensors_.ReadLayout(in, 104));
    EXPECT_EQ(sensors_.GetBus(0).Source, 9);
    sensors_.UpdateSensorByteCount();
    // The record says four bytes, but a bus on an unknown slot adds none to the total.
    EXPECT_EQ(sensors_.GetSensorByteCount(), 0);
    BinaryWriter back;
    sensors_.WriteLayout(back);
    const std::vector<uint8_t> written = back.Bytes();
    // Compares the 22 bytes of the first bus record and skips the 2-byte count before it, so the
    // unknown slot survives being loaded and saved.
    EXPECT_TRUE(std::equal(out.Bytes().begin() + 2, out.Bytes().begin() + 24, written.begin() + 2));
}

TEST_F(Sensors, TheThreadCountsDownOnceResumed) {
    sensors_.SetFilter(0, 1);
    sensors_.ProcessSensorChange(0, true, false);
    sensors_.ProcessSensorChange(0, false, false);
    EXPECT_TRUE(sensors_.IsOccupied(0));
    // The thread does not count before this call, which is why the check above can rely on the
    // sensor still being occupied. From here on it ticks without help from the test.
    sensors_.Resume();
    EXPECT_TRUE(Eventually([&] { return !sensors_.IsOccupied(0); }));
}

TEST_F(Sensors, InsertingSensorsMovesTheNumbersTheBlockStoreHolds) {
    auto blocks = std::make_unique<TBLOKKEN>();
    BlockRecord& block = *blocks->GetBlock(3);
    block.OccupancySensor = {15, 16};
    block.ReleaseSensor = {40, -1};
    // Stores that are absent are given as null and skipped.
    sensors_.SetRenumberers({blocks.get(), nullptr, nullptr, nullptr});

    // Here the numbers sit in a real block store. 15 stays, 16 becomes 24, 40 becomes 48, and -1
    // means no sensor and is not shifted.
    sensors_.ShiftSensorsAfterInsert(15, 8);
    EXPECT_EQ(block.OccupancySensor[0], 15);
    EXPECT_EQ(block.OccupancySensor[1], 24);
    EXPECT_EQ(block.ReleaseSensor[0], 48);
    EXPECT_EQ(block.ReleaseSensor[1], -1);

    block.ReleaseSensor[1] = 20;  // one of the sensors 16 to 23 about to go
    // Undoes the insertion: 24 goes back to 16 and 48 to 40.
    sensors_.ShiftSensorsAfterRemove(15, 8);
    EXPECT_EQ(block.OccupancySensor[1], 16);
    EXPECT_EQ(block.ReleaseSensor[0], 40);
    EXPECT_EQ(block.ReleaseSensor[1], -1);  // inside the removed stretch: none
    MeasuringSettings = MeasuringSettingsRecord();
}

TEST_F(Sensors, InsertingSensorsMovesTheNumbersTheTurnoutStoreHolds) {
    WISSELS turnouts;
    // Works on a copy, which SetRecord has to write back. After the shift the record is fetched
    // again, because the copy would still show the old numbers.
    WISSELGEGEVENS accessory = turnouts.GetRecord(7);
    accessory.Defined = 1;
    accessory.Type = TURNOUT_SIMPLE;
    accessory.OccupancySensor = 16;
    accessory.MonitorInputs = {15, 30, -1, -1};
    turnouts.SetRecord(7, accessory);
    sensors_.SetRenumberers({nullptr, nullptr, &turnouts, nullptr});

    sensors_.ShiftSensorsAfterInsert(15, 8);  // "Nach Kontakt" 16, eight new sensors
    EXPECT_EQ(turnouts.GetRecord(7).OccupancySensor, 24);
    EXPECT_EQ(turnouts.GetRecord(7).MonitorInputs[0], 15);
    // 30 + 8 = 38: the monitor inputs follow the same rule as the occupancy sensor, and the first
    // one stays at 15.
    EXPECT_EQ(turnouts.GetRecord(7).MonitorInputs[1], 38);
    MeasuringSettings = MeasuringSettingsRecord();
}

}  // namespace
