/*
 * Runs a modal dialog that edits one turnout or signal through the working copy in model_.
 * ShowTurnout fills the widgets from the copy, and ApplyType adapts captions, enabled fields and
 * the address grid to its type. On the way back ReadFields collects the widgets, CheckFields lets
 * the model check them, and Apply stores the copy. While loading_ is set, handlers that would
 * change the copy or the record shown do nothing. EditTurnout returns what the buttons left in
 * result_.
 */
#include "editors/WisselEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include "editors/EditorKit.h"
#include "editors/TurnoutFieldLabels.h"
#include "model/MainWindowInterface.h"
#include "model/MessageTable.h"
#include "ui/Dpi.h"

namespace {

// Numbers in the message table; the caption also serves as the title of the message boxes in
// DeleteTurnout.
constexpr int DeleteQuestionText = 80;
constexpr int TurnoutsCaption = 81;
constexpr int FormHeight = 520;
// The detail panel fills the strip between the two widths, 800 - 422 = 378, so folding it away
// needs no other widget to move.
constexpr int NarrowWidth = 422;
constexpr int WideWidth = 800;

// The model works with UTF-8 std::string and the widgets with QString; these two convert at the
// border, so umlauts survive both ways.
QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

QStringList Items(const std::vector<std::string>& texts) {
    QStringList items;
    for (const std::string& text : texts) items << Q(text);
    return items;
}

QLabel* Label(QWidget* parent, const char* name, const char* text, int x, int y) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(x, y, 150, 20);
    return label;
}

// Returns the widget with its own type, so that the constructor's initialiser list can create,
// name and place it in one expression.
template <class W>
W* Place(W* widget, const char* name, int x, int y, int w, int h = 22) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

QComboBox* Choice(QWidget* parent, const char* name, const QStringList& items, int x, int y,
                  int w) {
    auto* box = Place(new QComboBox(parent), name, x, y, w);
    box->addItems(items);
    return box;
}

// Item 0 means on and item 1 off. ShowTurnout and ReadFields rely on this order.
QComboBox* OnOff(QWidget* parent, const char* name, int x, int y) {
    return Choice(parent, name, {QStringLiteral("ein"), QStringLiteral("aus")}, x, y, 60);
}

}  // namespace

// Members are initialised in the order of their declaration, so `detail` has to be declared before
// the widgets that take it as parent. Each widget has a Qt parent, which deletes it.
TfrmWisselEdit::TfrmWisselEdit(WisselEditModel::Stores stores,
                               std::function<bool(int)> selectrixSlot,
                               std::function<void()> markModified, QWidget* parent)
    : QDialog(parent),
      edWslInEdit(Place(new QLineEdit(this), "edWslInEdit", 90, 10, 60)),
      lblNummer(Label(this, "lblNummer", "Weiche:", 10, 10)),
      lblSeinnummer(Label(this, "lblSeinnummer", "Signal:", 10, 10)),
      cbWisselType(Place(new QComboBox(this), "cbWisselType", 90, 40, 250)),
      edAantal(Place(new QLineEdit(this), "edAantal", 170, 70, 50)),
      edNaam(Place(new QLineEdit(this), "edNaam", 90, 100, 120)),
      sgWisselAdressen(Place(new QTableWidget(this), "sgWisselAdressen", 10, 150, 330, 200)),
      cbBitInvoer(Place(new QCheckBox(QStringLiteral("Biteingabe"), this), "cbBitInvoer", 10,
                        355, 120)),
      cbProtocol(Choice(this, "cbProtocol",
                        {"Motorola", "DCC", "Ecos", "Selectrix", "CS2", "BiDiB Accessory",
                         QString::fromUtf8("BiDiB Zubehör"), "BiDiB Makro"},
                        90, 385, 150)),
      cbOpenDCCType(Choice(this, "cbOpenDCCType",
                           {"Switch", "Light", "Servo", "Sound", "Motor", "Analog out",
                            "Backlight", "Switchpair"},
                           90, 415, 150)),
      lblOpenDCCType(Label(this, "lblOpenDCCType", "BiDiB Type", 10, 415)),
      cbCentrale(Choice(this, "cbCentrale", {"Standard", "1", "2", "3", "4"}, 90, 445, 100)),
      btnOK(Place(new QPushButton(QStringLiteral("OK"), this), "btnOK", 10, 480, 75, 25)),
      BtnAnnuleer(Place(new QPushButton(QStringLiteral("Abbruch"), this), "BtnAnnuleer", 90,
                        480, 75, 25)),
      btnVorig(Place(new QPushButton(QStringLiteral("Vorige"), this), "btnVorig", 170, 480, 75,
                     25)),
      btnVolgend(Place(new QPushButton(QString::fromUtf8("Nächste"), this), "btnVolgend", 250,
                       480, 75, 25)),
      btnWis(Place(new QPushButton(QString::fromUtf8("Löschen"), this), "btnWis", 330, 480, 75,
                   25)),
      btnDetail(Place(new QPushButton(QStringLiteral("Detail >>"), this), "btnDetail", 330, 445,
                      75, 25)),
      lbSchermString(new QListWidget(this)),
      detail(Place(new QWidget(this), "detail", NarrowWidth, 0, WideWidth - NarrowWidth,
                   FormHeight)),
      cbInitstand(Place(new QComboBox(detail), "cbInitstand", 160, 10, 150)),
      lblInitStand(Label(detail, "lblInitStand", "Grundstellung:", 5, 10)),
      edCombinatie(Place(new QLineEdit(detail), "edCombinatie", 160, 40, 60)),
      lblCombinatie(Label(detail, "lblCombinatie", "Gleiche Stellung wie:", 5, 40)),
      cbOmkeren(Place(new QCheckBox(QStringLiteral("Stellung umkehren"), detail), "cbOmkeren",
                      230, 40, 140)),
      edAfhankelijk(Place(new QLineEdit(detail), "edAfhankelijk", 160, 70, 60)),
      lblAfhankelijk(Label(detail, "lblAfhankelijk", "", 5, 70)),
      lblKMH(Label(detail, "lblKMH", "kmh", 230, 70)),
      edPulsduur(Place(new QLineEdit(detail), "edPulsduur", 160, 100, 60)),
      lblPulsduur(Label(detail, "lblPulsduur", "Pulsdauer (ms):", 5, 100)),
      cbGeenWGT(Place(new QCheckBox(QStringLiteral("Stellen ohne WGT:"), detail), "cbGeenWGT",
                      5, 130, 200)),
      cbAltijdSturen(Place(new QCheckBox(QStringLiteral("Weiche immer schalten:"), detail),
                           "cbAltijdSturen", 5, 155, 200)),
      edBezet(Place(new QLineEdit(detail), "edBezet", 160, 185, 60)),
      rgBezet(OnOff(detail, "rgBezet", 230, 185)),
      cbStandmelderSoort(Choice(detail, "cbStandmelderSoort",
                                {"keine", "Mit Meldern", QString::fromUtf8("Ecos Rückmeldung"),
                                 "CdB Weichenchef"},
                                160, 215, 150)),
      edSSBDoel(Place(new QLineEdit(detail), "edSSBDoel", 160, 375, 60)),
      lblSSBDoel(Label(detail, "lblSSBDoel", "Ziel für SSB:", 5, 375)),
      cbSSBDoelIsKnop(Place(new QCheckBox(QStringLiteral("Ziel ist Taste:"), detail),
                            "cbSSBDoelIsKnop", 230, 375, 140)),
      edPlaatje(Place(new QLineEdit(detail), "edPlaatje", 160, 405, 150)),
      lblAfbeelding(Label(detail, "lblAfbeelding", "Abbildung:", 5, 405)),
      btnKiesPlaatje(Place(new QPushButton(QStringLiteral("..."), detail), "btnKiesPlaatje",
                           315, 405, 30)),
      model_(stores, std::move(selectrixSlot), std::move(markModified)) {
    setObjectName(QStringLiteral("frmWisselEdit"));
    setWindowTitle(QStringLiteral("Bearbeiten von Weichen und Signalen"));
    setModal(true);
    Label(this, "lblTyp", "Typ:", 10, 40);
    Label(this, "lblAantal", "Zahl der Stellungen:", 10, 70);
    Label(this, "lblNaam", "Name:", 10, 100);
    Label(this, "lblAdres", "Dekoderadressen", 10, 128);
    Label(this, "lblProtocol", "Protokoll:", 10, 385);
    Label(this, "lblCentrale", "Zentrale:", 10, 445);
    Label(detail, "lblBezetMelder", "Besetztmelden:", 5, 185);
    Label(detail, "lblStandmelderSoort", "Stellungsüberwachung:", 5, 215);
    Label(detail, "lblMelders", "Melder:", 5, 245);
    // The rows stand at y 245, 275, 305 and 335, which leaves room for the SSB goal at 375.
    for (int i = 0; i < 4; ++i) {
        const int y = 245 + 30 * i;
        const std::string n = std::to_string(i + 1);
        // The temporary name lives until the end of the statement, and Place has copied it into a
        // QString by then.
        edStandMelder[i] = Place(new QLineEdit(detail), ("edStandMelder" + n).c_str(), 160, y, 60);
        lblStandmelder[i] = Label(detail, ("lblStandmelder" + n).c_str(), "", 60, y);
        // The usual width of 150 would reach x 210 and cover the field that starts at 160; 60 + 95
        // ends at 155.
        lblStandmelder[i]->setGeometry(60, y, 95, 20);
        rgStandMelder[i] = OnOff(detail, ("rgStandMelder" + n).c_str(), 230, y);
    }
    lbSchermString->setObjectName(QStringLiteral("lbSchermString"));
    for (const char* text : PositionLabel) lbSchermString->addItem(QString::fromUtf8(text));
    lbSchermString->hide();
    // Items follow the rows of the type table, so the item index can go to the model as the row
    // number. This happens before the handlers are connected, so filling the list triggers none of
    // them.
    for (int row = 0; row < TurnoutTypeTable::GetCount(); ++row)
        cbWisselType->addItem(QString::fromUtf8(TurnoutTypeTable::GetRow(row).Name));
    sgWisselAdressen->verticalHeader()->hide();
    btnOK->setDefault(true);

    // The store step ignores the number it gets, because the model knows which record its copy
    // belongs to. The load step has to refresh the widgets too, or the next check would read the
    // previous record's values into the new copy.
    navigator_ = new RecordNavigator(
        *this, *btnVorig, *btnVolgend,
        {[] { return WisselEditModel::RecordCount; }, [this](int) { model_.Apply(); },
         [this](int n) {
             model_.Load(n);
             ShowTurnout();
         }});
    // When only looking, the fields are not checked, so a record with refusable contents can still
    // be left. The lambda uses readOnly_, which is created further down, so nothing may navigate
    // before that.
    navigator_->SetCheck([this](int) { return readOnly_->IsOn() || CheckFields(); });
    // Gives the choices for one grid cell, and an empty list where there is nothing to choose
    // from. The layout is recognised by its column count: five columns for Selectrix, otherwise
    // three.
    cellCombo_ = new GridCellCombo(*sgWisselAdressen, [this](int row, int column) {
        const bool selectrix = sgWisselAdressen->columnCount() == 5;
        const QTableWidgetItem* cell = sgWisselAdressen->item(row, 0);
        // Rows marked "-" have no use for the current type and offer no choices; a row without a
        // first cell is treated alike.
        if (cell == nullptr || cell->text() == QStringLiteral("-")) return QStringList();
        if (!selectrix && column == 2) return Items(OutputChoices());
        // With bit entry, columns 3 and 4 hold a mask and a bit value, which are typed as numbers,
        // so the choices apply only without it.
        if (selectrix && !cbBitInvoer->isChecked() && column == 3) return Items(BitChoices());
        if (selectrix && !cbBitInvoer->isChecked() && column == 4) return Items(OutputChoices());
        return QStringList();
    });
    readOnly_ = std::make_unique<ReadOnlyMode>(*this, QList<QWidget*>{btnOK, BtnAnnuleer});

    connect(btnOK, &QPushButton::clicked, this, [this] {
        // The copy is stored only after the check has accepted it. When Confirm returns false the
        // dialog stays open with the entries as typed.
        if (!readOnly_->Confirm([this] {
                if (!CheckFields()) return false;
                model_.Apply();
                return true;
            })) {
            return;
        }
        // After navigation this is the record shown last, which need not be the one EditTurnout
        // was called with. A look in read-only mode reports -1, just as cancelling does.
        result_ = readOnly_->IsOn() ? -1 : model_.Index();
        accept();
    });
    connect(BtnAnnuleer, &QPushButton::clicked, this, [this] {
        result_ = -1;
        reject();
    });
    // textChanged also fires when ShowTurnout sets the number, hence the test of loading_; without
    // it, showing a record would navigate again.
    connect(edWslInEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (loading_) return;
        // The field counts from 1 and the navigator from 0. Each keystroke counts: typing 12 into
        // the empty field asks for index 0 after the "1" and for index 11 after the "12". A number
        // outside the range asks for the current record.
        const int number = ReadCount(text, model_.Index() + 1);
        navigator_->GoTo(number >= 1 && number <= WisselEditModel::RecordCount
                             ? number - 1
                             : model_.Index());
    });
    // The model changes the copy first, since ApplyType reads type and count from there and not
    // from the widgets.
    connect(cbWisselType, &QComboBox::currentIndexChanged, this, [this](int row) {
        if (loading_) return;
        model_.ApplyType(row, S(edAantal->text()));
        ApplyType();
    });
    // textEdited reports only what the user types, not setText. That is why loading_ need not be
    // tested here, and why ApplyType may rewrite the count without calling this handler again.
    connect(edAantal, &QLineEdit::textEdited, this, [this] {
        model_.ApplyType(cbWisselType->currentIndex(), S(edAantal->text()));
        ApplyType();
    });
    // The grid is rebuilt because its columns follow what the model reports through IsSelectrix
    // once the station is set.
    connect(cbCentrale, &QComboBox::currentIndexChanged, this, [this](int item) {
        if (loading_) return;
        model_.SetStation(item);
        ApplyType();
    });
    // Counted from 0, item 6 is "BiDiB Zubehör", the only protocol with a BiDiB type to choose.
    // Only visibility changes here, so running it during loading does no harm.
    connect(cbProtocol, &QComboBox::currentIndexChanged, this, [this](int item) {
        cbOpenDCCType->setVisible(item == 6);
        lblOpenDCCType->setVisible(item == 6);
    });
    // Only the headings change; what stands in the cells stays and is from then on read in the
    // other meaning. The three-column grid has no such columns, so it is left alone.
    connect(cbBitInvoer, &QCheckBox::toggled, this, [this](bool on) {
        if (sgWisselAdressen->columnCount() != 5) return;
        sgWisselAdressen->setHorizontalHeaderItem(
            3, new QTableWidgetItem(on ? QStringLiteral("Maske") : QStringLiteral("Ausgang")));
        sgWisselAdressen->setHorizontalHeaderItem(
            4, new QTableWidgetItem(on ? QStringLiteral("Bitwert")
                                       : QStringLiteral("Anschluss Dekoder")));
    });
    connect(btnKiesPlaatje, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(
            this, QString(), QString(), QStringLiteral("Bitmap Dateien (*.bmp)"));
        // A cancelled file dialog returns an empty name, and the picture chosen before is kept.
        if (!file.isEmpty()) edPlaatje->setText(file);
    });
    connect(btnDetail, &QPushButton::clicked, this, [this] {
        detailShown_ = !detailShown_;
        ApplyDetail();
    });
    connect(btnWis, &QPushButton::clicked, this, [this] { DeleteTurnout(); });
    // Brings size, button text and panel into line with the initial value of detailShown_ before
    // the dialog is first shown.
    ApplyDetail();
}

TfrmWisselEdit::~TfrmWisselEdit() = default;

// Opens the dialog for record n, or for a free one if n is negative, and blocks until it closes.
// Returns the index stored with OK, and -1 after cancelling, in read-only mode, for a number out
// of range or when no record is free.
int TfrmWisselEdit::EditTurnout(int n, bool editable, bool navigation, int kind,
                                bool readOnly) {
    if (n < 0) n = model_.FindFree();
    if (n < 0 || n >= WisselEditModel::RecordCount) return -1;
    // The navigator has to move as well, or "Vorige" and "Nächste" would start from the record of
    // the previous call.
    navigator_->GoTo(n);
    // GoTo loads without the proposed type; the copy with it is the one shown.
    model_.Load(n, kind);
    ShowTurnout();
    // Read-only mode is taken off first and set last, so that the number field and the navigation
    // buttons are set up in the normal state before the mode is laid over them.
    readOnly_->Set(false);
    edWslInEdit->setReadOnly(!editable);
    navigator_->SetEnabled(navigation);
    readOnly_->Set(readOnly);
    // Set before exec because Escape closes the dialog without a click on a button; the result is
    // then still -1.
    result_ = -1;
    move(20, 20);
    btnOK->setFocus();
    exec();
    return result_;
}

// Fills every field from the working copy, discarding whatever the widgets held.
void TfrmWisselEdit::ShowTurnout() {
    // Setting the widgets fires their signals. Without this flag the number field would navigate,
    // and the type and station boxes would write back into the copy halfway through.
    loading_ = true;
    const TurnoutFields f = model_.Show();
    edWslInEdit->setText(QString::number(model_.Index() + 1));
    cbWisselType->setCurrentIndex(f.typeRow);
    edAantal->setText(Q(f.count));
    edNaam->setText(Q(f.name));
    cbProtocol->setCurrentIndex(f.protocol);
    cbOpenDCCType->setCurrentIndex(f.bidibType);
    cbCentrale->setCurrentIndex(f.station);
    edPlaatje->setText(Q(f.picture));
    // Has to come before the basic position is set: it refills that box and puts it on item 0,
    // which would overwrite the value shown.
    ApplyType();
    cbInitstand->setCurrentIndex(f.basic);
    edCombinatie->setText(Q(f.coupled));
    cbOmkeren->setChecked(f.reverse);
    edAfhankelijk->setText(Q(f.dependency));
    edPulsduur->setText(Q(f.pulse));
    cbGeenWGT->setChecked(f.withoutGroupKey);
    cbAltijdSturen->setChecked(f.alwaysSwitch);
    edSSBDoel->setText(Q(f.ssbGoal));
    cbSSBDoelIsKnop->setChecked(f.ssbGoalIsKey);
    edBezet->setText(Q(f.occupancy));
    rgBezet->setCurrentIndex(f.occupancyOn ? 0 : 1);
    cbStandmelderSoort->setCurrentIndex(f.monitorMode);
    for (int i = 0; i < 4; ++i) {
        edStandMelder[i]->setText(Q(f.monitors[i]));
        rgStandMelder[i]->setCurrentIndex(f.monitorOn[i] ? 0 : 1);
    }
    // The protocol box signals only a change of item. If the new record has the protocol already
    // selected, its handler does not run, so the visibility is set here as well.
    cbOpenDCCType->setVisible(f.protocol == 6);
    lblOpenDCCType->setVisible(f.protocol == 6);
    loading_ = false;
}

// Fits the form to the type in the working copy. It is called both while loading and after the
// user changes type, count or station, so it takes everything from the copy.
void TfrmWisselEdit::ApplyType() {
    const WISSELGEGEVENS& copy = model_.Copy();
    const int code = copy.Type;
    if (code == TURNOUT_OWN_DEFINITION) {
        // For this type the user chooses the count. While the field has the focus its text is left
        // alone, so that emptying it to type another number is not undone at once. With other
        // types the copy's count is put back.
        if (!edAantal->hasFocus()) edAantal->setText(QString::number(copy.PositionCount));
    } else {
        edAantal->setText(QString::number(copy.PositionCount));
    }
    const bool signal = IsSignalKind(code);
    lblNummer->setVisible(!signal);
    lblSeinnummer->setVisible(signal);
    const TurnoutFieldRow& labels = TurnoutFieldLabels(code);
    const auto caption = [](uint8_t label) { return QString::fromUtf8(PositionLabel[label]); };
    const auto enable = [](bool on, std::initializer_list<QWidget*> widgets) {
        for (QWidget* w : widgets) w->setEnabled(on);
    };
    for (int i = 0; i < 4; ++i) {
        // A crossing has its monitors disabled although its row may caption them, and a slip with
        // two coils uses the first two only. The captions are set all the same.
        bool used = labels.monitors[i] != LabelUnused && code != TURNOUT_CROSSING;
        if (i >= 2 && code == TURNOUT_SLIP_TWO_COILS) used = false;
        enable(used, {edStandMelder[i], lblStandmelder[i], rgStandMelder[i]});
        lblStandmelder[i]->setText(caption(labels.monitors[i]));
    }
    enable(labels.picture != LabelUnused, {edPlaatje, lblAfbeelding, btnKiesPlaatje});
    enable(labels.basic != LabelUnused, {cbInitstand, lblInitStand});
    enable(labels.coupling != LabelUnused, {edCombinatie, lblCombinatie, cbOmkeren});
    enable(labels.dependency != LabelUnused, {edAfhankelijk, lblAfhankelijk});
    enable(labels.pulse != LabelUnused, {edPulsduur, lblPulsduur});
    enable(labels.occupancy, {edBezet, rgBezet});
    // The dependency field holds a speed only for types captioned with the diverging speed; for
    // the others the unit is greyed.
    lblKMH->setEnabled(labels.dependency == LabelVmaxDiverging);
    lblAfbeelding->setText(caption(labels.picture));
    lblInitStand->setText(caption(labels.basic));
    lblCombinatie->setText(caption(labels.coupling));
    lblAfhankelijk->setText(caption(labels.dependency));
    lblPulsduur->setText(caption(labels.pulse));
    // The items depend on the type, so the old choice has no meaning in the new list and item 0 is
    // taken. ShowTurnout sets the stored choice afterwards.
    cbInitstand->clear();
    cbInitstand->addItems(Items(model_.BasicItems()));
    cbInitstand->setCurrentIndex(0);
    // Signals that start shunting routes of their own have a goal for SSB.
    enable(IsMainSignalKind(code) || IsShuntSignalKind(code),
           {lblSSBDoel, edSSBDoel, cbSSBDoelIsKnop});
    FillAddressGrid();
}

// Rebuilds the grid with the columns and rows the copy calls for. Row k of AddressRows gives the
// position name, and row k of the fields' addresses gives the cells beside it, so both must be in
// the same order.
void TfrmWisselEdit::FillAddressGrid() {
    const TurnoutFields f = model_.Show();
    const std::vector<AddressRow> rows = model_.AddressRows();
    const bool selectrix = model_.IsSelectrix();
    QStringList headers = {QStringLiteral("Stellung"), QStringLiteral("Adresse")};
    if (selectrix) {
        headers << QStringLiteral("Bus")
                << (f.bitEntry ? QStringLiteral("Maske") : QStringLiteral("Ausgang"))
                << (f.bitEntry ? QStringLiteral("Bitwert") : QStringLiteral("Anschluss Dekoder"));
    } else {
        headers << QStringLiteral("Anschluss Dekoder");
    }
    // Removes the old cells and headings, but not the row and column counts, which are therefore
    // set anew. The table owns the items it is given and deletes them here.
    sgWisselAdressen->clear();
    sgWisselAdressen->setColumnCount(static_cast<int>(headers.size()));
    sgWisselAdressen->setHorizontalHeaderLabels(headers);
    sgWisselAdressen->setRowCount(static_cast<int>(rows.size()));
    // One width per heading, in the same order. They add up to 299 for Selectrix and 216
    // otherwise, which fits the grid's width of 330.
    const std::vector<int> widths = selectrix ? std::vector<int>{60, 45, 45, 45, 104}
                                              : std::vector<int>{60, 52, 104};
    for (int c = 0; c < static_cast<int>(widths.size()); ++c)
        sgWisselAdressen->setColumnWidth(c, widths[c]);
    cbBitInvoer->setVisible(selectrix);
    {
        // Keeps the toggled handler from replacing headings that have just been set. The braces
        // end the blocking right after the change.
        const QSignalBlocker quiet(cbBitInvoer);
        cbBitInvoer->setChecked(f.bitEntry);
    }
    for (int k = 0; k < static_cast<int>(rows.size()); ++k) {
        const bool used = rows[k].used;
        // The "-" is more than display: the cell choices test for it to recognise an unused row.
        sgWisselAdressen->setItem(
            k, 0, new QTableWidgetItem(used ? Q(rows[k].position) : QStringLiteral("-")));
        // Column 0 is the position name, so grid column c belongs to address cell c - 1; for
        // Selectrix, column 4 is cell 3.
        for (int c = 1; c < sgWisselAdressen->columnCount(); ++c)
            sgWisselAdressen->setItem(k, c, new QTableWidgetItem(Q(f.addresses[k][c - 1])));
    }
}

// Folding only hides the panel. Its fields keep their values, and ReadFields still reads them.
void TfrmWisselEdit::ApplyDetail() {
    resize(ScaleByDpi(detailShown_ ? WideWidth : NarrowWidth), ScaleByDpi(FormHeight));
    btnDetail->setText(detailShown_ ? QStringLiteral("Detail <<") : QStringLiteral("Detail >>"));
    detail->setVisible(detailShown_);
}

// Collects the widgets without judging them, disabled ones included; what is valid for the type is
// for the model to decide.
TurnoutFields TfrmWisselEdit::ReadFields() const {
    TurnoutFields f;
    f.typeRow = cbWisselType->currentIndex();
    f.count = S(edAantal->text());
    f.name = S(edNaam->text());
    for (int k = 0; k < sgWisselAdressen->rowCount(); ++k) {
        TurnoutFields::AddressCells cells;
        for (int c = 1; c < sgWisselAdressen->columnCount(); ++c) {
            const QTableWidgetItem* item = sgWisselAdressen->item(k, c);
            // A cell without an item counts as empty. With three columns only cells 0 and 1 are
            // filled.
            cells[c - 1] = item != nullptr ? S(item->text().trimmed()) : std::string();
        }
        f.addresses.push_back(cells);
    }
    // For other systems the box is hidden but may still be ticked, so a hidden one counts as off.
    f.bitEntry = cbBitInvoer->isVisible() && cbBitInvoer->isChecked();
    f.protocol = cbProtocol->currentIndex();
    f.bidibType = cbOpenDCCType->currentIndex();
    f.station = cbCentrale->currentIndex();
    f.basic = cbInitstand->currentIndex();
    f.coupled = S(edCombinatie->text());
    f.reverse = cbOmkeren->isChecked();
    f.dependency = S(edAfhankelijk->text());
    f.pulse = S(edPulsduur->text());
    f.withoutGroupKey = cbGeenWGT->isChecked();
    f.alwaysSwitch = cbAltijdSturen->isChecked();
    f.ssbGoal = S(edSSBDoel->text());
    f.ssbGoalIsKey = cbSSBDoelIsKnop->isChecked();
    f.occupancy = S(edBezet->text());
    f.occupancyOn = rgBezet->currentIndex() == 0;
    f.monitorMode = cbStandmelderSoort->currentIndex();
    for (int i = 0; i < 4; ++i) {
        f.monitors[i] = S(edStandMelder[i]->text());
        f.monitorOn[i] = rgStandMelder[i]->currentIndex() == 0;
    }
    f.picture = S(edPlaatje->text());
    return f;
}

// True means that the model has accepted the fields and Apply may follow.
bool TfrmWisselEdit::CheckFields() {
    return !Refused(*this, model_.Read(ReadFields()));
}

// Asks first about the record itself, then about the links to it. Declining the second question
// does not stop the deletion; it only leaves the links alone.
void TfrmWisselEdit::DeleteTurnout() {
    if (!ConfirmDelete(DeleteQuestionText, TurnoutsCaption)) return;
    MainWindowInterface* main = MainWindow();
    // Without a main window the second question is not asked and the links stay. True therefore
    // also implies that `main` is not null, which the report below depends on.
    const bool references =
        main != nullptr &&
        main->ShowMessageBox("Alle Verknüpfungen für diesen Magnetartikel löschen ?",
                             GetMessageText(TurnoutsCaption), MessageButtons::OkCancel,
                             MessageIcon::Question) == MessageResult::Ok;
    const std::string report = model_.Delete(references);
    if (references) {
        main->ShowMessageBox(report, GetMessageText(TurnoutsCaption), MessageButtons::Ok,
                             MessageIcon::None);
    }
    // The widgets still show the deleted record, and a later check would read those values back
    // into the copy.
    ShowTurnout();
}
