#pragma once

#include <map>
#include <set>
#include <vector>

#include "model/BlockNeighbours.h"

// Stand-ins for the stores the block store talks to.

class FakeBlockTurnouts : public BlockTurnoutsInterface {
  public:
    struct Command {
        int n;
        int position;
        bool force;
        bool operator==(const Command&) const = default;
    };
    struct Marking {
        int n;
        int status;
        bool operator==(const Marking&) const = default;
    };

    int GetShownPosition(int n) const override {
        const auto it = shown.find(n);
        return it == shown.end() ? 0 : it->second;
    }
    bool IsMainSignal(int n) const override { return mainSignals.count(n) > 0; }
    bool IsShuntSignal(int n) const override { return standsAt.count(n) > 0; }
    int GetStandsAtSignal(int n) const override {
        const auto it = standsAt.find(n);
        return it == standsAt.end() ? -1 : it->second;
    }
    bool HasAutoSignalTarget(int n) const override { return autoTargets.count(n) > 0; }
    bool IsAutoSignalOn(int n) const override { return autoTargets.count(n) && autoTargets.at(n); }
    bool CheckSignalAspect(int n, int* speed, int wanted, bool) const override {
        if (speed) *speed = 0;
        return GetShownPosition(n) == wanted;
    }
    bool SetTurnoutPosition(int n, int position, bool, bool force) override {
        commands.push_back({n, position, force});
        shown[n] = position;
        return true;
    }
    bool SetRouteStatus(int n, int status) override {
        markings.push_back({n, status});
        return true;
    }

    std::map<int, int> shown;
    std::set<int> mainSignals;
    std::map<int, int> standsAt;
    std::map<int, bool> autoTargets;
    std::vector<Command> commands;
    std::vector<Marking> markings;
};

class FakeBlockRoutes : public BlockRoutesInterface {
  public:
    struct Start {
        int signal = -1;
        int block = -1;
    };
    bool GetRoute(int r, int& startSignal, int& startBlock) const override {
        const auto it = routes.find(r);
        if (it == routes.end()) return false;
        startSignal = it->second.signal;
        startBlock = it->second.block;
        return true;
    }
    std::map<int, Start> routes;
};

class FakeAutoTrains : public AutoTrainsInterface {
  public:
    void ReleaseBlock(int block) override { released.push_back(block); }
    std::vector<int> released;
};
