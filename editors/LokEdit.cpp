/*
 * Shows one loco's data in a modal dialog, lets the user browse between locos and writes the
 * fields back through the model. Open leads through Prepare and the navigator to ShowLoco, which
 * fills the widgets; ReadFields gathers them again for the check and for Store. Windows that work
 * on the stored record, the speed curve and measuring, are opened only after a successful Store,
 * and the maximum speed is reloaded when they close. Programmatic changes to a widget do not
 * trigger the user-edit signals used here, so ShowLoco calls the follow-up methods itself.
 */
#include "editors/LokEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <utility>

#include "editors/EditorKit.h"
#include "editors/LokSnelheid.h"
#include "model/MainWindowInterface.h"
#include "model/MessageTable.h"
#include "ui/Dpi.h"

namespace {

// Numbers of message texts. The picture text may contain "%s", which edPlaatjeExit replaces with
// the path.
constexpr int TextPictureMissing = 103;
constexpr int TextDeleteLoco = 43;
constexpr int TextLocos = 44;
// Column 0 holds the row number and is not read back; ShowLoco and ReadFields must agree on the
// other three.
constexpr int ColumnType = 1;
constexpr int ColumnOutput = 2;
constexpr int ColumnDuration = 3;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

std::string S(const QString& text) {
    return text.toStdString();
}

QLabel* Caption(QWidget* parent, const char* text, int x, int y, int width = 130) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setGeometry(x, y, width, 20);
    return label;
}

// Hands the same pointer back with its own type, so that a widget can be made, named and placed
// within one member initialiser.
template <class Widget>
Widget* Named(Widget* widget, const char* name, QRect geometry) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

QStringList FunctionTypeNames() {
    QStringList names;
    for (const LocoFunctionType& type : LocoFunctionTypes)
        names << Q(type.Name);
    return names;
}

}  // namespace

// The widgets made without a parent belong in group boxes that do not exist yet; the body hands
// them over. The speed curve gets `measure_` and not the parameter, which has been moved from by
// then.
TfrmLokEdit::TfrmLokEdit(TLoks& locos, std::function<void(int)> measure, QWidget* parent)
    : QDialog(parent),
      edLokInEdit(Named(new QLineEdit(this), "edLokInEdit", {150, 8, 60, 22})),
      cbLokType(Named(new QComboBox(this), "cbLokType", {150, 36, 230, 22})),
      edAdres(Named(new QLineEdit(this), "edAdres", {150, 64, 80, 22})),
      sbAdresInlezen(Named(new QPushButton(QStringLiteral("< Einlesen"), this), "sbAdresInlezen",
                           {236, 64, 80, 22})),
      edNaam(Named(new QLineEdit(this), "edNaam", {150, 92, 230, 22})),
      cbCentrale(Named(new QComboBox(this), "cbCentrale", {150, 120, 100, 22})),
      edFnaam(Named(new QLineEdit(this), "edFnaam", {150, 148, 100, 22})),
      edPlaatje(Named(new QLineEdit(this), "edPlaatje", {150, 176, 200, 22})),
      btnKiesPlaatje(Named(new QPushButton(QStringLiteral("..."), this), "btnKiesPlaatje",
                           {354, 176, 26, 22})),
      cbRelatief(Named(new QCheckBox(QStringLiteral("Relativer Pfad"), this), "cbRelatief",
                       {150, 202, 150, 20})),
      imgLok(Named(new QLabel(this), "imgLok", {150, 226, 230, 40})),
      edId(Named(new QLineEdit(this), "edId", {150, 272, 100, 22})),
      cbElektrisch(Named(new QCheckBox(QStringLiteral("Elektrische Lok"), this), "cbElektrisch",
                         {8, 300, 180, 20})),
      cbFavoriet(Named(new QCheckBox(QStringLiteral("Hauptliste"), this), "cbFavoriet",
                       {190, 300, 180, 20})),
      cb2eAdresF5F8(Named(new QCheckBox(QString::fromUtf8("Nächste Adresse für F5 - F8"), this),
                          "cb2eAdresF5F8", {8, 324, 300, 20})),
      edMaxSnelheid(Named(new QLineEdit, "edMaxSnelheid", {160, 20, 60, 22})),
      tbStart(Named(new QSlider(Qt::Horizontal), "tbStart", {160, 48, 200, 22})),
      tbMassa(Named(new QSlider(Qt::Horizontal), "tbMassa", {160, 76, 200, 22})),
      tbStoppuntcorrectie(Named(new QSlider(Qt::Horizontal), "tbStoppuntcorrectie",
                                {160, 104, 200, 22})),
      edKruip(Named(new QLineEdit, "edKruip", {160, 132, 60, 22})),
      edBedrijfsuren(Named(new QLineEdit, "edBedrijfsuren", {8, 20, 80, 22})),
      edGrenswaarde(Named(new QLineEdit, "edGrenswaarde", {150, 20, 60, 22})),
      btnReset(Named(new QPushButton(QString::fromUtf8("Zurücksetzen")), "btnReset",
                     {220, 20, 100, 22})),
      btnSnelheidsprofiel2(Named(new QPushButton(QStringLiteral("Fahrstufenprofil"), this),
                                 "btnSnelheidsprofiel2", {8, 560, 120, 25})),
      btnInmeten(Named(new QPushButton(QStringLiteral("Einmessen"), this), "btnInmeten",
                       {134, 560, 100, 25})),
      sgLokFunkties(Named(new QTableWidget(FunctionSlotCount, 4, this), "sgLokFunkties",
                          {400, 8, 417, 540})),
      btnVorig(Named(new QPushButton(QStringLiteral("Vorige"), this), "btnVorig",
                     {400, 560, 75, 25})),
      btnWis(Named(new QPushButton(QString::fromUtf8("Löschen"), this), "btnWis",
                   {485, 560, 75, 25})),
      BtnAnnuleer(Named(new QPushButton(QStringLiteral("Abbruch"), this), "BtnAnnuleer",
                        {570, 560, 75, 25})),
      btnOK(Named(new QPushButton(QStringLiteral("OK"), this), "btnOK", {655, 560, 75, 25})),
      btnVolgend(Named(new QPushButton(QString::fromUtf8("Nächste"), this), "btnVolgend",
                       {740, 560, 75, 25})),
      locos_(locos),
      measure_(std::move(measure)),
      model_(locos),
      speedCurve_(new TfrmLokSnelheid(locos, measure_, this)) {
    setObjectName(QStringLiteral("frmLokEdit"));
    setWindowTitle(QStringLiteral("Lokdaten"));
    setModal(true);
    Caption(this, "Lok:", 8, 8);
    Caption(this, "Dekoder:", 8, 36);
    Caption(this, "Dekoderadresse:", 8, 64);
    Caption(this, "Name:", 8, 92);
    Caption(this, "Zentrale:", 8, 120);
    Caption(this, "Funktionsname:", 8, 148);
    Caption(this, "Bild:", 8, 176);
    Caption(this, "Identifikation", 8, 272);
    // The list position serves as the decoder number: ShowLoco selects by it, ReadFields returns
    // it and DecoderChanged uses it as an index into DecoderTypes. The entries must therefore keep
    // the table's order.
    for (const DecoderTypeInfo& type : DecoderTypes)
        cbLokType->addItem(QString::fromUtf8(type.DialogText));
    // The position is the stored station value, so 0 means "Standard" and 1 to 4 the numbered
    // stations.
    cbCentrale->addItems({QStringLiteral("Standard"), QStringLiteral("1"), QStringLiteral("2"),
                          QStringLiteral("3"), QStringLiteral("4")});
    // The pressed state is what arms the address capture; no click handler is needed.
    sbAdresInlezen->setCheckable(true);
    sbAdresInlezen->setToolTip(QString::fromUtf8(
        "Liest die Adresse aus der Zentrale. Wähle di Lok auf der Zentrale und schalte die "
        "Funktion auf der Zentrale"));
    edNaam->setMaxLength(static_cast<int>(LokEditModel::NameLength));
    edFnaam->setMaxLength(static_cast<int>(LokEditModel::FunctionNameLength));
    cbRelatief->setChecked(true);
    imgLok->hide();

    auto* steps = new QGroupBox(QStringLiteral("Fahrstufen"), this);
    steps->setGeometry(8, 350, 380, 160);
    Caption(steps, "Höchstgeschwindigkeit:", 8, 20, 150);
    Caption(steps, "Start:", 8, 48);
    Caption(steps, "Masse", 8, 76);
    Caption(steps, "Haltekorrektur:", 8, 104);
    Caption(steps, "Kriechgeschwindigkeit:", 8, 132, 150);
    // Until this loop nothing owns these widgets. From here the box shows and deletes them.
    for (QWidget* w : std::initializer_list<QWidget*>{edMaxSnelheid, tbStart, tbMassa,
                                                      tbStoppuntcorrectie, edKruip})
        w->setParent(steps);
    // A slider clamps what it is given: a mass of 35 would show, and be read back, as 30. The
    // maximum of tbStart depends on the decoder and is set in DecoderChanged.
    tbMassa->setRange(0, 30);
    tbStoppuntcorrectie->setRange(-30, 30);

    auto* hours = new QGroupBox(QStringLiteral("Betriebsstunden"), this);
    hours->setGeometry(8, 510, 380, 48);
    Caption(hours, "Grenze:", 100, 20, 50);
    for (QWidget* w : std::initializer_list<QWidget*>{edBedrijfsuren, edGrenswaarde, btnReset})
        w->setParent(hours);
    edBedrijfsuren->setReadOnly(true);

    sgLokFunkties->setHorizontalHeaderLabels(
        {QStringLiteral("Nr."), QStringLiteral("Funktion"), QStringLiteral("Ausgang"),
         QStringLiteral("Moment")});
    sgLokFunkties->verticalHeader()->hide();
    sgLokFunkties->setColumnWidth(ColumnType, 180);
    const QStringList typeNames = FunctionTypeNames();
    const QStringList durationNames = {Q(LokEditModel::Latching), Q(LokEditModel::Momentary)};
    // The lists are captured by value because the combo asks for them long after the constructor
    // has ended. The number and output columns get an empty list, so they offer no choices.
    functionCombo_ = new GridCellCombo(
        *sgLokFunkties, [typeNames, durationNames](int, int column) {
            return column == ColumnType       ? typeNames
                   : column == ColumnDuration ? durationNames
                                              : QStringList();
        });

    // The store hook returns nothing, so a refusal cannot be reported through it. Whether the
    // fields are acceptable is answered by the separate check set below, where true means that the
    // loco may be left.
    navigator_ = new RecordNavigator(
        *this, *btnVorig, *btnVolgend,
        {.count = [] { return LocoCount; },
         .store = [this](int loco) { Store(loco); },
         .show = [this](int loco) { ShowLoco(loco); }});
    navigator_->SetCheck(
        [this](int loco) { return !Refused(*this, model_.Check(loco, ReadFields())); });

    // textEdited reports typing only, so the setText in ShowLoco does not come back here. Each
    // keystroke is read at once: on the way to 12 the first digit already counts as a number.
    // Numbers out of range and the loco already shown are ignored.
    connect(edLokInEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        const int loco = ReadRecordNumber(text);
        if (loco >= 0 && loco < LocoCount && loco != Loco()) navigator_->GoTo(loco);
    });
    // activated fires only for a choice by the user, not for setCurrentIndex.
    connect(cbLokType, &QComboBox::activated, this, &TfrmLokEdit::DecoderChanged);
    // Fires on Enter or loss of focus, so a half-typed path is not loaded and causes no message.
    connect(edPlaatje, &QLineEdit::editingFinished, this, &TfrmLokEdit::edPlaatjeExit);
    connect(btnKiesPlaatje, &QPushButton::clicked, this, &TfrmLokEdit::btnKiesPlaatjeClick);
    connect(btnReset, &QPushButton::clicked, this, &TfrmLokEdit::btnResetClick);
    connect(btnSnelheidsprofiel2, &QPushButton::clicked, this,
            &TfrmLokEdit::btnSnelheidsprofiel2Click);
    connect(btnInmeten, &QPushButton::clicked, this, &TfrmLokEdit::btnInmetenClick);
    connect(btnWis, &QPushButton::clicked, this, &TfrmLokEdit::btnWisClick);
    connect(btnOK, &QPushButton::clicked, this, &TfrmLokEdit::btnOKClick);
    connect(BtnAnnuleer, &QPushButton::clicked, this, [this] { done(Cancelled); });
}

// GoTo comes last, since it brings up the loco through ShowLoco, which loads from the model; the
// model has to be reset by then.
void TfrmLokEdit::Prepare(int loco, bool numberEditable, bool browseEnabled) {
    model_.Discard();
    edLokInEdit->setReadOnly(!numberEditable);
    navigator_->SetEnabled(browseEnabled);
    navigator_->GoTo(loco);
}

int TfrmLokEdit::Open(int loco, bool numberEditable, bool browseEnabled) {
    Prepare(loco, numberEditable, browseEnabled);
    // Closing with Escape or the title bar makes exec return Rejected; callers get only Accepted
    // or Cancelled.
    return exec() == Accepted ? Accepted : Cancelled;
}

int TfrmLokEdit::Loco() const {
    return navigator_->Current();
}

void TfrmLokEdit::showEvent(QShowEvent* e) {
    // Applied at each show, so a size the user dragged lasts only until the dialog is opened
    // again.
    resize(ScaleByDpi(825), ScaleByDpi(600));
    btnOK->setFocus();
    QDialog::showEvent(e);
}

// Returns at once; the widgets are touched later, in the dialog's own thread, whichever thread
// reports the address.
void TfrmLokEdit::CaptureAddress(int address) {
    QPointer<TfrmLokEdit> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, address] {
            // Tested when the queued call runs and not when it was made, because the dialog may
            // have been closed or the button released in between. An address nobody asked for is
            // dropped.
            if (!self || !self->isVisible() || !self->sbAdresInlezen->isChecked()) return;
            self->edAdres->setText(QString::number(address));
            // One press takes one address; the next report is ignored until the button is pressed
            // again.
            self->sbAdresInlezen->setChecked(false);
        },
        Qt::QueuedConnection);
}

void TfrmLokEdit::ShowLoco(int loco) {
    const LocoFields f = model_.Load(loco);
    edLokInEdit->setText(ShowRecordNumber(loco));
    cbLokType->setCurrentIndex(f.decoder);
    // Must come before the start step is set. With the maximum still at 14 from the previous loco,
    // a start step of 20 would be cut to 14 and later stored that way.
    DecoderChanged(f.decoder);
    edNaam->setText(Q(f.name));
    edAdres->setText(Q(f.address));
    cbCentrale->setCurrentIndex(f.station);
    edFnaam->setText(Q(f.functionName));
    edPlaatje->setText(Q(f.picture));
    edId->setText(Q(f.identification));
    cbElektrisch->setChecked(f.electric);
    cb2eAdresF5F8->setChecked(f.secondAddress);
    edMaxSnelheid->setText(Q(f.maxSpeed));
    tbStart->setValue(f.startStep);
    tbMassa->setValue(f.mass);
    tbStoppuntcorrectie->setValue(f.stopCorrection);
    edKruip->setText(Q(f.crawlSpeed));
    cbFavoriet->setChecked(f.favourite);
    edBedrijfsuren->setText(Q(f.hours));
    edGrenswaarde->setText(Q(f.limit));
    const MainWindowInterface* main = MainWindow();
    // Measuring needs GO. The mode is looked at only when a loco is shown; without a main window
    // the button stays off.
    btnInmeten->setEnabled(main != nullptr && main->GetOperatingMode() == OperatingMode::GO);
    // The combo may still lie over a cell of the loco shown before, whose items are replaced
    // below.
    functionCombo_->Combo().hide();
    for (int slot = 0; slot < FunctionSlotCount; ++slot) {
        const LocoFunctionRow& row = f.functions[slot];
        auto* number = new QTableWidgetItem(QString::number(slot + 1));
        number->setFlags(number->flags() & ~Qt::ItemIsEditable);
        // The table takes ownership of an item and deletes the one it replaces, so showing the
        // next loco leaks nothing.
        sgLokFunkties->setItem(slot, 0, number);
        sgLokFunkties->setItem(slot, ColumnType, new QTableWidgetItem(Q(row.type)));
        sgLokFunkties->setItem(slot, ColumnOutput, new QTableWidgetItem(Q(row.output)));
        sgLokFunkties->setItem(slot, ColumnDuration, new QTableWidgetItem(Q(row.duration)));
    }
    // setText above does not emit editingFinished, so the picture is loaded here. A missing file
    // therefore brings its message on browsing too.
    edPlaatjeExit();
}

// The operating hours are left out, as their field is read-only and changes only through
// btnResetClick. The loco number is not part of the fields either; callers pass it separately.
LocoFields TfrmLokEdit::ReadFields() const {
    LocoFields f;
    f.decoder = cbLokType->currentIndex();
    f.address = S(edAdres->text());
    f.name = S(edNaam->text());
    f.station = cbCentrale->currentIndex();
    f.functionName = S(edFnaam->text());
    f.picture = S(edPlaatje->text());
    f.identification = S(edId->text());
    f.electric = cbElektrisch->isChecked();
    f.favourite = cbFavoriet->isChecked();
    f.secondAddress = cb2eAdresF5F8->isChecked();
    f.maxSpeed = S(edMaxSnelheid->text());
    f.startStep = tbStart->value();
    f.mass = tbMassa->value();
    f.stopCorrection = tbStoppuntcorrectie->value();
    f.crawlSpeed = S(edKruip->text());
    f.limit = S(edGrenswaarde->text());
    const auto cell = [this](int slot, int column) {
        const QTableWidgetItem* item = sgLokFunkties->item(slot, column);
        // A cell can be without an item, which counts as empty text.
        return item ? S(item->text().trimmed()) : std::string();
    };
    for (int slot = 0; slot < FunctionSlotCount; ++slot)
        f.functions[slot] = {cell(slot, ColumnType), cell(slot, ColumnOutput),
                             cell(slot, ColumnDuration)};
    return f;
}

// False means that the model refused the fields; callers then stay in the dialog or do not open
// the next window.
bool TfrmLokEdit::Store(int loco) {
    return !Refused(*this, model_.Apply(loco, ReadFields()));
}

// The speed curve and measuring can change the maximum speed in the store. Without this the old
// text would still be in the field, and the next Store would write it back over the new value.
void TfrmLokEdit::ReloadMaxSpeed() {
    if (const LocoRecord* record = locos_.GetRecord(Loco()))
        edMaxSnelheid->setText(QString::number(record->MaxSpeed));
}

void TfrmLokEdit::DecoderChanged(int decoder) {
    // The combo gives -1 when nothing is selected; the slider then keeps its range. Lowering the
    // maximum also pulls the value down, so a start step of 20 becomes 14 under a maximum of 14.
    if (decoder >= 0 && decoder < DecoderTypeCount)
        tbStart->setMaximum(DecoderTypes[decoder].HighestStep);
}

void TfrmLokEdit::btnOKClick() {
    if (Store(Loco())) done(Accepted);
}

void TfrmLokEdit::btnWisClick() {
    // The number is taken from the text field, and its range is tested before the question, so an
    // unusable number asks nothing.
    const int loco = ReadRecordNumber(edLokInEdit->text());
    if (loco >= 0 && loco < LocoCount && ConfirmDelete(TextDeleteLoco, TextLocos))
        model_.Delete(loco);
    // Runs after a declined question as well, which puts the fields back to what the model holds.
    ShowLoco(Loco());
}

void TfrmLokEdit::btnResetClick() {
    model_.ResetHours();
    // Only this field is refreshed, so other edits not yet stored stay on the screen.
    edBedrijfsuren->setText(QString::fromStdString(model_.Load(Loco()).hours));
}

void TfrmLokEdit::btnSnelheidsprofiel2Click() {
    // The curve window works on the stored record, so the fields have to be in the store first. A
    // refusal keeps it closed.
    if (!Store(Loco())) return;
    speedCurve_->SetLoco(Loco());
    speedCurve_->exec();
    ReloadMaxSpeed();
}

void TfrmLokEdit::btnInmetenClick() {
    if (!Store(Loco())) return;
    // Calling an empty std::function throws, and the dialog can be made without a measuring
    // callback.
    if (measure_) measure_(Loco());
    ReloadMaxSpeed();
}

void TfrmLokEdit::edPlaatjeExit() {
    const QString path = edPlaatje->text();
    // No picture is a normal case and gives no message, unlike a path that cannot be loaded.
    if (path.isEmpty()) {
        imgLok->hide();
        return;
    }
    const QPixmap picture(path);
    // Null for a file that is missing as well as for one that Qt cannot read as a picture.
    if (picture.isNull()) {
        imgLok->hide();
        std::string text = GetMessageText(TextPictureMissing);
        const size_t slot = text.find("%s");
        if (slot != std::string::npos) text.replace(slot, 2, S(path));
        if (MainWindowInterface* main = MainWindow())
            main->ShowMessageBox(text, GetMessageText(0), MessageButtons::Ok,
                                 MessageIcon::Exclamation);
        return;
    }
    // Fitted into the label without distortion: in 230 by 40, a picture of 460 by 160 becomes 115
    // by 40.
    imgLok->setPixmap(picture.scaled(imgLok->size(), Qt::KeepAspectRatio));
    imgLok->show();
}

void TfrmLokEdit::btnKiesPlaatjeClick() {
    const QString file = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                      QStringLiteral("Abbildungen (*.bmp *.gif *.jpg)"));
    // An empty name means that the user cancelled; the present path stays.
    if (file.isEmpty()) return;
    // Relative to the process's current directory: from /a/b, the file /a/c/x.bmp becomes
    // ../c/x.bmp. Such a path finds its picture only while that directory is the current one.
    edPlaatje->setText(cbRelatief->isChecked() ? QDir::current().relativeFilePath(file) : file);
    edPlaatjeExit();
}
