/*
 * Tests how the loco list turns its state into commands for a station and takes reports back into
 * its records. Calls such as SetLocoSpeed and SetFunction mark work and raise the station's
 * pending count; NextLocoToSend then chooses a loco and SendLocoState sends for it, which Pull
 * does here in place of the station's thread. Time is a counter moved by hand, because speed work
 * falls due after it is marked while function work is due at once. The driver records the
 * commands, so the tests can compare addresses, steps, function bits and change masks.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "interfaces/Interface.h"
#include "interfaces/StationTypes.h"
#include "model/Opties.h"
#include "operation/Lok.h"
#include "support/Eventually.h"
#include "support/RecordingMainWindow.h"
#include "support/TestStations.h"

namespace {

// Records every loco command and answers with `result`; while `blocking`, a command waits
// until it is released (at most 2 s), as a slow station's answer does.
class SlowRecordingDriver : public TestDriver {
  public:
    // The command is recorded before the wait, so a test can see it while the station still hangs.
    // wait_for gives up the mutex as it waits; otherwise Release could not get in to clear the
    // flag.
    int SendLoco(const LocoCommand& command) override {
        std::unique_lock guard(mutex_);
        commands.push_back(command);
        ++entered;
        if (blocking) {
            released_.wait_for(guard, std::chrono::seconds(2), [this] { return !blocking; });
        }
        return result;
    }
    int SendAccessory(const AccessoryCommand&) override { return 0; }
    int SwitchAccessoryOff(int) override { return 0; }
    void Release() {
        {
            // The flag changes under the mutex, so a command cannot miss it between checking the
            // flag and going to sleep.
            std::lock_guard guard(mutex_);
            blocking = false;
        }
        released_.notify_all();
    }
    // Copies under the mutex, for the test in which a second thread sends. The others read the
    // vector directly, since they pull and check on one thread.
    std::vector<LocoCommand> Commands() {
        std::lock_guard guard(mutex_);
        return commands;
    }

    std::vector<LocoCommand> commands;
    // Atomic, so that a test can poll it without taking the mutex.
    std::atomic<int> entered{0};
    int result = 0;
    bool blocking = false;

  private:
    std::mutex mutex_;
    std::condition_variable released_;
};

constexpr uint32_t SpeedAndDirection = 0xC0000000u;

// One XpressNet station in slot 0 with a recording driver; the loco list marks for it
// through the slots, as in the program, and runs on a test clock.
class LocoSending : public testing::Test {
  protected:
    void SetUp() override {
        Options = OPTIES();
        auto driver = std::make_unique<SlowRecordingDriver>();
        // The pointer is taken before the move hands the driver to the station, and it stays valid
        // as long as station_ lives.
        driver_ = driver.get();
        station_ = std::make_unique<TInterface>(TestConnection(0, "USB", FAMILY_XPRESSNET, 1), std::move(driver));
        // The loco list reaches its station through this global slot; that is how marking work
        // raises the count of station_.
        Interface[0] = station_.get();
        locos_.SetStationSlots(&LocoSlotsOfInterfaces);
        locos_.SetClock([this] { return clock_.load(); });
        loco_ = AddLoco("BR 01", 3);
    }
    void TearDown() override {
        // The slot would otherwise keep pointing to a station that is destroyed with the fixture.
        Interface[0] = nullptr;
        Options = OPTIES();
    }

    int AddLoco(const char* name, int address, int kind = STEPS_DCC28) {
        const int loco = locos_.AddLoco(name, address, kind);
        // Work is looked up by station, so a loco has to belong to slot 0 before Pull can find it.
        locos_.GetRecord(loco)->Station = 0;
        return loco;
    }
    LocoRecord& Record(int loco) { return *locos_.GetRecord(loco); }
    void Advance(int ms) { clock_ += ms; }
    // One pull of the station's thread; the loco sent or NoLocoToSend.
    int Pull(int last = TLoks::NoLocoToSend) {
        // The search also marks the chosen loco as being sent, so the send has to follow. When
        // nothing is due, result_ keeps its earlier value.
        const int loco = locos_.NextLocoToSend(0, locos_.Now(), last);
        if (loco != TLoks::NoLocoToSend) result_ = locos_.SendLocoState(*station_, loco, locos_.Now());
        return loco;
    }
    // Pulls until nothing is due, moving the clock on; the number of commands.
    void RunRamp() {
        // A second per round is long enough for the next ramp step to fall due. The limit of 200
        // ends the loop when the count cannot reach 0, as when a test has counted in another
        // loco's work.
        for (int i = 0; i < 200 && station_->PendingLocos() > 0; ++i) {
            Advance(1000);
            Pull();
        }
    }

    RecordingMainWindow window_;
    std::unique_ptr<TInterface> station_;
    SlowRecordingDriver* driver_ = nullptr;
    TLoks locos_;
    // Atomic because the slow station test pulls, and so reads the clock, from a second thread.
    std::atomic<int64_t> clock_{100000};
    int loco_ = 0;
    int result_ = 0;
};

TEST_F(LocoSending, ASpeedCommandCarriesSpeedAndDirectionAndMarksTheRampStart) {
    Record(loco_).Mass = 0;
    locos_.SetLocoSpeed(loco_, 10, true, false);
    // Speed work falls due a millisecond after it was marked; a pull at the same moment would find
    // nothing.
    Advance(1);
    ASSERT_EQ(Pull(), loco_);
    EXPECT_EQ(result_, TLoks::LocoCommandDone);
    ASSERT_EQ(driver_->commands.size(), 1u);
    const LocoCommand& sent = driver_->commands[0];
    EXPECT_EQ(sent.Address, 3);
    EXPECT_EQ(sent.SpeedStep, 10);
    EXPECT_EQ(sent.ChangedMask, SpeedAndDirection);
    EXPECT_EQ(sent.FunctionsOnly, 0);
    EXPECT_EQ(sent.RampStart, 1);  // no ramp was in progress
    // With mass 0 the whole change fits in one command, which is both the start and the end of its
    // ramp.
    EXPECT_EQ(sent.RampEnd, 1);
    EXPECT_EQ(sent.SpeedSteps, 28);
    EXPECT_EQ(station_->PendingLocos(), 0);
    EXPECT_EQ(Record(loco_).PendingFlags, 0);
    EXPECT_EQ(window_.posted.back().wParam, loco_);
}

TEST_F(LocoSending, ARampRunsStepByStepAndHandsTheCountBack) {
    Record(loco_).Mass = 2;
    Record(loco_).AutomaticCalibration = 0;
    // The block to be told when the loco comes to a stop.
    Record(loco_).StopReportBlock = 7;
    // The blocks that hear of a stop.
    struct StopRecorder : LocoBlocksInterface {
        int64_t GetOccupiedSince(int) const override { return 0; }
        void SetTrainStopped(int block) override { stops.push_back(block); }
        std::vector<int> stops;
    } blocks;
    std::vector<int>& stops = blocks.stops;
    locos_.SetBlocks(&blocks);

    // With this 1 counted beforehand, the ramp must give back just its own share: 2 while it runs,
    // 1 afterwards. It also keeps RunRamp going for all its 200 rounds, the later ones with
    // nothing due.
    station_->IncrementPendingLocos();  // another loco's work the station already counts
    locos_.SetLocoSpeed(loco_, 4, false, false);
    EXPECT_EQ(station_->PendingLocos(), 2);
    RunRamp();
    EXPECT_EQ(station_->PendingLocos(), 1);
    std::vector<int> steps;
    std::vector<int> rampStarts;
    for (const LocoCommand& c : driver_->commands) {
        steps.push_back(c.SpeedStep);
        rampStarts.push_back(c.RampStart);
    }
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(rampStarts, (std::vector<int>{1, 0, 0, 0}));
    EXPECT_EQ(driver_->commands.back().RampEnd, 1);
    EXPECT_TRUE(stops.empty());  // it did not stop

    driver_->commands.clear();
    locos_.SetLocoSpeed(loco_, 0, false, false);
    RunRamp();
    EXPECT_EQ(driver_->commands.back().SpeedStep, 0);
    // Told once, although the rounds go on after the loco has stopped.
    EXPECT_EQ(stops, (std::vector<int>{7}));
    EXPECT_EQ(station_->PendingLocos(), 1);
    // The recorder is local to the test, so the list must let go of it before the test returns.
    locos_.SetBlocks(nullptr);
}

TEST_F(LocoSending, FunctionCommandsNameTheChangedOutputsOfTheirAddress) {
    struct Case {
        const char* what;
        bool secondAddress;
        int output;
        int address;
        int32_t functionBits;
        uint32_t changed;
    };
    // Outputs 1 and 6 were on; the command switches one more.
    for (const Case& c : {
             // The mask 0x42 is outputs 1 and 6; switching 2 on gives 0x46 with 0x4 changed. The
             // second address is 3 + 1, and there outputs move down by four: 0xC2 >> 4 is 0xC and
             // output 7 becomes bit 3. A low output keeps address 3 and unshifted bits, even with
             // output 6 among them.
             Case{"first address", false, 2, 3, 0x46, 0x4},
             Case{"output 6 of one address", false, 7, 3, 0xC2, 0x80},
             Case{"second address", true, 7, 4, 0xC2 >> 4, 0x80 >> 4},
             Case{"low output with a second address", true, 3, 3, 0x4A, 0x8},
         }) {
        SCOPED_TRACE(c.what);
        driver_->commands.clear();
        Record(loco_).SecondAddressForF5toF8 = c.secondAddress ? 1 : 0;
        Record(loco_).FunctionMask = 0x42;
        Record(loco_).ChangedFunctions = 0;
        locos_.SetFunction(loco_, true, c.output, true, false);
        ASSERT_EQ(Pull(), loco_);  // function work goes out at once
        ASSERT_EQ(driver_->commands.size(), 1u);
        const LocoCommand& sent = driver_->commands[0];
        EXPECT_EQ(sent.Address, c.address);
        EXPECT_EQ(sent.FunctionBits, c.functionBits);
        EXPECT_EQ(sent.ChangedMask, c.changed);
        EXPECT_EQ(sent.FunctionsOnly, 1);
        EXPECT_EQ(Record(loco_).ChangedFunctions, 0u);
        EXPECT_EQ(station_->PendingLocos(), 0);
    }
}

TEST_F(LocoSending, AFunctionMaskReachesBothAddresses) {
    Record(loco_).SecondAddressForF5toF8 = 1;
    // One mask needs two commands: output 0 for address 3, then outputs 5 and 6 for address 4 as
    // bits 1 and 2, which is 0x6.
    locos_.SetFunctionMask(loco_, 0x61);  // outputs 0, 5 and 6
    EXPECT_EQ(Pull(), loco_);
    // The loco is still pending after the first command. Named as the last one sent, it is found
    // again because the search comes round to it.
    EXPECT_EQ(Pull(loco_), loco_);
    ASSERT_EQ(driver_->commands.size(), 2u);
    EXPECT_EQ(driver_->commands[0].Address, 3);
    EXPECT_EQ(driver_->commands[0].ChangedMask, 0x1u);
    EXPECT_EQ(driver_->commands[1].Address, 4);
    EXPECT_EQ(driver_->commands[1].FunctionBits, 0x6);
    EXPECT_EQ(driver_->commands[1].ChangedMask, 0x6u);
    EXPECT_EQ(station_->PendingLocos(), 0);
}

TEST_F(LocoSending, AddressZeroRunsTheRampWithoutSending) {
    // A loco with address 0 still steps through its ramp and gives its count back, but the driver
    // hears nothing of it.
    Record(loco_).Address = 0;
    Record(loco_).Mass = 1;
    Record(loco_).AutomaticCalibration = 0;
    locos_.SetLocoSpeed(loco_, 3, false, false);
    RunRamp();
    EXPECT_TRUE(driver_->commands.empty());
    EXPECT_EQ(locos_.GetLocoSpeed(loco_), 3);
    EXPECT_EQ(station_->PendingLocos(), 0);
}

TEST_F(LocoSending, ARefusalIsReturnedAndNotRepeated) {
    driver_->result = 25;
    Record(loco_).Mass = 0;
    locos_.SetLocoSpeed(loco_, 10, false, false);
    Advance(1);
    ASSERT_EQ(Pull(), loco_);
    // The driver's own code comes back through SendLocoState unchanged.
    EXPECT_EQ(result_, 25);
    Advance(1000);
    // The ramp took step 10 as done in spite of the refusal, so even a second later there is
    // nothing to offer again.
    EXPECT_EQ(Pull(), TLoks::NoLocoToSend);
    EXPECT_EQ(driver_->commands.size(), 1u);
    EXPECT_EQ(locos_.GetLocoSpeed(loco_), 10);  // the ramp went on from there
    EXPECT_EQ(station_->PendingLocos(), 0);
}

TEST_F(LocoSending, TheNextLocoIsTheFirstWithDueWorkAfterTheLast) {
    const int second = AddLoco("V 200", 5);
    const int third = AddLoco("E 10", 6);
    ASSERT_EQ(locos_.GetUsedCount(), 3);
    const int32_t now = locos_.Now();
    EXPECT_EQ(locos_.NextLocoToSend(0, now, TLoks::NoLocoToSend), TLoks::NoLocoToSend);

    locos_.SetLocoSpeed(loco_, 5, false, false);
    locos_.SetLocoSpeed(third, 5, false, false);
    EXPECT_EQ(locos_.NextLocoToSend(0, now, TLoks::NoLocoToSend), TLoks::NoLocoToSend);  // not yet
    // A search that finds nothing due must leave the loco unmarked.
    EXPECT_EQ(Record(loco_).PendingFlags & LOCO_BEING_SENT, 0);
    // All the locos belong to station 0, so station 1 gets none even when their work is due.
    EXPECT_EQ(locos_.NextLocoToSend(1, now + 1, TLoks::NoLocoToSend), TLoks::NoLocoToSend);

    EXPECT_EQ(locos_.NextLocoToSend(0, now + 1, TLoks::NoLocoToSend), loco_);  // from 0
    EXPECT_NE(Record(loco_).PendingFlags & LOCO_BEING_SENT, 0);
    // The search begins behind the last loco and passes over the second one, which has no work
    // yet. This way the locos take turns.
    EXPECT_EQ(locos_.NextLocoToSend(0, now + 1, loco_), third);
    EXPECT_EQ(locos_.NextLocoToSend(0, now + 1, third), loco_);  // wraps round

    locos_.SetFunction(second, true, 1, true, false);
    // At this time the two speeds are not due yet, so the function work is found although it was
    // marked last.
    EXPECT_EQ(locos_.NextLocoToSend(0, now, loco_), second);  // functions at once

    TLoks empty;
    // With an empty list there is nothing to wrap round to, and the search still has to end.
    EXPECT_EQ(empty.NextLocoToSend(0, now, TLoks::NoLocoToSend), TLoks::NoLocoToSend);
}

TEST_F(LocoSending, ASlowStationHoldsNoCommandBack) {
    Record(loco_).Mass = 0;
    driver_->blocking = true;
    locos_.SetLocoSpeed(loco_, 10, false, false);
    Advance(1);
    std::thread stationThread([this] { Pull(); });
    // Once the count is 1 the command is recorded and the driver holds it, so the calls timed
    // below run in the middle of a send.
    ASSERT_TRUE(Eventually([this] { return driver_->entered.load() == 1; }));

    const auto start = std::chrono::steady_clock::now();
    locos_.SetLocoSpeed(loco_, 20, false, false);
    locos_.SetFunction(loco_, true, 2, true, false);
    const auto took = std::chrono::steady_clock::now() - start;
    // The driver can hold a command for up to two seconds, so a lock kept during the send would
    // show here as a long wait.
    EXPECT_LT(took, std::chrono::milliseconds(10));

    driver_->Release();
    // Joined before the next pull, since both write result_.
    stationThread.join();
    // The function goes first, being due at once, and its mask 0x4 leaves the speed out. Step 20
    // was set during the send and must not be lost when the older command finishes.
    ASSERT_EQ(Pull(), loco_);
    const std::vector<LocoCommand> sent = driver_->Commands();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].ChangedMask, 0x4u);
    EXPECT_NE(sent[1].FunctionBits & 0x4, 0);
    Advance(1000);
    ASSERT_EQ(Pull(), loco_);  // the newer speed is still pending
    EXPECT_EQ(driver_->Commands().back().SpeedStep, 20);
    EXPECT_EQ(station_->PendingLocos(), 0);
}

TEST_F(LocoSending, ReportsBecomeSteps) {
    struct Case {
        const char* what;
        int kind;
        bool ecos;
        int speed, scale;
        int step;
    };
    for (const Case& c : {
             // A scale spreads the speed over the loco's steps without letting 1 fall to
             // standstill: 1 * 28 / 1000 is 0.028 and gives step 1. Scale 0 takes the number as a
             // step and cuts it at the top, 40 to 28. ECoS speeds run to 127: 64 is step 15 of 28,
             // and 1 is step 0 for a loco with 127 steps.
             Case{"28 at the top", STEPS_DCC28, false, 1000, 1000, 28},
             Case{"28 at 1", STEPS_DCC28, false, 1, 1000, 1},
             Case{"28 at 0", STEPS_DCC28, false, 0, 1000, 0},
             Case{"14 at the top", STEPS_DCC14, false, 1000, 1000, 14},
             Case{"127 at the top", STEPS_DCC128, false, 1000, 1000, 127},
             Case{"as steps", STEPS_DCC28, false, 12, 0, 12},
             Case{"above the top is cut", STEPS_DCC28, false, 40, 0, 28},
             Case{"ECoS 127 at 1", STEPS_DCC128, true, 1, 0, 0},
             Case{"ECoS 127 at 90", STEPS_DCC128, true, 90, 0, 90},
             Case{"ECoS 28 at 64", STEPS_DCC28, true, 64, 0, 15},
             Case{"ECoS 14 at 127", STEPS_DCC14, true, 127, 0, 14},
         }) {
        SCOPED_TRACE(c.what);
        const int loco = AddLoco(c.what, 40, c.kind);
        // The report's mask names the speed alone, so the direction bit set here has to survive
        // it.
        Record(loco).CurrentSpeed = SpeedDirectionBit | 2;
        Record(loco).TargetSpeed = SpeedDirectionBit | 2;
        if (c.ecos) {
            locos_.EcosBijwerken(0, loco, c.speed, 0, 0x40000000u);
        } else {
            locos_.Bijwerken(0, 40, c.speed, 0, 0x40000000u, c.scale);
        }
        const int expected = SpeedDirectionBit | c.step;
        EXPECT_EQ(locos_.GetLocoSpeed(loco), expected);
        EXPECT_EQ(locos_.GetLocoTargetSpeed(loco), expected);
        EXPECT_EQ(Record(loco).RequestedSpeed, expected);
        // The rows share address 40 at one station, so this loco has to go before the next is
        // added, or a report could reach the wrong one.
        locos_.ResetLocoRecord(loco);
    }
}

TEST_F(LocoSending, AReportKeepsAPendingCommandThatAimsHigher) {
    struct Case {
        int reported;
        int target;
    };
    // The target is 10 when the report arrives. A report of 5 pulls it down to 5, while 12 lies
    // above it and leaves it at 10.
    for (const Case c : {Case{5, 5}, Case{10, 10}, Case{12, 10}}) {
        SCOPED_TRACE(c.reported);
        Record(loco_).CurrentSpeed = 0;
        locos_.SetLocoSpeed(loco_, 10, false, false);
        locos_.Bijwerken(0, 3, c.reported, 0, 0x40000000u, 0);
        EXPECT_EQ(locos_.GetLocoSpeed(loco_), c.reported);
        EXPECT_EQ(locos_.GetLocoTargetSpeed(loco_), c.target);
    }
}

TEST_F(LocoSending, ReportsSwitchTheNamedFunctionsAndTheAddressIsCaptured) {
    std::vector<int> captured;
    locos_.SetAddressCapture([&](int address) { captured.push_back(address); });
    Record(loco_).FunctionMask = 0x0F;
    // Outputs named in the mask but reported off are cleared, and outputs reported on are added
    // even outside the mask: (0x0F & ~0x03) | 0x10 is 0x1C.
    locos_.Bijwerken(0, 3, 0, 0x10, 0x3, 0);  // outputs 0 and 1 reported off, 4 on
    EXPECT_EQ(locos_.GetLocoFunctionMask(loco_), 0x1Cu);
    locos_.Bijwerken(0, 99, 0, 0xFF, 0xFF, 0);  // no such loco
    locos_.Bijwerken(1, 3, 0, 0xFF, 0xFF, 0);   // nor at that station
    EXPECT_EQ(locos_.GetLocoFunctionMask(loco_), 0x1Cu);
    // The capture hears the address whether or not a loco matches it, so 99 and the 3 from station
    // 1 are in the list too.
    EXPECT_EQ(captured, (std::vector<int>{3, 99, 3}));

    locos_.Bijwerken(0, 3, 0, 0, 0x80000000u, 0);  // reported backwards
    EXPECT_EQ(locos_.GetLocoSpeed(loco_), 0);
    // The direction arrives as a bit inside the speed number, and the mask 0x80000000 lets it
    // through to both current and target speed.
    locos_.EcosBijwerken(0, loco_, SpeedDirectionBit, 0, 0x80000000u);
    EXPECT_EQ(locos_.GetLocoSpeed(loco_), SpeedDirectionBit);
    EXPECT_EQ(locos_.GetLocoTargetSpeed(loco_), SpeedDirectionBit);
}

TEST_F(LocoSending, TractionMembersFollowTheirLeader) {
    const int member = AddLoco("V 200", 5);
    Record(member).Profiles[0].fill(0);
    Record(member).Profiles[1].fill(0);
    // Both profiles rise by 10 km/h per entry, so the member reaches the leader's 60 km/h of step
    // 12 at step 6.
    for (int e = 0; e < ProfileEntryCount; ++e) {
        Record(member).Profiles[0][e] = static_cast<uint16_t>(10 * e);  // twice as fast
        Record(member).Profiles[1][e] = static_cast<uint16_t>(10 * e);
    }
    locos_.SetTractionLeader(loco_, member);
    Record(loco_).TargetSpeed = SpeedDirectionBit;
    Record(member).TargetSpeed = 0;  // coupled the other way about
    locos_.SetFunction(member, true, 3, true, false);

    // Turning the leader flips the member as well, so the two stay opposite: the leader loses the
    // direction bit and the member gains it.
    locos_.VeranderLokRichting(loco_, 0);
    EXPECT_EQ(locos_.GetLocoTargetSpeed(loco_), 0);
    EXPECT_EQ(locos_.GetLocoTargetSpeed(member), SpeedDirectionBit);

    locos_.SetLocoSpeed(loco_, 12, false, false);  // 60 km/h, the member's step 6
    EXPECT_EQ(locos_.GetLocoTargetSpeed(member), SpeedDirectionBit | 6);
    // The same send time and acceleration keep coupled locos stepping together.
    EXPECT_EQ(Record(member).NextSendTime, Record(loco_).NextSendTime);
    EXPECT_EQ(Record(member).Acceleration, Record(loco_).Acceleration);
    EXPECT_NE(Record(member).PendingFlags & LOCO_FUNCTIONS_PENDING, 0);  // its own work stays
    EXPECT_NE(Record(member).PendingFlags & LOCO_SPEED_PENDING, 0);
}

TEST_F(LocoSending, ToggleFunctionFlipsOneOutputAndSendsOutputZero) {
    // Output 20 is on to show that toggling leaves higher outputs alone and that a command carries
    // the whole mask.
    Record(loco_).FunctionMask = (1u << 0) | (1u << 20);
    locos_.ToggleFunction(loco_, 3);
    EXPECT_EQ(locos_.GetLocoFunctionMask(loco_), (1u << 0) | (1u << 3) | (1u << 20));
    ASSERT_EQ(Pull(), loco_);
    // Output 0 is an output like the others: turning it off leaves bits 3 and 20 on and names bit
    // 0 alone as changed.
    locos_.ToggleFunction(loco_, 0);
    ASSERT_EQ(Pull(), loco_);
    ASSERT_EQ(driver_->commands.size(), 2u);
    EXPECT_EQ(driver_->commands[0].ChangedMask, 1u << 3);
    EXPECT_EQ(driver_->commands[1].ChangedMask, 1u << 0);
    EXPECT_EQ(driver_->commands[1].FunctionBits, static_cast<int32_t>((1u << 3) | (1u << 20)));
}

TEST_F(LocoSending, DirectSpeedsStateAndTheStopOfOperation) {
    const int other = AddLoco("V 200", 5);
    locos_.SetSpeedDirect(loco_, 9);
    EXPECT_EQ(locos_.GetLocoSpeed(loco_), 9);
    EXPECT_EQ(locos_.GetLocoTargetSpeed(loco_), 9);
    EXPECT_EQ(locos_.GetRequestedSpeed(loco_), 9);
    locos_.SetFunction(other, true, 1, true, false);
    // The count is one per loco, here a speed for the first and a function for the other.
    EXPECT_EQ(station_->PendingLocos(), 2);

    locos_.ClearAllSpeeds();
    // Waiting function work is taken back along with the speeds, so the other loco's share is gone
    // as well.
    EXPECT_EQ(station_->PendingLocos(), 0);
    EXPECT_EQ(locos_.GetLocoSpeed(loco_), 0);
    EXPECT_EQ(Record(loco_).PendingFlags, 0);
    EXPECT_EQ(Pull(), TLoks::NoLocoToSend);

    // Raw state is stored without marking work, so the count stays at 0 and nothing goes to the
    // station.
    locos_.SetLocoStateRaw(other, SpeedDirectionBit | 4, SpeedDirectionBit | 8, 0x5);
    EXPECT_EQ(locos_.GetLocoSpeed(other), SpeedDirectionBit | 4);
    EXPECT_EQ(locos_.GetLocoTargetSpeed(other), SpeedDirectionBit | 8);
    EXPECT_EQ(locos_.GetLocoFunctionMask(other), 0x5u);
    EXPECT_EQ(station_->PendingLocos(), 0);
}

}  // namespace
