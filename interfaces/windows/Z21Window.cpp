/*
 * Displays what the Z21 driver reports, in read-only controls. Showing the window and pressing the
 * refresh button both lead to FormShow, which makes two requests in turn, first for the versions
 * and then for the system state, and fills each group of controls only after its request returned
 * 0. The requests are called directly on the GUI thread, so the window waits until they return.
 */
#include "interfaces/windows/Z21Window.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>

#include "interfaces/Z21Interface.h"

namespace {

constexpr int Z21Id = 0x12;

}  // namespace

// AddEdit and AddValue can run in the initialiser list because the QWidget base, which they use as
// parent, is built before the members.
TfrmZ21::TfrmZ21(Z21Interface* driver, QWidget* parent)
    : QWidget(parent, Qt::Tool),
      driver_(driver),
      edFwVersie_(AddEdit("edFwVersie")),
      edID_(AddEdit("edID")),
      edXBusVersie_(AddEdit("edXBusVersie")),
      edSerienummer_(AddEdit("edSerienummer")),
      lblHGStroom_(AddValue("lblHGStroom")),
      lblPGStroom_(AddValue("lblPGStroom")),
      lblSpanning_(AddValue("lblSpanning")),
      lblTemperatuur_(AddValue("lblTemperatuur")) {
    setWindowTitle("Roco Z21");
    auto* versions = new QFormLayout;
    versions->addRow("X-Bus Version", edXBusVersie_);
    versions->addRow("ID", edID_);
    versions->addRow("Seriennummer", edSerienummer_);
    versions->addRow("Firmware Version", edFwVersie_);
    auto* readings = new QFormLayout;
    readings->addRow(new QLabel("Z21", this));
    readings->addRow("Hauptgleis", lblHGStroom_);
    readings->addRow("Proggleis", lblPGStroom_);
    readings->addRow("Temperatur", lblTemperatuur_);
    readings->addRow("Spannung", lblSpanning_);
    auto* refresh = new QPushButton("Refresh", this);
    refresh->setObjectName("btnRefresh");
    auto* close = new QPushButton("Close", this);
    close->setObjectName("btnClose");
    connect(refresh, &QPushButton::clicked, this, [this] { btnRefreshClick(); });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(refresh);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(versions);
    layout->addLayout(readings);
    layout->addLayout(buttons);
}

QLineEdit* TfrmZ21::AddEdit(const char* name) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    return edit;
}

QLabel* TfrmZ21::AddValue(const char* name) {
    auto* label = new QLabel(this);
    label->setObjectName(name);
    return label;
}

void TfrmZ21::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void TfrmZ21::FormShow() {
    // CreateStationWindow passes null when the driver is of another type; the controls then stay
    // empty.
    if (driver_ == nullptr) return;
    std::string version;
    // The text itself is not shown; the call has to succeed before the driver's single values are
    // read.
    if (driver_->GetVersionText(version) != 0) return;
    const int firmware = driver_->FirmwareVersion();
    // The number holds major * 100 + minor: 143 becomes "1.43".
    edFwVersie_->setText(QString("%1.%2").arg(firmware / 100).arg(firmware % 100));
    edID_->setText(driver_->StationId() == Z21Id ? "Z21" : "Unbekannt");
    const int xBus = driver_->XBusVersion();
    // Major and minor sit in the high and low four bits: 0x36 is 54, which becomes "3.6".
    edXBusVersie_->setText(QString("%1.%2").arg(xBus / 16).arg(xBus % 16));
    edSerienummer_->setText(QString::number(driver_->SerialNumber()));
    // On failure the versions above are already new, while the readings keep their earlier texts.
    if (driver_->RequestSystemState() != 0) return;
    lblHGStroom_->setText(QString::number(driver_->MainCurrent()) + " mA");
    lblPGStroom_->setText(QString::number(driver_->ProgrammingCurrent()) + " mA");
    // Scaled down by 1000 and shown with two decimals: 18250 becomes "18.25 V".
    lblSpanning_->setText(QString::number(driver_->TrackVoltage() / 1000.0, 'f', 2) + " V");
    lblTemperatuur_->setText(QString::number(driver_->Temperature()) + " °C");
}
