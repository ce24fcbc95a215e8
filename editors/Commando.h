#pragma once

#include <QDialog>
#include <functional>

#include "editors/CommandoModel.h"

class MELD;
class QLabel;
class QLineEdit;
class QPushButton;

// "Kommando": a typed sensor report, to try blocks and routes without a command station. Made
// at start-up and shown without waiting (Alt+C). GUI thread.
class TfrmCommando : public QDialog {
    Q_OBJECT

  public:
    TfrmCommando(MELD& sensors, std::function<bool()> networkClient, QWidget* parent = nullptr);

    QLineEdit* const edCmd;
    QLabel* const Label1;
    QPushButton* const btnGo;  // the default button: Enter runs the command

    // Runs the command in edCmd; the text stays. A refusal is shown and changes nothing.
    void btnGoClick();

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    CommandoModel model_;
};
