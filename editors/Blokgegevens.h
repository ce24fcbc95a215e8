#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <memory>

#include "editors/BlokgegevensModel.h"

class GridCellCombo;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class RAILPLAN;
class ReadOnlyMode;
class RecordNavigator;

// "Blöcke": the configuration of one block, its automatic-operation rules and its actions.
// Modal, one instance for the run of the program; it edits a copy of the block, which OK,
// "Vorige" and "Nächste" validate and hand to the block store. GUI thread.
class TfrmBlokgegevens : public QDialog {
    Q_OBJECT

  public:
    struct Stores {
        TBLOKKEN& blocks;
        const RAILPLAN* plan;  // "Bestimmen"; null without a track plan
        std::function<bool()> selectrixFirstSlot;
        std::function<void()> markLayoutModified;
    };

    explicit TfrmBlokgegevens(Stores stores, QWidget* parent = nullptr);
    ~TfrmBlokgegevens() override;

    // Block n (-1: the block shown last) shown modally; the number box typed into only when
    // `editable`, "Vorige" and "Nächste" only with `navigation`, nothing stored when
    // `readOnly`.
    int ShowBlockDialog(int n, bool editable, bool navigation, bool readOnly);
    int CurrentBlock() const;

    QComboBox* const cbBlokType;
    QLineEdit* const edBvkInEdit;
    QTabWidget* const pcBaanvak;
    QPushButton* const btnVorig;
    QPushButton* const btnVolgend;
    QPushButton* const btnOK;
    QPushButton* const BtnAnnuleer;
    QPushButton* const btnWis;

    // "Besetztmelden und Sichern"
    QLineEdit* edNaam;
    QComboBox* cbRijrichting;
    QComboBox* cbRijR_voork;
    QLabel* lblRijR_voork;
    QPushButton* btnRijrichting;
    QCheckBox* cbToonRRSymb;
    QComboBox* cbType;
    QLineEdit* edLengte;
    QComboBox* cbUitlijning;
    QCheckBox* cbNietAfremmen;
    QCheckBox* cbDirectStop;
    QCheckBox* cbStopNaVerlaten;
    QLineEdit* edAfmeldPause;
    QLineEdit* edPause;
    // By direction: 0 right to left, 1 left to right.
    std::array<QLabel*, 2> lblBezet, lblRemmen, lblStoppen, imgPijl;
    std::array<QLineEdit*, 2> edBezet, edRem, edStop, edSein;
    std::array<QComboBox*, 2> cbRem, cbStop;
    std::array<QLabel*, 2> imgSein;
    // By end: 0 left, 1 right.
    std::array<QLabel*, 2> lblVrijmelden, imgSSein, imgStootjuk;
    std::array<QLineEdit*, 2> edUit, edSSein;
    std::array<QComboBox*, 2> cbUit;
    QLineEdit* edWisselLicht;
    QComboBox* cbWisselLicht;

    // "Zugnummer"
    QLabel* lblIdUnit;
    QLineEdit* edIdUnit;
    QCheckBox* cbRailComBezet;

    // "Aktionen"
    QTableWidget* sgAkties;
    QPushButton* btnAktieAdd;
    QPushButton* btnAktieWis;
    GridCellCombo* cbAktieKeuzes;

    // "Automatik"; by direction, page tsNaarBoven (0) and tsNaarBeneden (1).
    QCheckBox* cbAutomaatAan;
    QCheckBox* cbBovenleiding;
    QTabWidget* pcRijRichting;
    std::array<QWidget*, 2> tsPage;
    std::array<QLineEdit*, 2> edMaxSnelheid, edMinHaltering, edMaxHaltering;
    std::array<QCheckBox*, 2> cbLangeTrein;
    std::array<QComboBox*, 2> cbAbfahrt;
    std::array<QPushButton*, 2> btnKopieer;
    std::array<QWidget*, 2> imgZuggattung;
    std::array<QTableWidget*, 2> dgRegels;

    // "Geschwindigkeitsmessung"
    QComboBox* cbTachoType;
    QLabel* lblSnh1;
    QLabel* lblSnh2;
    QLabel* lblSnh3;
    QLineEdit* edSnhMelder1;
    QLineEdit* edSnhMelder2;
    QLineEdit* edSnhAfstand;

    const BlokgegevensModel& Model() const { return model_; }

  protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* BuildGeneralPage();
    QWidget* BuildTrainNumberPage();
    QWidget* BuildActionsPage();
    QWidget* BuildAutomaticPage();
    QWidget* BuildDirectionPage(int direction);
    QWidget* BuildMeasuringPage();

    void ShowBlock();
    void ShowAutomatic();
    void ShowActions();
    void ShowRules(int direction);
    BlockFields ReadFields() const;
    std::vector<ActionRow> ReadActions() const;
    // Validates and applies the shown block; false after a refusal.
    bool StoreBlock();

    void ApplyDirectionRules();
    void ApplyContactTypeRules();
    void ApplyBrakingRules();
    void ApplyBlockTypeRules();
    void ApplyMeasuringRules();
    void ApplyDetectorSlot();

    void btnWisClick();
    void btnRijrichtingClick();
    void edBvkInEditChange();
    void ToggleRule(int direction, int row, int column);
    void ProbabilityEdited(int direction, int row, int column);
    void btnKopieerClick(int direction);
    void btnAktieWisClick();

    Stores stores_;
    BlokgegevensModel model_;
    RecordNavigator* navigator_;
    std::unique_ptr<ReadOnlyMode> readOnly_;
    std::vector<ActionRow> shownActions_;
    bool filling_ = false;  // the form writes its own controls: no change handlers
};
