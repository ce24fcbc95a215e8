/*
 * Drives the main window through its EDIT, STOP and GO modes against stations that record their
 * calls, and compares those records with the status bar, the buttons and the menu. The fixture
 * gives each test a new window whose factory fills two of the four station slots. Starting or
 * stopping operation and setting the mode are separate calls on the window, while the toolbar
 * buttons do both. Calls from a worker thread are queued, so a test has to let the GUI thread run
 * its events before it looks at the outcome. Where a failure is expected, the answer to its
 * message box is arranged before the failing call.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "AnswerBox.h"
#include "model/Baan.h"
#include "model/Notifications.h"
#include "model/Opties.h"
#include "model/TrackPlan.h"
#include "operation/Klok.h"
#include "operation/Lok.h"
#include "support/EventuallyOnGui.h"
#include "support/RecordingStation.h"
#include "support/ScratchFolder.h"
#include "ui/Hoofdwin.h"

namespace {

class OperatingModes : public testing::Test {
  protected:
    void SetUp() override {
        // Options is global, so it is reset before the window is built: the window then cannot
        // start with values that an earlier test set.
        Options = OPTIES();
        window_ = std::make_unique<THoofdForm>(nullptr, (folder_ / "Quorailix.cfg").string(),
                                               std::vector<std::string>{"-V"});
        Layout->FileNames.LayoutFileName = (folder_ / "Anlage.zvw").string();
        // Stations in slots 1 and 3, none in slot 2 or 4.
        window_->SetStationFactory([this](int slot) -> std::unique_ptr<StationLink> {
            // Each request is noted, also for a slot that gets no station. Slots count from 0 here
            // but from 1 in the texts shown: slot 2 appears as "Interface 3: Zentrale 3".
            asked_.push_back(slot);
            if (slot != 0 && slot != 2) return nullptr;
            // The record belongs to the fixture, not to the station, so a test can set errors
            // before the station exists and read its calls after it has been removed.
            return std::make_unique<RecordingStation>(slot, records_[slot]);
        });
    }
    void TearDown() override {
        // The window has to go here. Left to the fixture's destructor it would outlive records_,
        // which is declared later and so destroyed earlier, and stations that are still connected
        // would write to a dead record.
        window_.reset();
        Options = OPTIES();
    }

    // Finds the exact text anywhere in the slot's record. It says nothing about order or number,
    // and a call from an earlier step also counts unless the test clears the record in between.
    bool Called(int slot, const std::string& call) const {
        const auto& calls = records_[slot].calls;
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }

    // Answers the next message box with OK once it is up and keeps its text.
    void AnswerBox() { AnswerNextBox(QMessageBox::Ok, &boxText_); }

    std::string Panel(int panel) const { return window_->StatusPanelText(panel).toStdString(); }

    // Declared before the window, so the folder is there when the window gets its path and is
    // destroyed after it.
    ScratchFolder folder_{"modes", ScratchFolder::Enter::Yes};
    std::unique_ptr<THoofdForm> window_;
    // Indexed by slot. Records 1 and 3 stay empty, since the factory makes no station for them.
    std::array<StationRecord, 4> records_;
    std::vector<int> asked_;
    std::string boxText_;
};

TEST_F(OperatingModes, EachModeIsShownInTheStatusBar) {
    // GO comes last because the first panel check below reads the mode that the loop leaves
    // behind. No operation is started: the mode can be set by itself.
    for (OperatingMode mode : {OperatingMode::EDIT, OperatingMode::STOP, OperatingMode::GO}) {
        window_->SetOperatingMode(mode);
        EXPECT_EQ(window_->GetOperatingMode(), mode);
    }
    EXPECT_EQ(Panel(1), "GO");
    window_->SetOperatingMode(OperatingMode::EDIT);
    EXPECT_EQ(Panel(1), "EDIT");
    window_->SetOperatingMode(OperatingMode::STOP);
    EXPECT_EQ(Panel(1), "STOP");
    EXPECT_EQ(Panel(2), "");
    EXPECT_EQ(Panel(3), "Expert");
}

TEST_F(OperatingModes, HaltIsSwitchedOnlyInGo) {
    // The window is not in GO yet, so the toggle must have no effect.
    window_->ToggleHalt();
    EXPECT_FALSE(window_->IsHalted());
    // The first argument asks for the saved run state to be read back, the second for Go to be
    // sent to the stations. The mode does not change with the start, hence the separate call that
    // follows.
    ASSERT_TRUE(window_->StartOperation(false, true));
    window_->SetOperatingMode(OperatingMode::GO);
    EXPECT_EQ(Panel(0), "Zentrale 1");

    window_->ToggleHalt();
    EXPECT_TRUE(window_->IsHalted());
    EXPECT_EQ(Panel(1), "HALT");
    EXPECT_TRUE(Called(0, "EmergencyStop"));
    EXPECT_TRUE(Called(2, "EmergencyStop"));

    // A start while HALT ends it: GO again, no new connection and no reset.
    records_[0].calls.clear();
    EXPECT_TRUE(window_->StartOperation(true, true));
    EXPECT_FALSE(window_->IsHalted());
    EXPECT_EQ(Panel(1), "GO");
    EXPECT_EQ(records_[0].calls, std::vector<std::string>{"Go"});
}

TEST_F(OperatingModes, StartBuildsTheIndexesTellsTheStationsGoAndRunsTheLayoutOwner) {
    ASSERT_TRUE(window_->StartOperation(false, true));
    EXPECT_NE(TrackPlan->BlockEnds(), nullptr);
    EXPECT_TRUE(TrackPlan->HasConnectionIndex());
    // All four slots are asked, in order, even though two of them have no station.
    EXPECT_EQ(asked_, (std::vector<int>{0, 1, 2, 3}));
    const std::vector<std::string> expected = {"Connect", "StartUpBus", "Initialise", "Go"};
    EXPECT_EQ(records_[0].calls, expected);
    EXPECT_EQ(records_[2].calls, expected);
    EXPECT_TRUE(window_->StationsConnected());
    EXPECT_FALSE(Layout->Suspended());
    EXPECT_EQ(window_->GetOperatingMode(), OperatingMode::STOP);  // shown by the caller
}

TEST_F(OperatingModes, StartResetsTheStoresWithOrWithoutTheSavedRunState) {
    ASSERT_TRUE(Layout->SchrijfSpeelstand());
    // Zero serves as a marker: reading a saved run state replaces it with that file's version. The
    // file was written just above, so there is something to read.
    Layout->RunStateVersionRead = 0;
    ASSERT_TRUE(window_->StartOperation(true, false));
    EXPECT_NE(Layout->RunStateVersionRead, 0);
    EXPECT_FALSE(Called(0, "Go"));

    window_->StopOperation(false);
    Layout->RunStateVersionRead = 0;
    ASSERT_TRUE(window_->StartOperation(false, false));
    // The file still exists, but this start did not ask for it, so the marker stays untouched.
    EXPECT_EQ(Layout->RunStateVersionRead, 0);
}

TEST_F(OperatingModes, StopPausesTheLayoutOwnerBeforeTheRunStateIsWritten) {
    const std::string runState = Layout->RunStateFileName();
    // Both values are atomic because the layout's own thread sets them in the hook while the test
    // reads them on the GUI thread.
    std::atomic<int> passes{0};
    std::atomic<bool> passAfterWrite{false};
    // Each pass looks for the run state file. A pass that finds it ran after the write, which is
    // what the stop has to prevent.
    Layout->PassSteps().stations = [&](int64_t) {
        if (std::filesystem::exists(runState)) passAfterWrite = true;
        ++passes;
    };
    ASSERT_TRUE(window_->StartOperation(false, true));
    window_->SetOperatingMode(OperatingMode::GO);
    // Waits until a pass has really run. Without this the test could succeed merely because the
    // hook was not called.
    ASSERT_TRUE(EventuallyOnGui([&] { return passes > 0; }));
    // From here on, the file's presence means that the stop below wrote it.
    std::filesystem::remove(runState);
    bool pausedAtStop = false;
    // Runs at the moment station 1 is told to stop. Both conditions must hold by then, which fixes
    // the order: pause the layout, write the run state, send Stop.
    records_[0].onStop = [&] {
        pausedAtStop = Layout->Paused() && std::filesystem::exists(runState);
    };

    window_->StopOperation(true);
    EXPECT_TRUE(pausedAtStop);
    // Whatever the stop queued has run, and the thread is held at its safe point: no pass can
    // follow the write.
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(Layout->Suspended());
    ASSERT_TRUE(Layout->WaitUntilPaused(PatienceMs));
    EXPECT_FALSE(passAfterWrite);
    EXPECT_EQ(window_->GetOperatingMode(), OperatingMode::STOP);
    for (int slot : {0, 2}) {
        const auto& calls = records_[slot].calls;
        // The start has already recorded four calls for each station, so stepping back three from
        // the end stays inside the list.
        const std::vector<std::string> tail(calls.end() - 3, calls.end());
        EXPECT_EQ(tail, (std::vector<std::string>{"FeedbackQuery 1", "Stop", "PauseAfterStop"}));
    }
}

TEST_F(OperatingModes, AStationFailingItsGoIsReportedAndTheEarlierOnesAreStopped) {
    // Slot 2 comes after slot 0, so station 1 has already had its Go when station 3 fails. Both
    // are then stopped, the failing one included.
    records_[2].goError = 5;
    AnswerBox();
    EXPECT_FALSE(window_->StartOperation(false, true));
    EXPECT_NE(boxText_.find("Interface 3: Zentrale 3"), std::string::npos) << boxText_;
    for (int slot : {0, 2}) {
        EXPECT_TRUE(Called(slot, "Stop")) << slot;
        EXPECT_TRUE(Called(slot, "PauseAfterStop")) << slot;
    }
    // A failed Go keeps the connections, whereas a failed connect, as in the next test, removes
    // them.
    EXPECT_TRUE(window_->StationsConnected());
    EXPECT_TRUE(Layout->Suspended());
}

TEST_F(OperatingModes, AStationThatCannotConnectRemovesEveryStation) {
    records_[2].connectError = 2;
    AnswerBox();
    // The failing station's error code is handed back as the result, and 0 means success.
    EXPECT_EQ(window_->ConnectInterfaces(), 2);
    EXPECT_NE(boxText_.find("Interface 3: Zentrale 3"), std::string::npos) << boxText_;
    EXPECT_TRUE(Called(0, "Disconnect"));
    // Station 1 connected but its bus was not started: the buses wait until the connecting of all
    // stations has succeeded.
    EXPECT_FALSE(Called(0, "StartUpBus"));
    EXPECT_FALSE(window_->StationsConnected());

    // With the error gone the same window connects, so the failed attempt leaves nothing behind
    // that blocks another.
    records_[2].connectError = 0;
    EXPECT_EQ(window_->ConnectInterfaces(), 0);
    EXPECT_TRUE(window_->StationsConnected());
    EXPECT_EQ(window_->DisconnectInterfaces(), 0);
    EXPECT_FALSE(window_->StationsConnected());
}

TEST_F(OperatingModes, AWorkerThreadsRequestsAreQueuedAndRunInOrder) {
    std::thread([] {
        PostStartOperation(true, true);
        // Here 2 stands for GO, and 1 further down for STOP.
        PostSetMode(2);
    }).join();
    // Both requests are waiting in the queue, but the GUI thread has run no events since, so the
    // mode is unchanged.
    EXPECT_EQ(window_->GetOperatingMode(), OperatingMode::STOP);
    ASSERT_TRUE(EventuallyOnGui([&] { return window_->GetOperatingMode() == OperatingMode::GO; }));
    // No wait is needed: the start was queued ahead of the mode change, so once GO shows, the
    // start has run.
    EXPECT_TRUE(Called(0, "Go"));

    std::thread([] {
        PostStopOperation(true);
        PostSetMode(1);
    }).join();
    ASSERT_TRUE(
        EventuallyOnGui([&] { return window_->GetOperatingMode() == OperatingMode::STOP; }));
    EXPECT_TRUE(Called(0, "Stop"));
    EXPECT_EQ(Panel(1), "STOP");

    // In STOP a stop request has nothing to stop, and no mode change is posted.
    records_[0].calls.clear();
    std::thread([] {
        PostStopOperation(true);
        PostSetMode(1);
        PostSetMode(0);
    }).join();
    QCoreApplication::sendPostedEvents();  // the queued requests run now
    EXPECT_TRUE(records_[0].calls.empty());
    EXPECT_EQ(window_->GetOperatingMode(), OperatingMode::STOP);
}

// What the RailCom reader was told.
class RecordingRailCom : public RailComLink {
  public:
    // The call list is shared by reference so that the test can read it, while the error is copied
    // and stays fixed for this link.
    RecordingRailCom(std::vector<std::string>& calls, int openError)
        : calls_(calls), openError_(openError) {}
    int OpenPort(int port) override {
        calls_.push_back("Open " + std::to_string(port));
        return openError_;
    }
    int ClosePort() override {
        calls_.push_back("Close");
        return 0;
    }

  private:
    std::vector<std::string>& calls_;
    int openError_;
};

TEST_F(OperatingModes, ARailComPortThatFailsIsReportedAndGoDoesNotStartHalfConnected) {
    std::vector<std::string> railCom;
    int openError = 13;
    window_->SetRailComFactory(
        [&] { return std::make_unique<RecordingRailCom>(railCom, openError); });
    Options.RailComPort = 3;
    AnswerBox();
    EXPECT_FALSE(window_->StartOperation(false, true));
    EXPECT_NE(boxText_.find("RailCom-Melder an COM 3"), std::string::npos) << boxText_;
    // The port is closed even though opening it failed.
    EXPECT_EQ(railCom, (std::vector<std::string>{"Open 3", "Close"}));
    EXPECT_TRUE(Called(0, "Disconnect"));
    // Station 1 was disconnected without a bus start, so the RailCom port is opened before the
    // buses are started.
    EXPECT_FALSE(Called(0, "StartUpBus"));
    EXPECT_FALSE(Called(0, "Go"));
    EXPECT_FALSE(window_->StationsConnected());
    EXPECT_TRUE(Layout->Suspended());

    // The factory captures this variable by reference and makes a new link for the next start,
    // which therefore opens without error.
    openError = 0;
    railCom.clear();
    EXPECT_TRUE(window_->StartOperation(false, true));
    EXPECT_EQ(railCom, std::vector<std::string>{"Open 3"});
    EXPECT_TRUE(Called(0, "Go"));
}

TEST_F(OperatingModes, ClosingInGoStopsOperationAndDisconnects) {
    std::vector<std::string> railCom;
    window_->SetRailComFactory([&] { return std::make_unique<RecordingRailCom>(railCom, 0); });
    Options.RailComPort = 1;
    Options.SaveOnExit = 0;
    ASSERT_TRUE(window_->StartOperation(false, true));
    window_->SetOperatingMode(OperatingMode::GO);
    ASSERT_TRUE(window_->close());
    EXPECT_TRUE(Called(0, "Stop"));
    EXPECT_TRUE(Called(2, "Disconnect"));
    EXPECT_EQ(railCom.back(), "Close");
    EXPECT_FALSE(window_->StationsConnected());
    EXPECT_EQ(window_->GetOperatingMode(), OperatingMode::STOP);
}

TEST_F(OperatingModes, TheModeButtonsStartAndStopOperation) {
    // Triggering the action runs its handler directly, so the results can be checked without
    // waiting for events. The button also connects the stations, which is why the connect button
    // is down afterwards.
    window_->sbGo->trigger();
    EXPECT_EQ(window_->GetOperatingMode(), OperatingMode::GO);
    EXPECT_TRUE(window_->sbGo->isChecked());
    EXPECT_TRUE(window_->sbConnectServer->isChecked());
    EXPECT_TRUE(Called(0, "Go"));

    window_->sbStop->trigger();
    EXPECT_EQ(window_->GetOperatingMode(), OperatingMode::STOP);
    EXPECT_TRUE(window_->sbStop->isChecked());
    EXPECT_TRUE(Called(0, "Stop"));
    EXPECT_EQ(Panel(1), "STOP");

    // Edit in GO stops with STOP sent first.
    window_->sbGo->trigger();
    // Drops the Stop left by the sbStop press above, which would otherwise satisfy the check below
    // by itself.
    records_[0].calls.clear();
    window_->sbEdit->trigger();
    EXPECT_EQ(window_->GetOperatingMode(), OperatingMode::EDIT);
    EXPECT_TRUE(window_->sbEdit->isChecked());
    EXPECT_TRUE(Called(0, "Stop"));
    EXPECT_EQ(Panel(1), "EDIT");
}

TEST_F(OperatingModes, StopLeavesEveryLocoStandingAfterTheRunStateKeptItsSpeeds) {
    // Two locos with opposite directions, so that a stop which lost the direction along with the
    // speed would show up in one of them.
    const int ahead = Locos->AddLoco("BR 01", 3, STEPS_DCC28);
    const int turned = Locos->AddLoco("V 100", 4, STEPS_DCC128);
    window_->sbGo->trigger();
    ASSERT_EQ(window_->GetOperatingMode(), OperatingMode::GO);
    Locos->SetLocoSpeed(ahead, 20, true, false);
    Locos->VeranderLokRichting(turned, 0);
    Locos->SetLocoSpeed(turned, 90, true, false);
    // As the station's thread would leave them half-way up the ramp.
    Locos->GetRecord(ahead)->CurrentSpeed = SpeedDirectionBit | 7;
    Locos->GetRecord(turned)->CurrentSpeed = 30;

    window_->sbStop->trigger();
    ASSERT_EQ(window_->GetOperatingMode(), OperatingMode::STOP);
    // The speed fields hold the direction in one bit beside the speed. Standing still therefore
    // means the bare direction: the first loco goes from SpeedDirectionBit | 7 to
    // SpeedDirectionBit, the second from 30 to 0.
    for (const auto& [loco, direction] :
         {std::pair{ahead, int{SpeedDirectionBit}}, std::pair{turned, 0}}) {
        const LocoRecord& record = *Locos->GetRecord(loco);
        EXPECT_EQ(int{record.TargetSpeed}, direction) << loco;
        EXPECT_EQ(int{record.CurrentSpeed}, direction) << loco;
        EXPECT_EQ(int{record.RequestedSpeed}, direction) << loco;
        EXPECT_EQ(int{record.PendingFlags}, 0) << loco;
    }

    // The run state was written before the speeds went: a restoring start brings back the
    // driver's wishes.
    ASSERT_TRUE(window_->StartOperation(true, false));
    EXPECT_EQ(Locos->GetRequestedSpeed(ahead), 20);
    EXPECT_EQ(Locos->GetRequestedSpeed(turned), 90);
}

TEST_F(OperatingModes, AFailedStartFromTheGoButtonShowsStop) {
    records_[2].goError = 5;
    AnswerBox();
    window_->sbGo->trigger();
    EXPECT_EQ(window_->GetOperatingMode(), OperatingMode::STOP);
    EXPECT_TRUE(window_->sbStop->isChecked());
    // Triggering a checkable action puts it down before the handler runs, so the failed start has
    // to put the Go button up again.
    EXPECT_FALSE(window_->sbGo->isChecked());
}

TEST_F(OperatingModes, TheConnectButtonConnectsAndDisconnects) {
    window_->sbConnectServer->trigger();
    EXPECT_TRUE(window_->StationsConnected());
    EXPECT_TRUE(Called(0, "StartUpBus"));
    // Puts the window in GO, so that the next press of the connect button has to stop operation
    // before it disconnects.
    window_->sbGo->trigger();

    window_->sbConnectServer->trigger();
    EXPECT_FALSE(window_->StationsConnected());
    EXPECT_TRUE(Called(0, "Stop"));
    EXPECT_TRUE(Called(2, "Disconnect"));
    EXPECT_EQ(window_->GetOperatingMode(), OperatingMode::STOP);

    // A connection that fails puts the button up again.
    records_[2].connectError = 2;
    AnswerBox();
    window_->sbConnectServer->trigger();
    EXPECT_FALSE(window_->sbConnectServer->isChecked());
    EXPECT_FALSE(window_->StationsConnected());
}

TEST_F(OperatingModes, TheMessagesButtonOpensAndClosesTheMessagesWindow) {
    window_->spMeldingen->trigger();
    ASSERT_NE(window_->MessagesWindow(), nullptr);
    // One frame only.
    ASSERT_EQ(window_->MdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(window_->MdiArea()->subWindowList()[0]->widget(), window_->MessagesWindow());
    EXPECT_TRUE(window_->spMeldingen->isChecked());
    window_->spMeldingen->trigger();
    // The window disappears only once the GUI thread has run its events, so the test waits for it.
    ASSERT_TRUE(EventuallyOnGui([&] { return window_->MessagesWindow() == nullptr; }));

    // Closing the window itself puts the button up.
    window_->ShowMessagesWindow();
    EXPECT_TRUE(window_->spMeldingen->isChecked());
    // The parent is the MDI frame around the window, so this closes it from the frame, not through
    // the button.
    window_->MessagesWindow()->parentWidget()->close();
    ASSERT_TRUE(EventuallyOnGui([&] { return window_->MessagesWindow() == nullptr; }));
    EXPECT_FALSE(window_->spMeldingen->isChecked());
}

TEST_F(OperatingModes, TheModelClockReachesTheConnectedStations) {
    ModelClock->SetRate(30);
    ModelClock->SetClockTime(9 * 60 + 40);
    ModelClock->TickClock(-1, 100'000);
    // The clock ticks, but no station is connected yet, so nothing is recorded.
    EXPECT_TRUE(records_[0].calls.empty());
    ASSERT_EQ(window_->ConnectInterfaces(), 0);
    // Sets the clock back so that the next tick again starts from 9:40. The stations get the new
    // time together with the rate: 580 minutes plus one is 9:41, at rate 30.
    ModelClock->SetClockTime(9 * 60 + 40);
    ModelClock->TickClock(-1, 200'000);
    EXPECT_TRUE(Called(0, "Clock 9:41 30"));
    EXPECT_TRUE(Called(2, "Clock 9:41 30"));
}

TEST_F(OperatingModes, ModeCallsFromAnotherThreadAreQueuedWithoutWaiting) {
    // The worker ends before the GUI thread runs anything: no call waited for it.
    std::thread([this] {
        // From another thread the result says only that the call was queued. If one of these calls
        // waited for the GUI thread, the join below would hang, because that thread is blocked in
        // it.
        EXPECT_EQ(window_->ConnectInterfaces(), 0);
        EXPECT_TRUE(window_->StartOperation(false, true));
        window_->SetOperatingMode(OperatingMode::GO);
    }).join();
    EXPECT_FALSE(window_->StationsConnected());
    ASSERT_TRUE(EventuallyOnGui([&] { return window_->GetOperatingMode() == OperatingMode::GO; }));
    EXPECT_TRUE(Called(0, "Go"));
    EXPECT_EQ(Panel(1), "GO");

    std::thread([this] {
        window_->StopOperation(true);
        window_->SetOperatingMode(OperatingMode::STOP);
    }).join();
    ASSERT_TRUE(
        EventuallyOnGui([&] { return window_->GetOperatingMode() == OperatingMode::STOP; }));
    EXPECT_TRUE(Called(0, "Stop"));
    EXPECT_TRUE(Layout->Suspended());
}

TEST_F(OperatingModes, TheStationMenuNamesTheConnectedStationsWithAWindow) {
    // Only station 1 has a window of its own. Station 3 connects as well, but its menu item stays
    // without a name and disabled.
    records_[0].hasOwnWindow = true;
    const auto captions = [this] {
        std::vector<std::string> texts;
        for (QAction* item : window_->StationMenuItems())
            texts.push_back(item->text().toStdString() + (item->isEnabled() ? " +" : " -"));
        return texts;
    };
    // Before the first connection the captions end at the colon. After connecting or
    // disconnecting, a space follows it even when the name is empty, hence the two spaces in "2:
    // -" below.
    EXPECT_EQ(captions(), (std::vector<std::string>{"1: -", "2: -", "3: -", "4: -"}));
    ASSERT_EQ(window_->ConnectInterfaces(), 0);
    const std::vector<std::string> connected = {"1: Zentrale 1 +", "2:  -", "3:  -", "4:  -"};
    EXPECT_EQ(captions(), connected);
    // Menu items are in slot order. A disabled action ignores trigger(), so this also relies on
    // the item having been enabled.
    window_->StationMenuItems()[0]->trigger();
    EXPECT_TRUE(Called(0, "ShowOwnWindow"));

    window_->DisconnectInterfaces();
    EXPECT_EQ(captions(), (std::vector<std::string>{"1:  -", "2:  -", "3:  -", "4:  -"}));
    ASSERT_EQ(window_->ConnectInterfaces(), 0);
    EXPECT_EQ(captions(), connected);
}

}  // namespace
