#pragma once

#include <QDialog>
#include <array>

#include "editors/MultitractieModel.h"

class QLabel;
class QLineEdit;
class QPushButton;

// "Vorspann": the locos that follow a leader in multiple traction, four at a time; more show
// as "+ n weitere" and are cleared with the others on OK. The close box stores nothing. GUI
// thread.
class TfrmMultitractie : public QDialog {
    Q_OBJECT

  public:
    explicit TfrmMultitractie(TLoks& locos, QWidget* parent = nullptr);

    // The leader, before showing.
    void SetLeader(int leader) { leader_ = leader; }
    // Modally at that corner (global coordinates) on the leader.
    void Open(int leader, QPoint corner);

    QPushButton* const btnClose;
    std::array<QLineEdit*, MultitractieModel::Fields> edLok;
    std::array<QPushButton*, MultitractieModel::Fields> clearButtons;
    QLabel* const lblMore;

    void btnCloseClick();

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    MultitractieModel model_;
    int leader_ = 0;
};
