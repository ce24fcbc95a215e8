#pragma once

#include <QWidget>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "interfaces/UconDriver.h"

class QLabel;
class QPushButton;
class QTableWidget;

// "LS Digital uCon System": the version of the uCon and a grid of its boosters (outputs,
// voltage, currents) and RailSpeed modules; the selected booster output is switched with
// "Einschalten"/"Ausschalten". The station is asked when the window shows, at "Refresh" and
// after switching, on a worker thread of the window's own, never while it paints; one request
// runs at a time. GUI thread.
class Tfrm_uCon : public QWidget {
  public:
    static constexpr int ColumnCount = 8;
    static constexpr int StateAColumn = 3;
    static constexpr int StateBColumn = 4;

    explicit Tfrm_uCon(UconStation& station, QWidget* parent = nullptr);
    ~Tfrm_uCon() override;

    void btnRefreshClick();
    void btnAanUitClick();
    // True while a request to the station runs.
    bool IsAsking() const { return asking_.load(); }

    QLabel* imgMaster = nullptr;
    QLabel* imgBooster = nullptr;
    QLabel* imgRailSpeed = nullptr;
    QLabel* lblVersie = nullptr;
    QTableWidget* sgBoosters = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnRefresh = nullptr;
    QPushButton* btnAanUit = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // What one round of requests found.
    struct Answers {
        QString version;
        bool valuesRead = false;
        std::vector<UconBooster> boosters;
        std::vector<int16_t> modules;
    };

    // Runs `first` and then a refresh on the worker; the grid follows on the GUI thread.
    void Ask(std::function<void()> first);
    void ShowAnswers(const Answers& answers);
    void sgBoostersSelectCell(int row, int column);
    // The booster of a grid row, null for any other row.
    const UconBooster* BoosterOfRow(int row) const;

    UconStation& station_;
    std::vector<UconBooster> boosters_;  // as the grid shows them
    std::atomic<bool> asking_{false};
    std::thread worker_;
};
