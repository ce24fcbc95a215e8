// The main window's "Autozug starten" button.

#include <QAction>
#include <QToolBar>

#include "model/MessageTable.h"
#include "operation/Autotrein.h"
#include "operation/Treinen.h"
#include "ui/Hoofdwin.h"

void THoofdForm::CreateAutoTrainButton() {
    sbAutoTrein = pnlSpeedbar->addAction(QStringLiteral("Autozug starten"));
    sbAutoTrein->setObjectName(QStringLiteral("sbAutoTrein"));
    sbAutoTrein->setToolTip(QStringLiteral("Autozug starten"));
    sbAutoTrein->setCheckable(true);
    sbAutoTrein->setEnabled(false);
    // Only a click switches: the mode display sets the button without a trigger.
    connect(sbAutoTrein, &QAction::triggered, this, &THoofdForm::sbAutoTreinClick);
}

void THoofdForm::sbAutoTreinClick() {
    const bool down = sbAutoTrein->isChecked();
    AutoTrains->AutomaticMode = down ? 1 : 0;
    toolWindows_->SetTrainsCaption(GetMessageText(down ? 108 : 109));
    if (!down) return;
    // In GO the worker steps on: the reset and the starts take the automatic trains' lock.
    AutoTrains->ResetBlocks(true);
    Trains->StartAutoTrains();
}

void THoofdForm::ShowAutoTrainButton() {
    sbAutoTrein->setVisible(mode_ != OperatingMode::EDIT);
    sbAutoTrein->setEnabled(mode_ == OperatingMode::GO);
    sbAutoTrein->setChecked(AutoTrains->AutomaticMode != 0);
}
