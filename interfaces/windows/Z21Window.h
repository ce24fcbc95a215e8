#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class Z21Interface;

// The Z21 window ("Roco Z21"): the station's versions, serial number, currents, track voltage
// and temperature, asked for when the window shows and at "Refresh". A failed request leaves
// what the controls showed. GUI thread only.
class TfrmZ21 : public QWidget {
  public:
    explicit TfrmZ21(Z21Interface* driver, QWidget* parent = nullptr);

    void FormShow();
    void btnRefreshClick() { FormShow(); }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QLineEdit* AddEdit(const char* name);
    QLabel* AddValue(const char* name);

    Z21Interface* driver_;
    QLineEdit* edFwVersie_;
    QLineEdit* edID_;
    QLineEdit* edXBusVersie_;
    QLineEdit* edSerienummer_;
    QLabel* lblHGStroom_;
    QLabel* lblPGStroom_;
    QLabel* lblSpanning_;
    QLabel* lblTemperatuur_;
};
