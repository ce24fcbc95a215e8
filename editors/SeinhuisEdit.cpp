/*
 * Edits one signal-box panel at a time through a working copy, edited_. Load fills the copy and
 * the widgets from the store, TakeFields checks the boxes and writes them into the copy, and the
 * model's Apply stores it. Chosen fonts go into the copy at once, the other settings only in
 * TakeFields. The navigator is given the same functions for moving between panels. Outside edit
 * mode the dialog is read-only and takes nothing over. Panels count from 0 in code and from 1 in
 * the number box.
 */
#include "editors/SeinhuisEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <utility>

#include "editors/EditorKit.h"
#include "model/MainWindowInterface.h"
#include "ui/Dpi.h"
#include "ui/MyFontQt.h"

namespace {

// The colour box: the standard and extended colours, then the panel background marker.
struct NamedColour {
    const char* name;
    // Blue is the high byte and red the low one: 0xF0CAA6 is blue F0, green CA, red A6.
    uint32_t colour;  // Windows colour value
};
// The colour itself is kept as item data and stored in the panel, not the place in the list, so
// the order here can change without altering stored panels.
constexpr NamedColour Colours[] = {
    {"Schwarz", 0x000000},     {"Kastanienbraun", 0x000080}, {"Grün", 0x008000},
    {"Olivgrün", 0x008080},    {"Marineblau", 0x800000},     {"Violett", 0x800080},
    {"Blaugrün", 0x808000},    {"Grau", 0x808080},           {"Silber", 0xC0C0C0},
    {"Rot", 0x0000FF},         {"Hellgrün", 0x00FF00},       {"Gelb", 0x00FFFF},
    {"Blau", 0xFF0000},        {"Fuchsia", 0xFF00FF},        {"Aqua", 0xFFFF00},
    {"Weiss", 0xFFFFFF},       {"Geldgrün", 0xC0DCC0},       {"Himmelblau", 0xF0CAA6},
    {"Creme", 0xF0FBFF},       {"Mittelgrau", 0xA4A0A0},
    {"Tischhintergrund", PanelBackgroundMarker},
};

// The place in this list is the value stored as TurnoutNumberDisplay, so the order must stay.
const char* const NumberDisplays[] = {"nicht zeigen", "Nummer", "Adresse", "Name"};

// Without a main window the answer is false, and the dialog opens read-only.
bool Editing() {
    const MainWindowInterface* main = MainWindow();
    return main != nullptr && main->GetOperatingMode() == OperatingMode::EDIT;
}

}  // namespace

TfrmSeinhuisEdit::TfrmSeinhuisEdit(TSeinhuizen& panels, std::function<void()> markModified,
                                   std::function<void(int)> repaint, FontChooser chooseFont,
                                   QWidget* parent)
    : QDialog(parent),
      btnVorig(new QPushButton(QStringLiteral("Vorige"), this)),
      btnWis(new QPushButton(QStringLiteral("Löschen"), this)),
      BtnAnnuleer(new QPushButton(QStringLiteral("Abbruch"), this)),
      btnOK(new QPushButton(QStringLiteral("OK"), this)),
      btnVolgend(new QPushButton(QStringLiteral("Nächste"), this)),
      edSeinhuisInEdit(new QLineEdit(QStringLiteral("1"), this)),
      edNaam(new QLineEdit(this)),
      edBoven(new QLineEdit(this)),
      edOnder(new QLineEdit(this)),
      edLinks(new QLineEdit(this)),
      edRechts(new QLineEdit(this)),
      cbWslNrType(new QComboBox(this)),
      btnWslNrFontDlg(new QPushButton(QStringLiteral("Schrift"), this)),
      colbWslNrAchtergrond(new QComboBox(this)),
      btnTrnNrFontDlg(new QPushButton(QStringLiteral("Schrift"), this)),
      cbExclusief(new QCheckBox(QStringLiteral("Exclusiv"), this)),
      cbSymboolGrootte(new QComboBox(this)),
      cbStandTonen(new QCheckBox(QStringLiteral("Weichenstellung immer zeigen"), this)),
      cbSBBSeinen(new QCheckBox(QStringLiteral("SBB Signale gezeichnet"), this)),
      cbESTWButtons(new QCheckBox(QStringLiteral("ESTW Tasten zeigen"), this)),
      edZoomX(new QLineEdit(this)),
      edZoomY(new QLineEdit(this)),
      model_(panels, std::move(markModified), std::move(repaint)),
      chooseFont_(std::move(chooseFont)) {
    setObjectName(QStringLiteral("frmSeinhuisEdit"));
    setWindowTitle(QStringLiteral("Stellwerk"));
    setModal(true);
    SetDialogGreen(*this);
    // The object names are more than decoration: the refusal in btnOKClick names its box by the
    // same string.
    const auto place = [this](QWidget* w, const char* objectName, QRect at) {
        w->setObjectName(QString::fromLatin1(objectName));
        w->setGeometry(at);
    };
    AddLabel(*this, "Stellwerk:", QRect{16, 16, 80, 16});
    place(edSeinhuisInEdit, "edSeinhuisInEdit", {100, 12, 50, 22});
    AddLabel(*this, "Name:", QRect{16, 48, 80, 16});
    place(edNaam, "edNaam", {100, 44, 310, 22});
    AddLabel(*this, "Anlagenteil:", QRect{16, 80, 120, 16});
    AddLabel(*this, "Oben:", QRect{16, 104, 60, 16});
    place(edBoven, "edBoven", {80, 100, 50, 22});
    AddLabel(*this, "Unten:", QRect{16, 132, 60, 16});
    place(edOnder, "edOnder", {80, 128, 50, 22});
    AddLabel(*this, "Links:", QRect{150, 104, 60, 16});
    place(edLinks, "edLinks", {214, 100, 50, 22});
    AddLabel(*this, "Rechts:", QRect{150, 132, 60, 16});
    place(edRechts, "edRechts", {214, 128, 50, 22});
    place(cbExclusief, "cbExclusief", {290, 102, 120, 20});
    AddLabel(*this, "Zoom:", QRect{16, 168, 60, 16});
    AddLabel(*this, "X (%):", QRect{16, 192, 60, 16});
    place(edZoomX, "edZoomX", {80, 188, 50, 22});
    AddLabel(*this, "Y (%):", QRect{150, 192, 60, 16});
    place(edZoomY, "edZoomY", {214, 188, 50, 22});
    AddLabel(*this, "Symbole:", QRect{16, 228, 80, 16});
    place(cbSymboolGrootte, "cbSymboolGrootte", {100, 224, 200, 22});
    place(cbStandTonen, "cbStandTonen", {16, 254, 300, 20});
    place(cbSBBSeinen, "cbSBBSeinen", {16, 278, 300, 20});
    place(cbESTWButtons, "cbESTWButtons", {16, 302, 300, 20});
    AddLabel(*this, "Weichen- und Signalnummer", QRect{16, 334, 300, 16});
    AddLabel(*this, "Weichennummer:", QRect{16, 358, 110, 16});
    place(cbWslNrType, "cbWslNrType", {130, 354, 150, 22});
    place(btnWslNrFontDlg, "btnWslNrFontDlg", {300, 354, 100, 25});
    AddLabel(*this, "Hintergrund:", QRect{16, 390, 110, 16});
    place(colbWslNrAchtergrond, "colbWslNrAchtergrond", {130, 386, 150, 22});
    AddLabel(*this, "Zugnummer", QRect{16, 424, 110, 16});
    place(btnTrnNrFontDlg, "btnTrnNrFontDlg", {300, 420, 100, 25});
    place(btnVorig, "btnVorig", {16, 490, 75, 25});
    place(btnWis, "btnWis", {99, 490, 75, 25});
    place(BtnAnnuleer, "BtnAnnuleer", {182, 490, 75, 25});
    place(btnOK, "btnOK", {265, 490, 75, 25});
    place(btnVolgend, "btnVolgend", {348, 490, 75, 25});
    btnOK->setDefault(true);

    // Items are added in style order, because Load and TakeFields use the item index as the style
    // number.
    for (int style = 0; style < PanelStyleCount; ++style)
        cbSymboolGrootte->addItem(QString::fromStdString(PanelStyleNames[style]));
    for (const char* display : NumberDisplays) cbWslNrType->addItem(QString::fromUtf8(display));
    for (const NamedColour& colour : Colours)
        colbWslNrAchtergrond->addItem(QString::fromUtf8(colour.name), colour.colour);

    // Each callback gets a panel number counted from 0. The store callback passes on edited_ as it
    // stands, so the boxes must have been read by TakeFields before it, which is what the check
    // set below does.
    navigator_ = new RecordNavigator(*this, *btnVorig, *btnVolgend,
                                     {.count = [] { return TSeinhuizen::PanelCount; },
                                      .store = [this](int panel) { model_.Apply(panel, edited_); },
                                      .show = [this](int panel) { Load(panel); }});
    // In read-only mode the check fails before TakeFields is called, so edited_ stays as loaded.
    // It reads readOnly_, which is made only in the next statement, so the navigator must not be
    // moved before that.
    navigator_->SetCheck([this](int) { return !readOnly_->IsOn() && TakeFields(); });
    readOnly_ = new ReadOnlyMode(*this, {btnOK, BtnAnnuleer});
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(BtnAnnuleer, &QPushButton::clicked, this, [this] { BtnAnnuleerClick(); });
    connect(btnWis, &QPushButton::clicked, this, [this] { btnWisClick(); });
    connect(btnWslNrFontDlg, &QPushButton::clicked, this, [this] { btnWslNrFontDlgClick(); });
    connect(btnTrnNrFontDlg, &QPushButton::clicked, this, [this] { btnTrnNrFontDlgClick(); });
    connect(cbSymboolGrootte, &QComboBox::currentIndexChanged, this,
            [this] { cbSymboolGrootteChange(); });
    // textEdited comes from typing only, not from setText. Load can therefore write the number
    // into this box without starting another move.
    connect(edSeinhuisInEdit, &QLineEdit::textEdited, this, [this] {
        bool ok = false;
        const int number = edSeinhuisInEdit->text().trimmed().toInt(&ok);
        // Typing 3 goes to panel 2. Text that is no number, such as an emptied box, moves nothing.
        if (ok) navigator_->GoTo(number - 1);
    });
    // Comes last, when the lists are filled and the helpers exist, so that edited_ and the widgets
    // hold a real panel before the first showing.
    Load(0);
}

// A panel of -1 stands for the one last shown. Numbers outside -1 to PanelCount - 1 are ignored,
// and the dialog does not open.
void TfrmSeinhuisEdit::EditPanel(int panel) {
    if (panel < -1 || panel >= TSeinhuizen::PanelCount) return;
    if (panel >= 0) {
        navigator_->GoTo(panel);
    } else {
        // Reads the panel from the store again, so that entries left in the boxes by a cancelled
        // run are gone.
        Load(navigator_->Current());
    }
    // The operating mode can differ from one opening to the next, so it is asked each time.
    readOnly_->Set(!Editing());
    // Stays -1 unless btnOKClick stores a panel. As exec returns only when the dialog has closed,
    // the value is final by then.
    result_ = -1;
    exec();
}

int TfrmSeinhuisEdit::Panel() const {
    return navigator_->Current();
}

void TfrmSeinhuisEdit::btnOKClick() {
    // With nothing to store, OK only closes the dialog and result_ stays -1.
    if (readOnly_->IsOn()) {
        reject();
        return;
    }
    bool ok = false;
    const int number = edSeinhuisInEdit->text().trimmed().toInt(&ok);
    // The box can hold a number the navigator did not follow, or none at all. With Panel() at 2
    // the box has to read 3. Anything else is refused, so that the fields are not stored under a
    // panel other than the one the user reads.
    if (!ok || number - 1 != Panel()) {
        Refused(*this, Refusal{"edSeinhuisInEdit", "Stellwerk",
                               "1 bis " + std::to_string(TSeinhuizen::PanelCount)});
        return;
    }
    // A refused field keeps the dialog open with nothing stored.
    if (!TakeFields()) return;
    model_.Apply(Panel(), edited_);
    result_ = Panel();
    accept();
}

void TfrmSeinhuisEdit::BtnAnnuleerClick() {
    result_ = -1;
    reject();
}

// Changes only the boxes: the name goes and all four edges become 1. Zoom, fonts and switches
// stay, and the store is untouched until the fields are taken over and applied.
void TfrmSeinhuisEdit::btnWisClick() {
    edNaam->clear();
    for (QLineEdit* box : {edBoven, edOnder, edLinks, edRechts}) box->setText(QStringLiteral("1"));
}

void TfrmSeinhuisEdit::btnWslNrFontDlgClick() {
    // An empty result leaves the font as it was. A chosen one replaces the whole font record,
    // background colour included, but TakeFields sets that colour again from the colour box.
    if (auto font = chooseFont_(edited_.Appearance.NumberFont, this))
        edited_.Appearance.NumberFont = *font;
}

void TfrmSeinhuisEdit::btnTrnNrFontDlgClick() {
    TVormgeving& appearance = edited_.Appearance;
    if (auto font = chooseFont_(appearance.TrainNumberFont, this)) {
        appearance.TrainNumberFont = *font;
        // The rotated font is derived from the upright one, so both have to change together.
        // Otherwise rotated train numbers would keep the old font.
        TVormgeving::MakeRotatedFont(appearance.RotatedTrainNumberFont, appearance.TrainNumberFont);
    }
}

void TfrmSeinhuisEdit::cbSymboolGrootteChange() {
    // The switch applies to the Domino style only. Greying it out does not clear it, and
    // TakeFields still stores its state.
    cbSBBSeinen->setEnabled(cbSymboolGrootte->currentIndex() ==
                            static_cast<int>(PanelStyle::Domino));
}

void TfrmSeinhuisEdit::showEvent(QShowEvent* e) {
    // Before scaling, 435 by 530 leaves room for the button row, which ends at 348 + 75 = 423
    // across and 490 + 25 = 515 down.
    resize(ScaleByDpi(435), ScaleByDpi(530));
    QDialog::showEvent(e);
}

// Replaces edited_ as a whole, so whatever was chosen or typed for the panel shown before is lost
// unless it was applied first.
void TfrmSeinhuisEdit::Load(int panel) {
    edited_ = model_.Load(panel);
    const PanelFields fields = SeinhuisEditModel::Fields(edited_);
    edSeinhuisInEdit->setText(QString::number(panel + 1));
    edNaam->setText(fields.name);
    edBoven->setText(fields.top);
    edLinks->setText(fields.left);
    edOnder->setText(fields.bottom);
    edRechts->setText(fields.right);
    edZoomX->setText(fields.zoomX);
    edZoomY->setText(fields.zoomY);
    cbExclusief->setChecked(edited_.Exclusive != 0);
    const TVormgeving& appearance = edited_.Appearance;
    // A style number outside the list would be no valid item, so the first style is shown in its
    // place.
    const bool known = appearance.Style >= 0 && appearance.Style < PanelStyleCount;
    cbSymboolGrootte->setCurrentIndex(known ? appearance.Style : 0);
    cbStandTonen->setChecked(appearance.AlwaysShowPosition != 0);
    cbSBBSeinen->setChecked(appearance.SbbSignals != 0);
    cbESTWButtons->setChecked(appearance.EstwKeys != 0);
    // Called directly because the box reports only a change of index. If the new panel has the
    // same style as the last one, no signal comes.
    cbSymboolGrootteChange();
    // A value past the end of the list is shown as ShowNothing.
    cbWslNrType->setCurrentIndex(appearance.TurnoutNumberDisplay < std::size(NumberDisplays)
                                     ? int{appearance.TurnoutNumberDisplay}
                                     : int{ShowNothing});
    SelectColour(appearance.NumberFont.BackColour);
}

// Returns true once edited_ holds everything the widgets show. On a refusal it leaves before
// edited_ is touched, so the copy never holds half of the entries.
bool TfrmSeinhuisEdit::TakeFields() {
    // Filled by position: name, top, left, bottom, right, then the two zooms. Left comes before
    // bottom, unlike the order of the boxes' declaration, and a swap would still compile.
    const PanelFields fields{edNaam->text(),   edBoven->text(), edLinks->text(), edOnder->text(),
                             edRechts->text(), edZoomX->text(), edZoomY->text()};
    auto read = SeinhuisEditModel::Read(edited_, fields);
    if (const auto* refusal = std::get_if<Refusal>(&read)) return !Refused(*this, *refusal);
    // Read starts from edited_, so settings without a box here, such as the train number font, can
    // carry through it. The switches must be written after this line, as the assignment replaces
    // the whole record.
    edited_ = std::get<TSeinhuis>(std::move(read));
    edited_.Exclusive = cbExclusief->isChecked() ? 1 : 0;
    TVormgeving& appearance = edited_.Appearance;
    appearance.Style = static_cast<int16_t>(cbSymboolGrootte->currentIndex());
    appearance.AlwaysShowPosition = cbStandTonen->isChecked() ? 1 : 0;
    appearance.SbbSignals = cbSBBSeinen->isChecked() ? 1 : 0;
    appearance.EstwKeys = cbESTWButtons->isChecked() ? 1 : 0;
    appearance.TurnoutNumberDisplay = static_cast<uint8_t>(cbWslNrType->currentIndex());
    // Takes the colour from the item data, so a colour added by SelectColour is stored just like a
    // named one.
    appearance.NumberFont.BackColour = colbWslNrAchtergrond->currentData().toUInt();
    return true;
}

void TfrmSeinhuisEdit::SelectColour(uint32_t colour) {
    int index = colbWslNrAchtergrond->findData(colour);
    // An index of -1 would leave the box without a choice, and TakeFields would then read colour
    // 0, which is black. The colour is added instead, with six hex digits: 0x00ABCD reads
    // "$00ABCD".
    if (index < 0) {
        // A colour of the file that the box does not list stays choosable as it is.
        colbWslNrAchtergrond->addItem(
            QStringLiteral("$%1").arg(colour, 6, 16, QLatin1Char('0')).toUpper(), colour);
        // New items go to the end. The entry stays in the box, so a later panel with the same
        // colour finds it and adds no second one.
        index = colbWslNrAchtergrond->count() - 1;
    }
    colbWslNrAchtergrond->setCurrentIndex(index);
}
