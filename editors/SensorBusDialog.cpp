/*
 * Builds the window for the two sensor buses and moves values between its controls and the model.
 * Each show reloads the model's copy from the store, refills the station lists and then fills both
 * panels. A station or decoder type chosen in a list goes into the copy at once, because it
 * decides which extra boxes are visible; typed texts stay in their boxes until OK gathers them for
 * the model to check and store. Inserting and removing contacts skips that copy and changes the
 * stored data right after a confirmation, so "Abbruch" does not take it back.
 */
#include "editors/SensorBusDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <utility>

#include "model/MainWindowInterface.h"
#include "model/MessageBoxes.h"
#include "model/MessageTable.h"
#include "ui/Dpi.h"
#include "ui/ModifiedFlags.h"

namespace {

const QColor MoneyGreen(192, 220, 192);

// Passes the widget back so that it can be named inside an initializer. The names matter: a
// refusal from the model carries one, such as edStartmelder2, to say which box it means.
template <typename Widget>
Widget* Named(Widget* widget, const QString& name) {
    widget->setObjectName(name);
    return widget;
}

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

std::string Typed(const QLineEdit* edit) {
    return edit->text().toStdString();
}

void Tell(const std::string& text) {
    if (MainWindowInterface* main = MainWindow())
        main->ShowMessageBox(text, "", MessageButtons::Ok, MessageIcon::Information);
}

}  // namespace

// model_ is declared before hooks_ and so is built first; it copies stationFamily before the hooks
// are moved away. Swapping the two members would hand the model a moved-from function. The radio
// buttons get their parent later, from the layout they are added to.
TfrmMeld::TfrmMeld(MELD& sensors, Hooks hooks, QWidget* parent)
    : QDialog(parent),
      lblVerbunden(Named(new QLabel(this), QStringLiteral("lblVerbunden"))),
      edContact(Named(new QLineEdit(this), QStringLiteral("edContact"))),
      rbAantal8(new QRadioButton(QStringLiteral("8"))),
      rbAantal16(new QRadioButton(QStringLiteral("16"))),
      btnToevoegen(Named(new QPushButton(QStringLiteral("Einfügen"), this),
                         QStringLiteral("btnToevoegen"))),
      btnVerwijder(Named(new QPushButton(QStringLiteral("Entfernen"), this),
                         QStringLiteral("btnVerwijder"))),
      btnFilterWaarden(Named(new QPushButton(QStringLiteral("Entprellzeiten >>"), this),
                             QStringLiteral("btnFilterWaarden"))),
      btnOK(Named(new QPushButton(QStringLiteral("OK"), this), QStringLiteral("btnOK"))),
      btnCancel(Named(new QPushButton(QStringLiteral("Abbruch"), this),
                      QStringLiteral("btnCancel"))),
      model_(sensors, hooks.stationFamily),
      hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("frmMeld"));
    setWindowTitle(QStringLiteral("Rückmeldekontakte"));
    setModal(false);
    QPalette green = palette();
    green.setColor(QPalette::Window, MoneyGreen);
    setPalette(green);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    // The dialog keeps its fixed size; the panels fit it once the extra inputs are laid out.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->setSpacing(4);
    for (int b = 0; b < MELD::StationBusCount; ++b) {
        bus[b] = MakeBusPanel(b);
        layout->addWidget(bus[b].panel);
    }
    lblVerbunden->setText(
        QStringLiteral("Zentralen verbunden: geänderte Busse gelten ab der nächsten Verbindung"));
    lblVerbunden->setWordWrap(true);
    layout->addWidget(lblVerbunden);

    auto* insertion = Named(new QGroupBox(QStringLiteral("Rückmeldedekoder einfügen"), this),
                            QStringLiteral("pnlInsert"));
    auto* insertLayout = new QGridLayout(insertion);
    insertLayout->addWidget(new QLabel(QStringLiteral("Nach Kontakt:"), insertion), 0, 0);
    insertLayout->addWidget(edContact, 0, 1);
    // Radio buttons exclude each other within one parent, so this pair needs a box of its own.
    auto* rgAantal = Named(new QGroupBox(QStringLiteral("Zahl der Kontakte:"), insertion),
                           QStringLiteral("rgAantal"));
    rgAantal->setToolTip(QStringLiteral("Zahl der ein zu fügene Kontakte"));
    auto* counts = new QHBoxLayout(rgAantal);
    counts->addWidget(rbAantal8);
    counts->addWidget(rbAantal16);
    rbAantal16->setChecked(true);
    insertLayout->addWidget(rgAantal, 1, 0, 1, 2);
    insertLayout->addWidget(btnToevoegen, 2, 0);
    insertLayout->addWidget(btnVerwijder, 2, 1);
    layout->addWidget(insertion);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnFilterWaarden);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    // Hiding is enough to cancel: the next show loads the stored buses over the copy and the
    // boxes.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::hide);
    connect(btnToevoegen, &QPushButton::clicked, this, [this] { btnToevoegenClick(); });
    connect(btnVerwijder, &QPushButton::clicked, this, [this] { btnVerwijderClick(); });
    connect(btnFilterWaarden, &QPushButton::clicked, this, [this] {
        if (hooks_.showDebounceValues) hooks_.showDebounceValues();
    });
}

// Builds the controls of bus b, with b + 1 in the object names: b = 1 gives edLinks2 and
// cbBus2Type. The widgets start out under the dialog or with no parent, and the layouts of the
// group boxes then take them over.
SensorBusWidgets TfrmMeld::MakeBusPanel(int b) {
    const QString n = QString::number(b + 1);
    const auto edit = [&](const char* name) {
        return Named(new QLineEdit(this), QString::fromLatin1(name) + n);
    };
    SensorBusWidgets w{
        .panel = Named(new QGroupBox(QStringLiteral("Meldbus ") + n, this),
                       QStringLiteral("pnlBus") + n),
        .cbMeldtype = Named(new QComboBox(this), QStringLiteral("cbMeldtype") + n),
        .edAantalUnits = edit("edAantalUnits"),
        .rbBits8 = new QRadioButton(QStringLiteral("8 bit")),
        .rbBits16 = new QRadioButton(QStringLiteral("16 bit")),
        .edStartmelder = edit("edStartmelder"),
        .edStartadres = edit("edStartadres"),
        .cbBusType = Named(new QComboBox(this), QStringLiteral("cbBus%1Type").arg(n)),
        .lblExtra = Named(new QLabel(this), QStringLiteral("lblExtra") + n),
        .edLinks = edit("edLinks"),
        .edMidden = edit("edMidden"),
        .edRechts = edit("edRechts"),
        .lblKennung = Named(new QLabel(b == 0 ? QStringLiteral("Kennung:")
                                              : QStringLiteral("Kenner:"),
                                       this),
                            QStringLiteral("lblKennung") + n),
        .edKennung = edit("edKennung"),
    };
    // The position in this list is the decoder type number that gets stored, and the model tests
    // for 3 (Loconet) and 4 (Märklin L88), so reordering the entries would change what stored
    // buses mean.
    w.cbBusType->addItems({QStringLiteral("Standard"), QStringLiteral("LDT-HSI"),
                           QStringLiteral("CdB Gleisreporter (alt)"), QStringLiteral("Loconet"),
                           QStringLiteral("Märklin L88")});
    auto* bits = Named(new QGroupBox(w.panel), QStringLiteral("rgBits") + n);
    auto* bitsLayout = new QHBoxLayout(bits);
    bitsLayout->addWidget(w.rbBits8);
    bitsLayout->addWidget(w.rbBits16);

    auto* grid = new QGridLayout(w.panel);
    grid->setVerticalSpacing(2);
    const auto row = [&](int r, const QString& caption, QWidget* field) {
        grid->addWidget(new QLabel(caption, w.panel), r, 0);
        grid->addWidget(field, r, 1, 1, 3);
    };
    row(0, QStringLiteral("Auslesen aus Zentrale:"), w.cbMeldtype);
    row(1, QStringLiteral("Zahl der Meldedekoder:"), w.edAantalUnits);
    grid->addWidget(bits, 2, 1, 1, 3);
    row(3, QStringLiteral("Startmelder:"), w.edStartmelder);
    row(4, b == 0 ? QStringLiteral("Startadresse 1. Dekoder:")
                  : QStringLiteral("Startadresse 1. Decoder:"),
        w.edStartadres);
    row(5, QStringLiteral("Dekodertyp:"), w.cbBusType);
    grid->addWidget(w.lblExtra, 6, 0);
    grid->addWidget(w.edLinks, 6, 1);
    grid->addWidget(w.edMidden, 6, 2);
    grid->addWidget(w.edRechts, 6, 3);
    grid->addWidget(w.lblKennung, 7, 0);
    grid->addWidget(w.edKennung, 7, 1, 1, 3);

    // A new station or decoder type lays the panel out again; what was typed stays.
    connect(w.cbMeldtype, &QComboBox::activated, this, [this, b](int index) {
        // Entry 0, "keine", becomes -1, and entry 3 becomes slot 2. The signal activated comes
        // only from the user, so selecting an entry from code does not reach this.
        model_.ChooseStation(b, index - 1);
        LayExtras(b);
    });
    connect(w.cbBusType, &QComboBox::activated, this, [this, b](int index) {
        model_.ChooseType(b, index);
        // LayExtras reads the copy, so the choice has to be in it first.
        LayExtras(b);
    });
    return w;
}

// Lists "keine" and the slots, numbered from 1 and with the station's name where one is connected:
// slot 1 with a station X reads "2: X". Clearing a list loses its selection, so ShowPanel must
// follow.
void TfrmMeld::FillStations() {
    bool anyConnected = false;
    for (SensorBusWidgets& w : bus) {
        w.cbMeldtype->clear();
        w.cbMeldtype->addItem(QStringLiteral("keine"));
        for (int slot = 0; slot < StationSlotCount; ++slot) {
            const std::string name = hooks_.connectedStation ? hooks_.connectedStation(slot) : "";
            anyConnected = anyConnected || !name.empty();
            QString item = QString::number(slot + 1);
            if (!name.empty()) item += QStringLiteral(": ") + Text(name);
            w.cbMeldtype->addItem(item);
        }
    }
    lblVerbunden->setVisible(anyConnected);
}

// Writes the model's copy into the boxes, over whatever was typed there. The stations must be
// listed first, or the index would have no entry to select.
void TfrmMeld::ShowPanel(int b) {
    const SensorBusPanel panel = model_.Panel(b);
    SensorBusWidgets& w = bus[b];
    w.cbMeldtype->setCurrentIndex(panel.station + 1);
    w.cbBusType->setCurrentIndex(panel.type);
    (panel.sixteenBit ? w.rbBits16 : w.rbBits8)->setChecked(true);
    w.edAantalUnits->setText(Text(panel.decoders));
    w.edStartmelder->setText(Text(panel.firstContact));
    w.edStartadres->setText(Text(panel.startAddress));
    w.edLinks->setText(Text(panel.left));
    w.edMidden->setText(Text(panel.middle));
    w.edRechts->setText(Text(panel.right));
    w.edKennung->setText(Text(panel.identifier));
    // Setting an index from code sends no activated signal, so the extra boxes need this call to
    // match the new contents.
    LayExtras(b);
}

// Works from the copy, not from the lists on screen. A hidden box keeps its text, and TypedPanels
// still collects it.
void TfrmMeld::LayExtras(int b) {
    const SensorBusExtras extras = model_.Extras(b);
    SensorBusWidgets& w = bus[b];
    w.lblExtra->setText(Text(extras.caption));
    w.lblExtra->setVisible(extras.label);
    w.edLinks->setVisible(extras.left);
    w.edMidden->setVisible(extras.middle);
    w.edRechts->setVisible(extras.right);
    w.lblKennung->setVisible(extras.identifier);
    w.edKennung->setVisible(extras.identifier);
}

// The reverse of ShowPanel, without checks: texts go out as typed and list entry 0 becomes station
// -1 again.
SensorBusPanels TfrmMeld::TypedPanels() const {
    SensorBusPanels panels;
    for (int b = 0; b < MELD::StationBusCount; ++b) {
        const SensorBusWidgets& w = bus[b];
        panels[b] = {.station = w.cbMeldtype->currentIndex() - 1,
                     .type = w.cbBusType->currentIndex(),
                     .sixteenBit = w.rbBits16->isChecked(),
                     .decoders = Typed(w.edAantalUnits),
                     .firstContact = Typed(w.edStartmelder),
                     .startAddress = Typed(w.edStartadres),
                     .left = Typed(w.edLinks),
                     .middle = Typed(w.edMidden),
                     .right = Typed(w.edRechts),
                     .identifier = Typed(w.edKennung)};
    }
    return panels;
}

void TfrmMeld::btnOKClick() {
    // A refusal leaves the dialog open with the texts as typed and marks nothing.
    if (Refused(*this, model_.Apply(TypedPanels()))) return;
    if (hooks_.markModified) hooks_.markModified(MODIFIED_LAYOUT);
    hide();
}

// Takes both buttons through the same steps: mode, typed contact, confirmation, command. Each of
// the first three can end the method before anything is changed, and the question follows the
// checks so that it is asked only for a contact that could be read.
void TfrmMeld::ChangeContacts(bool insert) {
    MainWindowInterface* main = MainWindow();
    QPushButton* button = insert ? btnToevoegen : btnVerwijder;
    // No main window counts as not being in EDIT; past this point main can be used without a test.
    if (main == nullptr || main->GetOperatingMode() != OperatingMode::EDIT) {
        Refused(*this, Refusal{button->objectName().toStdString(),
                               button->text().toStdString(), "nur im Modus EDIT"});
        return;
    }
    const auto contact = SensorBusModel::ReadContact(Typed(edContact));
    if (const auto* message = std::get_if<SensorBusModel::ContactMessage>(&contact)) {
        // The text goes in as an argument, so a percent sign in it is not taken as a format.
        ShowErrorFmt("%s", GetMessageText(message->message).c_str());
        return;
    }
    if (const auto* refusal = std::get_if<Refusal>(&contact)) {
        Refused(*this, *refusal);
        return;
    }
    constexpr int NoUndoQuestion = 45;
    constexpr int AttentionCaption = 1;
    if (main->ShowMessageBox(GetMessageText(NoUndoQuestion), GetMessageText(AttentionCaption),
                             MessageButtons::OkCancel,
                             MessageIcon::Exclamation) != MessageResult::Ok) {
        return;
    }
    const int first = std::get<int>(contact);
    const int count = rbAantal8->isChecked() ? 8 : 16;
    if (insert) {
        // Insertion can still be refused, when a reference would pass the last sensor; removal has
        // no refusal and reports the references it cleared instead.
        if (Refused(*this, model_.Insert(first, count))) return;
        Tell(GetMessageText(47));
    } else {
        std::string text = GetMessageText(46);
        const std::vector<SensorReference> cleared = model_.Remove(first, count);
        if (!cleared.empty()) text += "\nOhne Melder:";
        for (const SensorReference& reference : cleared)
            text += "\n" + reference.place + " (Melder " + std::to_string(reference.sensor + 1) + ")";
        Tell(text);
    }
    // Reached only when the command was carried out. Macros are marked as well as the layout,
    // unlike after OK.
    if (hooks_.markModified) hooks_.markModified(MODIFIED_LAYOUT | MODIFIED_MACROS);
}

// The order counts: Load renews the copy, FillStations rebuilds the lists, and ShowPanel selects
// in them from the copy.
void TfrmMeld::showEvent(QShowEvent* e) {
    resize(ScaleByDpi(390), ScaleByDpi(620));
    model_.Load();
    FillStations();
    for (int b = 0; b < MELD::StationBusCount; ++b)
        ShowPanel(b);
    QDialog::showEvent(e);
}
