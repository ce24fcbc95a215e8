#pragma once

#include <QDialog>
#include <functional>

#include "editors/RijwegBouwModel.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// "Fahrstrassen": the routes the track plan offers from one signal or key, found by a search,
// looked through, edited, dropped and saved one by one or all at once. Non-modal, one
// instance for the run of the program. GUI thread.
class TfrmRijwegBouw : public QDialog {
    Q_OBJECT

  public:
    struct Stores {
        RIJWEGEN& routes;
        const WISSELS& turnouts;
        RijwegBouwModel::Finder search;
        std::function<int()> labelKind;  // how signals are labelled, as in the track windows
        std::function<void()> markLayoutModified;
        // "Bearbeiten": the candidate in the route editor; true when it was changed.
        std::function<bool(RouteRecord&)> editCandidate;
    };

    explicit TfrmRijwegBouw(Stores stores, QWidget* parent = nullptr);
    ~TfrmRijwegBouw() override;

    // The builder from this signal (a turnout-store element) or key, shown non-modally.
    void OpenRouteBuilder(int element, bool startIsSignal);

    const RijwegBouwModel& Model() const { return model_; }

    QLabel* const lblSeinTitel;
    QLineEdit* const edSein;
    QLabel* const lblSeinNaam;
    QPushButton* const btnZoekTrein;
    QPushButton* const btnZoekRangeer;
    QLabel* const lblRijwegtype;
    QTableWidget* const sgRijweglijst;
    QPushButton* const btnEdit;
    QPushButton* const btnWis;
    QPushButton* const btnOpslaan;
    QPushButton* const btnOpslaanAlle;
    QPushButton* const btnClose;

  private:
    void Search(bool shunting);
    // The grid: the heading row, then one row per candidate.
    void ShowCandidates();
    // The candidate of the selected row; -1 on the heading row or past the end.
    int SelectedCandidate() const;

    Stores stores_;
    RijwegBouwModel model_;
};
