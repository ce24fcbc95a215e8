#include "ui/ProgramToolWindows.h"

#include <utility>

#include "model/Baan.h"
#include "network/NetworkServer.h"
#include "ui/Hoofdwin.h"
#include "ui/NetworkRoles.h"
#include "ui/NetwerkServerwin.h"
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
