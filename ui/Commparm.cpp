/*
 * Lets the user edit the connection settings of one station in a modal dialog. EditStationSlot
 * copies the slot and the port map into the dialog, runs it and copies both back. Showing the
 * dialog fills the controls from these copies and enables those that suit the product; OK checks
 * the controls and writes the copies in one go, or leaves them untouched. The address search runs
 * on its own thread and hands its result back to the GUI thread.
 */
#include "ui/Commparm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <algorithm>
#include <optional>

#include "interfaces/Cs2Interface.h"
#include "interfaces/StationTypes.h"
#include "interfaces/UconDriver.h"
#include "model/MessageBoxes.h"
#include "ui/Dpi.h"

namespace {

constexpr int ClientWidth = 380;
constexpr int ClientHeight = 540;

// This rate appears in the list as a text that is no number, so ShowRecord and StoreControls
// translate it both ways. Typing 1000000 gives the same rate.
constexpr int MegaBaud = 1000000;
constexpr const char* MegaBaudItem = "1Mbaud";
// The trailing dots keep this text from passing IsHostName, so OK during a running search is
// refused wherever the address field is enabled.
constexpr const char* SearchingText = "Suchen...";
// An index into cbStopbits_, whose items are "1", "1.5" and "2", not a number of stop bits.
constexpr int StopBitsOneAndAHalf = 1;

// What the settings of a field allow, and what an empty field stores.
struct NumberField {
    // An empty text takes `empty` without a range check, so that value must itself lie between
    // `lowest` and `highest`, both of which are allowed.
    const char* name;
    int empty;
    int lowest;
    int highest;
};
// Linux serial drivers set any rate in this range through termios2.
constexpr NumberField BaudField{"Baudrate", 19200, 50, 4000000};
// The upper limits of timeout, gap and pulse must stay within 32767, because StoreControls narrows
// these values to int16_t.
constexpr NumberField TimeoutField{"Timeout (ms)", 500, 1, 30000};
constexpr NumberField GapField{"Zwischenzeit (ms)", 50, 0, 10000};
constexpr NumberField PulseField{"Weichenpuls (ms)", 200, 0, 10000};

// "Zurücksetzen": CTS, timeout, gap and stop-bits index per product.
struct SerialDefaults {
    // DefaultsFor fills these by position, so their order matters. `stopBits` is the index in
    // cbStopbits_: {1, 10, 50, 2} means CTS on, 10 ms timeout, 50 ms gap and the item "2".
    int16_t cts, timeout, gap, stopBits;
};

// Only the P50X family differs by subtype. No value means that the product has no defaults here,
// and btnStandaardClick then leaves the record as it is.
std::optional<SerialDefaults> DefaultsFor(int16_t typeId) {
    switch (StationTypes.GetFamily(typeId)) {
        case FAMILY_P50X:
            switch (StationTypes.GetSubtype(typeId)) {
                case 0:
                    return SerialDefaults{1, 10, 50, 2};
                case 1:
                    return SerialDefaults{1, 10, 0, 2};
                case 2:
                case 3:
                    return SerialDefaults{1, 50, 0, 2};
                case 4:
                    return SerialDefaults{1, 80, 50, 2};
                default:
                    return std::nullopt;
            }
        case FAMILY_XPRESSNET:
            return SerialDefaults{1, 50, 0, 1};
        case FAMILY_SELECTRIX:
            return SerialDefaults{0, 50, 0, 0};
        case FAMILY_LOCONET:
            return SerialDefaults{1, 50, 0, 2};
        default:
            return std::nullopt;
    }
}

// Accepts labels of letters, digits and inner hyphens, separated by single dots. An empty text
// fails because the first label needs a character. "station-1.local" passes, "-station" and "a..b"
// do not.
bool IsHostName(const QString& text) {
    static const QRegularExpression hostName(QStringLiteral(
        "^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*$"));
    // A text of digits and dots only is meant as an address and must be one.
    static const QRegularExpression numeric(QStringLiteral("^[0-9.]+$"));
    if (numeric.match(text).hasMatch()) {
        QHostAddress address;
        return address.setAddress(text) && address.protocol() == QHostAddress::IPv4Protocol &&
               text.count(QLatin1Char('.')) == 3;
    }
    return hostName.match(text).hasMatch();
}

// Runs on the search thread, so it must not touch the dialog. The result is empty for any other
// family, or when the search leaves the text empty.
std::string DefaultIpSearch(int family) {
    std::string text;
    if (family == FAMILY_MAERKLIN_CAN) FindCanStationAddress(text);
    if (family == FAMILY_UCON) FinduConAddress(text);
    return text;
}

}  // namespace

TfrmCommParm::TfrmCommParm(QWidget* parent) : TfrmCommParm(parent, Environment{}) {}

// The controls of the extended group take gbErweitert_ as their parent. Members are initialised in
// the order of their declaration, so gbErweitert_ must be declared before them in the class.
TfrmCommParm::TfrmCommParm(QWidget* parent, Environment environment)
    : QDialog(parent),
      environment_(std::move(environment)),
      cbCompoort_(new QComboBox(this)),
      lblCompoort_(new QLabel(QStringLiteral("Schnittstelle:"), this)),
      cbBaud_(new QComboBox(this)),
      lblBaud_(new QLabel(QStringLiteral("Baudrate:"), this)),
      edIPAdres_(new QLineEdit(this)),
      lblIPAdres_(new QLabel(QStringLiteral("IP Adresse:"), this)),
      btnIPFind_(new QPushButton(QStringLiteral("IP Suchen"), this)),
      cbCANHSI_(new QCheckBox(QStringLiteral("HSI über CAN PC Schnitte:"), this)),
      cbEcosExtCmd_(new QCheckBox(QStringLiteral("Ecos extra cmd:"), this)),
      cbLoksVolgen_(new QCheckBox(QStringLiteral("Loksteuerung auf der Zentrale folgen"), this)),
      cbWisselsVolgen_(
          new QCheckBox(QStringLiteral("Weichensteuerung auf der Zentrale folgen"), this)),
      edWisselTijd_(new QLineEdit(this)),
      lblWisselTijd_(new QLabel(QStringLiteral("Weichenpuls (ms)"), this)),
      gbErweitert_(new QGroupBox(QStringLiteral("Erweitert:"), this)),
      cbCTS_(new QCheckBox(gbErweitert_)),
      edTimeOut_(new QLineEdit(gbErweitert_)),
      edTussentijd_(new QLineEdit(gbErweitert_)),
      cbStopbits_(new QComboBox(gbErweitert_)),
      btnStandaard_(new QPushButton(QStringLiteral("Zurücksetzen"), this)),
      btnOk_(new QPushButton(QStringLiteral("OK"), this)),
      btnCancel_(new QPushButton(QStringLiteral("Abbrechen"), this)) {
    // A caller can supply its own search through the environment; an empty one is replaced here,
    // so btnIPFindClick can call it without a test.
    if (!environment_.ipSearch) environment_.ipSearch = DefaultIpSearch;
    setWindowTitle(QStringLiteral("Kommunikationsparameter"));
    setObjectName(QStringLiteral("frmCommParm"));
    // Editable, so that a rate outside the list can be typed; StoreControls checks it against
    // BaudField.
    cbBaud_->setEditable(true);
    for (const char* rate :
         {"2400", "4800", "9600", "19200", "38400", "57600", "115200", MegaBaudItem})
        cbBaud_->addItem(QString::fromUtf8(rate));
    // The order is fixed: the record stores the index of the item, not its text.
    cbStopbits_->addItems({QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")});
    edTussentijd_->setToolTip(QStringLiteral("Zei zwischen 2 Kommandos"));

    auto* main = new QGridLayout;
    main->addWidget(lblCompoort_, 0, 0);
    main->addWidget(cbCompoort_, 0, 1);
    main->addWidget(lblBaud_, 1, 0);
    main->addWidget(cbBaud_, 1, 1);
    main->addWidget(lblIPAdres_, 2, 0);
    main->addWidget(edIPAdres_, 2, 1);
    main->addWidget(btnIPFind_, 3, 1);
    main->addWidget(cbCANHSI_, 4, 0, 1, 2);
    main->addWidget(cbEcosExtCmd_, 5, 0, 1, 2);
    main->addWidget(cbLoksVolgen_, 6, 0, 1, 2);
    main->addWidget(cbWisselsVolgen_, 7, 0, 1, 2);
    main->addWidget(lblWisselTijd_, 8, 0);
    main->addWidget(edWisselTijd_, 8, 1);
    auto* basic = new QGroupBox(QStringLiteral("Kommunikationsparameter:"), this);
    // Setting the layout makes this group the parent of the controls created above with the dialog
    // as parent.
    basic->setLayout(main);

    auto* extended = new QGridLayout(gbErweitert_);
    extended->addWidget(new QLabel(QStringLiteral("CTS auswerten:"), gbErweitert_), 0, 0);
    extended->addWidget(cbCTS_, 0, 1);
    extended->addWidget(new QLabel(QStringLiteral("Timeout (ms):"), gbErweitert_), 1, 0);
    extended->addWidget(edTimeOut_, 1, 1);
    extended->addWidget(new QLabel(QStringLiteral("Zwischenzeit (ms):"), gbErweitert_), 2, 0);
    extended->addWidget(edTussentijd_, 2, 1);
    extended->addWidget(new QLabel(QStringLiteral("Stopbits:"), gbErweitert_), 3, 0);
    extended->addWidget(cbStopbits_, 3, 1);

    auto* layout = new QGridLayout(this);
    layout->addWidget(basic, 0, 0, 1, 3);
    layout->addWidget(gbErweitert_, 1, 0, 1, 3);
    layout->addWidget(btnStandaard_, 2, 0);
    layout->addWidget(btnOk_, 2, 1);
    layout->addWidget(btnCancel_, 2, 2);
    btnOk_->setDefault(true);

    // OK goes through a check that can keep the dialog open. Cancel rejects directly and so leaves
    // Record and Ports unchanged.
    connect(btnOk_, &QPushButton::clicked, this, &TfrmCommParm::btnOkClick);
    connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnStandaard_, &QPushButton::clicked, this, &TfrmCommParm::btnStandaardClick);
    connect(btnIPFind_, &QPushButton::clicked, this, &TfrmCommParm::btnIPFindClick);
}

// The search thread uses this object, and destroying a thread that is still joinable ends the
// program. Closing therefore waits until a running search has returned.
TfrmCommParm::~TfrmCommParm() {
    if (search_.joinable()) search_.join();
}

// The controls are loaded here and not in the constructor, so Record and Ports must be set before
// the dialog is shown. FillPorts needs both, the other two steps only Record.
void TfrmCommParm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    resize(ScaleByDpi(ClientWidth), ScaleByDpi(ClientHeight));
    FillPorts();
    ShowRecord();
    EnableForProduct();
}

// Builds portChoices_ and the items of the combo box side by side: entry i of one describes item i
// of the other, and StoreControls relies on that. The order is none, the attached devices, then
// USB, with an absent port put in at index 1 when needed.
void TfrmCommParm::FillPorts() {
    portChoices_.clear();
    cbCompoort_->clear();
    auto add = [this](PortChoice choice, const QString& text) {
        portChoices_.push_back(std::move(choice));
        cbCompoort_->addItem(text);
    };
    add({PortChoice::None, {}, 0}, QStringLiteral("keine"));
    const std::vector<std::string> attached = AvailableSerialPorts(environment_.devFolder);
    for (const std::string& device : attached)
        add({PortChoice::Device, device, 0}, QString::fromStdString(device));
    // USB must be added last, because the selection below finds it as the last item. It uses the
    // highest port number, which PortNumberFor never gives to a device.
    add({PortChoice::Usb, {}, SerialPortMap::HighestPort}, QString::fromUtf8(UsbItem));

    int selected = 0;
    const int port = Record.Port;
    if (port == SerialPortMap::HighestPort) {
        selected = cbCompoort_->count() - 1;
    } else if (port > 0) {
        const std::string device = Ports.DevicePath(port);
        const auto found = std::find(attached.begin(), attached.end(), device);
        if (!device.empty() && found != attached.end()) {
            // The 1 skips the "keine" item: the third attached device has offset 2 and is item 3.
            selected = 1 + static_cast<int>(found - attached.begin());
        } else {
            // A port that is not plugged in now keeps its place, so that it works again later.
            const QString name = device.empty() ? QStringLiteral("Schnittstelle %1").arg(port)
                                                : QString::fromStdString(device);
            // Both lists get the entry at the same index, or every later item would stand for the
            // wrong port. A number without a device path is shown by its number alone.
            portChoices_.insert(portChoices_.begin() + 1, {PortChoice::Absent, device, port});
            cbCompoort_->insertItem(1, name + QString::fromUtf8(AbsentSuffix));
            selected = 1;
        }
    }
    cbCompoort_->setCurrentIndex(selected);
}

void TfrmCommParm::ShowRecord() {
    // The combo box is editable, so a stored rate that is not in the list, such as 250000, still
    // appears as text.
    cbBaud_->setCurrentText(Record.BaudRate == MegaBaud ? QString::fromUtf8(MegaBaudItem)
                                                        : QString::number(Record.BaudRate));
    edIPAdres_->setText(QString::fromStdString(Record.IpAddress));
    cbCANHSI_->setChecked(Record.HsiOverCan != 0);
    cbEcosExtCmd_->setChecked(Record.EcosExtraCommand != 0);
    cbLoksVolgen_->setChecked(Record.FollowStationLocoControl != 0);
    cbWisselsVolgen_->setChecked(Record.FollowStationTurnoutControl != 0);
    edWisselTijd_->setText(QString::number(Record.TurnoutPulseMs));
    cbCTS_->setChecked(Record.CtsHandshake != 0);
    edTimeOut_->setText(QString::number(Record.TimeoutMs));
    edTussentijd_->setText(QString::number(Record.CommandGapMs));
    // The clamp keeps a stored index outside 0 to 2 from leaving the box without a selection.
    cbStopbits_->setCurrentIndex(std::clamp<int>(Record.StopBitsIndex, 0, 2));
}

// The enabled states are more than appearance: StoreControls checks and stores port, baud rate,
// pulse and the extended group only while they are enabled, and otherwise keeps the values of the
// record. Changing a condition here therefore also changes what is saved.
void TfrmCommParm::EnableForProduct() {
    const int family = StationTypes.GetFamily(Record.StationType);
    const bool network = StationTypes.IsNetworkDevice(Record.StationType);
    const bool serialTiming = !network && family != FAMILY_MAERKLIN_CAN;
    for (QWidget* widget :
         {static_cast<QWidget*>(cbCompoort_), static_cast<QWidget*>(lblCompoort_)})
        widget->setEnabled(!network);
    for (QWidget* widget : {static_cast<QWidget*>(cbBaud_), static_cast<QWidget*>(lblBaud_)}) {
        widget->setVisible(family != FAMILY_MAERKLIN_CAN);
        widget->setEnabled(serialTiming);
    }
    gbErweitert_->setEnabled(serialTiming);
    edIPAdres_->setEnabled(network);
    lblIPAdres_->setEnabled(network);
    // These are the two families that DefaultIpSearch can look for; btnIPFindClick tests for the
    // same two, so the three places must agree.
    btnIPFind_->setEnabled(family == FAMILY_MAERKLIN_CAN || family == FAMILY_UCON);
    cbEcosExtCmd_->setEnabled(family == FAMILY_ECOS);
    const bool switches = family != FAMILY_HSI88;
    for (QWidget* widget :
         {static_cast<QWidget*>(edWisselTijd_), static_cast<QWidget*>(lblWisselTijd_),
          static_cast<QWidget*>(cbLoksVolgen_), static_cast<QWidget*>(cbWisselsVolgen_)})
        widget->setEnabled(switches);
}

// Returns the number the device already has, otherwise the lowest free one, or 0 when all are
// taken. The whole range is searched before a free number is used, so that a device keeps its
// number: with 1 = A, 2 free and 3 = B, B gives 3 and a new C gives 2.
int TfrmCommParm::PortNumberFor(const std::string& device) const {
    int firstFree = 0;
    for (int port = 1; port < SerialPortMap::HighestPort; ++port) {
        const std::string known = Ports.DevicePath(port);
        if (known == device) return port;
        if (known.empty() && firstFree == 0) firstFree = port;
    }
    return firstFree;
}

// Works on copies of the record and the port map and assigns them only at the end. Each false
// return, whether from a refused value or a declined question, thus leaves both unchanged and the
// dialog open.
bool TfrmCommParm::StoreControls() {
    // Returns false so that a check can show its message and leave in one statement.
    const auto refuse = [this](const QString& text) {
        QMessageBox::warning(this, windowTitle(), text);
        return false;
    };
    // The number in `edit`, the field's value for an empty one; none (with the message shown)
    // for a text that is no number or lies out of range.
    const auto number = [&refuse](const QString& typed, const NumberField& field, int& value) {
        // With TimeoutField, an empty text gives 500, " 40 " gives 40, and "0" is refused as below
        // 1.
        const QString text = typed.trimmed();
        if (text.isEmpty()) {
            value = field.empty;
            return true;
        }
        bool ok = false;
        // For "40x" or a number too large for an int, `ok` becomes false and the text is refused
        // like one out of range.
        value = text.toInt(&ok);
        if (ok && value >= field.lowest && value <= field.highest) return true;
        return refuse(QStringLiteral("%1: erlaubt sind die Zahlen %2 bis %3.")
                          .arg(QString::fromUtf8(field.name))
                          .arg(field.lowest)
                          .arg(field.highest));
    };

    StationSlot slot = Record;
    SerialPortMap ports = Ports;
    const int family = StationTypes.GetFamily(slot.StationType);

    if (cbCompoort_->isEnabled()) {
        // Without a selection the index is -1, which is treated as the first entry, "keine".
        const PortChoice& choice = portChoices_.at(std::max(0, cbCompoort_->currentIndex()));
        switch (choice.kind) {
            case PortChoice::None:
                slot.Port = 0;
                break;
            case PortChoice::Usb:
                if (family != FAMILY_HSI88)
                    return refuse(QStringLiteral("Schnittstelle: \"%1\" gibt es nur für das "
                                                 "LDT HSI-88.")
                                      .arg(QString::fromUtf8(UsbItem)));
                slot.Port = SerialPortMap::HighestPort;
                break;
            // Only the number is kept and the port map stays as it is, so the number still leads
            // to the same device path.
            case PortChoice::Absent: {
                const QString name = choice.device.empty()
                                         ? QStringLiteral("Schnittstelle %1").arg(choice.port)
                                         : QString::fromStdString(choice.device);
                if (QMessageBox::question(this, windowTitle(),
                                          QStringLiteral("Schnittstelle: %1 ist nicht "
                                                         "angeschlossen. Trotzdem behalten?")
                                              .arg(name)) != QMessageBox::Yes)
                    return false;
                slot.Port = static_cast<int16_t>(choice.port);
                break;
            }
            // A device new to the map gets its number here, but only in the local copy.
            // EditStationSlot later sees the difference and writes the port file.
            case PortChoice::Device: {
                const int port = PortNumberFor(choice.device);
                if (port == 0)
                    return refuse(
                        QStringLiteral("Schnittstelle: die Schnittstellen-Datei ist "
                                       "voll."));
                ports.SetDevicePath(port, choice.device);
                slot.Port = static_cast<int16_t>(port);
                break;
            }
        }
    }

    if (cbBaud_->isEnabled()) {
        int baud = 0;
        // The item text must be compared before the number is parsed, since toInt would reject it.
        if (cbBaud_->currentText().trimmed() == QString::fromUtf8(MegaBaudItem)) {
            baud = MegaBaud;
        } else if (!number(cbBaud_->currentText(), BaudField, baud)) {
            return false;
        }
        slot.BaudRate = baud;
    }

    const QString ip = edIPAdres_->text().trimmed();
    if (edIPAdres_->isEnabled()) {
        // The length is measured in UTF-8 bytes and must stay one below the width. An empty
        // address is refused too, by IsHostName.
        if (ip.toUtf8().size() >= static_cast<int>(StationSlot::IpAddressWidth) || !IsHostName(ip))
            return refuse(QStringLiteral("IP Adresse: erlaubt sind eine IPv4-Adresse oder ein "
                                         "Rechnername mit höchstens %1 Zeichen.")
                              .arg(StationSlot::IpAddressWidth - 1));
    }
    // A disabled field skips the check above, but its text is stored all the same, cut to the
    // width.
    slot.IpAddress = CutToCharacters(ip.toStdString(), StationSlot::IpAddressWidth - 1);

    // Starting from the stored value keeps the pulse when the field is disabled.
    int pulse = slot.TurnoutPulseMs;
    if (edWisselTijd_->isEnabled() && !number(edWisselTijd_->text(), PulseField, pulse))
        return false;
    slot.TurnoutPulseMs = static_cast<int16_t>(pulse);

    if (gbErweitert_->isEnabled()) {
        int timeout = 0;
        int gap = 0;
        if (!number(edTimeOut_->text(), TimeoutField, timeout)) return false;
        if (!number(edTussentijd_->text(), GapField, gap)) return false;
        if (cbStopbits_->currentIndex() == StopBitsOneAndAHalf)
            return refuse(
                QStringLiteral("Stopbits: erlaubt sind 1 und 2; 1.5 Stopbits kann "
                               "die Schnittstelle nicht einstellen."));
        slot.TimeoutMs = static_cast<int16_t>(timeout);
        slot.CommandGapMs = static_cast<int16_t>(gap);
        slot.StopBitsIndex = static_cast<int16_t>(cbStopbits_->currentIndex());
        slot.CtsHandshake = cbCTS_->isChecked() ? 1 : 0;
    }

    // The check boxes are stored without asking whether they are enabled. A disabled one still
    // shows what ShowRecord put there, so its setting survives, written as 0 or 1.
    slot.HsiOverCan = cbCANHSI_->isChecked() ? 1 : 0;
    slot.EcosExtraCommand = cbEcosExtCmd_->isChecked() ? 1 : 0;
    slot.FollowStationLocoControl = cbLoksVolgen_->isChecked() ? 1 : 0;
    slot.FollowStationTurnoutControl = cbWisselsVolgen_->isChecked() ? 1 : 0;

    // Nothing after this point can fail, so record and port map change together.
    Record = slot;
    Ports = ports;
    return true;
}

void TfrmCommParm::btnOkClick() {
    if (StoreControls()) accept();
}

// Writes the defaults straight into the record and closes the dialog as confirmed. StoreControls
// is not run, so other edits made in the window are not stored. All fields outside these four keep
// their earlier values.
void TfrmCommParm::btnStandaardClick() {
    if (const std::optional<SerialDefaults> defaults = DefaultsFor(Record.StationType)) {
        Record.CtsHandshake = defaults->cts;
        Record.TimeoutMs = defaults->timeout;
        Record.CommandGapMs = defaults->gap;
        Record.StopBitsIndex = defaults->stopBits;
    }
    accept();
}

void TfrmCommParm::btnIPFindClick() {
    edIPAdres_->setText(QString::fromUtf8(SearchingText));
    const int family = StationTypes.GetFamily(Record.StationType);
    if (family != FAMILY_MAERKLIN_CAN && family != FAMILY_UCON) return;
    btnIPFind_->setEnabled(false);
    // The button stays disabled until the last search has answered, so this one has ended.
    if (search_.joinable()) search_.join();
    // The family and the search function are copied into the thread, so it need not read Record or
    // environment_ while the dialog may change them.
    search_ = std::thread([this, family, search = environment_.ipSearch] {
        const QString text = QString::fromStdString(search(family));
        // Widgets may be used only on the GUI thread, so the result is queued to the thread of the
        // dialog instead of being shown from here.
        QMetaObject::invokeMethod(
            this, [this, text] { ShowSearchResult(text); }, Qt::QueuedConnection);
    });
}

// An empty result clears the search text. Enabling the button comes last and permits the next
// search.
void TfrmCommParm::ShowSearchResult(const QString& text) {
    edIPAdres_->setText(text);
    btnIPFind_->setEnabled(true);
}

// Returns whether the dialog was confirmed. Copying the record back without asking is harmless on
// cancel, because Record changes only on paths that also accept the dialog.
bool EditStationSlot(TfrmCommParm& dialog, StationSlot& slot, SerialPortMap& ports,
                     const std::filesystem::path& portFile) {
    dialog.Record = slot;
    dialog.Ports = ports;
    const bool confirmed = dialog.exec() == QDialog::Accepted;
    slot = dialog.Record;
    // The port file is written only when the map has changed, for example by a device that got a
    // new number.
    if (dialog.Ports == ports) return confirmed;
    ports = dialog.Ports;
    std::string error;
    // A failed write is only reported: the new map stays in `ports` and the result is still that
    // of the dialog. Passing the text through "%s" keeps a percent sign in it from being read as a
    // format.
    if (!ports.Write(portFile, error)) ShowErrorFmt("%s", error.c_str());
    return confirmed;
}
