#pragma once

#include <functional>
#include <memory>

#include "network/SrcpServer.h"
#include "ui/ToolWindowAccess.h"

class QWidget;
class MainWindowSrcpHost;
class TfrmSRCPServer;

// The tool windows the program has, behind the main window's seam; a window that does not
// exist yet is still answered as not available. GUI thread.
class ProgramToolWindows : public ToolWindowAccess {
  public:
    // `markModified` marks the layout changed, for the windows that edit it.
    ProgramToolWindows(QWidget* parent, std::function<void()> markModified);
    ~ProgramToolWindows() override;
    bool Show(const ToolWindowCall& call) override;
    void FollowSrcpOption(bool on) override;
    // The SRCP server's port and access, from its next start.
    void SetSrcpSettings(const SrcpServerSettings& settings);
    // Null until the option was first applied, and under a parent that is no main window.
    TfrmSRCPServer* SrcpServerWindow() const { return frmSRCPServer_.get(); }

  private:
    QWidget* parent_;
    std::function<void()> markModified_;
    SrcpServerSettings srcpSettings_;
    std::unique_ptr<MainWindowSrcpHost> srcpHost_;
    std::unique_ptr<TfrmSRCPServer> frmSRCPServer_;
};
