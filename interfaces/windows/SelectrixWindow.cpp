/*
 * Builds the settings window for three kinds of Selectrix station and carries its requests to the
 * driver. FormShow asks the driver for its subtype and shows either the track format controls or
 * the two loco lists. Each click that needs the station passes a function to RunOnWorker, which
 * disables the buttons and runs it on a thread. That function touches no widgets; it fills an
 * Outcome, which is queued back to the GUI thread, where Finish updates the window. Only one
 * request runs at a time. The rows of the station list and stationList_ must match, since
 * selections are looked up by row number.
 */
#include "interfaces/windows/SelectrixWindow.h"

#include <array>
#include <cstring>

#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "model/MainWindowInterface.h"
#include "model/MessageBoxes.h"
#include "operation/Lok.h"
#include "ui/Dpi.h"

namespace {

constexpr int FormWidth = 520;
constexpr int FormHeight = 400;
constexpr int CloseButtonAboveBottom = 65;

// The index is the failure code, so the order of the texts must not change: code 8 gives
// "Steuerkanäle belegt".
const std::array<const char*, 10> RmxFailureTexts = {
    "Erfolg",
    "unbekannter Opcode",
    "kein RMX-Kanal",
    "Loknummer nicht in Datenbank",
    "Eingabefehler",
    "Mode ungleich 0x01",
    "RMX-Anforderung ZE Aus",
    "Eingabe Lokomotiven Datenbank voll",
    "Steuerkanäle belegt",
    "falsche Checksumme",
};

// The loco store's speed-step kind for an RMX950 format.
int SpeedStepKindOfFormat(int format) {
    // Only the listed formats have a kind of their own; each other value, known or not, counts as
    // Selectrix. Format 13 gives STEPS_DCC28, format 8 gives STEPS_SELECTRIX.
    switch (format) {
        case 7: return STEPS_SX127;
        case 9:
        case 10: return STEPS_DCC14;
        case 12:
        case 13: return STEPS_DCC28;
        case 15:
        case 16: return STEPS_DCC128;
        default: return STEPS_SELECTRIX;
    }
}

// A fixed-pitch font keeps the padded columns that ShowStationList formats aligned. The style hint
// asks for another monospace font where Courier New is not installed.
QFont ListFont() {
    QFont font("Courier New");
    font.setPixelSize(11);
    font.setStyleHint(QFont::Monospace);
    return font;
}

QLabel* BoldLabel(QWidget* parent, const char* name, const char* text, int pixels) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setBold(true);
    font.setPixelSize(pixels);
    label->setFont(font);
    return label;
}

QPushButton* Button(QWidget* parent, const char* name, const char* text) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(name);
    return button;
}

QListWidget* LocoList(QWidget* parent, const char* name) {
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    // In this mode a click toggles one row and leaves the others selected, so several locos can be
    // transferred or deleted in one go.
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    list->setFont(ListFont());
    return list;
}

}  // namespace

// Codes 0 to 9 index the table and 258 has its own text. Anything else, negative codes included,
// is taken as a system error number: 9 gives "falsche Checksumme", 10 already goes to strerror.
std::string RmxFailureText(int code) {
    if (code >= 0 && code < static_cast<int>(RmxFailureTexts.size())) return RmxFailureTexts[code];
    if (code == 258) return "keine Antwort";
    return std::strerror(code);
}

TfrmSelectrix::TfrmSelectrix(SxInterface& driver, QWidget* parent)
    : QWidget(parent), driver_(driver) {
    setObjectName("frmSelectrix");
    setWindowTitle("Selectrix");
    QFont font = this->font();
    font.setPixelSize(11);
    setFont(font);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, Qt::darkBlue);
    setPalette(colours);

    btnClose = Button(this, "btnClose", "OK");
    btnClose->setGeometry(416, 336, 75, 25);
    edRailformaat = new QLineEdit(" ", this);
    edRailformaat->setObjectName("edRailformaat");
    edRailformaat->setGeometry(24, 28, 273, 21);
    lblGleisformat = BoldLabel(this, "lblGleisformat", "Gleisformat (FCC Zentrale):", 16);
    lblGleisformat->setGeometry(24, 4, 223, 20);
    btnChangeRailFormat = Button(this, "btnChangeRailFormat", "Ändern");
    btnChangeRailFormat->setGeometry(304, 28, 75, 25);
    lblLoklijstTitel1 = BoldLabel(this, "lblLoklijstTitel1", "Loks in Quorailix", 13);
    lblLoklijstTitel1->setGeometry(16, 68, 125, 16);
    lblLoklijstTitel2 = BoldLabel(this, "lblLoklijstTitel2", "Loks in Zentrale", 13);
    lblLoklijstTitel2->setGeometry(260, 68, 111, 16);
    lbLokLijstQrlx = LocoList(this, "lbLokLijstQrlx");
    lbLokLijstQrlx->setGeometry(20, 96, 113, 229);
    lbLokLijstCentrale = LocoList(this, "lbLokLijstCentrale");
    lbLokLijstCentrale->setGeometry(236, 96, 257, 229);
    btnToQrlx = Button(this, "btnToQrlx", "< <");
    btnToQrlx->setGeometry(148, 112, 75, 25);
    btnToCentrale = Button(this, "btnToCentrale", "> >");
    btnToCentrale->setGeometry(148, 148, 75, 25);
    btnDelete = Button(this, "btnDelete", "Löschen");
    btnDelete->setGeometry(148, 248, 75, 25);
    btnLeesLoks = Button(this, "btnLeesLoks", "Lokliste lesen");
    btnLeesLoks->setGeometry(396, 64, 97, 25);
    // A transfer direction makes sense only once a list has the focus; the Enter handlers then
    // enable the matching buttons.
    for (QPushButton* button : {btnToQrlx, btnToCentrale, btnDelete}) button->setEnabled(false);

    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(btnChangeRailFormat, &QPushButton::clicked, this, [this] { btnChangeRailFormatClick(); });
    connect(btnLeesLoks, &QPushButton::clicked, this, [this] { btnLeesLoksClick(); });
    connect(btnToQrlx, &QPushButton::clicked, this, [this] { btnToQrlxClick(); });
    connect(btnToCentrale, &QPushButton::clicked, this, [this] { btnToCentraleClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    // QListWidget has no signal for receiving the focus, so eventFilter watches both lists for it.
    lbLokLijstQrlx->installEventFilter(this);
    lbLokLijstCentrale->installEventFilter(this);
    resize(ScaleByDpi(FormWidth), ScaleByDpi(FormHeight));
}

TfrmSelectrix::~TfrmSelectrix() {
    // Waits for a running request to return, because its function still uses this window and the
    // driver. Destroying a joinable std::thread would also end the program.
    if (worker_.joinable()) worker_.join();
}

void TfrmSelectrix::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

bool TfrmSelectrix::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        if (watched == lbLokLijstQrlx) lbLokLijstQrlxEnter();
        if (watched == lbLokLijstCentrale) lbLokLijstCentraleEnter();
    }
    // The event is only observed; passing it on lets the list handle its focus as usual.
    return QWidget::eventFilter(watched, event);
}

void TfrmSelectrix::FormShow() {
    resize(ScaleByDpi(FormWidth), ScaleByDpi(FormHeight));
    const std::array<QWidget*, 8> listControls = {lblLoklijstTitel1, lblLoklijstTitel2,
                                                  lbLokLijstQrlx,    lbLokLijstCentrale,
                                                  btnToQrlx,         btnToCentrale,
                                                  btnDelete,         btnLeesLoks};
    // Everything that depends on the station is hidden first, so that nothing stays visible from
    // an earlier showing with another subtype.
    for (QWidget* control : {static_cast<QWidget*>(btnChangeRailFormat),
                             static_cast<QWidget*>(lblGleisformat),
                             static_cast<QWidget*>(edRailformaat)})
        control->hide();
    for (QWidget* control : listControls) control->hide();
    const int subtype = driver_.Subtype();
    if (subtype == sx::SUBTYPE_FCC || subtype == sx::SUBTYPE_ZS2) {
        lblGleisformat->setText(QString::fromUtf8(subtype == sx::SUBTYPE_FCC
                                                      ? "Gleisformat (FCC Zentrale)"
                                                      : "Gleisformat (Stärz ZS2 Zentrale)"));
        btnChangeRailFormat->show();
        lblGleisformat->show();
        edRailformaat->show();
        // The format is fetched on the worker, so the window appears at once and Finish fills the
        // field later.
        RunOnWorker([this] {
            Outcome outcome;
            driver_.GetRailFormatText(outcome.formatText);
            return outcome;
        });
    }
    if (subtype == sx::SUBTYPE_RMX950) {
        for (QWidget* control : listControls) control->show();
        for (QPushButton* button : {btnToCentrale, btnToQrlx, btnDelete}) button->setEnabled(false);
        RebuildSystemList();
    }
    // The top of the button is measured from the bottom of the resized window: with a height of
    // 400 it lands at 335.
    btnClose->move(btnClose->x(), height() - CloseButtonAboveBottom);
}

void TfrmSelectrix::RebuildSystemList() {
    lbLokLijstQrlx->clear();
    if (Locos == nullptr) return;
    // One row is added per loco in store order, so row and loco index are equal.
    // btnToCentraleClick relies on this when it looks up the selection.
    for (int loco = 0; loco < Locos->GetUsedCount(); ++loco)
        lbLokLijstQrlx->addItem(QString::fromStdString(Locos->FormatLocoLabel(loco)));
}

void TfrmSelectrix::ShowStationList(const std::vector<RmxLocoEntry>& list) {
    // Kept together with the rows added below, so that row n always describes stationList_[n]. A
    // name shorter than 12 characters is padded; a longer one is not cut and shifts its columns to
    // the right.
    stationList_ = list;
    lbLokLijstCentrale->clear();
    for (const RmxLocoEntry& entry : list) {
        lbLokLijstCentrale->addItem(QString::fromStdString(
            FormatText("%-12s (%4d-%3d, %s)", entry.Name.c_str(), entry.Address, entry.Value,
                       sx::RmxFormatName(entry.Format))));
    }
}

void TfrmSelectrix::btnChangeRailFormatClick() {
    if (!btnChangeRailFormat->isVisible()) return;
    RunOnWorker([this] {
        Outcome outcome;
        driver_.ChangeRailFormat();
        // The format is read back after the change, so the field shows what the driver reports
        // rather than an assumed value.
        driver_.GetRailFormatText(outcome.formatText);
        return outcome;
    });
}

void TfrmSelectrix::lbLokLijstQrlxEnter() {
    // The buttons stay disabled during a request. A state set here would also be overwritten when
    // Finish restores the remembered ones.
    if (Busy()) return;
    btnToCentrale->setEnabled(true);
    btnToQrlx->setEnabled(false);
    btnDelete->setEnabled(false);
}

void TfrmSelectrix::lbLokLijstCentraleEnter() {
    if (Busy()) return;
    btnToCentrale->setEnabled(false);
    btnToQrlx->setEnabled(true);
    btnDelete->setEnabled(true);
}

// Runs on the worker, so it may use the driver but no widgets. On failure the list stays empty and
// the result is not 0, which keeps Finish from replacing the rows shown.
TfrmSelectrix::Outcome TfrmSelectrix::ReadList() {
    Outcome outcome;
    outcome.listRead = true;
    outcome.result = driver_.RmxReadLocoList();
    if (outcome.result == 0) {
        outcome.list = driver_.RmxLocoList();
    } else {
        outcome.failedOperation = "Lokliste lesen";
    }
    return outcome;
}

void TfrmSelectrix::btnLeesLoksClick() {
    // Rows and entries are cleared together before the request, so a failed read leaves an empty
    // list instead of an outdated one.
    lbLokLijstCentrale->clear();
    stationList_.clear();
    RunOnWorker([this] { return ReadList(); });
}

// Needs no worker, because the entries were already read from the station and only the loco store
// changes.
void TfrmSelectrix::btnToQrlxClick() {
    if (Locos == nullptr) return;
    for (size_t row = 0; row < stationList_.size(); ++row) {
        const QListWidgetItem* item = lbLokLijstCentrale->item(static_cast<int>(row));
        if (item == nullptr || !item->isSelected()) continue;
        // A Value other than 0 takes the place of the address: Address 12 with Value 345 is stored
        // as 345, with Value 0 as 12.
        const RmxLocoEntry& entry = stationList_[row];
        // A full loco store adds nothing.
        Locos->AddLoco(entry.Name, entry.Value != 0 ? entry.Value : entry.Address,
                       SpeedStepKindOfFormat(entry.Format));
    }
    RebuildSystemList();
}

void TfrmSelectrix::btnToCentraleClick() {
    if (Locos == nullptr) return;
    struct NewLoco {
        std::string name;
        int address, protocolClass, speedSteps;
    };
    // The selection is copied out of the widgets and the store here on the GUI thread; the worker
    // gets its own copy.
    std::vector<NewLoco> selected;
    for (int loco = 0; loco < Locos->GetUsedCount(); ++loco) {
        const QListWidgetItem* item = lbLokLijstQrlx->item(loco);
        if (item == nullptr || !item->isSelected()) continue;
        selected.push_back({Locos->GetLocoName(loco), Locos->GetLocoAddress(loco),
                            Locos->GetProtocolClass(loco), Locos->GetSpeedSteps(loco)});
    }
    // The first failure ends the transfer. Locos added before it stay in the station, and the
    // shown list is not read again. With nothing selected this just reads the list.
    RunOnWorker([this, selected] {
        for (const NewLoco& loco : selected) {
            Outcome outcome;
            outcome.result =
                driver_.RmxAddLoco(loco.name, loco.address, loco.protocolClass, loco.speedSteps);
            if (outcome.result != 0) {
                outcome.failedOperation = "Lok anlegen";
                return outcome;
            }
        }
        return ReadList();
    });
}

void TfrmSelectrix::btnDeleteClick() {
    std::vector<RmxLocoEntry> selected;
    for (size_t row = 0; row < stationList_.size(); ++row) {
        const QListWidgetItem* item = lbLokLijstCentrale->item(static_cast<int>(row));
        if (item != nullptr && item->isSelected()) selected.push_back(stationList_[row]);
    }
    // The questions go through the main window, which shows them on the GUI thread.
    RunOnWorker([this, selected] {
        Outcome outcome;
        MainWindowInterface* window = MainWindow();
        for (const RmxLocoEntry& entry : selected) {
            // Without a main window nobody can be asked, which counts as Cancel, so nothing is
            // deleted.
            const MessageResult answer =
                window == nullptr ? MessageResult::Cancel
                                  : window->ShowMessageBox("Diese Lok aus der Zentrale löschen ?",
                                                           entry.Name, MessageButtons::OkCancel,
                                                           MessageIcon::Question);
            // A refusal skips this loco only; the questions go on with the next one. A failed
            // deletion, in contrast, ends the loop.
            if (answer != MessageResult::Ok) continue;
            outcome.result = driver_.RmxDeleteLoco(entry.Address);
            if (outcome.result != 0) {
                outcome.failedOperation = "Lok löschen";
                break;
            }
        }
        return outcome;
    });
}

void TfrmSelectrix::RunOnWorker(std::function<Outcome()> work) {
    // A request made while another runs is dropped, not queued.
    if (Busy()) return;
    // The previous thread has already queued its outcome, so this wait is short. It is needed
    // because assigning to a joinable std::thread ends the program.
    if (worker_.joinable()) worker_.join();
    enabledBeforeWork_.clear();
    for (QPushButton* button :
         {btnChangeRailFormat, btnLeesLoks, btnToQrlx, btnToCentrale, btnDelete}) {
        // The state before the request is remembered, since it depends on which list last had the
        // focus.
        enabledBeforeWork_.emplace_back(button, button->isEnabled());
        button->setEnabled(false);
    }
    setCursor(Qt::WaitCursor);
    workerDone_ = false;
    worker_ = std::thread([this, work = std::move(work)] {
        const Outcome outcome = work();
        // Queued to the GUI thread; dropped if the window is gone by then.
        QMetaObject::invokeMethod(
            this,
            [this, outcome] {
                // Set on the GUI thread, not at the end of the worker, so Busy() stays true until
                // the outcome is about to be applied.
                workerDone_ = true;
                Finish(outcome);
            },
            Qt::QueuedConnection);
    });
}

void TfrmSelectrix::Finish(const Outcome& outcome) {
    for (const auto& [button, enabled] : enabledBeforeWork_) button->setEnabled(enabled);
    unsetCursor();
    // An empty text means no format was delivered, and the field keeps its content.
    if (!outcome.formatText.empty())
        edRailformaat->setText(QString::fromStdString(outcome.formatText));
    if (outcome.listRead && outcome.result == 0) ShowStationList(outcome.list);
    if (!outcome.failedOperation.empty()) {
        // Gives for example "Lok anlegen Fehler: Steuerkanäle belegt (8)". The buttons and the
        // cursor have been restored by then.
        ShowErrorFmt("%s Fehler: %s (%d)", outcome.failedOperation.c_str(),
                     RmxFailureText(outcome.result).c_str(), outcome.result);
    }
}
