#pragma once

#include <QDialog>

#include "editors/DebounceModel.h"

class MELD;
class QPushButton;
class QTableWidget;

// "Entprellungszeiten": the debounce time of every sensor of the configured buses, in 100 ms
// steps, an empty cell for the options' default. OK stores, any other close stores nothing.
// Made at start-up, shown without waiting by the sensor-bus dialog. GUI thread.
class TfrmFilterWaarden : public QDialog {
    Q_OBJECT

  public:
    explicit TfrmFilterWaarden(MELD& sensors, QWidget* parent = nullptr);

    QTableWidget* const sgFilterWaarden;  // "Melder", "Zeit * 100 ms"
    QPushButton* const btnClose;

    void btnCloseClick();

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    DebounceModel model_;
};
