/*
 * Shows a main window for the first time under several command-line parameters and checks which
 * station calls that show makes. Open() writes an options file, builds a window on it and installs
 * a factory whose station logs into record_. The start runs inside show(), so a test changes
 * Options or record_ between Open() and show(). Options and Layout are global and belong to one
 * window at a time, so a window has to go before the next is made.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AnswerBox.h"
#include "model/Baan.h"
#include "model/Opties.h"
#include "support/RecordingStation.h"
#include "support/ScratchFolder.h"
#include "ui/Hoofdwin.h"

namespace {

using Calls = std::vector<std::string>;
const Calls Nothing = {};
const Calls ConnectOnly = {"Connect", "StartUpBus"};
const Calls StartGo = {"Connect", "StartUpBus", "Initialise", "Go"};

// The first show of a main window whose options name the last layout, with a recording
// station in slot 1.
class AutoStart : public testing::Test {
  protected:
    void SetUp() override {
        optionsPath_ = (folder_ / "Quorailix.cfg").string();
        layoutPath_ = (folder_ / "Anlage.zvw").string();
        {
            // This window lives just long enough to write the layout file; Layout is used inside
            // its scope because the window owns the global stores.
            THoofdForm first(nullptr, optionsPath_, {"-V"});
            ASSERT_TRUE(Layout->WriteLayoutFile(layoutPath_));
        }
        Options = OPTIES();
    }
    void TearDown() override {
        // record_ is declared after window_ and would be destroyed before it. Resetting here lets
        // the window and its stations go while the record they write to still exists.
        window_.reset();
        Options = OPTIES();
    }

    // Options naming the layout (or none), then the window with these parameters, not shown.
    void Open(bool withLayout, const std::vector<std::string>& parameters) {
        Options = OPTIES();
        Options.FileName = optionsPath_;
        Options.StartupFiles[LayoutFile] = withLayout ? layoutPath_ : std::string();
        ASSERT_TRUE(Options.WriteFile());
        // Cleared again, so that the settings reach the new window through the file just written
        // and not through memory.
        Options = OPTIES();
        record_ = StationRecord();
        window_.reset();  // one layout owner at a time: it owns the global stores
        window_ = std::make_unique<THoofdForm>(nullptr, optionsPath_, parameters);
        // Slots count from 0 here, so slot 0 is the one messages call "Interface 1"; the other
        // slots get no station.
        window_->SetStationFactory([this](int slot) -> std::unique_ptr<StationLink> {
            if (slot != 0) return nullptr;
            return std::make_unique<RecordingStation>(slot, record_);
        });
    }

    ScratchFolder folder_{"autostart", ScratchFolder::Enter::Yes};
    std::string optionsPath_, layoutPath_;
    std::unique_ptr<THoofdForm> window_;
    StationRecord record_;
};

TEST_F(AutoStart, TheCommandLineAndTheLoadedLayoutChooseTheStart) {
    // "-V" goes on to Initialise and Go when a layout is loaded and stops after StartUpBus when
    // none is. "-MG" goes all the way in both cases, "-ME" connects in both.
    const struct {
        std::vector<std::string> parameters;
        bool withLayout;
        Calls calls;
    } cases[] = {
        {{}, true, Nothing},  // no parameter: no start at all
        {{"-V"}, true, StartGo},      {{"-V"}, false, ConnectOnly},  {{"-M"}, true, Nothing},
        {{"-M"}, false, Nothing},     {{"-MG"}, true, StartGo},      {{"-MG"}, false, StartGo},
        {{"-ME"}, true, ConnectOnly}, {{"-ME"}, false, ConnectOnly},
    };
    for (const auto& c : cases) {
        const std::string name = c.parameters.empty() ? "(none)" : c.parameters[0];
        Open(c.withLayout, c.parameters);
        window_->show();
        EXPECT_EQ(record_.calls, c.calls) << name << " " << c.withLayout;
        // Just the full start ends in GO: "-ME" leaves STOP although the stations are connected.
        const OperatingMode mode = c.calls == StartGo ? OperatingMode::GO : OperatingMode::STOP;
        EXPECT_EQ(window_->GetOperatingMode(), mode) << name << " " << c.withLayout;
        EXPECT_EQ(window_->StationsConnected(), c.calls != Nothing) << name;
        window_.reset();
    }
}

TEST_F(AutoStart, ANetworkClientNeverStartsGoAndTheInstanceLinkIsNotConnected) {
    Open(true, {"-MG"});
    // Set after Open(), which resets Options and would wipe it.
    Options.NetworkClient = 1;
    window_->show();
    EXPECT_EQ(record_.calls, Nothing);
    EXPECT_EQ(window_->GetOperatingMode(), OperatingMode::STOP);

    Open(false, {"-ME"});
    Options.Slots[0].StationType = 30;
    // Starts at a value that is no station type, so 30 proves the lookup was asked about slot 0.
    int asked = -1;
    window_->SetStationFamilyLookup([&](int type) {
        asked = type;
        return FAMILY_PC_NETWORK;
    });
    window_->show();
    EXPECT_EQ(asked, 30);
    EXPECT_EQ(record_.calls, Nothing);
    EXPECT_FALSE(window_->StationsConnected());
}

// Without a lookup of its own the window asks the product table: only "- PC Netzwerk -" is the
// link to another instance.
TEST_F(AutoStart, TheProductTableTellsTheInstanceLinkApart) {
    const struct {
        int16_t type;
        Calls calls;
    } cases[] = {{7, Nothing}, {30, ConnectOnly}, {35, ConnectOnly}};
    for (const auto& c : cases) {
        Open(false, {"-ME"});
        Options.Slots[0].StationType = c.type;
        window_->show();
        EXPECT_EQ(record_.calls, c.calls) << c.type;
        window_.reset();
    }
}

TEST_F(AutoStart, AFailedStartIsReportedAndLeavesStop) {
    Open(true, {"-MG"});
    // Set after Open(), which replaces the record.
    record_.goError = 5;
    std::string box;
    // Armed before show(), because the box comes up and has to be answered inside it.
    AnswerNextBox(QMessageBox::Ok, &box);
    window_->show();
    EXPECT_NE(box.find("Interface 1: Zentrale 1"), std::string::npos) << box;
    EXPECT_EQ(window_->GetOperatingMode(), OperatingMode::STOP);
    const Calls tail(record_.calls.end() - 3, record_.calls.end());
    EXPECT_EQ(tail, (Calls{"FeedbackQuery 1", "Stop", "PauseAfterStop"}));
}

}  // namespace
