#pragma once

#include <QDialog>
#include <functional>

#include "editors/LokEditModel.h"

class GridCellCombo;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTableWidget;
class RecordNavigator;
class TfrmLokSnelheid;

// "Lokdaten": one loco record of the loco list, stepped through with "Vorige" and "Nächste".
// The fields are a copy; OK and the stepping buttons store it, "Abbruch" drops it. GUI
// thread, except CaptureAddress.
class TfrmLokEdit : public QDialog {
    Q_OBJECT

  public:
    static constexpr int Accepted = 1;
    static constexpr int Cancelled = 2;

    // `measure` shows the speed measuring window modally on a loco.
    TfrmLokEdit(TLoks& locos, std::function<void(int loco)> measure, QWidget* parent = nullptr);

    // The opener's settings: the loco shown, whether its number may be typed and whether
    // "Vorige" and "Nächste" step.
    void Prepare(int loco, bool numberEditable, bool browseEnabled);
    // Prepare, then modally: Accepted for OK, Cancelled otherwise.
    int Open(int loco, bool numberEditable, bool browseEnabled);
    int Loco() const;
    // A command station's report of an address; any thread. While "< Einlesen" is down the
    // address goes into the address field and the button comes up, on the GUI thread.
    void CaptureAddress(int address);

    TfrmLokSnelheid& SpeedCurveEditor() const { return *speedCurve_; }

    QLineEdit* const edLokInEdit;
    QComboBox* const cbLokType;
    QLineEdit* const edAdres;
    QPushButton* const sbAdresInlezen;
    QLineEdit* const edNaam;
    QComboBox* const cbCentrale;
    QLineEdit* const edFnaam;
    QLineEdit* const edPlaatje;
    QPushButton* const btnKiesPlaatje;
    QCheckBox* const cbRelatief;
    QLabel* const imgLok;
    QLineEdit* const edId;
    QCheckBox* const cbElektrisch;
    QCheckBox* const cbFavoriet;
    QCheckBox* const cb2eAdresF5F8;
    QLineEdit* const edMaxSnelheid;
    QSlider* const tbStart;
    QSlider* const tbMassa;
    QSlider* const tbStoppuntcorrectie;
    QLineEdit* const edKruip;
    QLineEdit* const edBedrijfsuren;
    QLineEdit* const edGrenswaarde;
    QPushButton* const btnReset;
    QPushButton* const btnSnelheidsprofiel2;
    QPushButton* const btnInmeten;
    QTableWidget* const sgLokFunkties;
    QPushButton* const btnVorig;
    QPushButton* const btnWis;
    QPushButton* const BtnAnnuleer;
    QPushButton* const btnOK;
    QPushButton* const btnVolgend;

    void btnOKClick();
    void btnWisClick();
    void btnResetClick();
    void btnSnelheidsprofiel2Click();
    void btnInmetenClick();
    // The picture of the path field, or text 103 when it cannot be loaded.
    void edPlaatjeExit();

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void ShowLoco(int loco);
    LocoFields ReadFields() const;
    bool Store(int loco);
    void ReloadMaxSpeed();
    void DecoderChanged(int decoder);
    void btnKiesPlaatjeClick();

    TLoks& locos_;
    std::function<void(int)> measure_;
    LokEditModel model_;
    RecordNavigator* navigator_;
    GridCellCombo* functionCombo_;
    TfrmLokSnelheid* speedCurve_;
};
