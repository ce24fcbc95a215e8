#include "ui/ProgramToolWindows.h"

#include <utility>

#include "model/Baan.h"
#include "ui/RailComConnection.h"
#include "ui/RailComVenster.h"
#include "ui/Td88Venster.h"

ProgramToolWindows::ProgramToolWindows(QWidget* parent, std::function<void()> markModified,
                                       const SerialPortMap& ports,
                                       std::function<TfrmVraagNummer&()> numberPrompt)
    : parent_(parent),
      markModified_(std::move(markModified)),
      ports_(ports),
      numberPrompt_(std::move(numberPrompt)) {}

bool ProgramToolWindows::Show(const ToolWindowCall& call) {
    switch (call.window) {
        case ToolWindow::Td88: {
            if (Td88Input == nullptr) return false;
            TfrmTD88 window(*Td88Input, markModified_, parent_);
            window.exec();
            return true;
        }
        case ToolWindow::RailCom: {
            if (Blocks == nullptr) return false;
            const SerialPortMap& ports = ports_;
            TfrmRailCom window(
                *Blocks, numberPrompt_(),
                [&ports](int detector) { ProgramRailComDetector(ports, detector); },
                markModified_, parent_);
            window.exec();
            return true;
        }
        default:
            return false;
    }
}
