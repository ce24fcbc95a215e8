// The mode buttons of the real main window and the layout owner's loop at rest: a change of
// mode ends the loop's idle wait. The loop runs on a manual clock that the test never moves,
// so every pass that comes has come from a wake-up.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/Baan.h"
#include "model/Opties.h"
#include "platform/Clock.h"
#include "support/Eventually.h"
#include "support/ScratchFolder.h"
#include "ui/Hoofdwin.h"

namespace {

constexpr int64_t Start = 1000;

class ModeChangeWake : public testing::Test {
  protected:
    void SetUp() override {
        Options = OPTIES();
        window_ = std::make_unique<THoofdForm>(nullptr, (folder_ / "Quorailix.cfg").string(),
                                               std::vector<std::string>{"-V"}, clock_);
        Layout->FileNames.LayoutFileName = (folder_ / "Anlage.zvw").string();
    }
    void TearDown() override {
        window_.reset();
        Options = OPTIES();
    }

    // The loop sits in its wait, and the clock has not moved.
    bool LoopWaits() const { return clock_.WaitingCount() == 1 && clock_.Now() == Start; }

    ScratchFolder folder_{"modewake", ScratchFolder::Enter::Yes};  // stopping GO writes files
    ManualClock clock_{Start};
    std::unique_ptr<THoofdForm> window_;
};

TEST_F(ModeChangeWake, GoAndBackThroughTheMainWindowEndTheLoopsIdleWait) {
    // The GO button's two halves: the loop starts while the window still shows STOP, so it
    // waits without a pass, and the change to GO must end that wait.
    ASSERT_TRUE(window_->StartOperation(true, true));
    ASSERT_TRUE(Eventually([&] { return LoopWaits(); }));
    EXPECT_EQ(Layout->PassCount(), 0);
    window_->SetOperatingMode(OperatingMode::GO);
    ASSERT_TRUE(Eventually([&] { return Layout->PassCount() == 1 && Layout->WaitsIdle(); }));
    EXPECT_TRUE(LoopWaits());

    // Back to STOP: the loop leaves its idle wait for its pause at once.
    window_->sbStop->trigger();
    EXPECT_EQ(window_->GetOperatingMode(), OperatingMode::STOP);
    EXPECT_TRUE(Layout->Paused());
    EXPECT_EQ(clock_.Now(), Start);

    // And to GO again with the button itself.
    const int64_t passes = Layout->PassCount();
    window_->sbGo->trigger();
    ASSERT_EQ(window_->GetOperatingMode(), OperatingMode::GO);
    EXPECT_TRUE(Eventually([&] { return Layout->PassCount() > passes && Layout->WaitsIdle(); }));
    EXPECT_TRUE(LoopWaits());
}

}  // namespace
