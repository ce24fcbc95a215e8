#pragma once

#include <QWidget>

#include "editors/ZoekenModel.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "Suchen": a free group of four accessory decoder addresses with its decoder's switch
// setting, and where one turnout or signal is used. A tool window made at start-up; the
// address table is built anew each time it is shown. GUI thread.
class TfrmZoeken : public QWidget {
    Q_OBJECT

  public:
    explicit TfrmZoeken(QWidget* parent = nullptr);

    QLineEdit* const edAdres;
    QLineEdit* const edSchakelaars;
    QPushButton* const btnZoek;
    QLineEdit* const edMgnArtikel;
    QPushButton* const btnMgnArtikel;
    QPlainTextEdit* const mmoMgnArtikel;
    QPushButton* const btnOK;

    // The first address (0-based) of the group on show.
    int Current() const { return current_; }

    void btnZoekClick();
    void edAdresChange();
    void btnMgnArtikelClick();

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void ShowGroup();
    void ShowSwitchSetting(int address);

    ZoekenModel model_;
    int current_ = 0;
};
