#pragma once

#include <cstdint>
#include <span>

#include "model/Rijweg.h"

class LocoDrivingInterface;
class LocoFunctionsInterface;
class RIJWEGEN;
class TBLOKKEN;
class TTreinen;

// What the automatic trains ask of the block store. Blocks are 0..999; a number outside gives
// the neutral answer and a command on it does nothing.
class AutoTrainBlocksInterface {
  public:
    virtual ~AutoTrainBlocksInterface() = default;

    // 0 or 1; 2 when unknown.
    virtual int GetDirection(int n) const = 0;
    // Cm up to the exit signal; 0 or less when unknown.
    virtual int GetBlockLength(int n) const = 0;
    // The rule bits and the weight in percent of a train category entering in that direction.
    virtual int GetAutomaticRules(int direction, int n, int category) const = 0;
    virtual int GetRuleProbability(int direction, int n, int category) const = 0;
    virtual bool AllowsOverlongTrain(int direction, int n) const = 0;
    virtual bool AutoDepartureAllowed(int n) const = 0;
    // Seconds for the present direction; -1 when it is unknown.
    virtual int GetMinDwellTime(int n) const = 0;
    virtual int GetMaxDwellTime(int n) const = 0;
    virtual int GetExitSignalForDirection(int n, int direction) const = 0;
    // The numbers of the routes leaving the block, a -1 ending them early; empty when the
    // block has no list for its direction.
    virtual std::span<const int16_t> GetExitRoutes(int n) const = 0;
    // The train stands at the exit signal waiting for a proceed aspect.
    virtual bool IsWaitingForSignal(int n) const = 0;
    virtual void SetWaitingForSignal(int n) = 0;
    virtual void HoldTrain(int n) = 0;
    virtual void AllowDeparture(int n) = 0;
    // The next occupied block holding the train number, after the one found last; -1.
    virtual int FindNextBlockWithTrain(int trainNumber) = 0;
};

// What the automatic trains ask of the route store.
class AutoTrainRoutesInterface {
  public:
    virtual ~AutoTrainRoutesInterface() = default;

    // Null for a number outside the table.
    virtual const RouteRecord* GetRoute(int n) const = 0;
    // The routes the track plan offers from the exit signal, now the caller's.
    virtual TRijweglijst::Nodes GenerateRoutes(int signal) = 0;
    // The interlocking's answer without setting or storing anything; a RouteResult.
    virtual int CheckRoute(RouteRecord& route) = 0;
    virtual bool AllBlocksHaveCatenary(const RouteRecord& route) const = 0;
    // Sets a copy of the route, or with `mayStore` keeps it in route memory; true when done.
    virtual bool SetRoute(RouteRecord& route, bool mayStore, const char* tag) = 0;
};

// The stores the automatic trains drive; each may be absent while a layout is built.
struct AutoTrainNeighbours {
    AutoTrainBlocksInterface* blocks = nullptr;
    AutoTrainRoutesInterface* routes = nullptr;
    TTreinen* trains = nullptr;
    LocoDrivingInterface* driving = nullptr;
    LocoFunctionsInterface* locos = nullptr;
};

// The block store as the automatic trains see it.
class TBlokkenForAutoTrains final : public AutoTrainBlocksInterface {
  public:
    explicit TBlokkenForAutoTrains(TBLOKKEN& blocks) : blocks_(blocks) {}

    int GetDirection(int n) const override;
    int GetBlockLength(int n) const override;
    int GetAutomaticRules(int direction, int n, int category) const override;
    int GetRuleProbability(int direction, int n, int category) const override;
    bool AllowsOverlongTrain(int direction, int n) const override;
    bool AutoDepartureAllowed(int n) const override;
    int GetMinDwellTime(int n) const override;
    int GetMaxDwellTime(int n) const override;
    int GetExitSignalForDirection(int n, int direction) const override;
    std::span<const int16_t> GetExitRoutes(int n) const override;
    bool IsWaitingForSignal(int n) const override;
    void SetWaitingForSignal(int n) override;
    void HoldTrain(int n) override;
    void AllowDeparture(int n) override;
    int FindNextBlockWithTrain(int trainNumber) override;

  private:
    TBLOKKEN& blocks_;
};

// The route store as the automatic trains see it.
class RijwegenForAutoTrains final : public AutoTrainRoutesInterface {
  public:
    explicit RijwegenForAutoTrains(RIJWEGEN& routes) : routes_(routes) {}

    const RouteRecord* GetRoute(int n) const override;
    TRijweglijst::Nodes GenerateRoutes(int signal) override;
    int CheckRoute(RouteRecord& route) override;
    bool AllBlocksHaveCatenary(const RouteRecord& route) const override;
    bool SetRoute(RouteRecord& route, bool mayStore, const char* tag) override;

  private:
    RIJWEGEN& routes_;
};
