#include "ui/CommandFacade.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/Baan.h"
#include "model/Blok.h"
#include "model/Opties.h"
#include "model/Wissel.h"
#include "support/RecordingMainWindow.h"

namespace {

class RecordingClient : public FacadeNetworkClient {
  public:
    int SendSwitchPosition(int n, int position, bool, int) override {
        return Log("SwitchPosition " + std::to_string(n) + " " + std::to_string(position));
    }
    int SendSwitchBlock(int n, bool on) override {
        return Log("SwitchBlock " + std::to_string(n) + " " + std::to_string(on));
    }
    int SendSwitchFlag(int n, const char* flag) override {
        return Log("SwitchFlag " + std::to_string(n) + " " + flag);
    }
    int SendCrossingCommand(int n, int operation) override {
        return Log("Crossing " + std::to_string(n) + " " + std::to_string(operation));
    }
    int SendRouteRequest(int start, bool, int goal, bool, bool, int releaseMode, bool,
                         int) override {
        return Log("Route " + std::to_string(start) + " " + std::to_string(goal) + " " +
                   std::to_string(releaseMode));
    }
    int SendRouteRelease(int goal, bool, bool) override {
        return Log("RouteRelease " + std::to_string(goal));
    }
    int SendTrackTrain(int block, const std::string& text) override {
        return Log("TrackTrain " + std::to_string(block) + " " + text);
    }
    int SendTrackTaken(int block, bool occupied) override {
        return Log("TrackTaken " + std::to_string(block) + " " + std::to_string(occupied));
    }
    int SendTrackBlock(int block, bool locked) override {
        return Log("TrackBlock " + std::to_string(block) + " " + std::to_string(locked));
    }
    int SendTrackDirection(int block, int direction) override {
        return Log("TrackDirection " + std::to_string(block) + " " + std::to_string(direction));
    }

    std::vector<std::string> sent;

  private:
    int Log(const std::string& line) {
        sent.push_back(line);
        return 7;
    }
};

class Facade : public testing::Test {
  protected:
    void SetUp() override {
        Options = OPTIES();
        WISSELGEGEVENS turnout = Turnouts->GetRecord(3);
        turnout.Defined = 1;
        turnout.Type = TURNOUT_SIMPLE;
        turnout.PositionCount = 2;
        turnout.Addresses[0] = 4;
        turnout.Addresses[1] = 4;
        Turnouts->SetRecord(3, turnout);
    }
    void TearDown() override { Options = OPTIES(); }

    RecordingMainWindow window_;
    WINBAAN layout_;
    CommandFacade facade_;
    RecordingClient client_;
};

TEST_F(Facade, ANetworkClientWithoutConnectionDropsEveryCommand) {
    Options.NetworkClient = 1;
    facade_.RequestTurnoutPosition(3, 1);
    facade_.RequestBlockDirection(2, 1);
    facade_.RequestBlockOccupancy(2, true);
    EXPECT_EQ(facade_.RequestRoute(1, false, 2, false, false, 0, false, 0), 0);
    EXPECT_EQ(facade_.RequestRouteRelease(2, false, false), 0);
    EXPECT_FALSE(facade_.RequestTrackLock(2, 1));
    EXPECT_EQ(Turnouts->GetPosition(3), 0);
    EXPECT_FALSE(Blocks->IsOccupied(2));
    EXPECT_TRUE(window_.posted.empty());
}

TEST_F(Facade, ANetworkClientSendsEveryCommandUnchanged) {
    Options.NetworkClient = 1;
    facade_.SetNetworkClient(&client_);
    facade_.RequestNextPosition(3, false, false, 0);  // the next position, worked out here
    facade_.RequestSignalLock(5, true);
    facade_.RequestAutoSignal(5, false);
    facade_.RequestClearRouteRequest(5);
    EXPECT_TRUE(facade_.RequestTrackLock(2, 99));  // a toggle goes as a lock
    facade_.RequestLineReversal(2, 1);
    EXPECT_EQ(facade_.RequestRoute(1, false, 2, true, false, 2, false, 0), 7);
    const std::vector<std::string> expected = {
        "SwitchPosition 3 1", "SwitchFlag 5 [SSPE]", "SwitchFlag 5 [NSSB]", "SwitchFlag 5 [NBAF]",
        "TrackBlock 2 1",     "TrackDirection 2 17", "Route 1 2 2"};
    EXPECT_EQ(client_.sent, expected);
    EXPECT_EQ(Turnouts->GetPosition(3), 0);  // nothing changed locally
}

TEST_F(Facade, LocallyTheStoresAreAskedDirectly) {
    facade_.SetNetworkClient(&client_);  // ignored outside network-client mode
    facade_.RequestTurnoutPosition(3, 1);
    EXPECT_EQ(Turnouts->GetPosition(3), 1);
    window_.posted.clear();
    facade_.RequestBlockDirection(2, Blocks->GetDirection(2));  // unchanged, still repainted
    EXPECT_EQ(window_.posted.back(), (RecordingMainWindow::Posted{WM_BLOCK_CHANGED, 2, 0}));
    EXPECT_EQ(facade_.RequestRouteRelease(9, false, false), 0);
    EXPECT_TRUE(client_.sent.empty());
}

}  // namespace
