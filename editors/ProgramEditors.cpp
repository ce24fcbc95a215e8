#include "editors/ProgramEditors.h"

void ProgramEditors::EditAuxKey(int key) {
    if (auxKeyEditor_) auxKeyEditor_->EditKey(key, key == -1);
}

bool ProgramEditors::EditPanel(int n) {
    if (!panelEditor_) return false;
    panelEditor_->EditPanel(n);
    return true;
}
