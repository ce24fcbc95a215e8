// The stores as the layout owner wires them: a real WINBAAN with every store of its own, driven
// the way the program drives it.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "interfaces/Interface.h"
#include "interfaces/RailComReader.h"
#include "interfaces/StationTypes.h"
#include "model/Baan.h"
#include "model/Blok.h"
#include "model/Meld.h"
#include "model/MessageBoxes.h"
#include "model/Opties.h"
#include "model/WorkerTrace.h"
#include "operation/Dienstregeling.h"
#include "operation/Klok.h"
#include "operation/Lok.h"
#include "support/CaseNames.h"
#include "support/Eventually.h"
#include "support/Hex.h"
#include "support/RecordingMainWindow.h"
#include "support/ScratchFolder.h"
#include "support/SimulatedStation.h"
#include "support/TestStations.h"

namespace {

// Block 4 (shown as 5) is a contact section over three sensors: its two occupancy sensors and
// the stop sensor on the left, all of polarity "Melder ein".
constexpr int SectionBlock = 4;
const std::vector<int> SectionSensors = {20, 21, 22};

void DefineSectionBlock() {
    BlockRecord& block = *Blocks->GetBlock(SectionBlock);
    block.ContactType = CONTACTS_SECTION;
    block.OccupancySensor = {20, 21};
    block.StopPoint = {22, -1};
    block.StopByDistance = {0, 0};
    // Reported free at once, without the debounce time.
    for (int sensor : SectionSensors)
        Sensors->SetFilter(sensor, 0);
}

// A command station reports a sensor.
void Report(int sensor, bool on) {
    Sensors->ProcessSensorChange(sensor, on, false);
}

bool SectionOccupied() {
    return Blocks->GetBlock(SectionBlock)->IsSensorOccupied();
}

class WiredLayout : public testing::Test {
  protected:
    void SetUp() override {
        Options.SetDefaults();
        savedTrace_ = WorkerTraceStep;
        layout_ = std::make_unique<WINBAAN>();
    }
    void TearDown() override {
        layout_.reset();
        WorkerTraceStep = savedTrace_;
        Options = savedOptions_;
    }

    const OPTIES savedOptions_ = Options;
    int16_t savedTrace_ = 0;
    RecordingMainWindow window_;
    ScratchFolder folder_{"wiring"};
    std::unique_ptr<WINBAAN> layout_;
};

struct SectionCase : NamedCase {
    std::vector<int> freeingOrder;
    bool throughLayoutFile;
};

class ContactSection : public WiredLayout, public testing::WithParamInterface<SectionCase> {};

TEST_P(ContactSection, StaysOccupiedUntilTheLastOfItsSensorsIsFree) {
    const SectionCase& c = GetParam();
    DefineSectionBlock();
    if (c.throughLayoutFile) {
        const std::string path = (folder_ / "Anlage.zvw").string();
        ASSERT_TRUE(layout_->WriteLayoutFile(path));
        layout_.reset();
        layout_ = std::make_unique<WINBAAN>();
        ASSERT_NE(Blocks->GetBlock(SectionBlock)->OccupancySensor[0], 20);
        ASSERT_TRUE(layout_->ReadLayoutFile(path));
    }
    // The start of operation builds the index from sensors to blocks.
    layout_->Reset(false);

    for (int sensor : SectionSensors) {
        Report(sensor, true);
        EXPECT_TRUE(SectionOccupied()) << "sensor " << sensor + 1 << " on";
    }
    for (size_t i = 0; i < c.freeingOrder.size(); ++i) {
        Report(c.freeingOrder[i], false);
        const bool lastFreed = i + 1 == c.freeingOrder.size();
        EXPECT_EQ(SectionOccupied(), !lastFreed) << "sensor " << c.freeingOrder[i] + 1 << " free";
    }
    // Occupied again by any one of them.
    Report(c.freeingOrder.front(), true);
    EXPECT_TRUE(SectionOccupied());
}

INSTANTIATE_TEST_SUITE_P(
    WiredStores, ContactSection,
    testing::Values(SectionCase{"OccupancyFirst", {20, 21, 22}, false},
                    SectionCase{"StopSensorFirst", {22, 20, 21}, false},
                    SectionCase{"OccupancyLast", {21, 22, 20}, false},
                    SectionCase{"OccupancyFirstFromFile", {20, 21, 22}, true},
                    SectionCase{"StopSensorFirstFromFile", {22, 21, 20}, true}),
    [](const testing::TestParamInfo<SectionCase>& info) { return info.param.name; });

TEST_F(WiredLayout, TheStopSensorOccupiedAtEntryIsSeenByTheBlockStep) {
    DefineSectionBlock();
    Options.TrainFollowing = 1;
    Blocks->GetBlock(SectionBlock)->ExitSignal = {7, -1};
    layout_->Reset(false);
    Report(22, true);  // the train stands on the stop sensor already
    ASSERT_EQ(Blocks->GetBlock(SectionBlock)->State, AST_BEZET);
    Blocks->Tick(layout_->Tick);
    EXPECT_EQ(Blocks->GetBlock(SectionBlock)->StopSensorOccupiedAtEntry[0], 1);
    EXPECT_EQ(Blocks->GetBlock(SectionBlock)->StopSensorOccupiedAtEntry[1], 0);
}

// The contact section reports to RailCom detector 3: its rising occupancy asks the connected
// reader for that detector, and the loco address the unit answers names the block's train.
TEST_F(WiredLayout, ARisingBlockAsksTheConnectedRailComReaderForItsDetector) {
    SimulatedStation unit(SimulatedStation::Transport::Pty);
    TRAILCOM reader([&unit](int port) { return port == 2 ? unit.DevicePath() : std::string(); },
                    RailComStoreTargets());
    ASSERT_EQ(reader.OpenPort(2), 0);
    RailComReader = &reader;
    DefineSectionBlock();
    Blocks->SetDetector(SectionBlock, 3, false);
    layout_->Reset(false);
    EXPECT_EQ(reader.Detector(3).Block.load(), SectionBlock);
    unit.Answer(Hex("43"), Hex("FC 03 0C 35 FF"));  // loco address 3125, a loco of no record

    Report(20, true);
    EXPECT_TRUE(Eventually([&] { return unit.Received() == Hex("43"); }));
    EXPECT_TRUE(Eventually([] { return Blocks->GetTrainNumber(SectionBlock) == 3125 + 3000; }));
    RailComReader = nullptr;
}

// The pass step that fails, and where the block machine had got to by then.
struct FaultCase : NamedCase {
    int failingStep;
    int16_t expectedTrace;
};

class FaultReport : public WiredLayout, public testing::WithParamInterface<FaultCase> {};

TEST_P(FaultReport, NamesTheFailingPassStepAndTheWorkersTrace) {
    const FaultCase& c = GetParam();
    Options.TimetableOn = c.failingStep == 4 ? 1 : 0;
    DefineSectionBlock();
    layout_->Reset(false);
    Report(20, true);  // the block's machine runs from the first pass on
    WorkerTraceStep = -1;

    const auto failAt = [failing = c.failingStep](int step) {
        if (step == failing) throw std::runtime_error("pass step failed");
    };
    LayoutPassSteps& pass = layout_->PassSteps();
    const auto blockStep = pass.blocks;
    pass.stations = [failAt](int64_t) { failAt(1); };
    pass.blocks = [failAt, blockStep](int64_t tick) {
        blockStep(tick);
        failAt(2);
    };
    pass.macros = [failAt](int64_t) { failAt(3); };
    pass.timetable = [failAt](int) { failAt(4); };

    window_.mode = OperatingMode::GO;
    layout_->Resume();
    // The report is given and the worker has ended: automation is off.
    ASSERT_TRUE(Eventually([&] { return layout_->Finished(); }));
    ASSERT_EQ(window_.boxes.size(), 1u);
    EXPECT_EQ(window_.boxes[0].text,
              FormatText("Exception in Baan::Execute at Adress 0x0. (%d, %d)", c.failingStep,
                         c.expectedTrace));
    EXPECT_EQ(window_.boxes[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(layout_->PassStep(), c.failingStep);
}

INSTANTIATE_TEST_SUITE_P(WiredStores, FaultReport,
                         testing::Values(
                             // Before any block step ran.
                             FaultCase{"ShadowStations", 1, -1},
                             // The block step went past its direction check.
                             FaultCase{"Blocks", 2, 1}, FaultCase{"Macros", 3, 1},
                             FaultCase{"Timetable", 4, 1}),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                             return info.param.name;
                         });

// A timetable runs in the layout owner's pass: its row, due at 10:00 model time, sets the
// speed of the table's loco once the clock shows that minute, and not before.
TEST_F(WiredLayout, ATimetableRowSetsItsLocosSpeedAtItsModelTime) {
    const int loco = Locos->AddLoco("BR 01", 3, STEPS_DCC28);
    ASSERT_GE(loco, 0);
    DIENSTTABEL table;
    table.TrainName = "IC 1";
    table.Loco = static_cast<uint8_t>(loco);
    table.RowCount = 1;
    table.Rows[0] = {10 * 60, TT_LOK, 12, TABELREGEL::NoParameter};
    Timetable->SetTable(0, table);
    ModelClock->SetClockTime(9 * 60 + 59);
    Options.TimetableOn = 1;
    layout_->Reset(false);

    window_.mode = OperatingMode::GO;
    layout_->Resume();
    // Every table steps once per 64 passes: a few steps have come and gone by then.
    const int64_t passesBefore = layout_->PassCount();
    ASSERT_TRUE(Eventually([&] { return layout_->PassCount() > passesBefore + 4 * 64; }));
    EXPECT_EQ(Locos->GetLocoTargetSpeed(loco) & 0x7F, 0);

    layout_->Suspend();
    ASSERT_TRUE(layout_->WaitUntilPaused(PatienceMs));
    ModelClock->SetClockTime(10 * 60);
    layout_->Resume();
    EXPECT_TRUE(Eventually([&] { return (Locos->GetLocoTargetSpeed(loco) & 0x7F) == 12; }));
}

TEST_F(WiredLayout, TheReleasedBlockLeavesItsTraceStep) {
    DefineSectionBlock();
    // The train learns its direction from the first sensor, and would otherwise have to reach
    // the stop sensor before the block may be released.
    Options.ForcedBlockReleaseOrder = 0;
    Blocks->GetBlock(SectionBlock)->ReleasePause = 0;
    layout_->Reset(false);
    Report(20, true);
    EXPECT_EQ(Blocks->GetBlock(SectionBlock)->CurrentDirection, DIR_LEFT);
    Blocks->Tick(layout_->Tick);
    EXPECT_EQ(WorkerTraceStep, 1);
    Report(20, false);
    for (int step = 0; step < 3 && Blocks->GetBlock(SectionBlock)->State != AST_IDLE; ++step)
        Blocks->Tick(layout_->Tick + 1 + step);
    ASSERT_EQ(Blocks->GetBlock(SectionBlock)->State, AST_IDLE);
    EXPECT_EQ(WorkerTraceStep, 5);
}

TEST_F(WiredLayout, AShortLabelTakesASlotWhoseTrainStandsInNoBlock) {
    for (int slot = 0; slot < ShortLabelCount; ++slot) {
        Locos->ShortTrainNames[slot] = std::string("Z").append(std::to_string(slot));
        if (slot != 6) Blocks->GetBlock(100 + slot)->TrainNumber = int16_t(FirstShortLabel + slot);
    }
    EXPECT_EQ(Locos->RegisterShortName("Neu"), 6);
    Blocks->GetBlock(106)->TrainNumber = int16_t(FirstShortLabel + 6);
    EXPECT_EQ(Locos->RegisterShortName("Alt"), NoShortLabel);
}

// The loco list marks its locos for the slots' stations; with none in its slot a loco is sent at
// once by nobody and stays unmarked.
TEST_F(WiredLayout, ALocoIsMarkedOnlyForAStationInItsSlot) {
    const int loco = Locos->AddLoco("BR 01", 3, STEPS_DCC28);
    Locos->GetRecord(loco)->Station = 2;
    Locos->SetLocoSpeed(loco, 10, false, false);
    EXPECT_EQ(Locos->GetRecord(loco)->PendingFlags, 0);

    TInterface station(TestConnection(2, "none", FAMILY_NONE, 1), NoDriver());
    Interface[2].store(&station);
    Locos->SetLocoSpeed(loco, 12, false, false);
    Interface[2].store(nullptr);
    EXPECT_NE(Locos->GetRecord(loco)->PendingFlags, 0);
    EXPECT_EQ(station.PendingLocos(), 1);
}

// Block 6 (shown as 7), a stub running to the right with its occupancy sensor 30: the train
// must stop before the stub's end. By distance it stops 300 cm from the entry and brakes from
// 100 cm on.
//
//   entry  ==30==[ 100 brake ]=====[ 300 stop ]====|  end
constexpr int StubBlock = 6;
constexpr int StubSensor = 30;

struct BlockDrivingCase : NamedCase {
    bool calibrated, byDistance;
    int targetStep;
};

class BlockDrivesItsLoco : public WiredLayout,
                           public testing::WithParamInterface<BlockDrivingCase> {};

TEST_P(BlockDrivesItsLoco, TheBlockLimitsOrBrakesTheLocoOfItsTrain) {
    const BlockDrivingCase& c = GetParam();
    Options.TrainFollowing = 1;
    int64_t now = 50000;
    Blocks->SetClock([&now] { return now; });
    Locos->SetClock([&now] { return now; });
    BlockRecord& block = *Blocks->GetBlock(StubBlock);
    block.ConfiguredDirection = DIR_RIGHT;
    block.Stub = 1;
    block.Length = 400;
    block.OccupancySensor[DIR_RIGHT] = StubSensor;
    block.StopByDistance[DIR_RIGHT] = c.byDistance ? 1 : 0;
    block.StopPoint[DIR_RIGHT] = c.byDistance ? 300 : -1;
    block.BrakeByDistance[DIR_RIGHT] = c.byDistance ? 1 : 0;
    block.BrakePoint[DIR_RIGHT] = c.byDistance ? 100 : -1;
    Sensors->SetFilter(StubSensor, 0);
    const int loco = Locos->AddLoco("BR 01", 3, STEPS_DCC28);
    layout_->Reset(false);
    window_.mode = OperatingMode::GO;

    // Running at step 16, 80 km/h by the default profile: 25.54 cm/s at 1:87. The driver asked
    // for step 10.
    LocoRecord& record = *Locos->GetRecord(loco);
    record.MeasuredMask = c.calibrated ? 1u << 16 : 0;
    record.CurrentSpeed = 16;
    record.TargetSpeed = 16;
    record.RequestedSpeed = 10;
    block.TrainNumber = static_cast<int16_t>(loco);  // handed on by the block before
    Report(StubSensor, true);
    const int64_t entered = now;
    for (int tick = 0; tick < 10 && block.State != AST_WACHT_STOP; ++tick) {
        Blocks->Tick(now);
        now += 10;
    }
    ASSERT_EQ(block.State, AST_WACHT_STOP);
    EXPECT_EQ(Locos->GetLocoBlock(loco), StubBlock);
    EXPECT_EQ(record.TargetSpeed & SpeedStepBits, c.targetStep);
    EXPECT_EQ(record.RequestedSpeed, 10);
    EXPECT_LT(record.Acceleration, 0);
    EXPECT_EQ(block.BrakingToStop, c.calibrated ? 1 : 0);
    if (c.calibrated) {
        // Timed from the entry: the brake point lies 3915 ms after it.
        EXPECT_EQ(Blocks->GetOccupiedSince(StubBlock), entered);
        EXPECT_NEAR(record.NextSendTime, entered + 3915, 1);
        EXPECT_FLOAT_EQ(record.BrakingDistanceLeft, 200);
    }
}

INSTANTIATE_TEST_SUITE_P(
    WiredStores, BlockDrivesItsLoco,
    testing::Values(BlockDrivingCase{"BrakesToItsStopPoint", true, true, 0},
                    // Without a profile the block stops the train by its speed limit.
                    BlockDrivingCase{"StopsByItsSpeedLimit", false, true, 0},
                    // Nothing but the stub's end ahead: crawl, below the driver's step 10.
                    BlockDrivingCase{"LimitsToCrawlSpeed", false, false, 4}),
    [](const testing::TestParamInfo<BlockDrivingCase>& info) { return info.param.name; });

}  // namespace
