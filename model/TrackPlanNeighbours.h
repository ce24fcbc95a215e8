#pragma once

// What the track plan asks of the turnout store and of the block store. The stores implement
// these; the plan holds no pointer to them, its callers pass the stores they have.

// The type code of a double slip that is a plain crossing: it always leads straight on.
constexpr int TurnoutTypeCrossing = 14;

class TurnoutStoreInterface {
  public:
    virtual ~TurnoutStoreInterface() = default;

    // Each query answers 0 or false for a number that is not a defined accessory.
    virtual int GetType(int n) const = 0;
    // The requested position.
    virtual int GetPosition(int n) const = 0;
    virtual int GetRouteStatus(int n) const = 0;
    virtual bool IsMainSignal(int n) const = 0;
    virtual bool IsShuntSignal(int n) const = 0;

    // The cells on which each accessory is drawn, registered anew at the start of operation.
    virtual void ClearCellLists() = 0;
    virtual void AddCell(int column, int row, int element, int kind, int state) = 0;
};

class BlockStoreInterface {
  public:
    virtual ~BlockStoreInterface() = default;

    // False for a number outside the store.
    virtual bool IsOccupied(int block) const = 0;
    // Asked by the train-following walk for every block it reaches: whether the followed train
    // stops in `block`, which it runs through towards its end `direction` (0 or 1), coming
    // from `fromBlock`. The store may place the train in a block it passes.
    virtual bool IsFollowingTarget(int block, int direction, int fromBlock) = 0;
};
