// How the main window's "Makros verarbeiten" button shows, and the turntable window.

#include <QAction>
#include <QMdiSubWindow>

#include "model/Baan.h"
#include "model/Opties.h"
#include "ui/Draaischijfwin.h"
#include "ui/Hoofdwin.h"
#include "ui/ModifiedFlags.h"

void THoofdForm::ShowAutomationButtons() {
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
