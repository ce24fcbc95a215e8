#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <QWidget>

#include "interfaces/SxInterface.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The text of an RMX950 list operation's failure code; codes without an RMX950 text get
// "keine Antwort" (258) or the system's error text.
std::string RmxFailureText(int code);

// The settings window of a Selectrix station ("Selectrix"): the track format of the FCC and
// the ZS2, and on the RMX950 the system's locos beside the station's loco list, with transfer
// both ways and deletion from the station. The requests to the station run on a worker while
// the buttons are disabled, so that the window never waits for the station. GUI thread.
class TfrmSelectrix : public QWidget {
  public:
    explicit TfrmSelectrix(SxInterface& driver, QWidget* parent = nullptr);
    ~TfrmSelectrix() override;

    // Whether a request to the station is running.
    bool Busy() const { return worker_.joinable() && !workerDone_; }

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The result of a worker's request and what the GUI thread does with it.
    struct Outcome {
        int result = 0;
        std::string failedOperation;  // "Lok anlegen" and the like, for the error box
        std::string formatText;
        bool listRead = false;
        std::vector<RmxLocoEntry> list;
    };
    void FormShow();
    void RebuildSystemList();
    void ShowStationList(const std::vector<RmxLocoEntry>& list);
    void btnChangeRailFormatClick();
    void lbLokLijstQrlxEnter();
    void lbLokLijstCentraleEnter();
    void btnLeesLoksClick();
    void btnToQrlxClick();
    void btnToCentraleClick();
    void btnDeleteClick();
    // Runs `work` on the worker; `Finish` takes its outcome on the GUI thread.
    void RunOnWorker(std::function<Outcome()> work);
    void Finish(const Outcome& outcome);
    // Reads the station's list into the outcome.
    Outcome ReadList();

    SxInterface& driver_;
    std::vector<RmxLocoEntry> stationList_;  // the rows of lbLokLijstCentrale

    QPushButton* btnClose = nullptr;
    QLineEdit* edRailformaat = nullptr;
    QLabel* lblGleisformat = nullptr;
    QPushButton* btnChangeRailFormat = nullptr;
    QLabel* lblLoklijstTitel1 = nullptr;
    QLabel* lblLoklijstTitel2 = nullptr;
    QListWidget* lbLokLijstQrlx = nullptr;
    QListWidget* lbLokLijstCentrale = nullptr;
    QPushButton* btnToQrlx = nullptr;
    QPushButton* btnToCentrale = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnLeesLoks = nullptr;

    std::thread worker_;
    std::atomic<bool> workerDone_{true};
    std::vector<std::pair<QPushButton*, bool>> enabledBeforeWork_;
};
