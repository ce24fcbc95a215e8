#pragma once

#include <vector>

#include "model/Rijweg.h"
#include "ui/RouteWizardMarks.h"

// The route wizard without the window: five steps over a route's working copy (start signal;
// path, flank and overlap turnouts; blocks) and the clicks on the track plan that add, remove
// or turn their entries. GUI thread.
class RijwegWizardModel {
  public:
    enum Step : int { StartSignal, PathTurnouts, FlankTurnouts, OverlapTurnouts, Blocks, Closed };

    explicit RijwegWizardModel(const WISSELS& turnouts) : turnouts_(turnouts) {}

    // Step 0 on this route; a shunting route has no flank and overlap steps.
    void Begin(RouteRecord& route, bool shunting);
    void End();
    bool IsActive() const { return route_ != nullptr; }
    int CurrentStep() const { return step_; }
    bool CanGoBack() const { return IsActive() && step_ > StartSignal; }
    bool CanGoOn() const { return IsActive() && step_ < Blocks; }
    void Next();
    void Previous();
    // The message-table text that instructs the step; -1 for none.
    int InstructionText() const;

    // A click on an accessory cell, with the block of its cell; `turn` (the right button)
    // turns a listed turnout to its next position. The elements whose marks changed.
    std::vector<int> ClickTurnout(int element, int block, bool turn);
    // A click on a block cell; the start block is never taken here.
    void ClickBlock(int block, bool turn);
    WizardMarks Marks() const;

  private:
    RouteTurnoutEntry* FindEntry(int element);

    const WISSELS& turnouts_;
    RouteRecord* route_ = nullptr;
    bool shunting_ = false;
    int step_ = Closed;
};
