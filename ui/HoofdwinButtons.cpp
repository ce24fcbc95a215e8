// The main window's tool bar buttons that drive the modes, the connection and the windows,
// and the pictures of every button.

#include <QAction>
#include <QActionGroup>
#include <QIcon>
#include <QMdiArea>
#include <QToolBar>
#include <algorithm>

#include "model/Baan.h"
#include "model/Opties.h"
#include "operation/Klok.h"
#include "ui/Hoofdwin.h"
#include "ui/NetworkRoles.h"
#include "ui/ToolbarButtonPictures.h"
#include "ui/Tselbmp.h"

namespace {

// Fills the speed bar, finds each button's picture by its object name, and turns clicks into
// changes of mode, connection and windows. A checkable button has already flipped when its click
// handler runs, so a handler reads the wanted state from isChecked(), and one that cannot carry it
// out has to put the button back. Mode changes end in SetOperatingMode; when a client's GO request
// fails, ShowModeButtons sets the buttons back to mode_ instead. Checking a button from code emits
// no triggered signal, so it starts none of the handlers connected here.
QAction* AddButton(QToolBar* bar, const char* name, const QString& hint, bool checkable) {
    auto* action = bar->addAction(hint);
    action->setObjectName(QString::fromLatin1(name));
    action->setToolTip(hint);
    action->setCheckable(checkable);
    return action;
}

}  // namespace

void THoofdForm::CreateToolbarButtons() {
    sbRailplan = AddButton(pnlSpeedbar, "sbRailplan", QStringLiteral("Gleisbild"), false);
    connect(sbRailplan, &QAction::triggered, this, [this] { sbRailplanClick(); });
    spMeldingen = AddButton(pnlSpeedbar, "spMeldingen", QStringLiteral("Meldungenfenster"), true);
    connect(spMeldingen, &QAction::triggered, this, &THoofdForm::spMeldingenClick);
    pnlSpeedbar->addSeparator();

    sbEdit = AddButton(pnlSpeedbar, "sbEdit", QStringLiteral("Bearbeiten"), true);
    sbStop = AddButton(pnlSpeedbar, "sbStop", QStringLiteral("Stop"), true);
    sbGo = AddButton(pnlSpeedbar, "sbGo", QStringLiteral("Go"), true);
    // The group is exclusive by default: checking one button releases the other two, and a click
    // on the one that is down leaves it down but still runs its handler.
    auto* modes = new QActionGroup(this);
    for (QAction* button : {sbEdit, sbStop, sbGo})
        modes->addAction(button);
    sbStop->setChecked(true);
    connect(sbEdit, &QAction::triggered, this, &THoofdForm::sbEditClick);
    connect(sbStop, &QAction::triggered, this, &THoofdForm::sbStopClick);
    connect(sbGo, &QAction::triggered, this, &THoofdForm::sbGoClick);
    sbConnectServer = AddButton(pnlSpeedbar, "sbConnectServer",
                                QStringLiteral("Verbinden mit den Zentralen"), true);
    connect(sbConnectServer, &QAction::triggered, this, &THoofdForm::sbConnectServerClick);
    pnlSpeedbar->addSeparator();

    CreateToolWindows();
    pnlSpeedbar->addSeparator();
    CreateAutoTrainButton();
    CreateGroupKeyButtons();
    pnlSpeedbar->addSeparator();

    // btnVergroot only gets its text and its place here, so it must exist before this method runs.
    btnVergroot->setText(QStringLiteral("Zoom"));
    pnlSpeedbar->addAction(btnVergroot);
}

void THoofdForm::ApplyToolbarPictures() {
    for (QAction* button : pnlSpeedbar->actions()) {
        const auto picture =
            std::ranges::find_if(ToolbarButtonPictures, [button](const ToolbarButtonPicture& p) {
                return button->objectName() == QLatin1String(p.button);
            });
        // Names must match exactly. An action without an entry in the table keeps its text and the
        // icon it had.
        if (picture == ToolbarButtonPictures.end()) continue;
        button->setIcon(QIcon(QString::fromStdString(SymbolFilePath(picture->file))));
    }
    // The group keys' pictures follow the panel style, which the options may change later.
    ApplyGroupKeyPictures();
}

void THoofdForm::ApplyToolbarStyle() {
    ModelClock->SetRate(Options.SecondsPerModelMinute);
    // A network client's modes are the server's.
    for (QAction* button : {sbEdit, sbStop, sbGo})
        button->setEnabled(Options.NetworkClient == 0);
    ApplyGroupKeyPictures();
    ShowGroupKeyButtons();
    // The two buttons only show their options.
    sbDienst->setChecked(Options.TimetableOn != 0);
    sbMacro->setChecked(Options.ProcessMacros != 0);
    srcpServerItem_->setVisible(Options.SrcpServer != 0);
    toolWindows_->FollowSrcpOption(Options.SrcpServer != 0);
    ShowModeMenus();
    pnlLokBesturen->setVisible(Options.FastLocoControl != 0);
    UpdateLocoPanel(SelectedLoco);
}

void THoofdForm::sbEditClick() {
    if (mode_ == OperatingMode::GO) StopOperation(true);
    // Set ahead of SetOperatingMode, so a track plan opened by the next line already reads EDIT.
    mode_ = OperatingMode::EDIT;
    if (mdiArea_->subWindowList().isEmpty()) sbRailplanClick();
    SetOperatingMode(OperatingMode::EDIT);
    // setChecked does not run sbEditWijsClick, so the tool number has to be set by hand along with
    // the button.
    EditTool = 0;
    sbEditWijs->setChecked(true);
    layout_->ClearRunStateForEdit();
    InvalidateAllWindows();
}

void THoofdForm::sbStopClick() {
    if (Options.NetworkClient != 0) {
        // The server's answer does not matter: this instance shows STOP either way.
        if (TMyNetworkClient* client = network_->Client()) client->SendStopRequest();
    } else if (mode_ == OperatingMode::GO) {
        StopOperation(true);
    }
    SetOperatingMode(OperatingMode::STOP);
}

void THoofdForm::sbGoClick() {
    if (Options.NetworkClient != 0) {
        TMyNetworkClient* client = network_->Client();
        if (client != nullptr && client->SendGoRequest() == 0) {
            SetOperatingMode(OperatingMode::GO);
        } else {
            // The click has already pressed sbGo; this presses the button of the unchanged mode_
            // again.
            ShowModeButtons();
        }
        return;
    }
    ShowElementInfo(QString());
    // A failed start ends in STOP, even when the click came from EDIT.
    SetOperatingMode(StartOperation(true, true) ? OperatingMode::GO : OperatingMode::STOP);
}

void THoofdForm::sbConnectServerClick() {
    if (!sbConnectServer->isChecked()) {
        // Operation ends before the interfaces it runs over are disconnected.
        StopOperation(true);
        DisconnectInterfaces();
        SetOperatingMode(OperatingMode::STOP);
        return;
    }
    if (ConnectInterfaces() != 0) {
        // Anything but 0 is a failure. The button comes up again without entering the disconnect
        // branch above, and the mode stays as it was.
        sbConnectServer->setChecked(false);
        return;
    }
    // ApplyToolbarStyle disables all three mode buttons on a client. The connection gives these
    // two back, and sbEdit is left as it is.
    sbStop->setEnabled(true);
    sbGo->setEnabled(true);
    if (Options.NetworkClient != 0) StartClientOperation();
}

void THoofdForm::spMeldingenClick() {
    if (spMeldingen->isChecked()) {
        ShowMessagesWindow();
    } else if (frmMeldingen_) {
        frmMeldingen_->parentWidget()->close();
    }
}

void THoofdForm::ShowModeButtons() {
    QAction* down = mode_ == OperatingMode::GO     ? sbGo
                    : mode_ == OperatingMode::EDIT ? sbEdit
                                                   : sbStop;
    // Any mode other than GO and EDIT shows as Stop. The group releases the other two buttons.
    down->setChecked(true);
}
