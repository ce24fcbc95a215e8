#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/Thread.h"

class HULPTOETSEN;
class RAILPLAN;

// What the two-click entry needs of the main window and the turnout store.
class ClickEntryHost {
  public:
    virtual ~ClickEntryHost() = default;
    // Sets (release mode 0) or releases (1, 2) the route between the two elements.
    virtual void RequestRoute(int firstNumber, int firstKind, int secondNumber, int secondKind,
                              bool shunting, int releaseMode, bool redraw, int mode) = 0;
    virtual bool IsRouteHelpKeyDown() = 0;
    virtual void ReleaseRouteHelpKey() = 0;
    // Redraws a signal (the turnout store's change notification).
    virtual void RedrawSignal(int n) = 0;
};

// Route entry by two clicks, on a start and a goal: each a signal or a panel key. A first click
// waits 5 seconds for its partner; the store's thread drops it when none comes.
//
// Clicks come from the GUI thread, the timeout from the store's thread; a lock keeps the pair
// whole, and nothing outside is called while it is held.
class KNOP : public Thread {
  public:
    enum ClickKind : uint8_t { SignalClick = 0, KeyClick = 1 };
    static constexpr int64_t TimeoutMs = 5000;

    // `clock` gives milliseconds; the thread looks at a waiting click every `pollMs`.
    KNOP(HULPTOETSEN& auxKeys, ClickEntryHost& host, std::function<int64_t()> clock,
         int pollMs = 1000);
    ~KNOP() override;

    // Operating: true on the second click, after the route was requested.
    bool AddRouteClick(int n, int kind, bool shunting, bool routeHelp, bool redraw, int mode);
    // Editing: true on the second click; the pair is then read with GetClickPair.
    bool AddClick(int n, int kind, bool shunting);
    bool IsFirstClick(int kind, int n) const;
    // The last pair and its shunting flag; true when no click is waiting.
    bool GetClickPair(int numbers[2], int kinds[2], bool& shunting) const;
    static void PostKeyRedraw(int n, int painterFlags);

    // The host that requests the routes and owns the route help key: the main window once it
    // exists, else the one given at construction. Any thread.
    void SetHost(ClickEntryHost& host) { host_ = &host; }

    // Drops a first click whose partner is overdue. The thread calls it; so may a test.
    void CheckTimeout();

  protected:
    void Execute() override;
    void OnTerminate() override;

  private:
    struct Click {
        int16_t number = -1;
        uint8_t kind = SignalClick;
        uint8_t shunting = 0;
    };

    // Stores the click; returns the click count after it, 0 for n = -1.
    int Register(int n, int kind, bool shunting);
    void Redraw(const Click& click);
    bool PairIsShunting() const;
    ClickEntryHost& Host() const { return *host_.load(); }

    HULPTOETSEN& auxKeys_;
    std::atomic<ClickEntryHost*> host_;
    std::function<int64_t()> clock_;
    const int pollMs_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    Click clicks_[2];
    int clickCount_ = 0;
    int64_t clickTime_ = 0;
};

// The lowest key number 0..254 that no panel-key cell of the plan uses; 255 when all are used.
int FindFreeButtonNumber(const RAILPLAN& plan);
