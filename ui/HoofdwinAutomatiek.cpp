// The main window's "Makros verarbeiten" and "Drehscheibe" buttons and the turntable window.

#include <QAction>
#include <QMdiSubWindow>
#include <QToolBar>

#include "model/Baan.h"
#include "model/Opties.h"
#include "operation/Prog.h"
#include "ui/Draaischijfwin.h"
#include "ui/Hoofdwin.h"
#include "ui/ModifiedFlags.h"

void THoofdForm::CreateAutomationButtons() {
    const auto add = [this](const char* name, const QString& hint) {
        QAction* button = pnlSpeedbar->addAction(hint);
        button->setObjectName(QString::fromLatin1(name));
        button->setToolTip(hint);
        button->setCheckable(true);
        return button;
    };
    sbDraaischijf = add("sbDraaischijf", QStringLiteral("Drehscheibe"));
    connect(sbDraaischijf, &QAction::triggered, this, &THoofdForm::sbDraaischijfClick);
    sbMacro = add("sbMacro", QStringLiteral("Makros verarbeiten"));
    sbMacro->setEnabled(false);
    // Only a click switches: the mode display sets the button without a trigger.
    connect(sbMacro, &QAction::triggered, this, &THoofdForm::sbMacroClick);
}

void THoofdForm::sbMacroClick() {
    const bool down = sbMacro->isChecked();
    Options.ProcessMacros = down ? 1 : 0;
    if (down) Macros->Reset(false);
}

void THoofdForm::ShowAutomationButtons() {
    sbMacro->setEnabled(mode_ != OperatingMode::EDIT);
    sbMacro->setChecked(Options.ProcessMacros != 0);
    if (frmDraaischijf_) frmDraaischijf_->ApplyOperatingMode(static_cast<int>(mode_.load()));
}

TfrmDraaischijf* THoofdForm::TurntableWindow() {
    if (!frmDraaischijf_) {
        auto* window = new TfrmDraaischijf(*Turntable, [this] { MarkModified(MODIFIED_LAYOUT); });
        frmDraaischijf_ = window;
        AddChildWindow(window);
        window->parentWidget()->move(TfrmDraaischijf::Left, TfrmDraaischijf::Top);
        // Closing frees the window; the button follows, unless a new one took its place.
        connect(window, &QObject::destroyed, sbDraaischijf, [this, window] {
            if (frmDraaischijf_ == nullptr || frmDraaischijf_ == window)
                sbDraaischijf->setChecked(false);
        });
    }
    frmDraaischijf_->ApplyOperatingMode(static_cast<int>(mode_.load()));
    return frmDraaischijf_;
}

void THoofdForm::sbDraaischijfClick() {
    if (sbDraaischijf->isChecked()) {
        TurntableWindow()->parentWidget()->show();
    } else if (frmDraaischijf_) {
        frmDraaischijf_->parentWidget()->close();
    }
}
