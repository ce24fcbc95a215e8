#pragma once

#include <QDialog>
#include <atomic>
#include <functional>
#include <thread>

#include "editors/LokProgModel.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "Lokprogrammierer": writes a CV of a loco decoder on the main track and reads one back
// through the RailCom reader. The station answers on a short-lived thread of the dialog, so
// the window stays live; both buttons wait for the answer, and an answer that comes after
// the dialog closed is dropped. Made at start-up, shown modally. GUI thread.
class TfrmLokProg : public QDialog {
    Q_OBJECT

  public:
    TfrmLokProg(MainTrackProgramming& station, const TLoks& locos, QWidget* parent = nullptr);
    ~TfrmLokProg() override;

    QPushButton* btnClose;
    QPushButton* btnLeesCv;
    QLineEdit* edAdres;
    QLineEdit* edCV;
    QLineEdit* edCVWaarde;
    QLabel* lblAdres;
    QGroupBox* rgLokAdres;
    QRadioButton* rbLok;
    QRadioButton* rbAdres;
    QPushButton* btnPOM;
    QLineEdit* edProgCVwaarde;

    void btnLeesCvClick();
    void btnPOMClick();
    // Whether a station's answer is still awaited, for the tests.
    bool Waiting() const { return working_.load(); }

    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void EnableForStation();
    // The typed target, or none with the refusal shown.
    std::optional<CvTarget> Target();
    // Runs `work` on the dialog's thread and shows its text when it answers.
    void RunOnThread(std::function<std::string(LokProgModel&)> work);
    void ShowAnswer(unsigned request, const QString& text);

    LokProgModel model_;
    ProgrammingAccess access_;
    std::thread worker_;
    std::atomic<bool> working_{false};
    // Counts the requests; closing counts one more, so that a late answer finds no match.
    unsigned request_ = 0;
};
