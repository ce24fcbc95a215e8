/*
 * Shows the program's locos beside those of a connected ECoS station, copies selected ones either
 * way and deletes them from the station. Each show runs FormShow, which looks up the station's
 * slot; the button handlers then ask Station() again and do nothing if it yields null. Rows of
 * both lists double as indices into their sources, so a list is refilled after its source was
 * changed. A station call that returns nonzero shows one box with the station's error text and
 * ends the action.
 */
#include "interfaces/windows/Ecosform.h"

#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "interfaces/Ecos.h"
#include "interfaces/Interface.h"
#include "interfaces/StationTypes.h"
#include "model/MessageBoxes.h"
#include "operation/Lok.h"
#include "ui/Dpi.h"

namespace {

QListWidget* MultiSelectList(QWidget* parent) {
    auto* list = new QListWidget(parent);
    // A click toggles its row without clearing the others, so one button press can handle several
    // locos.
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    return list;
}

}  // namespace

TfrmEcos::TfrmEcos(TLoks& locos, QWidget* parent) : QWidget(parent), locos_(locos) {
    setWindowTitle("Ecos");
    edSysteem = new QLineEdit(this);
    edProtokol = new QLineEdit(this);
    edApplikation = new QLineEdit(this);
    edHardware = new QLineEdit(this);
    lbLokLijstQrlx = MultiSelectList(this);
    lbLokLijstEcos = MultiSelectList(this);
    btnLeesLoks = new QPushButton("Lokliste lesen", this);
    btnToEcos = new QPushButton("> >", this);
    btnToQrlx = new QPushButton("< <", this);
    btnDelete = new QPushButton("Löschen", this);
    BitBtn1 = new QPushButton("&Schliessen", this);
    // FormShow leaves this button out of its loops; it stays disabled until the station's list
    // gets the focus.
    btnDelete->setEnabled(false);

    auto* info = new QFormLayout;
    info->addRow("System", edSysteem);
    info->addRow("Protokoll", edProtokol);
    info->addRow("Applikation", edApplikation);
    info->addRow("Hardware", edHardware);
    auto* moves = new QVBoxLayout;
    for (QPushButton* button : {btnLeesLoks, btnToEcos, btnToQrlx, btnDelete}) moves->addWidget(button);
    moves->addStretch();
    auto* lists = new QGridLayout;
    lists->addWidget(new QLabel("Loks in Quorailix", this), 0, 0);
    lists->addWidget(new QLabel("Loks in Ecos", this), 0, 2);
    lists->addWidget(lbLokLijstQrlx, 1, 0);
    lists->addLayout(moves, 1, 1);
    lists->addWidget(lbLokLijstEcos, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(info);
    layout->addLayout(lists);
    layout->addWidget(BitBtn1, 0, Qt::AlignRight);

    connect(btnLeesLoks, &QPushButton::clicked, this, [this] { btnLeesLoksClick(); });
    connect(btnToEcos, &QPushButton::clicked, this, [this] { btnToEcosClick(); });
    connect(btnToQrlx, &QPushButton::clicked, this, [this] { btnToQrlxClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    // The filters deliver the FocusIn events by which eventFilter switches the buttons.
    lbLokLijstQrlx->installEventFilter(this);
    lbLokLijstEcos->installEventFilter(this);
}

void TfrmEcos::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

bool TfrmEcos::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        if (watched == lbLokLijstQrlx) lbLokLijstQrlxEnter();
        if (watched == lbLokLijstEcos) lbLokLijstEcosEnter();
    }
    // The focus change is only observed; the base class's answer lets the list handle the event as
    // usual.
    return QWidget::eventFilter(watched, event);
}

// Reads the slot anew at each call, because the station found by FormShow may have gone or been
// replaced since. The driver pointer is a separate global and can itself be null, so callers test
// the result even when a slot was found.
TEcos* TfrmEcos::Station() const {
    if (slot_ < 0) return nullptr;
    TInterface* station = Interface[static_cast<size_t>(slot_)].load();
    return station != nullptr && station->Family() == FAMILY_ECOS ? EcosDriver.load() : nullptr;
}

void TfrmEcos::FormShow() {
    // Forgets the slot of an earlier show first, so that a station no longer there leaves -1 and
    // the three buttons disabled.
    slot_ = -1;
    resize(ScaleByDpi(444), ScaleByDpi(460));
    for (QPushButton* button : {btnLeesLoks, btnToEcos, btnToQrlx}) button->setEnabled(false);
    for (int slot = 0; slot < StationSlotCount; ++slot) {
        TInterface* station = Interface[static_cast<size_t>(slot)].load();
        if (station != nullptr && station->Family() == FAMILY_ECOS) {
            slot_ = slot;
            // With several matching slots the first one wins.
            break;
        }
    }
    if (slot_ >= 0)
        for (QPushButton* button : {btnLeesLoks, btnToEcos, btnToQrlx}) button->setEnabled(true);
    // This reads the information and fills the system's list; the station's locos are left to
    // ReadStationList.
    ShowInfo();
}

// The edits are emptied before the query, so values of an earlier read never stand beside a
// failure. A missing connection is told in the System edit without a box; only a failed query
// opens one. The system's list is filled after success alone.
bool TfrmEcos::ShowInfo() {
    TEcos* ecos = Station();
    edProtokol->clear();
    edApplikation->clear();
    edHardware->clear();
    if (ecos == nullptr) {
        edSysteem->setText("Keine Verbindung");
        return false;
    }
    EcosInfo info;
    const int result = ecos->GetInfo(info);
    if (result != 0) {
        edSysteem->clear();
        ShowErrorFmt("Sysinfo: %d (%s)", result, ecos->GetErrorText().c_str());
        return false;
    }
    edSysteem->setText(QString::fromStdString(info.System));
    edProtokol->setText(QString::fromStdString(info.Protocol));
    edApplikation->setText(QString::fromStdString(info.Application));
    edHardware->setText(QString::fromStdString(info.Hardware));
    FillSystemList();
    return true;
}

void TfrmEcos::FillSystemList() {
    lbLokLijstQrlx->clear();
    // Row n is loco n, which btnToEcosClick relies on when it passes the row to the loco list;
    // sorting or filtering here would break that.
    for (int loco = 0; loco < locos_.GetUsedCount(); ++loco)
        lbLokLijstQrlx->addItem(QString::fromStdString(locos_.FormatLocoLabel(loco)));
}

bool TfrmEcos::ReadStationList() {
    TEcos* ecos = Station();
    // Cleared before the null test, so that no rows of a vanished station remain.
    lbLokLijstEcos->clear();
    if (ecos == nullptr) return false;
    const int result = ecos->QueryLocos();
    if (result != 0) {
        ShowErrorFmt("Sysinfo: %d (%s)", result, ecos->GetErrorText().c_str());
        return false;
    }
    std::string label;
    // The station's list has no count here: the first position without a label ends it. The row
    // equals the position, as LocoAt and DeleteLoco expect.
    for (int position = 0; ecos->FormatLocoLabel(position, label); ++position)
        lbLokLijstEcos->addItem(QString::fromStdString(label));
    return true;
}

void TfrmEcos::btnLeesLoksClick() {
    // A station that does not answer shows its one box.
    if (ShowInfo()) ReadStationList();
}

void TfrmEcos::btnToEcosClick() {
    TEcos* ecos = Station();
    if (ecos == nullptr) return;
    for (int row = 0; row < lbLokLijstQrlx->count(); ++row) {
        if (!lbLokLijstQrlx->item(row)->isSelected()) continue;
        // The first failure ends the loop; nothing undoes the locos created before it.
        const int result = ecos->CreateLoco(locos_.GetLocoName(row), locos_.GetLocoAddress(row),
                                            locos_.GetSpeedStepKind(row));
        if (result != 0) {
            ShowErrorFmt("Lok anlegen: %d (%s)", result, ecos->GetErrorText().c_str());
            return;
        }
    }
    // Read back from the station, so that the rows match its positions again, new locos included.
    ReadStationList();
}

void TfrmEcos::btnToQrlxClick() {
    TEcos* ecos = Station();
    if (ecos == nullptr) return;
    for (int row = 0; row < lbLokLijstEcos->count(); ++row) {
        if (!lbLokLijstEcos->item(row)->isSelected()) continue;
        const EcosLocoEntry entry = ecos->LocoAt(row);
        // The station's protocol is converted to the loco list's own code before the loco is
        // added.
        locos_.AddLoco(entry.Name, entry.Address, EcosProtocolCode(entry.Protocol));
    }
    // Refilled after the loop, so the new locos appear at their own indices; the station's list
    // has not changed and keeps its selection.
    FillSystemList();
}

void TfrmEcos::btnDeleteClick() {
    TEcos* ecos = Station();
    if (ecos == nullptr) return;
    for (int row = 0; row < lbLokLijstEcos->count(); ++row) {
        if (!lbLokLijstEcos->item(row)->isSelected()) continue;
        const int result = ecos->DeleteLoco(row);
        if (result != 0) {
            ShowErrorFmt("Lok löschen: %d (%s)", result, ecos->GetErrorText().c_str());
            return;
        }
    }
    ReadStationList();
}

// The list entered last decides what can be done: from here locos can only go to the station. The
// button is enabled even without a station, in which case its handler returns on the null from
// Station().
void TfrmEcos::lbLokLijstQrlxEnter() {
    btnToEcos->setEnabled(true);
    btnToQrlx->setEnabled(false);
    btnDelete->setEnabled(false);
}

// The counterpart: the station's locos can be copied to the system or deleted.
void TfrmEcos::lbLokLijstEcosEnter() {
    btnToQrlx->setEnabled(true);
    btnDelete->setEnabled(true);
    btnToEcos->setEnabled(false);
}
