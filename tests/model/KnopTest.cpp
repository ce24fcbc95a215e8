/*
 * Drives the two-click entry KNOP with a recording host, a clock the tests move by hand and a real
 * auxiliary key store. A test makes a first click, may move the clock, makes a second one and then
 * reads what the host stored: route requests, redraws and released keys. Edit clicks take another
 * path, where AddClick and GetClickPair hand over the pair and no route is requested. A last test,
 * outside the fixture, looks for a free button number in a plan.
 */
#include "model/Knop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "model/Hulptoets.h"
#include "model/Opties.h"
#include "model/TrackPlan.h"
#include "support/Eventually.h"
#include "support/RecordingMainWindow.h"

namespace {

// The entry's own thread can call in here as well as the test, so the lists are filled under a
// mutex and the route help members are atomic.
class RecordingHost : public ClickEntryHost {
  public:
    struct Request {
        int firstNumber, firstKind, secondNumber, secondKind;
        bool shunting;
        int releaseMode;
        bool operator==(const Request&) const = default;
    };
    void RequestRoute(int firstNumber, int firstKind, int secondNumber, int secondKind,
                      bool shunting, int releaseMode, bool, int) override {
        std::lock_guard lock(mutex);
        requests.push_back(
            {firstNumber, firstKind, secondNumber, secondKind, shunting, releaseMode});
    }
    bool IsRouteHelpKeyDown() override { return routeHelpDown; }
    // Clears the flag as well as counting, so a test can see both that the key went up and how
    // often that was asked for.
    void ReleaseRouteHelpKey() override {
        routeHelpDown = false;
        ++routeHelpReleases;
    }
    void RedrawSignal(int n) override {
        std::lock_guard lock(mutex);
        redrawnSignals.push_back(n);
    }

    std::mutex mutex;
    std::vector<Request> requests;
    std::vector<int> redrawnSignals;
    std::atomic<bool> routeHelpDown{false};
    std::atomic<int> routeHelpReleases{0};
};

constexpr int Signal = KNOP::SignalClick;
constexpr int Key = KNOP::KeyClick;

class TwoClickEntry : public testing::Test {
  protected:
    AuxKeyRecord PressedKey(uint8_t kind) {
        AuxKeyRecord key;
        key.Defined = 1;
        key.Kind = kind;
        key.Pressed = 1;
        return key;
    }

    // Order matters: entry_ is built from auxKeys_ and host_, and its clock reads now_. Declared
    // last, it is constructed after them and destroyed before them.
    RecordingMainWindow window_;
    HULPTOETSEN auxKeys_;
    RecordingHost host_;
    std::atomic<int64_t> now_{10000};
    KNOP entry_{auxKeys_, host_, [this] { return now_.load(); }, 10};
};

TEST_F(TwoClickEntry, ASignalThenAKeyRequestsTheRouteAndRedrawsTheSignal) {
    EXPECT_FALSE(entry_.AddRouteClick(12, Signal, false, false, true, 0));
    EXPECT_TRUE(entry_.IsFirstClick(Signal, 12));
    EXPECT_FALSE(entry_.IsFirstClick(Key, 12));
    // The second click comes at 14000 against a first one at 10000, within the 5000 the entry
    // waits, so the two still form a pair.
    now_ += 4000;
    EXPECT_TRUE(entry_.AddRouteClick(3, Key, false, false, true, 0));
    EXPECT_FALSE(entry_.IsFirstClick(Signal, 12));
    EXPECT_EQ(host_.requests,
              (std::vector<RecordingHost::Request>{{12, Signal, 3, Key, false, 0}}));
    // Signal 12 is redrawn twice: when it starts waiting as the first click and when the pair is
    // complete and it stops waiting.
    EXPECT_EQ(host_.redrawnSignals, (std::vector<int>{12, 12}));
}

TEST_F(TwoClickEntry, WhichPairsAreShuntingRoutes) {
    // A shunting first click makes the route a shunting route. A shunting second click does so
    // when it is a key, but not when it is a signal, as the third case shows.
    const struct {
        bool firstShunting;
        bool secondShunting;
        int secondKind;
        bool shunting;
    } cases[] = {{true, false, Signal, true},
                 {false, true, Key, true},
                 {false, true, Signal, false},
                 {false, false, Key, false}};
    for (const auto& c : cases) {
        // One entry_ serves all the cases, so the old request has to go before the size check can
        // prove that this pair made exactly one.
        host_.requests.clear();
        entry_.AddRouteClick(1, Signal, c.firstShunting, false, false, 0);
        entry_.AddRouteClick(2, c.secondKind, c.secondShunting, false, false, 0);
        ASSERT_EQ(host_.requests.size(), 1u);
        EXPECT_EQ(host_.requests[0].shunting, c.shunting);
    }
}

TEST_F(TwoClickEntry, AuxiliaryKeysAndRouteHelpChooseTheReleaseMode) {
    auxKeys_.SetRecord(0, PressedKey(AUXKEY_ROUTE_RELEASE));
    entry_.AddRouteClick(1, Key, false, false, false, 0);
    entry_.AddRouteClick(2, Key, false, false, false, 0);
    EXPECT_EQ(host_.requests.back().releaseMode, 1);
    EXPECT_EQ(auxKeys_.GetUseCount(0), 1);

    auxKeys_.SetRecord(1, PressedKey(AUXKEY_ROUTE_AUX));
    entry_.AddRouteClick(1, Key, false, false, false, 0);
    entry_.AddRouteClick(2, Key, false, false, false, 0);
    EXPECT_EQ(host_.requests.back().releaseMode, 2);

    // Route help arrives here as an argument of both clicks, not through the host's flag. It gives
    // mode 2, and the key is released once for the pair, not once per click.
    entry_.AddRouteClick(1, Key, false, true, false, 0);
    entry_.AddRouteClick(2, Key, false, true, false, 0);
    EXPECT_EQ(host_.requests.back().releaseMode, 2);
    EXPECT_EQ(host_.routeHelpReleases, 1);

    // Nothing is pressed anew, so mode 0 shows that the auxiliary keys and route help used before
    // do not carry over to a later pair.
    entry_.AddRouteClick(1, Key, false, false, false, 0);
    entry_.AddRouteClick(2, Key, false, false, false, 0);
    EXPECT_EQ(host_.requests.back().releaseMode, 0);
}

TEST_F(TwoClickEntry, NoElementIsNoClick) {
    EXPECT_FALSE(entry_.AddRouteClick(-1, Signal, false, false, false, 0));
    EXPECT_FALSE(entry_.AddClick(-1, Signal, false));
    int numbers[2], kinds[2];
    bool shunting;
    // True means that no half-finished pair is waiting, not that the arrays were filled. After a
    // single edit click the same call gives false.
    EXPECT_TRUE(entry_.GetClickPair(numbers, kinds, shunting));
    EXPECT_TRUE(host_.redrawnSignals.empty());
}

TEST_F(TwoClickEntry, EditClicksHandOverThePair) {
    EXPECT_FALSE(entry_.AddClick(7, Key, true));
    int numbers[2], kinds[2];
    bool shunting;
    EXPECT_FALSE(entry_.GetClickPair(numbers, kinds, shunting));
    EXPECT_TRUE(entry_.AddClick(9, Signal, false));
    EXPECT_TRUE(entry_.GetClickPair(numbers, kinds, shunting));
    EXPECT_EQ(numbers[0], 7);
    EXPECT_EQ(numbers[1], 9);
    EXPECT_EQ(kinds[0], Key);
    // Only the first of the two clicks was marked as shunting, and that is enough for the pair.
    EXPECT_TRUE(shunting);
    EXPECT_TRUE(host_.requests.empty());
    // The first element is redrawn on each click, by its own kind.
    EXPECT_EQ(window_.posted, (std::vector<RecordingMainWindow::Posted>{{WM_KEY_CHANGED, 7, 0},
                                                                        {WM_KEY_CHANGED, 7, 0}}));
}

TEST_F(TwoClickEntry, AnOverdueClickIsDroppedWithTheRouteKeys) {
    auxKeys_.SetRecord(0, PressedKey(AUXKEY_ROUTE_AUX));
    auxKeys_.SetRecord(1, PressedKey(AUXKEY_OVERLAP_RELEASE_GROUP));
    host_.routeHelpDown = true;
    entry_.AddRouteClick(5, Key, false, false, false, 0);
    now_ += 5000;
    entry_.CheckTimeout();  // exactly 5 s: still waiting
    EXPECT_TRUE(entry_.IsFirstClick(Key, 5));
    // The click was made at 10000, so the clock now reads 15001 and the wait is exceeded by the
    // smallest possible step.
    now_ += 1;
    entry_.CheckTimeout();
    EXPECT_FALSE(entry_.IsFirstClick(Key, 5));
    // Dropping the click also lets go of route help and both route keys. Left pressed, they would
    // change the release mode of the next, unrelated route.
    EXPECT_FALSE(host_.routeHelpDown);
    EXPECT_FALSE(auxKeys_.IsPressed(0));
    EXPECT_FALSE(auxKeys_.IsPressed(1));

    // The next click starts a new pair.
    EXPECT_FALSE(entry_.AddRouteClick(6, Signal, false, false, false, 0));
    EXPECT_TRUE(host_.requests.empty());
}

TEST_F(TwoClickEntry, TheThreadDropsTheClickWhateverTheOperatingMode) {
    window_.mode = OperatingMode::EDIT;
    entry_.AddRouteClick(4, Signal, false, false, false, 0);
    now_ += 6000;
    // No test code calls CheckTimeout here, so the entry's thread has to notice the overdue click
    // by itself, even in edit mode.
    EXPECT_TRUE(Eventually([&] { return !entry_.IsFirstClick(Signal, 4); }));
    // The redraw came from that other thread, so the list is read under the host's mutex.
    std::lock_guard lock(host_.mutex);
    EXPECT_EQ(host_.redrawnSignals, (std::vector<int>{4, 4}));
}

TEST(FreeButtonNumber, TheLowestNumberNoKeyCellUses) {
    RAILPLAN plan;
    EXPECT_EQ(FindFreeButtonNumber(plan), 0);
    const int kinds[] = {KindTrainKey, KindShuntKey, KindTrainKeyAlt};
    const int numbers[] = {0, 1, 3};
    for (int i = 0; i < 3; ++i) {
        plan.At(5, 10 + i).Kind = static_cast<int16_t>(kinds[i]);
        plan.At(5, 10 + i).Element = static_cast<int16_t>(numbers[i]);
    }
    plan.At(6, 0).Kind = KindTurnoutElement;  // not a key: its number does not count
    plan.At(6, 0).Element = 2;
    // Keys hold 0, 1 and 3, so 2 is the first gap, although a turnout carries that number.
    EXPECT_EQ(FindFreeButtonNumber(plan), 2);

    // Spreads 255 keys over two values of the first index: 0 to 199 under 10, and 200 to 254 under
    // 11. With 0 to 254 taken, the search has to go on to 255.
    for (int n = 0; n < 255; ++n) {
        plan.At(n / 200 + 10, n % 200).Kind = KindShuntKeyAlt;
        plan.At(n / 200 + 10, n % 200).Element = static_cast<int16_t>(n);
    }
    EXPECT_EQ(FindFreeButtonNumber(plan), 255);
}

}  // namespace
