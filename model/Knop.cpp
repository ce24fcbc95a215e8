/*
 * Pairs two clicks into one route request, or into a pair the caller fetches itself. AddRouteClick
 * and AddClick both store through Register, which resets the count on the second click yet leaves
 * both clicks in their slots for reading afterwards. A first click wakes the thread, whose Execute
 * loop polls CheckTimeout until the pair completes or the click expires. The mutex guards the
 * slots, count and time; clicks are copied out under it, and redraws and host calls follow after
 * its release.
 */
#include "model/Knop.h"

#include <array>
#include <chrono>

#include "model/Hulptoets.h"
#include "model/Notifications.h"
#include "model/TrackPlan.h"

KNOP::KNOP(HULPTOETSEN& auxKeys, ClickEntryHost& host, std::function<int64_t()> clock, int pollMs)
    : auxKeys_(auxKeys), host_(&host), clock_(std::move(clock)), pollMs_(pollMs) {}

KNOP::~KNOP() {
    // The thread must have ended before the members it uses, such as the mutex and the condition
    // variable, are destroyed.
    Terminate();
    WaitFor();
}

void KNOP::Execute() {
    std::unique_lock lock(mutex_);
    while (!Terminated()) {
        // A click registered before this wait is seen by the predicate, so none is missed.
        if (clickCount_ == 0) {
            wake_.wait(lock, [this] { return clickCount_ > 0 || Terminated(); });
            continue;
        }
        // CheckTimeout locks the mutex itself, and std::mutex is not recursive.
        lock.unlock();
        CheckTimeout();
        lock.lock();
        wake_.wait_for(lock, std::chrono::milliseconds(pollMs_), [this] { return Terminated(); });
    }
}

void KNOP::OnTerminate() {
    // Taking the mutex keeps the notification from falling between Execute's check of its
    // predicate and its sleep, where it would be lost.
    std::lock_guard lock(mutex_);
    wake_.notify_all();
}

void KNOP::CheckTimeout() {
    Click dropped;
    {
        std::lock_guard lock(mutex_);
        // The count is checked again because the partner may have arrived since Execute released
        // the lock. An age of exactly 5000 ms still waits; the click is dropped at the first poll
        // after that.
        if (clickCount_ == 0 || clock_() - clickTime_ <= TimeoutMs) return;
        clickCount_ = 0;
        dropped = clicks_[0];
    }
    Redraw(dropped);
    if (Host().IsRouteHelpKeyDown()) {
        Host().ReleaseRouteHelpKey();
        auxKeys_.ReleaseRouteKeys();
    }
}

int KNOP::Register(int n, int kind, bool shunting) {
    if (n == -1) return 0;
    std::lock_guard lock(mutex_);
    // The count is 0 or 1 here, so the index stays within the two slots.
    clicks_[clickCount_] = {static_cast<int16_t>(n), static_cast<uint8_t>(kind),
                            static_cast<uint8_t>(shunting ? 1 : 0)};
    ++clickCount_;
    clickTime_ = clock_();
    if (clickCount_ == 1) {
        wake_.notify_all();
    } else {
        clickCount_ = 0;
    }
    return clickCount_ == 1 ? 1 : 2;
}

void KNOP::Redraw(const Click& click) {
    if (click.kind == KeyClick) {
        PostKeyRedraw(click.number, 0);
    } else {
        Host().RedrawSignal(click.number);
    }
}

bool KNOP::PairIsShunting() const {
    // The caller holds the mutex. The second click's flag counts only for a key: two signals with
    // just the second flagged give false.
    return clicks_[0].shunting || (clicks_[1].shunting && clicks_[1].kind == KeyClick);
}

bool KNOP::AddRouteClick(int n, int kind, bool shunting, bool routeHelp, bool redraw, int mode) {
    const int count = Register(n, kind, shunting);
    if (count == 0) return false;
    Click first, second;
    bool shuntingPair;
    {
        std::lock_guard lock(mutex_);
        first = clicks_[0];
        second = clicks_[1];
        shuntingPair = PairIsShunting();
    }
    if (count == 1) {
        Redraw(first);
        Resume();
        return false;
    }
    int releaseMode = 0;
    // With routeHelp set neither auxiliary key is asked, and the release key is asked only when
    // the route key gives false.
    if (routeHelp || auxKeys_.UseRouteAuxKey(-2)) {
        releaseMode = 2;
    } else if (auxKeys_.UseRouteReleaseKey(-2)) {
        releaseMode = 1;
    }
    Host().RequestRoute(first.number, first.kind, second.number, second.kind, shuntingPair,
                       releaseMode, redraw, mode);
    Redraw(first);
    if (routeHelp) Host().ReleaseRouteHelpKey();
    return true;
}

bool KNOP::AddClick(int n, int kind, bool shunting) {
    const int count = Register(n, kind, shunting);
    if (count == 0) return false;
    Click first;
    {
        std::lock_guard lock(mutex_);
        first = clicks_[0];
    }
    Redraw(first);
    if (count == 1) Resume();
    return count == 2;
}

bool KNOP::IsFirstClick(int kind, int n) const {
    std::lock_guard lock(mutex_);
    return clickCount_ == 1 && clicks_[0].number == n && clicks_[0].kind == kind;
}

bool KNOP::GetClickPair(int numbers[2], int kinds[2], bool& shunting) const {
    std::lock_guard lock(mutex_);
    for (int i = 0; i < 2; ++i) {
        numbers[i] = clicks_[i].number;
        kinds[i] = clicks_[i].kind;
    }
    shunting = PairIsShunting();
    return clickCount_ == 0;
}

void KNOP::PostKeyRedraw(int n, int painterFlags) {
    PostKeyChanged(n, painterFlags);
}

int FindFreeButtonNumber(const RAILPLAN& plan) {
    constexpr int KeyNumbers = 255;
    std::array<bool, KeyNumbers> used{};
    for (int row = 0; row < RAILPLAN::Rows; ++row) {
        for (int column = 0; column < RAILPLAN::Columns; ++column) {
            const TrackCell& cell = plan.At(row, column);
            // Elements outside 0 to 254 would index past the array. With 0, 1 and 3 in use the
            // result is 2.
            if (IsKeyKind(cell.Kind) && cell.Element >= 0 && cell.Element < KeyNumbers) {
                used[cell.Element] = true;
            }
        }
    }
    for (int n = 0; n < KeyNumbers; ++n) {
        if (!used[n]) return n;
    }
    return KeyNumbers;
}
