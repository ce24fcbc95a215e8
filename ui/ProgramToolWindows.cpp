/*
 * Creates, shows and restores the tool windows. Show asks the handlers registered with Provide
 * first and then its own cases, which differ in lifetime: MDI windows are deleted on closing and
 * tracked by QPointers that then turn null, modal dialogs live for one call, and the two server
 * windows are kept and only hidden. Most cases need parent_ to be a THoofdForm or a global store
 * to be set, and answer false otherwise. Row reports from the trains store reach the trains window
 * through a listener that posts to the GUI thread.
 */
#include "ui/ProgramToolWindows.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <utility>

#include "model/Baan.h"
#include "model/Meld.h"
#include "model/WindowLayout.h"
#include "network/NetworkServer.h"
#include "operation/Autotrein.h"
#include "operation/Lok.h"
#include "operation/Treinen.h"
#include "ui/Hoofdwin.h"
#include "ui/LokLijst.h"
#include "ui/Meldmonitor.h"
#include "ui/NetwerkServerwin.h"
#include "ui/NetworkRoles.h"
#include "ui/RailComConnection.h"
#include "ui/RailComVenster.h"
#include "ui/SensorMonitorSink.h"
#include "ui/SrcpServerVenster.h"
#include "ui/Td88Venster.h"
#include "ui/Treinenwin.h"

// The port map is held by reference and must outlive this object.
ProgramToolWindows::ProgramToolWindows(QWidget* parent, std::function<void()> markModified,
                                       const SerialPortMap& ports,
                                       std::function<TfrmVraagNummer&()> numberPrompt)
    : parent_(parent),
      markModified_(std::move(markModified)),
      ports_(ports),
      numberPrompt_(std::move(numberPrompt)) {}

// The SRCP sessions end before the main window's stores go; the trains' rows no longer
// reach this object (the main window drops its stores first).
ProgramToolWindows::~ProgramToolWindows() {
    // The listener captures this object, so it must be removed while the store still exists; a
    // null Trains has no listener left to call.
    if (Trains != nullptr) Trains->SetRowListener({});
}

TfrmTreinen* ProgramToolWindows::TrainsWindow() const {
    return frmTreinen_;
}

TfrmLokLijst* ProgramToolWindows::LocoListWindow() const {
    return frmLokLijst_;
}

// A second handler for the same window replaces the first.
void ProgramToolWindows::Provide(ToolWindow window, ShowWindow show) {
    provided_[window] = std::move(show);
}

namespace {

// The one sensor monitor, made when missing; the main window's button is down while it is open.
bool ShowSensorMonitor(THoofdForm& main, bool visible) {
    TfrmMeldmonitor* monitor = main.SensorMonitor().Window();
    if (!visible) {
        // Closing the frame deletes it together with the monitor, and the destroyed signal then
        // releases the button. Hiding a monitor that does not exist also counts as done.
        if (monitor) monitor->parentWidget()->close();
        return true;
    }
    if (monitor == nullptr) {
        monitor = new TfrmMeldmonitor(*Sensors, main.Facade(), main.SensorMonitor());
        QMdiSubWindow* frame = main.MdiArea()->addSubWindow(monitor);
        frame->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(monitor, &QObject::destroyed, main.sbMeldmonitor, [&main] {
            // Another monitor may already be registered when this signal arrives; the button then
            // stays down. With the button as context, the connection ends when the button is
            // destroyed.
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
    // The handler's answer is final: when it returns false, the cases below are not tried.
    if (const auto provided = provided_.find(call.window); provided != provided_.end())
        return provided->second(call);
    switch (call.window) {
        case ToolWindow::LocoList: {
            TfrmLokLijst* window = OpenLocoList();
            if (window == nullptr) return false;
            window->parentWidget()->setVisible(call.visible);
            return true;
        }
        case ToolWindow::Trains: {
            TfrmTreinen* window = OpenTrainsWindow();
            if (window == nullptr) return false;
            // The parent widget is the MDI frame; showing or hiding the inner window alone would
            // leave the frame as it was.
            window->parentWidget()->setVisible(call.visible);
            if (call.visible) window->parentWidget()->raise();
            return true;
        }
        case ToolWindow::SensorMonitor: {
            auto* main = qobject_cast<THoofdForm*>(parent_);
            if (main == nullptr || Sensors == nullptr) return false;
            return ShowSensorMonitor(*main, call.visible);
        }
        case ToolWindow::Td88: {
            if (Td88Input == nullptr) return false;
            // A modal dialog on the stack: exec returns when the user closes it, and call.visible
            // plays no part.
            TfrmTD88 window(*Td88Input, markModified_, parent_);
            window.exec();
            return true;
        }
        case ToolWindow::SrcpServer:
            // The window exists only after FollowSrcpOption has made it.
            if (frmSRCPServer_ == nullptr) return false;
            frmSRCPServer_->setVisible(call.visible);
            if (call.visible) frmSRCPServer_->raise();
            return true;
        case ToolWindow::RailCom: {
            if (Blocks == nullptr) return false;
            const SerialPortMap& ports = ports_;
            // The detector callback holds the port map, not this object, and is used only while
            // the dialog runs.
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
            // Closing this window only hides it, so the next call finds the same one; the pointer
            // turns null if the parent deletes it.
            if (!networkServerWindow_) {
                NetworkRoles& network = window->Network();
                networkServerWindow_ = new TfrmNetwerkServer(
                    [&network] {
                        // The server is looked up at each refresh, as it can start, stop or be
                        // replaced while the window is open.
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
    // Kept even without a window, so that FollowSrcpOption can hand the settings over when it
    // makes one.
    srcpSettings_ = settings;
    if (frmSRCPServer_ != nullptr) frmSRCPServer_->SetSettings(settings);
}

void ProgramToolWindows::FollowSrcpOption(bool on) {
    // The first call makes the window even with the option off, so that it can be shown while the
    // server is stopped.
    if (frmSRCPServer_ == nullptr) {
        auto* main = qobject_cast<THoofdForm*>(parent_);
        if (main == nullptr) return;
        // The window holds a reference to the host, so the host is made first; its member is also
        // declared first and is therefore destroyed last.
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

// Each call makes another list and leaves earlier ones open; frmLokLijst_ follows the newest. A
// caller that wants to reuse a list must test that pointer first, as RestoreWindow does.
TfrmLokLijst* ProgramToolWindows::OpenLocoList() {
    auto* main = qobject_cast<THoofdForm*>(parent_);
    if (main == nullptr || Locos == nullptr) return nullptr;
    auto* window = new TfrmLokLijst(*main, TfrmLokLijst::ListMode);
    window->setAttribute(Qt::WA_DeleteOnClose);
    main->MdiArea()->addSubWindow(window)->setAttribute(Qt::WA_DeleteOnClose);
    // With the list as context, the connection ends when the list is deleted, so the captured
    // pointer is not used afterwards. A hidden list skips the redraw.
    QObject::connect(main, &THoofdForm::LocoChanged, window, [window](int loco, int) {
        if (window->isVisible()) window->RedrawLoco(loco);
    });
    frmLokLijst_ = window;
    return window;
}

TfrmTreinen* ProgramToolWindows::OpenTrainsWindow() {
    // At most one trains window exists, which lets the store's single row listener serve it.
    if (frmTreinen_ != nullptr) return frmTreinen_;
    auto* main = qobject_cast<THoofdForm*>(parent_);
    if (main == nullptr || Trains == nullptr) return nullptr;
    NetworkRoles& network = main->Network();
    auto* window = new TfrmTreinen(
        *Trains, AutoTrains, [&network](int train) { network.TrainChanged(train); },
        main->DragCursor(0));
    window->setAttribute(Qt::WA_DeleteOnClose);
    main->MdiArea()->addSubWindow(window)->setAttribute(Qt::WA_DeleteOnClose);
    frmTreinen_ = window;
    // The worker reports rows on its thread; they are repainted on the GUI thread.
    Trains->SetRowListener([this, &network](int train) {
        // The window can close between the report and the repaint, so its pointer is tested inside
        // the posted step, on the GUI thread. The listener stays set after closing, and its steps
        // then find null and do nothing.
        network.PostToGuiThread([this, train] {
            if (frmTreinen_ != nullptr) frmTreinen_->RefreshTrainRow(train);
        });
    });
    return window;
}

void ProgramToolWindows::SetTrainsCaption(const std::string& caption) {
    if (frmTreinen_ != nullptr) frmTreinen_->setWindowTitle(QString::fromStdString(caption));
}

void ProgramToolWindows::RefreshTrains() {
    if (frmTreinen_ == nullptr) return;
    for (int train = 0; train < TTreinen::TrainCount; ++train)
        frmTreinen_->RefreshTrainRow(train);
}

// Expects the inner window: an MDI frame matches neither cast and gives WINDOW_OTHER, as does
// null.
int ProgramToolWindows::WindowLayoutKind(const QWidget* child) const {
    if (qobject_cast<const TfrmTreinen*>(child) != nullptr) return WINDOW_TRAINS;
    if (qobject_cast<const TfrmLokLijst*>(child) != nullptr) return WINDOW_LOCO_LIST;
    return WINDOW_OTHER;
}

bool ProgramToolWindows::RestoreWindow(int kind, const QRect& geometry) {
    if (kind == WINDOW_TRAINS) {
        TfrmTreinen* window = OpenTrainsWindow();
        if (window == nullptr) return false;
        // The place is set before showing, so the frame does not first appear elsewhere.
        window->parentWidget()->setGeometry(geometry);
        window->parentWidget()->showNormal();
        return true;
    }
    if (kind == WINDOW_LOCO_LIST) {
        // An open list is reused, as OpenLocoList would add a second one.
        TfrmLokLijst* window = frmLokLijst_ != nullptr ? frmLokLijst_.data() : OpenLocoList();
        if (window == nullptr) return false;
        // The list applies the geometry itself, whereas the trains window has it set on its frame.
        window->RestorePlace(geometry);
        window->parentWidget()->showNormal();
        return true;
    }
    return false;
}
