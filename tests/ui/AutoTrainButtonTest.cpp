/*
 * Checks the automatic-train button of the main window against the operating mode and the
 * automatic trains. The tests work on the QAction itself, which keeps its visible, enabled and
 * checked state without the window being shown. The window fills the global stores that
 * PlaceTrain() and the checks use, so it is made first and goes before Options is reset.
 */
#include <gtest/gtest.h>

#include <QAction>

#include "model/Baan.h"
#include "model/Blok.h"
#include "model/Opties.h"
#include "operation/Autotrein.h"
#include "operation/Treinen.h"
#include "support/ScratchFolder.h"
#include "ui/Hoofdwin.h"

namespace {

class AutoTrainButton : public testing::Test {
  protected:
    void SetUp() override {
        Options = OPTIES();
        window_ = std::make_unique<THoofdForm>(nullptr, (folder_ / "Quorailix.cfg").string(),
                                               std::vector<std::string>{"-V"});
    }
    void TearDown() override {
        window_.reset();
        Options = OPTIES();
    }

    // Train 2 stands in block 6.
    void PlaceTrain() {
        // GetRecord() and GetBlock() give access to the stored records, so these writes take
        // effect without a call to store them.
        TrainRecord& train = *Trains->GetRecord(2);
        train.Name = "IC 2";
        train.Automatic = 1;
        BlockRecord& block = *Blocks->GetBlock(6);
        // A block holds the train number offset by FirstListedTrain, while GetTrainBlock() takes
        // the plain index 2.
        block.TrainNumber = FirstListedTrain + 2;
        block.RunFlags = RUN_OCCUPIED;
    }

    ScratchFolder folder_{"auto-train-button", ScratchFolder::Enter::Yes};
    std::unique_ptr<THoofdForm> window_;
};

TEST_F(AutoTrainButton, TheModeDisplayShowsItAndItsState) {
    QAction* button = window_->sbAutoTrein;
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Autozug starten");
    window_->SetOperatingMode(OperatingMode::STOP);
    EXPECT_TRUE(button->isVisible());
    EXPECT_FALSE(button->isEnabled());
    window_->SetOperatingMode(OperatingMode::EDIT);
    EXPECT_FALSE(button->isVisible());
    // Set behind the button's back, so the checked state below has to come from the mode change.
    AutoTrains->AutomaticMode = 1;
    window_->SetOperatingMode(OperatingMode::GO);
    EXPECT_TRUE(button->isVisible());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(button->isChecked());
}

TEST_F(AutoTrainButton, DownStartsTheNamedTrainsAndUpSwitchesOff) {
    PlaceTrain();
    // GO comes first: the button is disabled in STOP, and triggering a disabled action does
    // nothing.
    window_->SetOperatingMode(OperatingMode::GO);
    QAction* button = window_->sbAutoTrein;
    ASSERT_FALSE(button->isChecked());
    button->trigger();
    EXPECT_EQ(AutoTrains->AutomaticMode, 1);
    EXPECT_EQ(AutoTrains->GetBlockRecord(6)->State, AUTO_DWELLING);
    EXPECT_EQ(Blocks->GetBlock(6)->State, AST_WACHT_GROEN);
    EXPECT_EQ(Trains->GetTrainBlock(2), 6);

    button->trigger();
    EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(AutoTrains->AutomaticMode, 0);
    // The train stays where the automatic trains had it; only new choices stop.
    EXPECT_EQ(AutoTrains->GetBlockRecord(6)->State, AUTO_DWELLING);
}

}  // namespace
