#include "ui/ProgramToolWindows.h"

#include <utility>

#include "model/Baan.h"
#include "ui/Td88Venster.h"

ProgramToolWindows::ProgramToolWindows(QWidget* parent, std::function<void()> markModified)
    : parent_(parent), markModified_(std::move(markModified)) {}

bool ProgramToolWindows::Show(const ToolWindowCall& call) {
    switch (call.window) {
        case ToolWindow::Td88: {
            if (Td88Input == nullptr) return false;
            TfrmTD88 window(*Td88Input, markModified_, parent_);
            window.exec();
            return true;
        }
        default:
            return false;
    }
}
