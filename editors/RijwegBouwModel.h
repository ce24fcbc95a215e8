#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/Rijweg.h"

// The route builder without the window: the candidates a search on the track plan finds from
// one signal or key, and saving one or all of them into the route store through the editors'
// store operation. Questions and reports go through the main window. GUI thread.
class RijwegBouwModel {
  public:
    // The track-plan search: element, element is a signal, forced (shunting routes too).
    using Finder = std::function<TRijweglijst::Nodes(int, bool, bool)>;

    RijwegBouwModel(RIJWEGEN& routes, const WISSELS& turnouts, Finder search,
                    std::function<int()> labelKind, std::function<void()> markModified);

    void SetStart(int element, bool isSignal);
    int Start() const { return start_; }
    bool StartIsSignal() const { return startIsSignal_; }
    // The signal's name for a signal start, else empty.
    std::string StartName() const;

    // A search replaces the candidates; a signal start that is no signal leaves them.
    void Search(bool shunting);
    bool ShuntingList() const { return shunting_; }
    const std::vector<RouteRecord>& Candidates() const { return candidates_; }
    RouteRecord* Candidate(int i);
    // "Taste n" for a key end, else the signal's label as the track windows show it.
    std::string EndText(int element, bool isKey) const;
    void Remove(int i);
    void SaveOne(int i);
    void SaveAll();
    void Discard() { candidates_.clear(); }

  private:
    // The route with the candidate's ends and the list's type, -1 for none.
    int FindStored(const RouteRecord& candidate) const;

    RIJWEGEN& routes_;
    const WISSELS& turnouts_;
    Finder search_;
    std::function<int()> labelKind_;
    std::function<void()> markModified_;
    int start_ = 0;
    bool startIsSignal_ = true;
    bool shunting_ = false;
    std::vector<RouteRecord> candidates_;
};
