// The main window's edit tools: the five tool buttons of EDIT, the element palette of the draw
// tool, the block of the block tool, and the number prompt the edit tools ask with.

#include <QAction>
#include <QActionGroup>
#include <QToolBar>

#include "model/Baan.h"
#include "model/Blok.h"
#include "model/MessageBoxes.h"
#include "model/Notifications.h"
#include "model/PlanEditing.h"
#include "ui/Hoofdwin.h"
#include "ui/Spoorelementen.h"
#include "ui/VraagNummer.h"

namespace {

// Switches EditTool between the five tools and tidies up behind the one that was left. A click
// handler notes the previous tool before it changes EditTool, because leaving the block tool takes
// extra work: its block is still marked in the plan. The numbers are shared with code elsewhere,
// as sbEditClick selects the first tool by writing 0, so they cannot be renumbered here alone.
constexpr uint8_t SelectTool = 0;
constexpr uint8_t DrawTool = 1;
constexpr uint8_t NumberTool = 2;
constexpr uint8_t BlockTool = 5;
constexpr uint8_t RouteTool = 7;

}  // namespace

void THoofdForm::CreateEditToolButtons() {
    pnlSpeedbar->addSeparator();
    auto* tools = new QActionGroup(this);
    // At most one tool is down, and a click on the one that is down releases it, so none may be.
    // The handler runs in that case too.
    tools->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    const auto add = [&](const char* name, const char* hint, void (THoofdForm::*click)()) {
        QAction* button = pnlSpeedbar->addAction(QString::fromUtf8(hint));
        button->setObjectName(QString::fromLatin1(name));
        button->setToolTip(QString::fromUtf8(hint));
        button->setCheckable(true);
        button->setVisible(false);
        tools->addAction(button);
        connect(button, &QAction::triggered, this, click);
        return button;
    };
    sbEditWijs = add("sbEditWijs", "Gleiselement anzeigen", &THoofdForm::sbEditWijsClick);
    sbEditTeken = add("sbEditTeken", "Gleisbild zeichnen", &THoofdForm::sbEditTekenClick);
    sbEditNummer = add("sbEditNummer", "Nummer zuweisen / ändern", &THoofdForm::sbEditNummerClick);
    sbEditRijweg = add("sbEditRijweg", "Fahrstrasse definieren", &THoofdForm::sbEditRijwegClick);
    sbEditBlok = add("sbEditBlok", "Blöcke andeuten", &THoofdForm::sbEditBlokClick);
}

void THoofdForm::ShowEditToolButtons(bool visible) {
    for (QAction* button : {sbEditWijs, sbEditTeken, sbEditNummer, sbEditRijweg, sbEditBlok})
        button->setVisible(visible);
}

// Expects the tool from before the change; given the new value, it would leave the block marked.
// SelectedBlock is kept, so the block tool can offer the same block next time.
void THoofdForm::LeaveBlockTool(uint8_t previousTool) {
    if (previousTool != BlockTool) return;
    Blocks->SetOccupiedMark(SelectedBlock, false);
    InvalidateAllWindows();
}

void THoofdForm::ClosePalette() {
    // Deleting null does nothing, so this may be called whether or not the palette is open.
    delete frmSpoorelementen;
}

void THoofdForm::CloseEditToolWindow() {
    ClosePalette();
    editors_->CloseRouteWizard();
}

TfrmVraagNummer& THoofdForm::NumberPrompt() {
    // Made on first use and then reused; as a child of the window it is freed with it.
    if (!frmVraagNummer_) frmVraagNummer_ = new TfrmVraagNummer(this);
    return *frmVraagNummer_;
}

void THoofdForm::sbEditWijsClick() {
    const uint8_t previous = EditTool;
    EditTool = SelectTool;
    LeaveBlockTool(previous);
    ClosePalette();
    ForgetTrackWindowSelections();
}

void THoofdForm::sbEditTekenClick() {
    const uint8_t previous = EditTool;
    ClearTrackWindowSelections();
    EditTool = DrawTool;
    LeaveBlockTool(previous);
    if (!frmSpoorelementen) new TfrmSpoorelementen(this);  // it shows itself and sets the global
}

void THoofdForm::sbEditNummerClick() {
    const uint8_t previous = EditTool;
    ClearTrackWindowSelections();
    EditTool = NumberTool;
    LeaveBlockTool(previous);
    ClosePalette();
}

void THoofdForm::sbEditRijwegClick() {
    const uint8_t previous = EditTool;
    // Clicking the tool while it is down has just released it; this presses it again.
    sbEditRijweg->setChecked(true);
    ClearTrackWindowSelections();
    EditTool = RouteTool;
    LeaveBlockTool(previous);
    ClosePalette();
}

void THoofdForm::sbEditBlokClick() {
    const uint8_t previous = EditTool;
    ClearTrackWindowSelections();
    EditTool = BlockTool;
    ClosePalette();
    int start = 1;
    if (SelectedBlock != -1) {
        Blocks->SetHighlightBlock(-1);
        Blocks->SetOccupiedMark(SelectedBlock, false);
        PostBlockChanged(SelectedBlock);
        // SelectedBlock counts from 0 and the prompt from 1, so index 4 offers block 5 again.
        start = SelectedBlock + 1;
    }
    const int answer = NumberPrompt().AskNumber(
        start, [](int typed) { return Blocks->FindFreeBlockNumber(typed); });
    if (answer > BlockCount) ShowErrorFmt("%s", NumberRangeText(BlockCount).c_str());
    // With BlockCount at 64, the answer 64 selects index 63, 65 gives the message and drops the
    // tool, and 0 drops it silently.
    if (answer < 1 || answer > BlockCount) {
        SelectedBlock = -1;
        EditTool = SelectTool;
        sbEditWijs->setChecked(true);
        if (previous == BlockTool) InvalidateAllWindows();
        return;
    }
    SelectedBlock = static_cast<int16_t>(answer - 1);
    Blocks->SetHighlightBlock(SelectedBlock);
    Blocks->SetOccupiedMark(SelectedBlock, true);
    PostBlockChanged(SelectedBlock);
    // Entering the tool redraws everything. Going from one block to another needs just the two
    // PostBlockChanged calls.
    if (previous != BlockTool) InvalidateAllWindows();
}
