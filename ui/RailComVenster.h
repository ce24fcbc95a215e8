#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>

#include "interfaces/RailComProtocol.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TBLOKKEN;
class TfrmVraagNummer;

// "RailCom": which block each detector of the RailCom unit reports to, and whether it also
// raises the block's occupancy; ten detectors a page. OK stores them in the blocks and marks
// the layout modified. "Programmieren" gives the unit's
// detector a number. Row k stands for detector k + 1; detectors 1..27 are used, the row of 28
// stays disabled. GUI thread.
class TfrmRailCom : public QDialog {
  public:
    static constexpr int RowsPerPage = 10;
    static constexpr int LastPage = 2;
    static constexpr int RowCount = railcom::DetectorCount;

    // Gives the unit's detector that number; it reports a port that fails itself.
    using Programmer = std::function<void(int detector)>;

    TfrmRailCom(TBLOKKEN& blocks, TfrmVraagNummer& prompt, Programmer program,
                std::function<void()> markModified, QWidget* parent = nullptr);

    int Page() const { return page_; }

    std::array<QLabel*, RowsPerPage> lblRC{};
    std::array<QLineEdit*, RowsPerPage> edRC{};
    std::array<QCheckBox*, RowsPerPage> cbRC{};
    QPushButton* bntOK = nullptr;
    QPushButton* BtnAnnuleer = nullptr;
    QPushButton* btnVorig = nullptr;
    QPushButton* btnVolgend = nullptr;
    QPushButton* btnProgrammeer = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void ShowPage();
    void ReadPage();
    void TurnPage(int step);
    void bntOKClick();
    void btnProgrammeerClick();

    TBLOKKEN& blocks_;
    TfrmVraagNummer& prompt_;
    const Programmer program_;
    const std::function<void()> markModified_;
    int page_ = 0;
    std::array<int16_t, RowCount> block_{};
    std::array<bool, RowCount> occupancy_{};
};
