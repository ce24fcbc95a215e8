#pragma once

#include <QDialog>
#include <array>
#include <functional>

#include "editors/LokSnelheidModel.h"

class QButtonGroup;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTableWidget;

// "Geschwindigkeitskennlinie": one direction of a loco's speed profile as bars drawn by hand
// and, in the detail panel, as a grid of every entry with its measured mark. It edits a copy;
// OK stores it, "Abbruch" and the close box drop it. GUI thread.
class TfrmLokSnelheid : public QDialog {
    Q_OBJECT

  public:
    // `measure` shows the speed measuring window modally on a loco.
    TfrmLokSnelheid(TLoks& locos, std::function<void(int loco)> measure,
                    QWidget* parent = nullptr);

    // The loco to edit, before showing (the form's tag).
    void SetLoco(int loco) { loco_ = loco; }
    const LokSnelheidModel& Model() const { return model_; }

    std::array<QScrollBar*, LokSnelheidModel::BarCount> bars;
    QLabel* const lblMaxSnelheid;
    QLabel* const lblSnelheid60;
    QLabel* const lblSnelheid30;
    QLabel* const lblSnelheidsstap;
    QLineEdit* const edSneldheid;
    QPushButton* const btnDetail;
    QFrame* const bvlDetail;
    QTableWidget* const sgStappen;
    QRadioButton* const rbIJkenAan;
    QRadioButton* const rbIJkenUit;
    QPushButton* const btnInmeten;
    QPushButton* const btnLineair;
    QRadioButton* const rbAchteruit;
    QRadioButton* const rbVooruit;
    QPushButton* const btnCopy;
    QPushButton* const btnOK;
    QPushButton* const btnAnnuleer;

    // Bar 1 to 16 at this km/h, as the user moves it.
    void SetBar(int bar, int kmh);
    // The km/h a bar shows.
    int BarValue(int bar) const;
    int Direction() const;

    void btnOKClick();
    void btnLineairClick();
    void btnCopyClick();
    void btnDetailClick();
    void btnInmetenClick();

  protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

  private:
    // The copy's direction into the bars and the grid.
    void LoadView();
    void BarAangepast(int bar);
    void GridTyped(int row, int column);
    void DirectionSwitched();
    void ShowDetail();
    std::vector<LokSnelheidModel::Row> GridRows() const;
    bool StoreGrid(int direction);
    void PlaceMark(QLabel* label, int kmh, int lowest);

    TLoks& locos_;
    std::function<void(int)> measure_;
    LokSnelheidModel model_;
    QButtonGroup* directions_;
    int loco_ = 0;
    int shownDirection_ = 0;
    bool detail_ = false;
    bool loading_ = false;
};
