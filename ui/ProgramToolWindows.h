#pragma once

#include <QPointer>

#include <functional>

#include "ui/ToolWindowAccess.h"

class QWidget;
class TfrmNetwerkServer;

// The tool windows the program has, behind the main window's seam; a window that does not
// exist yet is still answered as not available. GUI thread.
class ProgramToolWindows : public ToolWindowAccess {
  public:
    // `markModified` marks the layout changed, for the windows that edit it.
    ProgramToolWindows(QWidget* parent, std::function<void()> markModified);
    bool Show(const ToolWindowCall& call) override;

  private:
    QWidget* parent_;
    std::function<void()> markModified_;
    QPointer<TfrmNetwerkServer> networkServerWindow_;  // made at the first use, kept
};
