#pragma once

#include <QWidget>

class QLineEdit;
class QListWidget;
class QPushButton;
class TEcos;
class TLoks;

// The ECoS station's window: its system information, its loco list beside the system's, and
// the moves between the two. Works on the process's ECoS connection (EcosDriver) and the loco
// list. The station is read when the window is shown and by "Lokliste lesen", never while
// painting, so a failing station shows one box per read. GUI thread.
class TfrmEcos : public QWidget {
  public:
    explicit TfrmEcos(TLoks& locos, QWidget* parent = nullptr);

    // The handlers, by the names the window's controls call.
    void FormShow();
    void btnLeesLoksClick();
    void btnToEcosClick();
    void btnToQrlxClick();
    void btnDeleteClick();
    void lbLokLijstQrlxEnter();
    void lbLokLijstEcosEnter();
    void BitBtn1Click() { close(); }

    QLineEdit* edSysteem;
    QLineEdit* edProtokol;
    QLineEdit* edApplikation;
    QLineEdit* edHardware;
    QListWidget* lbLokLijstQrlx;
    QListWidget* lbLokLijstEcos;
    QPushButton* btnLeesLoks;
    QPushButton* btnToEcos;
    QPushButton* btnToQrlx;
    QPushButton* btnDelete;
    QPushButton* BitBtn1;

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The connection while a family-6 station is connected; null otherwise.
    TEcos* Station() const;
    // Shows the system information and the system's locos; false after a failure, shown in a
    // box.
    bool ShowInfo();
    void FillSystemList();
    // Reads the station's list into lbLokLijstEcos; false after a failure, shown in a box.
    bool ReadStationList();

    TLoks& locos_;
    int slot_ = -1;
};
