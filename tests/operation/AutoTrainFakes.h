/*
 * Stands in for the blocks, routes, random source and locomotive functions that the automatic
 * trains consult, so that a test controls each answer. A test first fills in plain data, such as
 * block records, a route table and check results per goal block. It then drives the trains and
 * reads back what the fakes counted or recorded. Anything left undescribed gets a permissive
 * answer: a default block, an interlocking result of 0, a non-electric loco. AutoRoute builds the
 * records that go into the route table.
 */
#pragma once

#include <atomic>
#include <deque>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/Blok.h"
#include "operation/AutoTrainNeighbours.h"
#include "platform/Random.h"

// Blocks as the automatic trains ask for them: every block is a default one (running right,
// rules "may enter", no exit signal) until the test describes it.
class FakeAutoTrainBlocks : public AutoTrainBlocksInterface {
  public:
    // The atomic counters make a record impossible to copy, so it is created in place in the map
    // and changed through the reference from operator[].
    struct Block {
        int direction = DIR_RIGHT;
        int length = 0;
        int rules = RULE_MAY_ENTER;
        int probability = 100;
        bool overlong = false;
        bool departureAllowed = true;
        int minDwell = 15;
        int maxDwell = 60;
        int exitSignal = -1;
        std::vector<int16_t> exitRoutes;
        bool waiting = false;
        int trainNumber = -1;
        // What the automatic trains asked of the block.
        std::atomic<int> holds = 0;
        std::atomic<int> departures = 0;
    };

    // The record of block n, made on first use; describe every block before a test's threads
    // start.
    Block& operator[](int n) { return blocks_[n]; }

    int GetDirection(int n) const override { return Of(n).direction; }
    int GetBlockLength(int n) const override { return Of(n).length; }
    // The unnamed arguments are ignored, so a block gives the same rules whatever is passed for
    // them.
    int GetAutomaticRules(int, int n, int) const override { return Of(n).rules; }
    int GetRuleProbability(int, int n, int) const override { return Of(n).probability; }
    bool AllowsOverlongTrain(int, int n) const override { return Of(n).overlong; }
    bool AutoDepartureAllowed(int n) const override { return Of(n).departureAllowed; }
    int GetMinDwellTime(int n) const override { return Of(n).minDwell; }
    int GetMaxDwellTime(int n) const override { return Of(n).maxDwell; }
    int GetExitSignalForDirection(int n, int) const override { return Of(n).exitSignal; }
    std::span<const int16_t> GetExitRoutes(int n) const override { return Of(n).exitRoutes; }
    bool IsWaitingForSignal(int n) const override { return Of(n).waiting; }
    // Goes through operator[] of the map, which inserts a missing record. The getters use Of and
    // insert nothing.
    void SetWaitingForSignal(int n) override { blocks_[n].waiting = true; }
    void HoldTrain(int n) override { ++blocks_[n].holds; }
    void AllowDeparture(int n) override { ++blocks_[n].departures; }
    // Searches in a circle from the block after the last hit, so repeated calls visit each block
    // that holds the train in turn. With a train in 7 and 20 and the cursor at 0, the answers are
    // 7, 20, 7. The cursor is shared by all train numbers and stays put when nothing is found.
    int FindNextBlockWithTrain(int trainNumber) override {
        for (int step = 1; step <= BlockCount; ++step) {
            // The last step lands on the cursor's own block again, so a train standing only there
            // is still found.
            const int n = (cursor_ + step) % BlockCount;
            if (Of(n).trainNumber == trainNumber) return cursor_ = n;
        }
        return -1;
    }

  private:
    // Looks up without inserting, which keeps the const getters from changing the map while other
    // threads read it.
    const Block& Of(int n) const {
        static const Block none;
        const auto it = blocks_.find(n);
        return it == blocks_.end() ? none : it->second;
    }

    std::map<int, Block> blocks_;
    int cursor_ = 0;
};

// A route from `start` through `passed` into `goal`, entered in `direction`.
inline RouteRecord AutoRoute(int start, int goal, std::initializer_list<int> passed = {},
                             bool shunting = false, int direction = DIR_RIGHT) {
    RouteRecord route;
    route.InUse = 1;
    route.Type = shunting ? 1 : 0;
    route.Blocks[0].Block = static_cast<int16_t>(start);
    // Element 0 is the start block, so passed blocks begin at 1 and the goal takes the next free
    // place: AutoRoute(20, 30, {26}) gives 20, 26, 30.
    int i = 1;
    for (int block : passed)
        route.Blocks[i++] = {static_cast<int16_t>(block), RULE_MUST_BE_FREE, 0,
                             static_cast<uint8_t>(direction)};
    route.Blocks[i] = {static_cast<int16_t>(goal), RULE_MUST_BE_FREE, 0,
                       static_cast<uint8_t>(direction)};
    route.GoalBlock = static_cast<int16_t>(goal);
    route.GoalDirection = static_cast<uint8_t>(direction);
    return route;
}

// Routes with an interlocking that answers by goal block, free unless told otherwise.
class FakeAutoTrainRoutes : public AutoTrainRoutesInterface {
  public:
    // The pointer leads into the table itself and dies with the entry; a caller that needs the
    // route longer must copy it.
    const RouteRecord* GetRoute(int n) const override {
        const auto it = table.find(n);
        return it == table.end() ? nullptr : &it->second;
    }
    TRijweglijst::Nodes GenerateRoutes(int signal) override {
        generatedFrom.push_back(signal);
        return {generated.begin(), generated.end()};
    }
    int CheckRoute(RouteRecord& route) override {
        // Counting each call lets a test see whether a step really chose again or merely waited.
        ++checks;
        const auto it = checkByGoal.find(route.GoalBlock);
        return it == checkByGoal.end() ? 0 : it->second;
    }
    bool AllBlocksHaveCatenary(const RouteRecord& route) const override {
        return !withoutCatenary.count(route.GoalBlock);
    }
    bool SetRoute(RouteRecord& route, bool mayStore, const char* tag) override {
        // Recorded before the outcome is known, so a refused attempt appears in the list as well.
        sets.push_back({route.GoalBlock, mayStore, tag});
        return setSucceeds;
    }

    struct Set {
        int goal;
        bool mayStore;
        std::string tag;
    };
    std::map<int, RouteRecord> table;
    std::vector<RouteRecord> generated;
    std::map<int, int> checkByGoal;
    std::set<int> withoutCatenary;
    bool setSucceeds = true;
    std::atomic<int> checks = 0;
    std::vector<int> generatedFrom;
    std::vector<Set> sets;
};

// Hands out the values the test scripts, each cut below the range asked for; then `fallback`.
class ScriptedRandom : public RandomSource {
  public:
    // The range is noted even for a fallback draw, which lets tests check the weights behind it. A
    // scripted 150 with a range of 100 becomes 50. A range of zero or less gives 0 and avoids a
    // division by zero, but still uses up a scripted value.
    int Below(int n) override {
        ranges.push_back(n);
        int value = fallback;
        if (!values.empty()) {
            value = values.front();
            values.pop_front();
        }
        return n <= 0 ? 0 : value % n;
    }

    std::deque<int> values;
    int fallback = 0;
    std::vector<int> ranges;
};

class FakeLocoKinds : public LocoFunctionsInterface {
  public:
    // Having an entry is what makes a loco electric; the bool stored with it is not looked at.
    int IsElectric(int loco) const override { return electric.count(loco) ? 1 : 0; }
    void SetFunction(int, bool, int, bool, bool) override {}
    std::map<int, bool> electric;
};
