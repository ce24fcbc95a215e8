/*
 * Builds a modal settings dialog and moves values between its widgets and the OPTIES object that
 * model_ hands out through Edited(). Two tables, CheckBoxes() and Lists(), tie a widget's object
 * name to an option; filling and storing loop over them and find the widgets by name, so all pages
 * must be built first. Showing the dialog loads the model and fills the widgets. OK stores the
 * choices, then the typed texts, which can be refused, and only then applies. Handlers that refill
 * the station lists store the current choices first, so that pending input survives.
 */
#include "editors/Opties.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "editors/FontChooser.h"
#include "interfaces/StationTypes.h"
#include "model/SerialPorts.h"
#include "ui/Dpi.h"
#include "ui/MyFontQt.h"

namespace {

// A list or check box and the option it shows: as an item index or 0/1.
struct OptionControl {
    // The widget's Qt object name. findChild looks the widget up by this string, so it must equal
    // the name set when the page is built.
    const char* name;
    int (*get)(const OPTIES&);
    void (*set)(OPTIES&, int);
};

// Makes the accessors for one OPTIES member. Field is a template argument, so the lambdas capture
// nothing and convert to the plain function pointers of OptionControl.
template <auto Field>
OptionControl Option(const char* name) {
    return {name, [](const OPTIES& o) { return static_cast<int>(o.*Field); },
            [](OPTIES& o, int value) {
                // Converts the int back to the member's own type. decltype of this expression is a
                // reference, which must be stripped before it can serve as the target of the cast.
                o.*Field = static_cast<std::remove_reference_t<decltype(o.*Field)>>(value);
            }};
}

// Like Option, but for a member of DefaultAppearance. Both give the same OptionControl type, so
// one table can hold options from either place.
template <auto Field>
OptionControl Appearance(const char* name) {
    return {name, [](const OPTIES& o) { return static_cast<int>(o.DefaultAppearance.*Field); },
            [](OPTIES& o, int value) {
                auto& field = o.DefaultAppearance.*Field;
                field = static_cast<std::remove_reference_t<decltype(field)>>(value);
            }};
}

// A row of the check box table. Without a hint the tooltip is empty, and Qt then shows none.
struct CheckBoxField {
    OptionControl option;
    const char* caption;
    const char* hint = "";
};

struct ListField {
    OptionControl option;
    const char* caption;
    // The position of an item is the value that gets stored, so the order carries meaning: in
    // "Nie", "Fragen", "Immer" the choice "Fragen" is stored as 1. Inserting an item in the middle
    // would shift the meaning of saved values.
    QStringList items;
    const char* hint = "";
    const char* label = "";  // the caption's object name, where something refers to it
};

// Built on the first call and shared afterwards. Each name needs a QCheckBox on one of the pages,
// because the constructor, Fill and StoreChoices use the findChild result directly.
const std::vector<CheckBoxField>& CheckBoxes() {
    static const std::vector<CheckBoxField> boxes = {
        {Option<&OPTIES::TrainsFromServer>("cbTreinVanServer"), "Züge vom Server lesen"},
        {Option<&OPTIES::NetworkServerRole>("cbNetwerkServer"), "Netzwerk-Server"},
        {Option<&OPTIES::SrcpServer>("cbSRCPServer"), "SRCP Server:",
         "Bearbeiten von SRCP Lokkommandos einschalten"},
        {Option<&OPTIES::ProcessMacros>("cbProgUitv"), "Makros verarbeiten"},
        {Option<&OPTIES::TrainFollowing>("cbTreinvolging"), "Zugverfolgung"},
        {Option<&OPTIES::ProcessStations>("cbStations"), "Bahnhöfe verarbeiten"},
        {Option<&OPTIES::TimetableOn>("cbDienstreg"), "Fahrplan"},
        {Option<&OPTIES::AuxKeysOff>("cbHulptoetsen"), "Hilfstasten autom. abschalten"},
        {Option<&OPTIES::LocoSelectionSteers>("cbLokKeuzeOokSturing"),
         "Lokauswahl auch für Steuerung", "Lokauswahl auch für steuerung der Loks benutzen"},
        {Option<&OPTIES::AddNewRailComLocos>("cbNweLokAutom"),
         "RailCom: Neue Lok autom. zufügen"},
        {Option<&OPTIES::OverlapReleasedWithRoute>("cbDWegmetRwg"),
         "D-weg mit Fahrstrasse auflösen"},
        {Option<&OPTIES::Mfx28Steps>("cbMfx28"), "Mfx Loks mit 28 Stufen steuern"},
        {Option<&OPTIES::ExpertMode>("cbSpDrStrikt"), "Experten Modus"},
        {Option<&OPTIES::GhostTrainDetection>("cbSpooktrein"), "Geisterzug detektieren"},
        {Option<&OPTIES::ForcedBlockReleaseOrder>("cbVolgordeDwang"),
         "Erzwungene Reihenfolge bei Blockabmeldung"},
        {Option<&OPTIES::ShowTrainNumberAlways>("cbTreinnummerAltijd"),
         "Zugnummer immer zeigen (debug)"},
        {Option<&OPTIES::DynamicRoutes>("cbDynRijweg"), "Dynamische Fahrstrassen einschalten"},
        {Option<&OPTIES::DepartAfterReversing>("cbWegrijdenBijKeren"),
         "Abfahrt nach Fahrtrichtungswechsel"},
        {Option<&OPTIES::AutoTrainAlwaysAtSsb>("cbAutoTreinSSBAltijd"),
         "AutoZug fährt immer bei SSB"},
        {Option<&OPTIES::FastLocoControl>("cbSnelleLokSturing"),
         "Schnelle Loksteuerung einschalten"},
        {Option<&OPTIES::TrainNameInLocoWindow>("cbTreinnaam"), "Zugname im Lokfenster zeigen"},
        {Appearance<&TVormgeving::AlwaysShowPosition>("cbStandTonen"),
         "Weichenstellung immer zeigen"},
        {Appearance<&TVormgeving::SbbSignals>("cbSBBSeinen"), "SBB Signale gezeichnet"},
        {Appearance<&TVormgeving::EstwKeys>("cbESTWButtons"), "ESTW Tasten zeigen"},
        {Option<&OPTIES::ShowDirection>("cbRijrichtingTonen"), "Fahrtrichtung zeigen"},
    };
    return boxes;
}

QStringList PanelStyleItems() {
    QStringList items;
    // Adds the names in numeric order, so that an item's index equals its style number.
    // UpdateSbbSignals depends on this when it compares the index with PanelStyle::Domino.
    for (int style = 0; style < PanelStyleCount; ++style)
        items << QString::fromStdString(PanelStyleNames[static_cast<size_t>(style)]);
    return items;
}

// AddList takes caption, items and hint from here, while Fill and StoreChoices walk the whole
// table. A new entry therefore also needs an AddList call on some page.
const std::vector<ListField>& Lists() {
    // The texts count from 1 but the stored index from 0: choosing "2" stores 1.
    static const QStringList stationNumbers = {"1", "2", "3", "4"};
    static const std::vector<ListField> lists = {
        {Option<&OPTIES::SaveOnExit>("cbOpslaanKeuze"), "Automatisch Speichern:",
         {"Nie", "Fragen", "Immer"}},
        {Option<&OPTIES::LocoStation>("cbLokcentrale"), "Standard Zentrale für Loksteuerung: ",
         stationNumbers, "", "lblLokCentrale"},
        {Option<&OPTIES::TurnoutStation>("cbWisselcentrale"), "Standard Zentrale für Weichen: ",
         stationNumbers, "", "lblWslCentrale"},
        {Option<&OPTIES::SensorReadAtGo>("cbMelders"), "Melder abfragen:",
         {"Bevor GO", "Nach GO", "Nicht"}, "Einmalig abfragen der Melderkontakte"},
        {Option<&OPTIES::TurnoutInitialisation>("cbInitMode"), "Initialisation Magnetartikel:",
         {"immer", "Beim Start", "nie"}, "Weichen beim Steuern in Grundstellung schalten"},
        {Option<&OPTIES::RailComPort>("cbRailComPoort"), "TAMS RailCom Interface: Port:",
         {"kein", "COM 1", "COM 2", "COM 3", "COM 4", "COM 5", "COM 6", "COM 7", "COM 8"},
         "Schnittstelle für TAMS RailCom"},
        {Option<&OPTIES::AutoDeparture>("cbAutomVertrek"),
         "Automatische Abfahrt nach Fahrtstellung:",
         {"Nicht", "Mit ALT Taste", "Immer", "Immer bei Zugfahrten"}},
        {Appearance<&TVormgeving::Style>("cbSymboolGrootte"), "Gestaltung:", PanelStyleItems()},
        {Appearance<&TVormgeving::TurnoutNumberDisplay>("cbWslNrType"), "Weichennummer:",
         {"nicht zeigen", "Nummer", "Adresse", "Name"}},
        {Option<&OPTIES::PanelPlacement>("cbSeinhuistafel"), "Stelltisch:",
         {"Links oben", "Zentrieren", "Fenster anpassen", "Gleisbild zoomen"}},
    };
    return lists;
}

// Switched off in network-client mode (the server's settings count), and the reverse.
constexpr std::array ServerSideControls = {
    "cbSysteem2",     "cbSysteem3",     "cbSysteem4",     "lblCentrale2",  "lblCentrale3",
    "lblCentrale4",   "BtnSysteem2",    "BtnSysteem3",    "BtnSysteem4",   "cbRailComPoort",
    "edMeldTijd",     "cbInitMode",     "cbProgUitv",     "cbTreinvolging", "cbStations",
    "cbDienstreg",    "edSecPerMinuut", "cbLokcentrale",  "lblLokCentrale", "cbWisselcentrale",
    "lblWslCentrale",
};
// lblDCOM is the caption beside edServernaam, so the field and its caption are greyed together.
constexpr std::array ClientSideControls = {"edServernaam", "lblDCOM"};

// The colour box's standard colours (Windows colour values) before "Tischhintergrund".
const std::vector<std::pair<const char*, uint32_t>> StandardColours = {
    {"Schwarz", 0x000000}, {"Kastanienbraun", 0x000080}, {"Grün", 0x008000},
    {"Oliv", 0x008080},    {"Marineblau", 0x800000},     {"Violett", 0x800080},
    {"Petrol", 0x808000},  {"Grau", 0x808080},           {"Silber", 0xC0C0C0},
    {"Rot", 0x0000FF},     {"Hellgrün", 0x00FF00},       {"Gelb", 0x00FFFF},
    {"Blau", 0xFF0000},    {"Fuchsia", 0xFF00FF},        {"Aqua", 0xFFFF00},
    {"Weiß", 0xFFFFFF},
};

// The file fields of the first page: their start-up file, objects and caption.
struct FileRow {
    // Doubles as the index into fileFields_ and OPTIES::StartupFiles.
    StartupFile file;
    const char* field;
    const char* button;
    const char* caption;
};
constexpr std::array FileRows = {
    FileRow{LayoutFile, "edBestandZvw", "btnSelectFileBaan", "Anlage:"},
    FileRow{SignalBoxFile, "edBestandStw", "btnSelectFileSeinhuis", "Stellwerke:"},
    FileRow{MacroFile, "edBestandPrg", "btnSelectFileMakros", "Makros:"},
    FileRow{TimetableFile, "edBestandDrg", "btnSelectFileDrg", "Fahrplan:"},
    FileRow{TrainFile, "edBestandZug", "btnSelectFileTrein", "Züge:"},
};

// The argument picks the direction: a std::string becomes a QString for display, a line edit
// yields its content as a std::string.
QString Text(const std::string& text) { return QString::fromStdString(text); }
std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }

QLineEdit* NamedEdit(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

// A name is needed just for captions that are looked up later, such as lblDCOM in
// UpdateClientMode; the others stay unnamed.
QLabel* Caption(const char* text, QWidget* parent, const char* name = "") {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    if (*name != '\0') label->setObjectName(QString::fromLatin1(name));
    return label;
}

void AddRow(QGridLayout* grid, QLabel* label, QWidget* field) {
    // rowCount() is one past the last row in use, so each call appends a row. It is read once,
    // before the label goes in, because adding the label already raises the count and the field
    // would land one row lower.
    const int row = grid->rowCount();
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1);
}

// A list with its caption from the list table.
QComboBox* AddList(QGridLayout* grid, const char* name, QWidget* page) {
    const auto& lists = Lists();
    // The name must occur in Lists(), since the entry found is used straight away.
    const auto field = std::ranges::find_if(
        lists, [name](const ListField& f) { return std::string_view(f.option.name) == name; });
    auto* list = new QComboBox(page);
    list->setObjectName(QString::fromLatin1(name));
    list->addItems(field->items);
    list->setToolTip(QString::fromUtf8(field->hint));
    AddRow(grid, Caption(field->caption, page, field->label), list);
    return list;
}

}  // namespace

// The file chooser receives a position in this list counted from 1, so the order here has to agree
// with what StartupFileFilter returns.
const QStringList TfrmOpties::FileFilters = {"*.zvw (*.zvw)", "*.lok (*.lok)", "*.stw (*.stw)",
                                             "*.prg (*.prg)", "*.drg (*.drg)", "*.zug (*.zug)"};

// Supplies defaults for two choosers, builds the pages and connects the buttons. The option values
// are not shown yet; that happens in showEvent.
TfrmOpties::TfrmOpties(Seams seams, const SerialPortMap& ports, QWidget* parent)
    : QDialog(parent), seams_(std::move(seams)), ports_(ports) {
    setObjectName(QStringLiteral("frmOpties"));
    setWindowTitle(QStringLiteral("Einstellungen"));
    setModal(true);
    // A chooser passed in by the caller is kept, and the Qt file dialog then never opens. The same
    // goes for the font chooser below.
    if (!seams_.chooseFile) {
        seams_.chooseFile = [this](int filter) -> std::optional<std::string> {
            QFileDialog dialog(this, QString(), QStringLiteral("."));
            dialog.setNameFilters(FileFilters);
            // The position counts from 1, so 3 selects index 2, the "*.stw" filter. QList::value
            // gives an empty string instead of failing when the index is out of range.
            dialog.selectNameFilter(FileFilters.value(filter - 1));
            dialog.setDefaultSuffix(QStringLiteral("lok"));
            // Cancelling and an empty selection both end as std::nullopt, on which SelectFileClick
            // leaves the field as it was.
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
                return std::nullopt;
            return dialog.selectedFiles().front().toStdString();
        };
    }
    if (!seams_.chooseFont) {
        seams_.chooseFont = [this](const TMyFont& current) {
            return ChooseFontWithDialog(current, this);
        };
    }

    pcOpties = new QTabWidget(this);
    pcOpties->setObjectName(QStringLiteral("pcOpties"));
    // These calls create the widgets that the loop below and Fill find by name, so they have to
    // come first. Their order is also the order of the tabs.
    BuildGeneralPage();
    BuildStationsPage();
    BuildProcessingPage();
    BuildAppearancePage();
    BuildCategoriesPage();

    // The pages create these boxes without text; caption and hint come from the table. cbRelatief
    // and cbWebIf are not in the table and get their captions where they are built.
    for (const CheckBoxField& box : CheckBoxes()) {
        auto* check = findChild<QCheckBox*>(QString::fromLatin1(box.option.name));
        check->setText(QString::fromUtf8(box.caption));
        check->setToolTip(QString::fromUtf8(box.hint));
    }

    btnEinde = new QPushButton(QStringLiteral("OK"), this);
    btnEinde->setObjectName(QStringLiteral("btnEinde"));
    btnEinde->setDefault(true);
    btnAbbruch = new QPushButton(QStringLiteral("Abbruch"), this);
    btnAbbruch->setObjectName(QStringLiteral("btnAbbruch"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnEinde);
    buttons->addWidget(btnAbbruch);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pcOpties);
    layout->addLayout(buttons);
    // Goes to btnEindeClick and not directly to accept(), because a refused text has to keep the
    // dialog open.
    connect(btnEinde, &QPushButton::clicked, this, [this] { btnEindeClick(); });
    connect(btnAbbruch, &QPushButton::clicked, this, &QDialog::reject);
}

// Called as the last step of each page builder: QScrollArea::setWidget expects the page to have
// its layout already. It also makes the scroll area the owner of the page.
void TfrmOpties::AddPage(QWidget* page, const char* title) {
    // The pages scroll rather than grow the dialog past its size.
    auto* scroll = new QScrollArea(pcOpties);
    scroll->setWidget(page);
    // Lets the page follow the width of the tab; otherwise it would stay at its own preferred
    // size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    pcOpties->addTab(scroll, QString::fromUtf8(title));
}

void TfrmOpties::BuildGeneralPage() {
    auto* page = new QWidget(pcOpties);
    auto* grid = new QGridLayout(page);
    grid->addWidget(Caption("Dateien", page), 0, 0);
    grid->addWidget(Caption("Diese Dateien werden beim Programmstart geladen:", page), 1, 0, 1,
                    3);
    for (const FileRow& row : FileRows) {
        QLineEdit* field = NamedEdit(row.field, page);
        auto* button = new QPushButton(QStringLiteral("..."), page);
        button->setObjectName(QString::fromLatin1(row.button));
        // Fixed before the three widgets are added, since the first one already raises rowCount().
        // With the two headings in rows 0 and 1, the first file lands in row 2.
        const int line = grid->rowCount();
        grid->addWidget(Caption(row.caption, page), line, 0);
        grid->addWidget(field, line, 1);
        grid->addWidget(button, line, 2);
        // Indexed by the StartupFile value and not by the position in FileRows, so the rows can be
        // reordered on screen without mixing up the files.
        fileFields_[static_cast<size_t>(row.file)] = field;
        // The file is captured by value, because the lambda runs long after this loop has ended.
        connect(button, &QPushButton::clicked, this, [this, file = row.file] {
            SelectFileClick(file);
        });
    }
    // Belongs to no option: it decides only how SelectFileClick writes a newly chosen path. Fill
    // does not touch it, and ticking it leaves paths already in the fields unchanged.
    cbRelatief = new QCheckBox(QStringLiteral("Relative Pfade"), page);
    cbRelatief->setObjectName(QStringLiteral("cbRelatief"));
    grid->addWidget(cbRelatief, grid->rowCount(), 1);
    AddList(grid, "cbOpslaanKeuze", page);
    auto* fromServer = new QCheckBox(page);
    fromServer->setObjectName(QStringLiteral("cbTreinVanServer"));
    grid->addWidget(fromServer, grid->rowCount(), 1);
    // Gives the stretch to an empty row below the last field, so that spare height gathers at the
    // bottom instead of pulling the rows apart.
    grid->setRowStretch(grid->rowCount(), 1);
    AddPage(page, "Allgemein");
}

void TfrmOpties::BuildStationsPage() {
    auto* page = new QWidget(pcOpties);
    auto* grid = new QGridLayout(page);
    grid->addWidget(Caption("Zentralen:", page), 0, 1);
    grid->addWidget(Caption("Schnittstelle:", page), 0, 2);
    for (int slot = 0; slot < StationSlotCount; ++slot) {
        const auto i = static_cast<size_t>(slot);
        // Object names use the slot number counted from 1, so slot 0 owns cbSysteem1.
        // ServerSideControls refers to the widgets of slots 2 to 4 by these names, which therefore
        // have to exist.
        const QString number = QString::number(slot + 1);
        auto* label = new QLabel(number + QLatin1Char(':'), page);
        label->setObjectName(QStringLiteral("lblCentrale") + number);
        cbSysteem[i] = new QComboBox(page);
        cbSysteem[i]->setObjectName(QStringLiteral("cbSysteem") + number);
        lblSysteem[i] = new QLabel(page);
        lblSysteem[i]->setObjectName(QStringLiteral("lblSysteem") + number);
        BtnSysteem[i] = new QPushButton(QStringLiteral("Ändern"), page);
        BtnSysteem[i]->setObjectName(QStringLiteral("BtnSysteem") + number);
        const int row = grid->rowCount();
        grid->addWidget(label, row, 0);
        grid->addWidget(cbSysteem[i], row, 1);
        grid->addWidget(lblSysteem[i], row, 2);
        grid->addWidget(BtnSysteem[i], row, 3);
        // activated is emitted for a choice by the user and not for changes made in code.
        // FillStations can thus clear and refill the lists without setting off cbSysteemChange
        // again.
        connect(cbSysteem[i], &QComboBox::activated, this, [this, slot] {
            cbSysteemChange(slot);
        });
        connect(BtnSysteem[i], &QPushButton::clicked, this, [this, slot] {
            BtnSysteemClick(slot);
        });
    }
    cbNetwerkServer_ = new QCheckBox(page);
    cbNetwerkServer_->setObjectName(QStringLiteral("cbNetwerkServer"));
    grid->addWidget(cbNetwerkServer_, grid->rowCount(), 1);
    for (const char* name : {"cbLokcentrale", "cbWisselcentrale", "cbMelders", "cbInitMode",
                             "cbRailComPoort"})
        AddList(grid, name, page);
    edMeldTijd_ = NamedEdit("edMeldTijd", page);
    AddRow(grid, Caption("Melder abfragen (ms):", page), edMeldTijd_);
    edServernaam_ = NamedEdit("edServernaam", page);
    edServernaam_->setToolTip(QStringLiteral("Server IP-adresse:"));
    AddRow(grid, Caption("PC Netzwerk:", page, "lblDCOM"), edServernaam_);
    edTCPPort_ = NamedEdit("edTCPPort", page);
    AddRow(grid, Caption("Port:", page), edTCPPort_);
    cbWebIf = new QCheckBox(QStringLiteral("Webinterface:"), page);
    cbWebIf->setObjectName(QStringLiteral("cbWebIf"));
    edWebIfPort = NamedEdit("edWebIfPort", page);
    const int webRow = grid->rowCount();
    grid->addWidget(cbWebIf, webRow, 0);
    grid->addWidget(Caption("Port:", page), webRow, 1);
    grid->addWidget(edWebIfPort, webRow, 2);
    cbSRCPServer = new QCheckBox(page);
    cbSRCPServer->setObjectName(QStringLiteral("cbSRCPServer"));
    grid->addWidget(cbSRCPServer, grid->rowCount(), 0);
    grid->setRowStretch(grid->rowCount(), 1);
    // clicked is not emitted by setChecked, so Fill can set the box without cbWebIfClick altering
    // the port field.
    connect(cbWebIf, &QCheckBox::clicked, this, [this] { cbWebIfClick(); });
    AddPage(page, "Zentralen");
}

void TfrmOpties::BuildProcessingPage() {
    auto* page = new QWidget(pcOpties);
    auto* grid = new QGridLayout(page);
    grid->addWidget(Caption("Allgemein", page), 0, 0);
    for (const char* name :
         {"cbProgUitv", "cbTreinvolging", "cbStations", "cbDienstreg", "cbHulptoetsen",
          "cbLokKeuzeOokSturing", "cbNweLokAutom", "cbDWegmetRwg", "cbMfx28", "cbSpDrStrikt",
          "cbSpooktrein", "cbVolgordeDwang", "cbTreinnummerAltijd", "cbDynRijweg",
          "cbWegrijdenBijKeren", "cbAutoTreinSSBAltijd", "cbSnelleLokSturing", "cbTreinnaam"}) {
        auto* check = new QCheckBox(page);
        check->setObjectName(QString::fromLatin1(name));
        grid->addWidget(check, grid->rowCount(), 0, 1, 2);
    }
    auto* direction = new QGroupBox(page);
    direction->setObjectName(QStringLiteral("rgLokKeuzeRichting"));
    // Both buttons have the group box as parent, which makes them mutually exclusive. StoreChoices
    // can therefore read rbWaagerecht_ alone.
    rbSenkrecht_ = new QRadioButton(QStringLiteral("Senkrecht"), direction);
    rbWaagerecht_ = new QRadioButton(QStringLiteral("Waagerecht"), direction);
    rbWaagerecht_->setObjectName(QStringLiteral("rbWaagerecht"));
    rbSenkrecht_->setObjectName(QStringLiteral("rbSenkrecht"));
    auto* directionLayout = new QHBoxLayout(direction);
    directionLayout->addWidget(rbSenkrecht_);
    directionLayout->addWidget(rbWaagerecht_);
    grid->addWidget(direction, grid->rowCount(), 0, 1, 2);
    AddList(grid, "cbAutomVertrek", page);
    grid->addWidget(Caption("Zeiten:", page), grid->rowCount(), 0);
    edSecPerMinuut_ = NamedEdit("edSecPerMinuut", page);
    AddRow(grid, Caption("Sek. pro Minute:", page), edSecPerMinuut_);
    edVertrekpause_ = NamedEdit("edVertrekpause", page);
    AddRow(grid, Caption("Basis Abfahrtspause (Sek):", page), edVertrekpause_);
    edKansKeren_ = NamedEdit("edKansKeren", page);
    AddRow(grid, Caption("Wahrscheinlichkeit für Wenden (%):", page), edKansKeren_);
    cbSchaal_ = new QComboBox(page);
    cbSchaal_->setObjectName(QStringLiteral("cbSchaal"));
    // The items are only suggestions, as another scale can be typed. ReadTexts for that reason
    // takes the text and not an index.
    cbSchaal_->setEditable(true);
    cbSchaal_->addItems({"32", "45", "87", "120", "160", "220"});
    AddRow(grid, Caption("Baugrösse:", page), cbSchaal_);
    edS88Filter_ = NamedEdit("edS88Filter", page);
    AddRow(grid, Caption("Rückmelder Entprellungszeit (ms):", page, "lblS88Filter"),
           edS88Filter_);
    AddPage(page, "Verarbeitung");
}

void TfrmOpties::BuildAppearancePage() {
    auto* page = new QWidget(pcOpties);
    auto* grid = new QGridLayout(page);
    grid->addWidget(Caption("Algemein", page), 0, 0);
    // Kept in a member because UpdateSbbSignals reads its index on every style change.
    cbSymboolGrootte = AddList(grid, "cbSymboolGrootte", page);
    AddList(grid, "cbWslNrType", page);
    grid->addWidget(Caption("Weichen- und Signalnummer", page), grid->rowCount(), 0);
    btnWslNrFontDlg = new QPushButton(QStringLiteral("Schrift"), page);
    btnWslNrFontDlg->setObjectName(QStringLiteral("btnWslNrFontDlg"));
    grid->addWidget(btnWslNrFontDlg, grid->rowCount(), 1);
    colbWslNrAchtergrond = new QComboBox(page);
    colbWslNrAchtergrond->setObjectName(QStringLiteral("colbWslNrAchtergrond"));
    AddRow(grid, Caption("Hintergrund:", page), colbWslNrAchtergrond);
    btnTrnNrFontDlg = new QPushButton(QStringLiteral("Schrift"), page);
    btnTrnNrFontDlg->setObjectName(QStringLiteral("btnTrnNrFontDlg"));
    AddRow(grid, Caption("Zugnummer", page), btnTrnNrFontDlg);
    for (const char* name : {"cbStandTonen", "cbSBBSeinen", "cbESTWButtons"}) {
        auto* check = new QCheckBox(page);
        check->setObjectName(QString::fromLatin1(name));
        grid->addWidget(check, grid->rowCount(), 0, 1, 2);
    }
    // The lookup already works before AddPage, because the page is a descendant of the dialog
    // through pcOpties.
    cbSBBSeinen = findChild<QCheckBox*>(QStringLiteral("cbSBBSeinen"));
    AddList(grid, "cbSeinhuistafel", page);
    auto* direction = new QCheckBox(page);
    direction->setObjectName(QStringLiteral("cbRijrichtingTonen"));
    grid->addWidget(direction, grid->rowCount(), 0, 1, 2);
    grid->setRowStretch(grid->rowCount(), 1);
    // Connected only once the list is filled and cbSBBSeinen is set: adding the first item changes
    // the index, and the handler uses both pointers. Unlike activated, this signal also fires when
    // Fill selects the style.
    connect(cbSymboolGrootte, &QComboBox::currentIndexChanged, this,
            [this] { UpdateSbbSignals(); });
    // The flag tells FontDlgClick which font to edit: false for the turnout and signal numbers,
    // true for the train number.
    connect(btnWslNrFontDlg, &QPushButton::clicked, this, [this] { FontDlgClick(false); });
    connect(btnTrnNrFontDlg, &QPushButton::clicked, this, [this] { FontDlgClick(true); });
    AddPage(page, "Gestaltung");
}

void TfrmOpties::BuildCategoriesPage() {
    auto* page = new QWidget(pcOpties);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Caption("Namen der Zuggattungen", page));
    sgZuggattung = new QTableWidget(OptionsTexts::CategoryRows, 3, page);
    sgZuggattung->setObjectName(QStringLiteral("sgZuggattung"));
    sgZuggattung->setHorizontalHeaderLabels({"Nr.", "Name", "Personenzug"});
    sgZuggattung->verticalHeader()->hide();
    for (const auto& [column, width] : {std::pair{0, 32}, {1, 128}, {2, 70}})
        sgZuggattung->setColumnWidth(column, width);
    for (int row = 0; row < OptionsTexts::CategoryRows; ++row) {
        auto* number = new QTableWidgetItem(QString::number(row + 1));
        // The first column only labels the row, so its cells lose the editable flag. Name and
        // passenger mark remain editable.
        number->setFlags(number->flags() & ~Qt::ItemIsEditable);
        sgZuggattung->setItem(row, 0, number);
        // Empty cells have to be created here: QTableWidget::item returns null for a cell that was
        // never set, and Fill and ReadTexts use its result directly.
        sgZuggattung->setItem(row, 1, new QTableWidgetItem);
        sgZuggattung->setItem(row, 2, new QTableWidgetItem);
    }
    layout->addWidget(sgZuggattung);
    AddPage(page, "Zuggattungen");
}

void TfrmOpties::showEvent(QShowEvent* event) {
    // A spontaneous show event comes from the window system, for instance when a minimised window
    // is restored. Loading again at that point would throw away what the user has entered.
    if (!event->spontaneous()) {
        resize(ScaleByDpi(489), ScaleByDpi(645));
        // The model must be loaded before Fill, which reads everything from it. Without a
        // layoutFile function an empty name is passed.
        model_.Load(Options, TrainCategories,
                    seams_.layoutFile ? seams_.layoutFile() : std::string());
        Fill();
    }
    QDialog::showEvent(event);
}

// Carries the model's values into the widgets. StoreChoices and ReadTexts together form the way
// back, so a new field has to be added on both sides.
void TfrmOpties::Fill() {
    const OPTIES& options = model_.Edited();
    for (const FileRow& row : FileRows)
        fileFields_[static_cast<size_t>(row.file)]->setText(
            Text(options.StartupFiles[static_cast<size_t>(row.file)]));
    for (const ListField& field : Lists()) {
        auto* list = findChild<QComboBox*>(QString::fromLatin1(field.option.name));
        int item = field.option.get(options);
        // A value with no matching item shows the first one, and the next StoreChoices writes that
        // back: a stored 9 in a list of three items becomes 0.
        if (item < 0 || item >= list->count()) item = 0;
        list->setCurrentIndex(item);
    }
    // This list has a different fallback. A stored 4 was shown as item 0 by the loop above and is
    // moved here to item 1, "Mit ALT Taste", so this step has to follow the loop.
    if (options.AutoDeparture > 3)
        findChild<QComboBox*>(QStringLiteral("cbAutomVertrek"))->setCurrentIndex(1);
    // Every value other than 0 counts as ticked, whereas StoreChoices writes back just 0 or 1.
    for (const CheckBoxField& box : CheckBoxes())
        findChild<QCheckBox*>(QString::fromLatin1(box.option.name))
            ->setChecked(box.option.get(options) != 0);
    // Only 1 means Waagerecht; any other value shows as Senkrecht and is stored as 0.
    rbWaagerecht_->setChecked(options.LocoSelectionLayout == 1);
    rbSenkrecht_->setChecked(options.LocoSelectionLayout != 1);

    // Typed fields get their text from the model, so number formatting stays out of the dialog.
    const OptionsTexts texts = model_.Texts();
    edMeldTijd_->setText(Text(texts.sensorPollMs));
    edServernaam_->setText(Text(texts.serverName));
    edTCPPort_->setText(Text(texts.tcpPort));
    cbWebIf->setChecked(texts.webOn);
    edWebIfPort->setText(Text(texts.webPort));
    edSecPerMinuut_->setText(Text(texts.secondsPerMinute));
    edVertrekpause_->setText(Text(texts.departurePause));
    edKansKeren_->setText(Text(texts.reversingChance));
    // Setting the edit text also works for a scale that is not among the items, where selecting by
    // index could not show it.
    cbSchaal_->setEditText(Text(texts.scale));
    edS88Filter_->setText(Text(texts.debounceMs));
    FillColours();
    // Ends in UpdateClientMode and so in UpdateSbbSignals, which reads the style list; that list
    // has been set by the loop above.
    FillStations();
    for (int row = 0; row < OptionsTexts::CategoryRows; ++row) {
        const auto i = static_cast<size_t>(row);
        sgZuggattung->item(row, 1)->setText(Text(texts.categoryNames[i]));
        sgZuggattung->item(row, 2)->setText(Text(texts.passengerMarks[i]));
    }
}

// Rebuilds the station rows from the model and discards what the lists showed. The handlers that
// call it run StoreChoices first, so that pending selections are not lost.
void TfrmOpties::FillStations() {
    const OPTIES& options = model_.Edited();
    for (int slot = 0; slot < StationSlotCount; ++slot) {
        QComboBox* list = cbSysteem[static_cast<size_t>(slot)];
        list->clear();
        int selected = -1;
        for (int row = 0; row < StationTypes.GetCount(); ++row) {
            list->addItem(QString::fromUtf8(StationTypes.Row(row).Name));
            if (StationTypes.Row(row).TypeId == options.Slots[static_cast<size_t>(slot)].StationType)
                selected = row;
        }
        // Adding the first item selects it, so the index is always set explicitly. When no row has
        // the slot's type, -1 leaves the list without a selection.
        list->setCurrentIndex(selected);
        lblSysteem[static_cast<size_t>(slot)]->setText(Text(model_.SlotLabel(slot, ports_)));
    }
    // Set here as well as in Fill, because this method also runs by itself after a station was
    // changed or edited.
    cbNetwerkServer_->setChecked(options.NetworkServerRole != 0);
    UpdateClientMode();
}

void TfrmOpties::FillColours() {
    const uint32_t current = model_.Edited().DefaultAppearance.NumberFont.BackColour;
    // Clearing also removes a colour that was appended during an earlier fill.
    colbWslNrAchtergrond->clear();
    // The Windows colour value travels as item data, which StoreChoices reads back; the name is
    // for display only.
    for (const auto& [name, colour] : StandardColours)
        colbWslNrAchtergrond->addItem(QString::fromUtf8(name), colour);
    colbWslNrAchtergrond->addItem(QString::fromLatin1(PanelBackgroundName),
                                  PanelBackgroundMarker);
    // Searches by value after all fixed entries are in, so that a listed colour is never appended
    // a second time.
    int item = colbWslNrAchtergrond->findData(current);
    if (item < 0) {
        // A colour chosen elsewhere stays as it is.
        colbWslNrAchtergrond->addItem(ColourFromWindows(current).name(), current);
        item = colbWslNrAchtergrond->count() - 1;
    }
    colbWslNrAchtergrond->setCurrentIndex(item);
}

void TfrmOpties::UpdateClientMode() {
    // Both groups are set on every call, so the controls follow a change of the client flag in
    // either direction.
    const bool client = model_.Edited().NetworkClient != 0;
    // Looked up as plain QWidget, because the names cover lists, check boxes, buttons, labels and
    // edit fields alike.
    for (const char* name : ServerSideControls)
        findChild<QWidget*>(QString::fromLatin1(name))->setEnabled(!client);
    for (const char* name : ClientSideControls)
        findChild<QWidget*>(QString::fromLatin1(name))->setEnabled(client);
    UpdateSbbSignals();
}

// The box can be used only with the Domino style. Disabling it keeps its tick, and StoreChoices
// still stores that tick.
void TfrmOpties::UpdateSbbSignals() {
    cbSBBSeinen->setEnabled(cbSymboolGrootte->currentIndex() ==
                            static_cast<int>(PanelStyle::Domino));
}

// Writes the choices that need no checking into the model: file names, lists, boxes, colour and
// station types. Typed numbers and names go through ReadTexts and StoreTexts instead, since those
// can be refused.
void TfrmOpties::StoreChoices() {
    OPTIES& options = model_.Edited();
    for (const FileRow& row : FileRows)
        options.StartupFiles[static_cast<size_t>(row.file)] =
            Text(fileFields_[static_cast<size_t>(row.file)]);
    for (const ListField& field : Lists()) {
        const int item =
            findChild<QComboBox*>(QString::fromLatin1(field.option.name))->currentIndex();
        // The index is -1 when nothing is selected; the option then keeps its value.
        if (item >= 0) field.option.set(options, item);
    }
    for (const CheckBoxField& box : CheckBoxes())
        box.option.set(options,
                       findChild<QCheckBox*>(QString::fromLatin1(box.option.name))->isChecked());
    options.LocoSelectionLayout = rbWaagerecht_->isChecked() ? 1 : 0;
    options.DefaultAppearance.NumberFont.BackColour =
        colbWslNrAchtergrond->currentData().toUInt();
    // The station lists hold names without item data, so the type is looked up by the text shown.
    // Two station types with the same name could not be told apart here.
    for (int slot = 0; slot < StationSlotCount; ++slot)
        options.Slots[static_cast<size_t>(slot)].StationType = static_cast<int16_t>(
            OptiesModel::TypeIdOfName(cbSysteem[static_cast<size_t>(slot)]->currentText()
                                          .toStdString()));
}

// Gathers the typed texts as they stand, without judging them; StoreTexts does that when OK is
// pressed.
OptionsTexts TfrmOpties::ReadTexts() const {
    OptionsTexts texts;
    texts.sensorPollMs = Text(edMeldTijd_);
    texts.secondsPerMinute = Text(edSecPerMinuut_);
    texts.departurePause = Text(edVertrekpause_);
    texts.reversingChance = Text(edKansKeren_);
    texts.scale = cbSchaal_->currentText().toStdString();
    texts.tcpPort = Text(edTCPPort_);
    texts.webOn = cbWebIf->isChecked();
    texts.webPort = Text(edWebIfPort);
    texts.debounceMs = Text(edS88Filter_);
    texts.serverName = Text(edServernaam_);
    for (int row = 0; row < OptionsTexts::CategoryRows; ++row) {
        const auto i = static_cast<size_t>(row);
        texts.categoryNames[i] = sgZuggattung->item(row, 1)->text().toStdString();
        texts.passengerMarks[i] = sgZuggattung->item(row, 2)->text().toStdString();
    }
    return texts;
}

void TfrmOpties::btnEindeClick() {
    StoreChoices();
    // On a refusal the dialog stays open with all input in place. The choices are in the model by
    // then, but nothing has been applied.
    if (Refused(*this, model_.StoreTexts(ReadTexts()))) return;
    // Runs after both store steps, so that choices and texts take effect together.
    model_.Apply(seams_.apply);
    accept();
}

void TfrmOpties::cbSysteemChange(int slot) {
    // Brings the newly selected type into the model, where the next statement reads it, and saves
    // the other choices before FillStations redraws the rows. The typed fields need no saving, as
    // FillStations does not touch them.
    StoreChoices();
    const bool hasSettings = model_.ChooseProduct(
        slot, model_.Edited().Slots[static_cast<size_t>(slot)].StationType);
    FillStations();
    // A product with settings opens them at once, as if its button had been pressed.
    if (hasSettings) BtnSysteemClick(slot);
}

void TfrmOpties::BtnSysteemClick(int slot) {
    StoreChoices();
    // The button stays clickable for every product, so a slot without settings, or a missing
    // editSlot function, simply ends here.
    if (!model_.HasSettings(slot) || !seams_.editSlot) return;
    seams_.editSlot(model_.Edited().Slots[static_cast<size_t>(slot)]);
    // Shows the slot's label anew, as the edit may have changed what it says.
    FillStations();
}

void TfrmOpties::cbWebIfClick() {
    // A port typed before stays; an empty field, or the "0" of a web interface that was off,
    // gets the usual web port.
    const QString port = edWebIfPort->text().trimmed();
    // Only ticking fills in a port; unticking leaves the field alone. " 0 " becomes "80", while
    // "8080" stays.
    if (cbWebIf->isChecked() && (port.isEmpty() || port == QLatin1String("0")))
        edWebIfPort->setText(QStringLiteral("80"));
}

void TfrmOpties::SelectFileClick(StartupFile file) {
    const std::optional<std::string> chosen = seams_.chooseFile(StartupFileFilter(file));
    if (!chosen) return;
    // Changes only the text in the field; the option follows in StoreChoices. The tick and the
    // current directory are passed along so that the path can be written relative to it.
    fileFields_[static_cast<size_t>(file)]->setText(Text(StartupFileText(
        *chosen, cbRelatief->isChecked(), QDir::currentPath().toStdString())));
}

void TfrmOpties::FontDlgClick(bool trainNumberFont) {
    TVormgeving& appearance = model_.Edited().DefaultAppearance;
    // A reference into the model, so the assignment below changes the option at once, without
    // waiting for StoreChoices.
    TMyFont& font = trainNumberFont ? appearance.TrainNumberFont : appearance.NumberFont;
    const std::optional<TMyFont> chosen = seams_.chooseFont(font);
    if (!chosen) return;
    // For the number font this replaces BackColour too, but the next StoreChoices sets it again
    // from the colour list, whose selection therefore wins.
    font = *chosen;
    // The rotated font is derived from the train number font and has to be remade whenever that
    // changes. The number font has no such counterpart here.
    if (trainNumberFont)
        TVormgeving::MakeRotatedFont(appearance.RotatedTrainNumberFont, font);
}
