#pragma once

#include <functional>

#include "ui/ToolWindowAccess.h"

class QWidget;
class SerialPortMap;
class TfrmVraagNummer;

// The tool windows the program has, behind the main window's seam; a window that does not
// exist yet is still answered as not available. GUI thread.
class ProgramToolWindows : public ToolWindowAccess {
  public:
    // `markModified` marks the layout changed, for the windows that edit it; `ports` gives the
    // devices of serial port numbers and `numberPrompt` the program's number prompt.
    ProgramToolWindows(QWidget* parent, std::function<void()> markModified,
                       const SerialPortMap& ports,
                       std::function<TfrmVraagNummer&()> numberPrompt);
    bool Show(const ToolWindowCall& call) override;

  private:
    QWidget* parent_;
    std::function<void()> markModified_;
    const SerialPortMap& ports_;
    std::function<TfrmVraagNummer&()> numberPrompt_;
};
