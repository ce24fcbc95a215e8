// The main window drives its command stations' threads as the program does: nothing set up by
// the test but the options.

#include <gtest/gtest.h>

#include <QAction>

#include <memory>
#include <string>
#include <vector>

#include "interfaces/Interface.h"
#include "model/Baan.h"
#include "model/Opties.h"
#include "operation/Lok.h"
#include "support/EventuallyOnGui.h"
#include "support/ScratchFolder.h"
#include "ui/Hoofdwin.h"

namespace {

class StationConnect : public testing::Test {
  protected:
    void SetUp() override {
        Options = OPTIES();
        window_ = std::make_unique<THoofdForm>(nullptr, (folder_ / "Quorailix.cfg").string(),
                                               std::vector<std::string>{"-V"});
        Layout->FileNames.LayoutFileName = (folder_ / "Anlage.zvw").string();
    }
    // Presses a tool bar button as the user does.
    static void Click(QAction* button) { button->trigger(); }
    void TearDown() override {
        window_.reset();
        Options = OPTIES();
    }

    ScratchFolder folder_{"stationconnect", ScratchFolder::Enter::Yes};
    std::unique_ptr<THoofdForm> window_;
};

// "keine" in slot 1: the station exists without a device, so that the turnout queue and the
// loco pull run and succeed; the other slots stay empty.
TEST_F(StationConnect, ConnectGoHaltAndStopReachTheThreadOfSlotOne) {
    ASSERT_EQ(Options.Slots[0].StationType, 0);
    const int loco = Locos->AddLoco("BR 01", 3, STEPS_DCC28);
    Locos->GetRecord(loco)->Mass = 0;
    Locos->GetRecord(loco)->Station = 0;

    Click(window_->sbConnectServer);
    TInterface* station = Interface[0].load();
    ASSERT_NE(station, nullptr);
    EXPECT_TRUE(station->HasNoDevice());
    for (int slot = 1; slot < StationSlotCount; ++slot)
        EXPECT_EQ(Interface[slot].load(), nullptr) << slot;

    Click(window_->sbGo);
    EXPECT_EQ(window_->GetOperatingMode(), OperatingMode::GO);
    EXPECT_TRUE(station->GoActive());
    Locos->SetLocoSpeed(loco, 10, false, false);
    EXPECT_TRUE(EventuallyOnGui([&] { return station->PendingLocos() == 0; }));
    EXPECT_EQ(Locos->GetRecord(loco)->CurrentSpeed & 0x7F, 10)
        << int(Locos->GetRecord(loco)->PendingFlags) << " " << Locos->GetLocoStation(loco);

    // HALT: without a device there is no stop for all, so the loco list stops each loco.
    window_->ToggleHalt();
    ASSERT_TRUE(EventuallyOnGui([&] { return window_->IsHalted(); }));
    EXPECT_TRUE(EventuallyOnGui([&] {
        return (Locos->GetRecord(loco)->CurrentSpeed & 0x7F) == 0 && station->PendingLocos() == 0;
    }));
    window_->ToggleHalt();
    ASSERT_TRUE(EventuallyOnGui([&] { return !window_->IsHalted(); }));
    EXPECT_TRUE(station->GoActive());

    Click(window_->sbStop);
    EXPECT_EQ(window_->GetOperatingMode(), OperatingMode::STOP);
    EXPECT_FALSE(station->GoActive());
    Click(window_->sbConnectServer);
    EXPECT_EQ(Interface[0].load(), nullptr);
}

}  // namespace
