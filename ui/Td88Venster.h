#pragma once

#include <QDialog>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class TD88;

// "LDT TD-88": whether the TD-88 train numbers are read and the feedback input where their
// two bytes start. OK stores both in the layout and marks it modified. GUI thread.
class TfrmTD88 : public QDialog {
  public:
    // The highest start bit whose two bytes lie within the feedback bytes.
    static constexpr int HighestStartBit = 2064;

    TfrmTD88(TD88& input, std::function<void()> markModified, QWidget* parent = nullptr);

    QCheckBox* cbEnbled = nullptr;
    QLineEdit* edStartBit = nullptr;
    QPushButton* btnOK = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void btnOKClick();

    TD88& input_;
    const std::function<void()> markModified_;
};
