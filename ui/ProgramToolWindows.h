#pragma once

#include <QPointer>
#include <functional>
#include <map>
#include <memory>

#include "network/SrcpServer.h"
#include "ui/ToolWindowAccess.h"

class MainWindowSrcpHost;
class QWidget;
class SerialPortMap;
class TfrmLokLijst;
class TfrmNetwerkServer;
class TfrmSRCPServer;
class TfrmTreinen;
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
    ~ProgramToolWindows() override;
    bool Show(const ToolWindowCall& call) override;
    // A window that another part of the program brings: its calls go to `show`, which wins
    // over the windows this class has itself.
    using ShowWindow = std::function<bool(const ToolWindowCall&)>;
    void Provide(ToolWindow window, ShowWindow show);
    void FollowSrcpOption(bool on) override;
    void SetTrainsCaption(const std::string& caption) override;
    void RefreshTrains() override;
    int WindowLayoutKind(const QWidget* child) const override;
    bool RestoreWindow(int kind, const QRect& geometry) override;
    // Null while the window is not open.
    TfrmTreinen* TrainsWindow() const;
    TfrmLokLijst* LocoListWindow() const;
    // The SRCP server's port and access, from its next start.
    void SetSrcpSettings(const SrcpServerSettings& settings);
    // Null until the option was first applied, and under a parent that is no main window.
    TfrmSRCPServer* SrcpServerWindow() const { return frmSRCPServer_.get(); }

  private:
    QWidget* parent_;
    std::function<void()> markModified_;
    const SerialPortMap& ports_;
    std::function<TfrmVraagNummer&()> numberPrompt_;
    SrcpServerSettings srcpSettings_;
    std::unique_ptr<MainWindowSrcpHost> srcpHost_;
    std::unique_ptr<TfrmSRCPServer> frmSRCPServer_;
    QPointer<TfrmNetwerkServer> networkServerWindow_;  // made at the first use, kept
    std::map<ToolWindow, ShowWindow> provided_;
    // The loco list and the trains window in their MDI frames; made when missing. The loco
    // list is the last one made.
    TfrmLokLijst* OpenLocoList();
    TfrmTreinen* OpenTrainsWindow();
    QPointer<TfrmLokLijst> frmLokLijst_;
    QPointer<TfrmTreinen> frmTreinen_;
};
