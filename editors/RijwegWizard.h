#pragma once

#include <QDialog>

#include "editors/RijwegWizardModel.h"

class QLabel;
class QPushButton;
class TfrmStraat;

// "Fahrstrassen Wizard": a small window on top that leads through the steps of defining the
// route editor's working copy by clicks on the track plan. The route editor is hidden while
// it runs and shown again, reloaded, on OK. Active from its showing to any close; the track
// windows hand it their route-tool clicks meanwhile and draw its marks. GUI thread.
class TfrmRijwegWizard : public QDialog {
    Q_OBJECT

  public:
    TfrmRijwegWizard(TfrmStraat& editor, const WISSELS& turnouts, QWidget* parent = nullptr);
    ~TfrmRijwegWizard() override;

    // Shows step 0 on the editor's working copy.
    void Start();
    bool IsActive() const { return model_.IsActive(); }
    void ClickTurnout(int element, int block, bool turn);
    void ClickBlock(int block, bool turn);
    const RijwegWizardModel& Model() const { return model_; }
    // What the track windows draw over the plan for the step shown; empty once closed.
    const WizardMarks& ShownMarks() const { return shown_; }

    QLabel* const lblWizard;
    QPushButton* const btnVorige;
    QPushButton* const btnVolgende;
    QPushButton* const btnOK;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void ShowStep();
    // Repaints what was marked before and what is marked now, so that old marks go.
    void Repaint(const WizardMarks& before);
    void Stop();

    TfrmStraat& editor_;
    RijwegWizardModel model_;
    WizardMarks shown_;
};
