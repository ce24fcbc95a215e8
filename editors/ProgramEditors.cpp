/*
 * Opens the editor dialogs for the main window and passes its clicks on to the route wizard. Most
 * dialogs are built at their first use from the global stores and a few callbacks, then reused;
 * the auxiliary key and panel editors are handed in through setters instead. The operating mode is
 * read at each opening, so a reused dialog follows a change of mode. The route wizard is made
 * together with the route editor, so the wizard calls must cope with its absence.
 */
#include "editors/ProgramEditors.h"

#include "editors/Blokgegevens.h"
#include "editors/Multitractie.h"
#include "editors/RijwegBouw.h"
#include "editors/RijwegWizard.h"
#include "editors/Straat.h"
#include "editors/WisselEdit.h"
#include "interfaces/StationTypes.h"
#include "model/Baan.h"
#include "model/Opties.h"
#include "operation/Lok.h"
#include "ui/Hoofdwin.h"
#include "ui/ModifiedFlags.h"

namespace {

// Whether an accessory's command-station slot (-1 the default one) speaks Selectrix.
bool SelectrixSlot(int slot) {
    if (slot < 0) slot = Options.TurnoutStation;
    // Checked again after the default is filled in, because the option itself may be negative or
    // too high to index Slots.
    if (slot < 0 || slot >= StationSlotCount) return false;
    return StationTypes.GetFamily(Options.Slots[slot].StationType) == FAMILY_SELECTRIX;
}

// Outside EDIT the editors only show.
bool LookOnly(const THoofdForm& main) {
    return main.GetOperatingMode() != OperatingMode::EDIT;
}

}  // namespace

// Deletes no dialog: the members are QPointers, and the dialogs made here are children of the main
// window, which Qt deletes with it.
ProgramEditors::~ProgramEditors() = default;

TfrmWisselEdit& ProgramEditors::TurnoutEditor() {
    // The QPointer turns null if the dialog is destroyed, so the next call builds a new one.
    // Turnouts must be set by then, as it is dereferenced here.
    if (!turnoutEditor_) {
        turnoutEditor_ = new TfrmWisselEdit(
            {*Turnouts, Blocks, Routes, ShadowStations}, SelectrixSlot,
            [this] { main_.MarkModified(MODIFIED_LAYOUT); }, &main_);
    }
    return *turnoutEditor_;
}

int ProgramEditors::EditTurnout(int n, int kind, bool browse) {
    return TurnoutEditor().EditTurnout(n, browse, browse, kind, LookOnly(main_));
}

void ProgramEditors::EditTraction(int leader, int x, int y) {
    if (Locos == nullptr) return;
    if (!traction_) traction_ = new TfrmMultitractie(*Locos, &main_);
    traction_->Open(leader, QPoint(x, y));
}

void ProgramEditors::EditAuxKey(int key) {
    // Key -1 is the menu's call and turns browsing on; a call before an editor is set does
    // nothing.
    if (auxKeyEditor_) auxKeyEditor_->EditKey(key, key == -1);
}

bool ProgramEditors::EditPanel(int n) {
    // False tells the caller that no editor has been set and nothing opened.
    if (!panelEditor_) return false;
    panelEditor_->EditPanel(n);
    return true;
}

TfrmBlokgegevens& ProgramEditors::BlockDialog() {
    if (blockDialog_ == nullptr) {
        blockDialog_ = new TfrmBlokgegevens(
            {.blocks = *Blocks,
             .plan = TrackPlan,
             .selectrixFirstSlot =
                 [] {
                     // Asked through a callback, so a station type changed after the dialog was
                     // made is still seen.
                     return StationTypes.GetFamily(Options.Slots[0].StationType) ==
                            FAMILY_SELECTRIX;
                 },
             .markLayoutModified = [this] { main_.MarkModified(MODIFIED_LAYOUT); }},
            &main_);
    }
    return *blockDialog_;
}

void ProgramEditors::ShowBlockDialog(int block) {
    const bool browsing = block < 0;
    const bool editing = main_.GetOperatingMode() == OperatingMode::EDIT;
    BlockDialog().ShowBlockDialog(block, browsing, browsing, !editing);
}

TfrmStraat& ProgramEditors::RouteEditor() {
    if (routeEditor_ == nullptr) {
        routeEditor_ = new TfrmStraat(
            {.routes = *Routes,
             .turnouts = *Turnouts,
             .blocks = *Blocks,
             .markLayoutModified = [this] { main_.MarkModified(MODIFIED_LAYOUT); },
             .panelStyle = [] { return static_cast<int>(Options.DefaultAppearance.Style); }},
            &main_);
        // The wizard holds on to the route editor it is given, so the editor has to be made first.
        routeWizard_ = new TfrmRijwegWizard(*routeEditor_, *Turnouts, &main_);
        routeEditor_->SetWizard(
            [this] {
                // The mode is tested when the wizard is started, not when the editor was opened,
                // because it can change in between.
                if (!LookOnly(main_)) routeWizard_->Start();
            },
            [this] { CloseRouteWizard(); });
    }
    return *routeEditor_;
}

void ProgramEditors::OpenRouteEditor(int route) {
    RouteEditor().OpenRouteEditor(route, false, false, LookOnly(main_));
}

void ProgramEditors::BrowseRoutes() {
    RouteEditor().OpenRouteEditor(0, true, true, LookOnly(main_));
}

void ProgramEditors::OpenNewRouteEditor(int start, bool startIsKey, int goal, bool goalIsKey,
                                        bool shunting) {
    // A new route has nothing to look at yet, so outside EDIT nothing opens, unlike
    // OpenRouteEditor, which still shows an existing one.
    if (LookOnly(main_)) return;
    RouteEditor().OpenNewRouteEditor(-1, start, startIsKey, goal, goalIsKey, shunting);
}

void ProgramEditors::OpenRouteBuilder(int element, bool startIsSignal) {
    if (LookOnly(main_)) return;
    if (routeBuilder_ == nullptr) {
        // The callbacks read the stores and options at the time of the call. Editing a candidate
        // goes through RouteEditor(), which makes the route editor if it is not there yet.
        routeBuilder_ = new TfrmRijwegBouw(
            {.routes = *Routes,
             .turnouts = *Turnouts,
             .search = [](int start, bool isSignal,
                          bool force) { return Routes->GenerateRoutes(start, isSignal, force); },
             .labelKind = [] { return Options.DefaultAppearance.TurnoutNumberDisplay; },
             .markLayoutModified = [this] { main_.MarkModified(MODIFIED_LAYOUT); },
             .editCandidate =
                 [this](RouteRecord& candidate) { return RouteEditor().EditCandidate(candidate); }},
            &main_);
    }
    routeBuilder_->OpenRouteBuilder(element, startIsSignal);
}

bool ProgramEditors::IsRouteWizardRunning() const {
    return routeWizard_ != nullptr && routeWizard_->IsActive();
}

void ProgramEditors::WizardClickTurnout(int element, int block, bool rightButton) {
    if (IsRouteWizardRunning()) routeWizard_->ClickTurnout(element, block, rightButton);
}

void ProgramEditors::WizardClickBlock(int block, bool rightButton) {
    if (IsRouteWizardRunning()) routeWizard_->ClickBlock(block, rightButton);
}

const WizardMarks* ProgramEditors::RouteWizardMarks() const {
    // Null means that no wizard is running, so callers must test the pointer before each use.
    return IsRouteWizardRunning() ? &routeWizard_->ShownMarks() : nullptr;
}

void ProgramEditors::CloseRouteWizard() {
    // Tests only that the wizard exists, not that it is active.
    if (routeWizard_ != nullptr) routeWizard_->close();
}
