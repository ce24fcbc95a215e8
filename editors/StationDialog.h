#pragma once

#include <QDialog>
#include <functional>

#include "editors/StationDialogModel.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class RecordNavigator;

// "Schattenbahnhöfe bearbeiten": one of the 16 shadow stations, its modes, waits, blocks,
// through track and the grid of its 50 tracks. Made once at start-up, shown without waiting.
// Rows after the first empty one are greyed: the station keeps them but does not use them.
// GUI thread.
class TfrmStation : public QDialog {
    Q_OBJECT

  public:
    static constexpr const char* OutOfOperationText = "nicht in Betrieb";

    // `markModified` marks the layout changed; `inOperation` says whether the system is in GO.
    TfrmStation(STATIONS& stations, std::function<void()> markModified,
                std::function<bool()> inOperation, QWidget* parent = nullptr);

    QLabel* const lblNummer;
    QLineEdit* const edStnInEdit;
    QComboBox* const cbBedienmode;
    QComboBox* const cbVertrekmode;
    QComboBox* const cbLangeTrein;
    QLineEdit* const edWachtTijdMin;
    QLineEdit* const edWachtTijdMax;
    QLineEdit* const edBvkIn;
    QLineEdit* const edBvkUit;
    QLineEdit* const edDoorSpoor;
    QTableWidget* const sgSporen;
    QPushButton* const btnVorig;
    QPushButton* const btnVolgend;
    QPushButton* const btnOK;
    QPushButton* const BtnAnnuleer;
    QPushButton* const btnWis;

    int Station() const;
    void ShowStation();
    // The fields into the station shown; a refusal is shown and stores nothing.
    bool StoreStation();
    // The grid cell of track row 0..49, column 0..3 after the track number.
    QString Cell(int row, int column) const;
    void SetCell(int row, int column, const QString& text);

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    StationFields Fields() const;
    void GreyOutOfOperation();
    void btnWisClick();

    STATIONS& stations_;
    std::function<void()> markModified_;
    std::function<bool()> inOperation_;
    StationDialogModel model_;
    RecordNavigator* navigator_;
};
