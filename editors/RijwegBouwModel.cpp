/*
 * Finds candidate routes from one start and moves them into the route store. SetStart comes first,
 * Search then fills the list, and saving looks up each candidate among the stored routes by its
 * two ends and the type of the last search. A match is overwritten after a question, and a
 * candidate without one takes a free number. Candidates and routes count from 0 here but from 1 in
 * the messages.
 */
#include "editors/RijwegBouwModel.h"

#include <utility>

#include "model/MessageBoxes.h"
#include "model/Wissel.h"

RijwegBouwModel::RijwegBouwModel(RIJWEGEN& routes, const WISSELS& turnouts, Finder search,
                                 std::function<int()> labelKind, std::function<void()> markModified)
    : routes_(routes),
      turnouts_(turnouts),
      search_(std::move(search)),
      labelKind_(std::move(labelKind)),
      markModified_(std::move(markModified)) {}

void RijwegBouwModel::SetStart(int element, bool isSignal) {
    start_ = element;
    startIsSignal_ = isSignal;
}

std::string RijwegBouwModel::StartName() const {
    return startIsSignal_ && turnouts_.IsDefined(start_) ? turnouts_.GetName(start_)
                                                         : std::string();
}

void RijwegBouwModel::Search(bool shunting) {
    if (startIsSignal_ && !turnouts_.IsSignal(start_)) return;
    // A key has no train routes of its own: it always searches shunting routes.
    if (!startIsSignal_) shunting = true;
    TRijweglijst::Nodes found = search_(start_, startIsSignal_, shunting);
    candidates_.assign(found.begin(), found.end());
    // Set together with the list, so that it names the type of the candidates held. FindStored
    // relies on that, and a search refused above must leave both alone.
    shunting_ = shunting;
}

// The pointer goes into candidates_ itself, so it must not be kept across a Search, Remove or
// Discard.
RouteRecord* RijwegBouwModel::Candidate(int i) {
    return i >= 0 && i < static_cast<int>(candidates_.size()) ? &candidates_[i] : nullptr;
}

std::string RijwegBouwModel::EndText(int element, bool isKey) const {
    // Keys count from 0: element 4 reads "Taste 5".
    if (isKey) return "Taste " + std::to_string(element + 1);
    return turnouts_.GetLabelText(labelKind_ ? labelKind_() : 0, element);
}

void RijwegBouwModel::Remove(int i) {
    if (Candidate(i) != nullptr) candidates_.erase(candidates_.begin() + i);
}

// Key flags are compared as true or false, so different non-zero values still match. Of several
// matching routes the lowest number wins.
int RijwegBouwModel::FindStored(const RouteRecord& c) const {
    for (int n = 0; n < RouteCount; ++n) {
        const RouteRecord& r = *routes_.GetRoute(n);
        if (r.InUse && r.Start == c.Start && (r.StartIsKey != 0) == (c.StartIsKey != 0) &&
            r.Goal == c.Goal && (r.GoalIsKey != 0) == (c.GoalIsKey != 0) &&
            r.Type == (shunting_ ? 1 : 0))
            return n;
    }
    return -1;
}

// Without a main window nobody can agree to overwriting, so a stored route then stays as it is. A
// new one is stored without a question.
void RijwegBouwModel::SaveOne(int i) {
    const RouteRecord* candidate = Candidate(i);
    if (candidate == nullptr) return;
    int n = FindStored(*candidate);
    if (n >= 0) {
        MainWindowInterface* main = MainWindow();
        const std::string question =
            "Fahrstrasse zwischen " + EndText(candidate->Start, candidate->StartIsKey) + " und " +
            EndText(candidate->Goal, candidate->GoalIsKey) + " schon vorhanden; Überschreiben ?";
        if (main == nullptr || main->ShowMessageBox(question, "Meldung", MessageButtons::YesNo,
                                                    MessageIcon::Question) != MessageResult::Yes)
            return;
    } else {
        n = routes_.FindFreeRoute();
        if (n < 0) {
            ShowErrorFmt("Speicher voll");
            return;
        }
    }
    routes_.StoreDefinition(n, *candidate);
    if (markModified_) markModified_();
    ShowMessageFmt("Fahrstrasse nach %s gespeichert unter Nummer %d.",
                   EndText(candidate->Goal, candidate->GoalIsKey).c_str(), n + 1);
}

void RijwegBouwModel::SaveAll() {
    MainWindowInterface* main = MainWindow();
    if (main == nullptr) return;
    // One answer serves the whole list: Yes overwrites, No stores just the candidates not yet in
    // the store, Cancel stores nothing.
    const MessageResult answer =
        main->ShowMessageBox("Existierende Fahrstrassen überschreiben ?", "Meldung",
                             MessageButtons::YesNoCancel, MessageIcon::Question);
    if (answer == MessageResult::Cancel) return;
    std::string numbers;
    std::string goals;
    bool saved = false;
    for (const RouteRecord& candidate : candidates_) {
        int n = FindStored(candidate);
        if (n < 0) {
            n = routes_.FindFreeRoute();
            if (n < 0) {
                ShowErrorFmt("Speicher voll");
                // Ends the loop but not the method: candidates stored before the store was full
                // stay, and are still marked as a change and reported.
                break;
            }
        } else if (answer == MessageResult::No) {
            continue;
        }
        routes_.StoreDefinition(n, candidate);
        saved = true;
        numbers += std::to_string(n + 1) + ", ";
        goals += EndText(candidate.Goal, candidate.GoalIsKey) + ", ";
    }
    if (saved && markModified_) markModified_();
    ShowMessageFmt("Fahrstrassen nach %s gespeichert unter Nummern %s.", goals.c_str(),
                   numbers.c_str());
}
