#pragma once

#include <QDialog>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "model/Opties.h"
#include "model/SerialPorts.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The communication settings of one command-station slot ("Kommunikationsparameter"): port,
// baud rate, IP address, follow options, turnout pulse and the serial timing. It works on its
// own copies of the slot and of the port file's map, which the caller fills before showing and
// reads back afterwards. OK checks every field it offers and stays open with a message when
// one is out of range. GUI thread only.
class TfrmCommParm : public QDialog {
  public:
    // Looks for the station of a product family on the network and gives its address or the
    // search's "not found" text. Runs on a thread of its own.
    using IpSearch = std::function<std::string(int family)>;

    struct Environment {
        std::filesystem::path devFolder = "/dev";
        IpSearch ipSearch;  // empty: the Märklin CAN and uCon searches of the drivers
    };

    explicit TfrmCommParm(QWidget* parent = nullptr);
    TfrmCommParm(QWidget* parent, Environment environment);
    ~TfrmCommParm() override;

    StationSlot Record;
    SerialPortMap Ports;

    static constexpr const char* UsbItem = "USB (nur für LDT HSI)";
    static constexpr const char* AbsentSuffix = " (nicht angeschlossen)";

    QComboBox* PortBox() const { return cbCompoort_; }
    QComboBox* BaudBox() const { return cbBaud_; }
    QLineEdit* IpEdit() const { return edIPAdres_; }
    QPushButton* IpFindButton() const { return btnIPFind_; }
    QCheckBox* HsiOverCanBox() const { return cbCANHSI_; }
    QCheckBox* EcosExtraBox() const { return cbEcosExtCmd_; }
    QCheckBox* FollowLocosBox() const { return cbLoksVolgen_; }
    QCheckBox* FollowTurnoutsBox() const { return cbWisselsVolgen_; }
    QLineEdit* PulseEdit() const { return edWisselTijd_; }
    QCheckBox* CtsBox() const { return cbCTS_; }
    QLineEdit* TimeoutEdit() const { return edTimeOut_; }
    QLineEdit* GapEdit() const { return edTussentijd_; }
    QComboBox* StopBitsBox() const { return cbStopbits_; }
    QPushButton* DefaultsButton() const { return btnStandaard_; }
    QPushButton* OkButton() const { return btnOk_; }

    void btnOkClick();
    void btnStandaardClick();
    void btnIPFindClick();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // What one item of the port list stands for.
    struct PortChoice {
        enum Kind { None, Device, Absent, Usb } kind;
        std::string device;  // Device and Absent
        int port = 0;        // Absent: the number the record keeps
    };

    void FillPorts();
    void ShowRecord();
    void EnableForProduct();
    // Checks every offered field and stores them all; false (with the message shown) when one
    // is refused, leaving the record and the map as they were.
    bool StoreControls();
    // The number of the port file for `device`: the one that names it already, else the lowest
    // free one; 0 when every number is taken.
    int PortNumberFor(const std::string& device) const;
    void ShowSearchResult(const QString& text);

    Environment environment_;
    std::vector<PortChoice> portChoices_;
    std::thread search_;

    QComboBox* cbCompoort_;
    QLabel* lblCompoort_;
    QComboBox* cbBaud_;
    QLabel* lblBaud_;
    QLineEdit* edIPAdres_;
    QLabel* lblIPAdres_;
    QPushButton* btnIPFind_;
    QCheckBox* cbCANHSI_;
    QCheckBox* cbEcosExtCmd_;
    QCheckBox* cbLoksVolgen_;
    QCheckBox* cbWisselsVolgen_;
    QLineEdit* edWisselTijd_;
    QLabel* lblWisselTijd_;
    QGroupBox* gbErweitert_;
    QCheckBox* cbCTS_;
    QLineEdit* edTimeOut_;
    QLineEdit* edTussentijd_;
    QComboBox* cbStopbits_;
    QPushButton* btnStandaard_;
    QPushButton* btnOk_;
    QPushButton* btnCancel_;
};

// Edits one slot of the options through the dialog, as the options dialog's slot buttons do:
// the slot and the port map are copied in and back, and a changed map is written to
// `portFile`; a failed write is shown and keeps the file as it was. True when the dialog was
// confirmed.
bool EditStationSlot(TfrmCommParm& dialog, StationSlot& slot, SerialPortMap& ports,
                     const std::filesystem::path& portFile);
