/*
 * Tests a turntable with 48 connection slots and 24 bridge positions, in which a slot and the one
 * 24 further on share a position. The first half covers slot numbering and the two stored
 * sections, flags and position. The second half drives the bridge by setting a target and then
 * calling Tick with chosen times, which both steps the position and hands at most one command per
 * call to the accessory station. A recording station keeps those commands as text. Slots and
 * position must be set before Reset, which numbers the slots and clears the way for a move.
 */
#include "operation/Draaischijf.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/TurnoutInterfaces.h"
#include "platform/BinaryFile.h"

namespace {

std::vector<uint8_t> LayoutBytes(const DRAAISCHIJF& turntable) {
    BinaryWriter out;
    turntable.WriteLayoutSection(out);
    return out.Bytes();
}

TEST(Turntable, StartsWithoutConnectionsAtPositionZero) {
    const DRAAISCHIJF turntable;
    EXPECT_EQ(turntable.Position(), 0);
    EXPECT_EQ(turntable.Target(), 0);
    EXPECT_EQ(turntable.BaseAddress(), 225);
    EXPECT_FALSE(turntable.HasConnections());
    EXPECT_EQ(turntable.PendingCommand(), TurntableCommand());
    EXPECT_EQ(turntable.QueuedCommand(), TurntableCommand());
    // Until a reset numbers the present slots, a slot's number is simply its index plus one.
    for (int slot = 0; slot < DRAAISCHIJF::ConnectionCount; ++slot) {
        EXPECT_FALSE(turntable.IsPresent(slot));
        EXPECT_EQ(turntable.SlotNumber(slot), slot + 1);
    }
}

TEST(Turntable, ResetNumbersThePresentSlotsAndAimsAtThePosition) {
    DRAAISCHIJF turntable;
    for (int slot : {3, 10, 30})
        turntable.TogglePresent(slot);
    // The position can be preset through the run state, four bytes with the low one first.
    BinaryReader position({7, 0, 0, 0});
    ASSERT_TRUE(turntable.ReadRunState(position));
    turntable.Reset();
    EXPECT_TRUE(turntable.HasConnections());
    // Present slots are numbered upwards from 0 in slot order, so 3, 10 and 30 become 0, 1 and 2.
    EXPECT_EQ(turntable.SlotNumber(3), 0);
    EXPECT_EQ(turntable.SlotNumber(10), 1);
    EXPECT_EQ(turntable.SlotNumber(30), 2);
    EXPECT_EQ(turntable.Target(), 7);

    turntable.Clear();
    EXPECT_FALSE(turntable.IsPresent(10));
    // Clearing also takes back the numbering, so slot 10 answers 11 again as in a new turntable.
    EXPECT_EQ(turntable.SlotNumber(10), 11);
}

TEST(Turntable, LayoutSectionIsOneFlagPerSlotAndRoundTrips) {
    DRAAISCHIJF written;
    // The first and the last slot are used so that a section shifted or shortened by one byte
    // would be noticed.
    written.TogglePresent(0);
    written.TogglePresent(47);
    const std::vector<uint8_t> bytes = LayoutBytes(written);
    ASSERT_EQ(bytes.size(), 48u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[47], 1);

    DRAAISCHIJF read;
    BinaryReader in(bytes);
    ASSERT_TRUE(read.ReadLayoutSection(in, 104));
    EXPECT_TRUE(in.AtEnd());
    // Writing the read turntable again and comparing bytes covers all 48 flags at once.
    EXPECT_EQ(LayoutBytes(read), bytes);
}

TEST(Turntable, DamagedSectionsChangeNothing) {
    DRAAISCHIJF turntable;
    turntable.TogglePresent(5);
    std::vector<uint8_t> badFlag(48, 0);
    badFlag[20] = 2;
    // One section has a flag that is neither 0 nor 1, the other is a byte short. If the first were
    // applied partly, slot 5 would be lost; if the second were, slot 20 would appear.
    const std::vector<std::vector<uint8_t>> layouts = {badFlag, std::vector<uint8_t>(47, 1)};
    for (const auto& bytes : layouts) {
        BinaryReader in(bytes);
        EXPECT_FALSE(turntable.ReadLayoutSection(in, 104));
        EXPECT_TRUE(turntable.IsPresent(5));
        EXPECT_FALSE(turntable.IsPresent(20));
    }
    // 24 is one past the last position, four 0xFF bytes are -1, and the last input lacks its
    // fourth byte.
    const std::vector<std::vector<uint8_t>> positions = {
        {24, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF}, {3, 0, 0}};
    for (const auto& bytes : positions) {
        BinaryReader in(bytes);
        EXPECT_FALSE(turntable.ReadRunState(in));
        EXPECT_EQ(turntable.Position(), 0);
    }
}

TEST(Turntable, RunStateIsThePositionInFourBytes) {
    DRAAISCHIJF written;
    BinaryReader set({23, 0, 0, 0});
    ASSERT_TRUE(written.ReadRunState(set));
    BinaryWriter out;
    written.WriteRunState(out);
    EXPECT_EQ(out.Bytes(), (std::vector<uint8_t>{23, 0, 0, 0}));
}

}  // namespace

namespace {

// The default turnout station as the turntable sees it: records "address flag pulse" per
// command and "off", from any thread.
class RecordingAccessories : public TurnoutCommandStation {
  public:
    // Passes 0 to the base class; the tests look only at the two overrides below.
    RecordingAccessories() : TurnoutCommandStation(0) {}
    int SendTurnoutCommand(int address, int output, bool firstOutput, int objectId, int pulseMs,
                           int protocol) override {
        // The last number is the sum of output, object and protocol, so the 0 expected in each
        // test stands for all three at once.
        Record(std::to_string(address) + " " + std::to_string(firstOutput ? 1 : 0) + " " +
               std::to_string(pulseMs) + " " + std::to_string(output + objectId + protocol));
        return 0;
    }
    void SendTurnoutOff() override { Record("off"); }
    std::vector<std::string> Sent() {
        // Returns a copy made under the lock, so the caller can compare it without holding the
        // lock itself.
        const std::lock_guard lock(lock_);
        return sent_;
    }

  private:
    void Record(std::string command) {
        const std::lock_guard lock(lock_);
        sent_.push_back(std::move(command));
    }
    // Guards the list because Tick, and with it the two overrides, may run on several threads at a
    // time.
    std::mutex lock_;
    std::vector<std::string> sent_;
};

// A turntable with the given slots present, its bridge at `position`, reset for operation.
void Prepare(DRAAISCHIJF& turntable, std::initializer_list<int> slots, int32_t position) {
    // The call toggles, so a slot listed twice would end up absent.
    for (int slot : slots)
        turntable.TogglePresent(slot);
    BinaryWriter out;
    out.Write(position);
    BinaryReader in(out.Bytes());
    // A failed assertion here leaves this helper but not the calling test, which would go on with
    // an unprepared turntable.
    ASSERT_TRUE(turntable.ReadRunState(in));
    turntable.Reset();
}

}  // namespace

TEST(TurntableSteps, TheBridgeTakesTheShorterWayOnePositionPerSecond) {
    struct Case {
        int from, to;
        int firstStep;  // the position after the first step
        int steps;
    };
    // From 2 to 20 is 18 positions upwards but 6 downwards through 0, so the first step goes to 1;
    // the way back starts with 21. From 5 to 17 both ways take 12 steps, and the tie goes
    // downwards, to 4.
    for (const Case& c : {Case{2, 20, 1, 6}, Case{20, 2, 21, 6}, Case{5, 17, 4, 12}}) {
        DRAAISCHIJF turntable;
        Prepare(turntable, {c.from, c.to}, c.from);
        ASSERT_TRUE(turntable.SetTarget(TURNTABLE_GO_TO, c.to, 0));
        int64_t now = 1000;
        // The first tick steps at once; later ones wait for the full interval, so 999 ms more
        // change nothing. No station is needed as sending is switched off.
        turntable.Tick(now, false, nullptr);
        EXPECT_EQ(turntable.Position(), c.firstStep) << c.from << " to " << c.to;
        turntable.Tick(now + 999, false, nullptr);
        EXPECT_EQ(turntable.Position(), c.firstStep);
        int steps = 1;
        // The limit of 30 ends the loop if the bridge never arrives.
        while (turntable.Position() != c.to && steps < 30) {
            now += DRAAISCHIJF::StepIntervalMs;
            turntable.Tick(now, false, nullptr);
            ++steps;
        }
        EXPECT_EQ(steps, c.steps) << c.from << " to " << c.to;
        // Reaching the target does not end the move yet; it takes one more tick after a full
        // interval.
        EXPECT_TRUE(turntable.IsMoving());
        turntable.Tick(now + DRAAISCHIJF::StepIntervalMs, false, nullptr);
        EXPECT_FALSE(turntable.IsMoving());  // arrived
    }
}

TEST(TurntableSteps, AMoveSendsTheDirectionThenThePositionOfTheTargetSlotsNumber) {
    DRAAISCHIJF turntable;
    RecordingAccessories station;
    Prepare(turntable, {3, 10, 30}, 0);
    EXPECT_EQ(turntable.SlotNumber(3), 0);
    EXPECT_EQ(turntable.SlotNumber(10), 1);
    EXPECT_EQ(turntable.SlotNumber(30), 2);
    turntable.SetTarget(TURNTABLE_GO_TO, 10, 0);
    // A tick hands out one command: first the direction, on the next call the position, and after
    // that it returns 0.
    EXPECT_EQ(turntable.Tick(1000, true, &station), DRAAISCHIJF::CommandSent);
    EXPECT_EQ(station.Sent(), std::vector<std::string>{"228 1 100 0"});
    turntable.Tick(1001, true, &station);
    // Slot 10 has number 1, which goes out as address 229 with flag 0.
    EXPECT_EQ(station.Sent().back(), "229 0 100 0");
    EXPECT_EQ(turntable.Tick(1002, true, &station), 0);

    // Position 6 is served from the opposite slot 30 only: its number is used.
    turntable.SetTarget(TURNTABLE_GO_TO, 6, 0);
    turntable.Tick(1003, true, &station);
    EXPECT_EQ(turntable.Position(), 1);  // one step was taken towards 10
    EXPECT_EQ(station.Sent().back(), "228 1 100 0");
    turntable.Tick(1004, true, &station);
    // Slot 30 lies at position 30 - 24 = 6 and has number 2, which is sent as address 230 with
    // flag 1.
    EXPECT_EQ(station.Sent().back(), "230 1 100 0");
}

TEST(TurntableSteps, AHalfTurnStepsTwentyFourTimesBackToItsPosition) {
    DRAAISCHIJF turntable;
    RecordingAccessories station;
    Prepare(turntable, {7}, 7);
    turntable.SetTarget(TURNTABLE_HALF_TURN, 0, 0);
    int steps = 0;
    // The bridge starts on its target, so the position is compared after a tick and not before. A
    // half turn is 24 steps, a full round of the position numbers, and all of them together cost a
    // single command.
    for (int64_t now = 1000; steps < 30; now += DRAAISCHIJF::StepIntervalMs) {
        turntable.Tick(now, true, &station);
        ++steps;
        if (turntable.Position() == 7) break;
    }
    EXPECT_EQ(steps, 24);
    EXPECT_EQ(turntable.Target(), 7);
    EXPECT_EQ(station.Sent(), std::vector<std::string>{"226 0 100 0"});
}

TEST(TurntableSteps, AStepWithoutAnotherConnectionStaysButStillSendsStepAndOff) {
    DRAAISCHIJF turntable;
    RecordingAccessories station;
    Prepare(turntable, {5}, 5);
    ASSERT_TRUE(turntable.SetTarget(TURNTABLE_STEP_UP, 0, 5000));
    // 5999 is 999 ms after the accepted step, so this one is refused and the first stays in force.
    EXPECT_FALSE(turntable.SetTarget(TURNTABLE_STEP_DOWN, 0, 5999));  // within the second
    EXPECT_EQ(turntable.Target(), 5);
    // Even with nowhere else to go, the step command is sent on one tick and the switch-off on the
    // next.
    turntable.Tick(6000, true, &station);
    turntable.Tick(6001, true, &station);
    EXPECT_EQ(station.Sent(), (std::vector<std::string>{"227 1 100 0", "off"}));
    EXPECT_EQ(turntable.Position(), 5);
}

TEST(TurntableSteps, WithoutConnectionsNothingIsSteppedOrSent) {
    DRAAISCHIJF turntable;
    RecordingAccessories station;
    Prepare(turntable, {}, 3);
    turntable.SetTarget(TURNTABLE_GO_TO, 9, 0);
    // Four ticks, a second apart, would have moved the bridge if the target had been accepted.
    for (int64_t now = 1000; now < 5000; now += 1000)
        EXPECT_EQ(turntable.Tick(now, true, &station), 0);
    EXPECT_EQ(turntable.Position(), 3);
    EXPECT_TRUE(station.Sent().empty());
}

TEST(TurntableSteps, TwoStationThreadsSendEachCommandOnce) {
    DRAAISCHIJF turntable;
    RecordingAccessories station;
    Prepare(turntable, {3, 10, 30}, 0);
    turntable.SetTarget(TURNTABLE_GO_TO, 10, 0);
    // Both threads pass the same times and race for the same pending command. The exact list below
    // fails if a command is taken twice, lost or sent out of order.
    const auto station_thread = [&turntable, &station] {
        for (int i = 0; i < 10000; ++i)
            turntable.Tick(1000 + i, true, &station);
    };
    std::thread first(station_thread);
    std::thread second(station_thread);
    // Both threads must have ended before the list is read and before the objects they refer to go
    // away.
    first.join();
    second.join();
    EXPECT_EQ(station.Sent(), (std::vector<std::string>{"228 1 100 0", "229 0 100 0"}));
}
