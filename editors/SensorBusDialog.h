#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "editors/SensorBusModel.h"
#include "model/LayoutNumbers.h"

class MELD;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The controls of one bus panel; those of bus 2 end in 2.
struct SensorBusWidgets {
    QGroupBox* panel;
    QComboBox* cbMeldtype;  // "keine", then the four options slots
    QLineEdit* edAantalUnits;
    QRadioButton* rbBits8;
    QRadioButton* rbBits16;
    QLineEdit* edStartmelder;
    QLineEdit* edStartadres;
    QComboBox* cbBusType;
    QLabel* lblExtra;
    QLineEdit* edLinks;
    QLineEdit* edMidden;
    QLineEdit* edRechts;
    QLabel* lblKennung;
    QLineEdit* edKennung;
};

// "Rückmeldekontakte": where the two station buses read their sensors from, and the insertion
// and removal of contacts at a decoder boundary. Made at start-up, shown without waiting; OK
// stores both buses, "Abbruch" drops every change made to them. GUI thread.
class TfrmMeld : public QDialog {
    Q_OBJECT

  public:
    struct Hooks {
        std::function<int(int slot)> stationFamily;  // protocol family of a slot, 0 none
        // The name of the station connected on a slot; empty while none is.
        std::function<std::string(int slot)> connectedStation;
        std::function<void(uint16_t flags)> markModified;
        std::function<void()> showDebounceValues;
    };
    TfrmMeld(MELD& sensors, Hooks hooks, QWidget* parent = nullptr);

    std::array<SensorBusWidgets, MELD::StationBusCount> bus;
    QLabel* const lblVerbunden;  // shown while stations are connected
    QLineEdit* const edContact;
    QRadioButton* const rbAantal8;
    QRadioButton* const rbAantal16;
    QPushButton* const btnToevoegen;
    QPushButton* const btnVerwijder;
    QPushButton* const btnFilterWaarden;
    QPushButton* const btnOK;
    QPushButton* const btnCancel;

    void btnOKClick();
    void btnToevoegenClick() { ChangeContacts(true); }
    void btnVerwijderClick() { ChangeContacts(false); }

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    SensorBusWidgets MakeBusPanel(int b);
    void FillStations();
    void ShowPanel(int b);
    void LayExtras(int b);
    SensorBusPanels TypedPanels() const;
    void ChangeContacts(bool insert);

    SensorBusModel model_;
    Hooks hooks_;
};
