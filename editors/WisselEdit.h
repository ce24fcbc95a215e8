#pragma once

#include <QDialog>
#include <array>

#include "editors/WisselEditModel.h"

class GridCellCombo;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class QWidget;
class ReadOnlyMode;
class RecordNavigator;

// "Bearbeiten von Weichen und Signalen": one accessory's type, addresses and details, modal.
// Edits a copy; OK, "Vorige" and "Nächste" store it, "Abbruch" leaves the store as it was.
// Made at start-up; GUI thread.
class TfrmWisselEdit : public QDialog {
    Q_OBJECT

  public:
    TfrmWisselEdit(WisselEditModel::Stores stores, std::function<bool(int)> selectrixSlot,
                   std::function<void()> markModified, QWidget* parent = nullptr);
    ~TfrmWisselEdit() override;

    // Shows accessory n modally (-1: the first undefined one); `kind` is the type proposed
    // for an undefined record, `readOnly` opens it only to look. The number after OK, -1 after
    // "Abbruch" or when no accessory is free.
    int EditTurnout(int n, bool editable, bool navigation, int kind, bool readOnly);

    QLineEdit* const edWslInEdit;
    QLabel* const lblNummer;
    QLabel* const lblSeinnummer;
    QComboBox* const cbWisselType;
    QLineEdit* const edAantal;
    QLineEdit* const edNaam;
    QTableWidget* const sgWisselAdressen;
    QCheckBox* const cbBitInvoer;
    QComboBox* const cbProtocol;
    QComboBox* const cbOpenDCCType;
    QLabel* const lblOpenDCCType;
    QComboBox* const cbCentrale;
    QPushButton* const btnOK;
    QPushButton* const BtnAnnuleer;
    QPushButton* const btnVorig;
    QPushButton* const btnVolgend;
    QPushButton* const btnWis;
    QPushButton* const btnDetail;
    QListWidget* const lbSchermString;  // the position label texts, hidden
    // The detail view.
    QWidget* const detail;
    QComboBox* const cbInitstand;
    QLabel* const lblInitStand;
    QLineEdit* const edCombinatie;
    QLabel* const lblCombinatie;
    QCheckBox* const cbOmkeren;
    QLineEdit* const edAfhankelijk;
    QLabel* const lblAfhankelijk;
    QLabel* const lblKMH;
    QLineEdit* const edPulsduur;
    QLabel* const lblPulsduur;
    QCheckBox* const cbGeenWGT;
    QCheckBox* const cbAltijdSturen;
    QLineEdit* const edBezet;
    QComboBox* const rgBezet;
    QComboBox* const cbStandmelderSoort;
    std::array<QLineEdit*, 4> edStandMelder;
    std::array<QLabel*, 4> lblStandmelder;
    std::array<QComboBox*, 4> rgStandMelder;
    QLineEdit* const edSSBDoel;
    QLabel* const lblSSBDoel;
    QCheckBox* const cbSSBDoelIsKnop;
    QLineEdit* const edPlaatje;
    QLabel* const lblAfbeelding;
    QPushButton* const btnKiesPlaatje;

    const WisselEditModel& Model() const { return model_; }

  private:
    void ShowTurnout();
    // The layout that follows the copy's type and station: captions, enabling, grid.
    void ApplyType();
    void FillAddressGrid();
    void ApplyDetail();
    TurnoutFields ReadFields() const;
    // Checks the fields into the copy; a refusal is shown and false returned.
    bool CheckFields();
    void DeleteTurnout();

    WisselEditModel model_;
    RecordNavigator* navigator_;
    GridCellCombo* cellCombo_;
    std::unique_ptr<ReadOnlyMode> readOnly_;
    bool detailShown_ = false;
    bool loading_ = false;
    int result_ = -1;
};
