#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "editors/StraatModel.h"

class GridCellCombo;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class ReadOnlyMode;
class RecordNavigator;

// "Fahrstraße": one route's ends, type, aspect, release, turnouts and blocks. Non-modal, one
// instance for the run of the program, so that the track window and the route wizard stay
// usable beside it. It edits a working copy; OK, "Vorige", "Nächste" and "Wizard" check the
// fields and store the copy in one step, "Abbruch" leaves the store as it was. GUI thread.
class TfrmStraat : public QDialog {
    Q_OBJECT

  public:
    struct Stores {
        RIJWEGEN& routes;
        WISSELS& turnouts;
        TBLOKKEN& blocks;
        std::function<void()> markLayoutModified;
        // The panel style of the default appearance: it decides whether a shunting route
        // keeps flank protection.
        std::function<int()> panelStyle;
    };

    explicit TfrmStraat(Stores stores, QWidget* parent = nullptr);
    ~TfrmStraat() override;

    // Route n (-1: the first free one; nothing opens when none is free). Over unstored edits
    // of another route it first asks whether to store them; "Abbruch" there keeps the route
    // shown. `readOnly` opens it only to look.
    void OpenRouteEditor(int n, bool editable, bool navigation, bool readOnly = false);
    // A new route between these ends in route n (-1: the first free one); the ends go into
    // the working copy only, so "Abbruch" leaves the slot free.
    void OpenNewRouteEditor(int n, int start, bool startIsKey, int goal, bool goalIsKey,
                            bool shunting);
    // The route builder's candidate, modally and with no store slot: OK writes the fields
    // back into `candidate`, "Abbruch" leaves it. True after OK.
    bool EditCandidate(RouteRecord& candidate);

    // The route wizard behind "Wizard", and its closing on OK and "Abbruch".
    void SetWizard(std::function<void()> open, std::function<void()> close);
    // The working copy, which the route wizard edits, and the controls reloaded from it.
    RouteRecord& WorkingCopy() { return model_.Copy(); }
    void ShowRoute();
    bool ShowsShuntingRoute() const;
    int CurrentRoute() const { return model_.Index(); }

    QLabel* const lblHeader;
    QLineEdit* const edStrInEdit;
    QComboBox* const cbKnopSein1;
    QLineEdit* const edKnop1;
    QComboBox* const cbKnopSein2;
    QLineEdit* const edKnop2;
    QComboBox* const cbType;
    QLabel* const lblSeinStand;
    QComboBox* const cbSeinStand;
    QLabel* const lblSnelheid;
    QLineEdit* const edHp2Snelheid;
    QLabel* const lblKmu;
    QComboBox* const cbManier;
    QLineEdit* const edVrij;
    QCheckBox* const cbUit;
    QLabel* const lblWissels;
    QTableWidget* const vlWissels;
    QLabel* const lblFlankWissels;
    QTableWidget* const vlFlankWissels;
    QLabel* const lblDWegWissels;
    QTableWidget* const vlDWegWissels;
    QLineEdit* const edStartbaanvak;
    QCheckBox* const cbMeekleuren;
    QTableWidget* const vlBaanvakken;
    QLabel* const lblBlokDWeg;
    QTableWidget* const vlBlokDWeg;
    QLineEdit* const edGeluid;
    QLineEdit* const edMakro;
    QPushButton* const btnPrev;
    QPushButton* const btnNext;
    QPushButton* const btnOK;
    QPushButton* const btnCancel;
    QPushButton* const btnWis;
    QPushButton* const btnWizard;

  private:
    // Loads route n from the store; the fields shown then count as unstored edits' base.
    void LoadRoute(int n);
    RouteFields ReadFields() const;
    bool HasUnstoredEdits() const;
    // Asks about unstored edits before another route is shown; false to keep this one.
    bool ReleaseShownRoute();
    // Checks the fields into the copy and stores it; false after a refusal.
    bool StoreRoute();
    void Open(bool editable, bool navigation, bool readOnly);
    void Finish(int result);

    void ApplyStartKindRules();
    void ApplyAspectRules();
    void ApplyReleaseRules();
    void ApplyTypeRules(bool dropFlankRows);
    bool StartIsSbbSignal() const;

    Stores stores_;
    StraatModel model_;
    RecordNavigator* navigator_;
    std::unique_ptr<ReadOnlyMode> readOnly_;
    std::vector<GridCellCombo*> cellCombos_;
    std::function<void()> openWizard_;
    std::function<void()> closeWizard_;
    RouteFields shownFromStore_;
    RouteRecord* candidate_ = nullptr;
    bool loading_ = false;
};
