#include "editors/ProgramEditors.h"

#include "editors/Multitractie.h"
#include "operation/Lok.h"
#include "ui/Hoofdwin.h"

void ProgramEditors::EditTraction(int leader, int x, int y) {
    if (Locos == nullptr) return;
    if (!traction_) traction_ = new TfrmMultitractie(*Locos, &main_);
    traction_->Open(leader, QPoint(x, y));
}
