#pragma once

#include <QDialog>

class QTableWidget;
class TTeksten;

// The texts window: every layout text as a list, edited in place. OK stores them all; closing
// otherwise keeps the texts as they were. GUI thread only.
class TfrmTekst : public QDialog {
    Q_OBJECT

  public:
    explicit TfrmTekst(TTeksten& texts, QWidget* parent = nullptr);

    QTableWidget* Grid() const { return StringGrid1_; }
    void btnOKClick();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    TTeksten& texts_;
    QTableWidget* StringGrid1_;
};
