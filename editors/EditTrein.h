#pragma once

#include <QDialog>
#include <functional>

#include "editors/EditTreinModel.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// "Zug bearbeiten oder anlegen": a train's name, loco, length, category, maximum speed and
// whether it can reverse. The fields are a copy that OK stores; a loco picked from the loco
// list goes into the copy. GUI thread.
class TfrmEditTrein : public QDialog {
    Q_OBJECT

  public:
    // Opens the loco list's pick window over this dialog, modally, handing the chosen loco to
    // the function it is given.
    using LocoPicker = std::function<void(QWidget& over, std::function<void(int loco)> picked)>;

    TfrmEditTrein(TTreinen& trains, TLoks& locos, LocoPicker picker, QWidget* parent = nullptr);

    // The train shown, before showing; modally: its result.
    void SetTrain(int train) { train_ = train; }
    int Open(int train);
    // A loco picked for this train: shown, and stored on OK.
    void SetLoco(int loco);

    QLineEdit* const edNaam;
    QLineEdit* const edLoknummer;
    QLineEdit* const edLoknaam;
    QPushButton* const btnKiesLok;
    QLineEdit* const edLengte;
    QComboBox* const cbTreinType;
    QLineEdit* const edMaxSnelheid;
    QCheckBox* const cbKanKeren;
    QPushButton* const btnOK;

    void btnOKClick();

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    EditTreinModel model_;
    LocoPicker picker_;
    int train_ = 0;
};
