/*
 * Keeps the current step and a pointer to a route record that belongs to the caller. Begin borrows
 * the record, clicks write straight into it, and End lets it go. Clicking a listed element again
 * takes it out, and a negative element or block number means a free entry. Marks works out afresh
 * from record and step what is to be drawn.
 */
#include "editors/RijwegWizardModel.h"

#include <algorithm>

#include "model/Wissel.h"

namespace {

// Indexed by Step, so the order must follow the enum from StartSignal to Blocks. Closed has no
// text.
constexpr int StepTexts[] = {57, 58, 59, 105, 61};

// Whether a turnout entry belongs to the turnout step shown: path, flank or overlap.
bool OfStep(const RouteTurnoutEntry& entry, int step) {
    if (entry.Element < 0) return false;
    // The two flags sort the entries, and one with both set belongs to no step.
    switch (step) {
        case RijwegWizardModel::PathTurnouts:
            return entry.InPath && !entry.Overlap;
        case RijwegWizardModel::FlankTurnouts:
            return !entry.InPath && !entry.Overlap;
        case RijwegWizardModel::OverlapTurnouts:
            return !entry.InPath && entry.Overlap;
        default:
            return false;
    }
}

}  // namespace

void RijwegWizardModel::Begin(RouteRecord& route, bool shunting) {
    route_ = &route;
    shunting_ = shunting;
    step_ = StartSignal;
}

void RijwegWizardModel::End() {
    route_ = nullptr;
    step_ = Closed;
}

void RijwegWizardModel::Next() {
    if (!CanGoOn()) return;
    // A shunting route goes from step 1 straight to step 4. Previous makes the same jump back.
    step_ = shunting_ && step_ == PathTurnouts ? Blocks : step_ + 1;
}

void RijwegWizardModel::Previous() {
    if (!CanGoBack()) return;
    step_ = shunting_ && step_ == Blocks ? PathTurnouts : step_ - 1;
}

int RijwegWizardModel::InstructionText() const {
    return step_ >= StartSignal && step_ < Closed ? StepTexts[step_] : -1;
}

RouteTurnoutEntry* RijwegWizardModel::FindEntry(int element) {
    for (RouteTurnoutEntry& entry : route_->Turnouts)
        if (entry.Element == element) return &entry;
    return nullptr;
}

std::vector<int> RijwegWizardModel::ClickTurnout(int element, int block, bool turn) {
    if (!IsActive() || element < 0 || element >= TurnoutCount) return {};
    if (step_ == StartSignal) {
        // The start signal and the start are one: the route starts where it is secured.
        if (turn || !turnouts_.IsSignal(element)) return {};
        const int previous = route_->StartSignal;
        const int16_t chosen = previous == element ? int16_t{-1} : static_cast<int16_t>(element);
        route_->StartSignal = chosen;
        route_->Start = chosen;
        route_->StartIsKey = 0;
        // With signal 8 set, a click on 12 returns 8 and 12, as both change their look. A second
        // click on 12 clears the start and returns 12 alone.
        return previous >= 0 && previous != element ? std::vector<int>{previous, element}
                                                    : std::vector<int>{element};
    }
    if (step_ == Blocks) {
        ClickBlock(block, turn);
        return {};
    }
    // Looks through the entries of all steps, so a turnout is listed once per route. Clicking a
    // path turnout in the flank step therefore removes it.
    RouteTurnoutEntry* entry = FindEntry(element);
    if (turn) {
        if (entry == nullptr) return {};
        const int count = turnouts_.GetPositionCount(element);
        // With three positions the entry goes 0, 1, 2 and back to 0. A count of 0 must not reach
        // the modulo, and gives position 0.
        entry->Position = static_cast<uint8_t>(count > 0 ? (entry->Position + 1) % count : 0);
        return {element};
    }
    if (entry != nullptr) {
        *entry = RouteTurnoutEntry{};
        return {element};
    }
    RouteTurnoutEntry* free = FindEntry(-1);
    // With the table full the click has no effect.
    if (free == nullptr) return {};
    free->Element = static_cast<int16_t>(element);
    // In the flank step both flags come out false, which is how OfStep knows a flank turnout.
    free->InPath = step_ == PathTurnouts;
    free->Overlap = step_ == OverlapTurnouts;
    free->ReleaseLock = 1;
    // A new entry takes the position shown on the plan, and a negative one becomes 0.
    free->Position = static_cast<uint8_t>(std::max(0, turnouts_.GetShownPosition(element)));
    return {element};
}

void RijwegWizardModel::ClickBlock(int block, bool turn) {
    if (!IsActive() || step_ != Blocks || turn || block < 0) return;
    // Entry 0 holds the start block, so the loop below begins at 1 and never clears or fills it.
    if (route_->Blocks[0].Block == block) return;
    RouteBlockEntry* free = nullptr;
    for (int i = 1; i < RouteRecord::BlockEntryCount; ++i) {
        RouteBlockEntry& entry = route_->Blocks[i];
        if (entry.Block == block) {
            entry = RouteBlockEntry{};
            return;
        }
        // The first free entry is only remembered: the block may still be listed further on, and
        // would then have to be removed instead.
        if (entry.Block < 0 && free == nullptr) free = &entry;
    }
    if (free == nullptr) return;
    free->Block = static_cast<int16_t>(block);
    free->Mark = 1;
    free->Direction = 2;
    free->OccupancyRule = shunting_ ? RULE_NOT_TESTED : RULE_MUST_BE_FREE;
}

WizardMarks RijwegWizardModel::Marks() const {
    WizardMarks marks;
    if (!IsActive()) return marks;
    if (step_ == StartSignal) marks.startSignal = route_->StartSignal;
    marks.turnoutsRouteLocked = step_ == PathTurnouts;
    for (const RouteTurnoutEntry& entry : route_->Turnouts)
        if (OfStep(entry, step_)) marks.turnouts.push_back({entry.Element, entry.Position});
    if (step_ == Blocks) {
        for (int i = 0; i < RouteRecord::BlockEntryCount; ++i) {
            const RouteBlockEntry& entry = route_->Blocks[i];
            // The start block counts as marked only if its Mark is set, the others as soon as they
            // are listed.
            if (entry.Block >= 0 && (i > 0 || entry.Mark)) marks.blocks.push_back(entry.Block);
        }
    }
    return marks;
}
