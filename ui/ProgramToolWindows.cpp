#include "ui/ProgramToolWindows.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <utility>

#include "model/Baan.h"
#include "model/Meld.h"
#include "network/NetworkServer.h"
#include "ui/Hoofdwin.h"
#include "ui/Meldmonitor.h"
#include "ui/NetwerkServerwin.h"
#include "ui/NetworkRoles.h"
#include "ui/RailComConnection.h"
#include "ui/RailComVenster.h"
#include "ui/SensorMonitorSink.h"
#include "ui/SrcpServerVenster.h"
#include "ui/Td88Venster.h"

ProgramToolWindows::ProgramToolWindows(QWidget* parent, std::function<void()> markModified,
                                       const SerialPortMap& ports,
                                       std::function<TfrmVraagNummer&()> numberPrompt)
    : parent_(parent),
      markModified_(std::move(markModified)),
      ports_(ports),
      numberPrompt_(std::move(numberPrompt)) {}

// The SRCP sessions end before the main window's stores go.
ProgramToolWindows::~ProgramToolWindows() = default;

namespace {

// The one sensor monitor, made when missing; the main window's button is down while it is open.
bool ShowSensorMonitor(THoofdForm& main, bool visible) {
    TfrmMeldmonitor* monitor = main.SensorMonitor().Window();
    if (!visible) {
        if (monitor) monitor->parentWidget()->close();
        return true;
    }
    if (monitor == nullptr) {
        monitor = new TfrmMeldmonitor(*Sensors, main.Facade(), main.SensorMonitor());
        QMdiSubWindow* frame = main.MdiArea()->addSubWindow(monitor);
        frame->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(monitor, &QObject::destroyed, main.sbMeldmonitor, [&main] {
            if (main.SensorMonitor().Window() == nullptr) main.sbMeldmonitor->setChecked(false);
        });
    }
    monitor->parentWidget()->show();
    monitor->parentWidget()->raise();
    main.sbMeldmonitor->setChecked(true);
    return true;
}

}  // namespace

bool ProgramToolWindows::Show(const ToolWindowCall& call) {
    switch (call.window) {
        case ToolWindow::SensorMonitor: {
            auto* main = qobject_cast<THoofdForm*>(parent_);
            if (main == nullptr || Sensors == nullptr) return false;
            return ShowSensorMonitor(*main, call.visible);
        }
        case ToolWindow::Td88: {
            if (Td88Input == nullptr) return false;
            TfrmTD88 window(*Td88Input, markModified_, parent_);
            window.exec();
            return true;
        }
        case ToolWindow::SrcpServer:
            if (frmSRCPServer_ == nullptr) return false;
            frmSRCPServer_->setVisible(call.visible);
            if (call.visible) frmSRCPServer_->raise();
            return true;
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
        case ToolWindow::NetworkServer: {
            auto* window = qobject_cast<THoofdForm*>(parent_);
            if (window == nullptr) return false;
            if (!networkServerWindow_) {
                NetworkRoles& network = window->Network();
                networkServerWindow_ = new TfrmNetwerkServer(
                    [&network] {
                        NetworkServer* server = network.Server();
                        return server ? server->ConnectionNames() : std::vector<std::string>();
                    },
                    parent_);
            }
            networkServerWindow_->setVisible(call.visible);
            return true;
        }
        default:
            return false;
    }
}

void ProgramToolWindows::SetSrcpSettings(const SrcpServerSettings& settings) {
    srcpSettings_ = settings;
    if (frmSRCPServer_ != nullptr) frmSRCPServer_->SetSettings(settings);
}

void ProgramToolWindows::FollowSrcpOption(bool on) {
    if (frmSRCPServer_ == nullptr) {
        auto* main = qobject_cast<THoofdForm*>(parent_);
        if (main == nullptr) return;
        srcpHost_ = std::make_unique<MainWindowSrcpHost>(*main);
        frmSRCPServer_ = std::make_unique<TfrmSRCPServer>(*srcpHost_, parent_);
        frmSRCPServer_->SetSettings(srcpSettings_);
    }
    if (on) {
        frmSRCPServer_->StartServer();
    } else {
        frmSRCPServer_->StopServer();
    }
}
