/*
 * These tests cover handing an edited block record to the store. ApplyConfiguration takes over the
 * configuration and the action list, keeps the block's number and run state, and posts one message
 * to the main window. The last test repeats this while a second thread feeds a sensor and runs the
 * same block's actions.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "model/Blok.h"
#include "model/BlokFakes.h"
#include "support/RecordingMainWindow.h"

namespace {

class CountingSounds : public SoundPlayerInterface {
  public:
    // Called from the sensor thread. Relaxed order is enough, since the counter guards no other
    // data.
    void PlaySoundNumber(int) override { played.fetch_add(1, std::memory_order_relaxed); }
    std::atomic<int> played{0};
};

// Returned fresh on each call, so a test can alter one copy and build its expectation from
// another.
BlockRecord EditedConfiguration() {
    BlockRecord edited;
    edited.Type = BLOCK_LINE;
    edited.Name = "Nord";
    edited.ConfiguredDirection = DIR_RIGHT;
    edited.OccupancySensor = {-1, 11};
    edited.ExitSignal = {-1, 40};
    edited.StopPoint = {-1, 199};
    edited.StopByDistance = {0, 1};
    edited.Length = 250;
    edited.RuleFlags[1][3] = RULE_MAY_ENTER | RULE_MUST_STOP;
    edited.RuleProbability[0][2] = 40;
    AppendBlockAction(edited.Actions, BLAM_BINNENKOMST, BLAW_ALL, 0, BLAA_PLAY_SOUND, 4);
    return edited;
}

TEST(BlockConfiguration, TakesTheEditedFieldsKeepsTheRunStateAndPostsOnce) {
    RecordingMainWindow main;
    auto store = std::make_unique<TBLOKKEN>();
    BlockRecord& block = *store->GetBlock(7);
    block.TrainNumber = 1503;
    block.RunFlags = RUN_OCCUPIED;
    block.State = AST_WACHT_STOP;
    block.CurrentDirection = DIR_RIGHT;
    // This old action must disappear: the edited list replaces the existing one and is not added
    // to it.
    AppendBlockAction(block.Actions, BLAM_VERLATEN, BLAW_LOCO, 2, BLAA_START_MACRO, 1);
    BlockRecord edited = EditedConfiguration();
    edited.Number = 3;  // the store numbers the record itself
    edited.TrainNumber = 9;
    edited.State = AST_IDLE;

    store->ApplyConfiguration(7, edited);

    BlockRecord expected = EditedConfiguration();
    expected.Number = 7;
    expected.TrainNumber = 1503;
    expected.RunFlags = RUN_OCCUPIED;
    expected.State = AST_WACHT_STOP;
    expected.CurrentDirection = DIR_RIGHT;
    EXPECT_EQ(*store->GetBlock(7), expected);
    // The message carries the block number. Comparing the whole list also rules out a second post.
    EXPECT_EQ(main.posted, (std::vector<RecordingMainWindow::Posted>{{WM_BLOCK_CHANGED, 7, 0}}));
}

TEST(BlockConfiguration, OutsideTheBlocksDoesNothing) {
    RecordingMainWindow main;
    auto store = std::make_unique<TBLOKKEN>();
    store->ApplyConfiguration(-1, EditedConfiguration());
    store->ApplyConfiguration(BlockCount, EditedConfiguration());
    EXPECT_TRUE(main.posted.empty());
}

// The dialog stores a block again and again while the layout's sensor thread reports the
// block's sensor and runs its actions: the list the actions read is never one being replaced.
TEST(BlockConfiguration, AppliesWhileAnotherThreadRunsTheBlocksSensorsAndActions) {
    CountingSounds sounds;
    auto store = std::make_unique<TBLOKKEN>();
    store->SetNeighbours(BlockNeighbours{.sounds = &sounds});
    BlockRecord edited = EditedConfiguration();
    store->ApplyConfiguration(5, edited);
    // Builds the sensor index from the configuration just applied, so that sensor 11 leads to
    // block 5.
    store->Reset(false);

    std::atomic<bool> stop{false};
    std::thread sensorThread([&] {
        bool on = false;
        while (!stop.load()) {
            on = !on;
            store->SensorChanged(11, on);
            // The list is read here while the main thread may be replacing it, which is the
            // overlap under test.
            RunBlockActions(*store->GetBlock(5), BLAM_BINNENKOMST, store->Neighbours());
        }
    });
    for (int round = 0; round < 1000; ++round) {
        FreeBlockActionList(edited.Actions);
        // The length runs from 1 to 7 actions, so successive lists differ in size. Round 999 gives
        // 999 % 7 = 5 and leaves six actions.
        for (int k = 0; k <= round % 7; ++k)
            AppendBlockAction(edited.Actions, BLAM_BINNENKOMST, BLAW_ALL, 0, BLAA_PLAY_SOUND, k);
        store->ApplyConfiguration(5, edited);
    }
    stop = true;
    // The comparison below reads the block directly, so the other thread has to be finished first.
    sensorThread.join();
    EXPECT_EQ(store->GetBlock(5)->Actions, edited.Actions);
}

}  // namespace
