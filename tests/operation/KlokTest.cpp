/*
 * Tests a model clock that is driven by passing it the current milliseconds and, from a server,
 * possibly a time of day. Depending on the rate it counts model minutes, follows the computer's
 * time or takes over the server's. Four listeners record what the clock reports: an announcement,
 * a broadcast, the command stations and the alignment of the timetable. Which of them are called
 * depends on whether the change came from a tick, a server or a setting by hand.
 */
#include "operation/Klok.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/BinaryFile.h"

namespace {

class ModelClock : public testing::Test {
  protected:
    void SetUp() override {
        // The four callbacks are given by position: announcement, broadcast, stations, timetable
        // alignment.
        clock_.SetListeners({[this] { ++announced_; },
                             [this](int minutes) { broadcasts_.push_back(minutes); },
                             [this](int h, int m, int) { stations_.push_back(h * 60 + m); },
                             [this](int minutes) { aligned_.push_back(minutes); }});
        // Asked through a function, so a test can turn the clock into a network client halfway
        // through.
        clock_.SetNetworkClient([this] { return networkClient_; });
        clock_.SetLocalTime([] { return 14 * 60 + 7; });
    }

    KLOK clock_;
    bool networkClient_ = false;
    int announced_ = 0;
    std::vector<int> broadcasts_, stations_, aligned_;
};

TEST_F(ModelClock, AModelMinuteLastsExactlyTheRateInSeconds) {
    // At rate 10 a model minute lasts 10 seconds, so 9999 ms are one too few.
    clock_.SetRate(10);
    clock_.TickClock(-1, 9999);
    EXPECT_EQ(clock_.MinutesOfDay(), 0);
    clock_.TickClock(-1, 10000);
    EXPECT_EQ(clock_.MinutesOfDay(), 1);
    // A late tick does not delay the next minute: the base moves by whole minutes.
    clock_.TickClock(-1, 20400);
    EXPECT_EQ(clock_.MinutesOfDay(), 2);
    clock_.TickClock(-1, 29999);
    EXPECT_EQ(clock_.MinutesOfDay(), 2);
    // Had the base moved to the late tick at 20400, this minute would not be due before 30400.
    clock_.TickClock(-1, 30000);
    EXPECT_EQ(clock_.MinutesOfDay(), 3);
    EXPECT_EQ(announced_, 3);
    EXPECT_EQ(broadcasts_, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(stations_, (std::vector<int>{1, 2, 3}));
}

TEST_F(ModelClock, RealTimeIsToldAtTheFirstTickAfterTheComputersMinuteTurns) {
    int computer = 14 * 60 + 7;
    // Captured by reference, so changing the variable later turns the computer's minute.
    clock_.SetLocalTime([&computer] { return computer; });
    clock_.TickClock(-1, 1000);
    EXPECT_EQ(clock_.MinutesOfDay(), 14 * 60 + 7);
    clock_.TickClock(-1, 2000);
    EXPECT_EQ(announced_, 1);  // the same minute is not told again
    computer = 14 * 60 + 8;
    clock_.TickClock(-1, 3000);
    EXPECT_EQ(clock_.MinutesOfDay(), 14 * 60 + 8);
    EXPECT_EQ(announced_, 2);
    EXPECT_EQ(stations_, (std::vector<int>{14 * 60 + 7, 14 * 60 + 8}));
    // A faster rate set now begins its first minute from the last tick.
    clock_.SetRate(10);
    clock_.TickClock(-1, 12999);
    EXPECT_EQ(clock_.MinutesOfDay(), 14 * 60 + 8);
    // The last tick was at 3000, so the first minute at rate 10 is complete at 13000.
    clock_.TickClock(-1, 13000);
    EXPECT_EQ(clock_.MinutesOfDay(), 14 * 60 + 9);
}

TEST_F(ModelClock, MidnightWrapsAndRealTimeFollowsTheComputer) {
    clock_.SetRate(1);
    clock_.SetClockTime(23 * 60 + 59);
    // 23:59 is 1439, and the next minute wraps to 0. This one tick moves a single minute, although
    // five seconds have passed at a rate of one.
    clock_.TickClock(-1, 5000);
    EXPECT_EQ(clock_.Hours(), 0);
    EXPECT_EQ(clock_.Minutes(), 0);

    clock_.SetRate(KLOK::RealTime);
    // In real time the computer's 14:07 is taken as it stands, whatever the model clock showed
    // before.
    clock_.TickClock(-1, 5000 + 61000);
    EXPECT_EQ(clock_.MinutesOfDay(), 14 * 60 + 7);
}

TEST_F(ModelClock, AServerTimeIsTakenAsItIsWithoutABroadcast) {
    // 605 is 10 * 60 + 5. The time is announced, but neither broadcast nor sent to the stations.
    clock_.TickClock(605, 0);
    EXPECT_EQ(clock_.Hours(), 10);
    EXPECT_EQ(clock_.Minutes(), 5);
    EXPECT_EQ(announced_, 1);
    EXPECT_TRUE(broadcasts_.empty());
    EXPECT_TRUE(stations_.empty());
}

TEST_F(ModelClock, SettingByHandAlignsTheTimetableAndANetworkClientKeepsQuiet) {
    clock_.SetClockTime(7 * 60 + 5);
    EXPECT_EQ(broadcasts_, std::vector<int>{425});
    EXPECT_EQ(aligned_, std::vector<int>{425});
    networkClient_ = true;
    // As a client the clock still aligns its timetable when set by hand; only the broadcast is
    // left out.
    clock_.SetClockTime(8 * 60);
    EXPECT_EQ(broadcasts_.size(), 1u);
    EXPECT_EQ(aligned_.size(), 2u);
}

TEST_F(ModelClock, RunStateIsTheMinutesOfTheDay) {
    clock_.SetClockTime(13 * 60 + 45);
    BinaryWriter out;
    clock_.WriteRunState(out);
    EXPECT_EQ(out.Bytes(), (std::vector<uint8_t>{0x39, 0x03}));  // 825

    KLOK read;
    BinaryReader in(out.Bytes());
    ASSERT_TRUE(read.ReadRunState(in));
    EXPECT_EQ(read.MinutesOfDay(), 825);
    // Resetting with true keeps the time that was read; resetting with false goes back to
    // midnight.
    EXPECT_TRUE(read.Reset(true));
    EXPECT_EQ(read.MinutesOfDay(), 825);
    EXPECT_FALSE(read.Reset(false));
    EXPECT_EQ(read.MinutesOfDay(), 0);

    // One input is a byte short, the other holds the first value past 23:59; both leave the clock
    // at 825.
    for (const std::vector<uint8_t>& bad :
         {std::vector<uint8_t>{0x39}, std::vector<uint8_t>{0xA0, 0x05}}) {  // 1440
        BinaryReader badIn(bad);
        EXPECT_FALSE(clock_.ReadRunState(badIn));
        EXPECT_EQ(clock_.MinutesOfDay(), 825);
    }
}

}  // namespace
