#include "editors/ProgramEditors.h"

#include "editors/Blokgegevens.h"
#include "interfaces/StationTypes.h"
#include "model/Baan.h"
#include "model/Opties.h"
#include "ui/Hoofdwin.h"
#include "ui/ModifiedFlags.h"

ProgramEditors::~ProgramEditors() = default;

TfrmBlokgegevens& ProgramEditors::BlockDialog() {
    if (blockDialog_ == nullptr) {
        blockDialog_ = new TfrmBlokgegevens(
            {.blocks = *Blocks,
             .plan = TrackPlan,
             .selectrixFirstSlot =
                 [] {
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
