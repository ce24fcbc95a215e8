#pragma once

#include <QDialog>
#include <array>
#include <string>
#include <vector>

class QCheckBox;
class QPushButton;

// The logging dialog: switches the log on with the checked categories, or off.
class TdlgLogging : public QDialog {
    Q_OBJECT

  public:
    // `stationNames` gives the connected command stations for the log's header.
    explicit TdlgLogging(std::array<std::string, 4> stationNames = {}, QWidget* parent = nullptr);

    QCheckBox* CategoryBox(uint32_t bit) const;
    QPushButton* OnButton() const { return btnAan_; }
    QPushButton* OffButton() const { return btnUit_; }

    void btnAanClick();
    void btnUitClick();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    std::array<std::string, 4> stationNames_;
    std::vector<std::pair<uint32_t, QCheckBox*>> boxes_;
    QPushButton* btnAan_;
    QPushButton* btnUit_;
};
