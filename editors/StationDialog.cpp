/*
 * Lets the user page through the shadow stations, edit one at a time and store it. Data goes from
 * the store through StationDialogModel::Load into the widgets by ShowStation, and back by Fields
 * and StoreStation, where the model either refuses one field or applies the whole station. The
 * dialog keeps no copy of its own: text not yet stored lives only in the widgets. Paging, typing a
 * station number and OK all lead to StoreStation. Each change in the grid runs GreyOutOfOperation,
 * so the grey rows follow the typing.
 */
#include "editors/StationDialog.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <algorithm>
#include <utility>

#include "editors/EditorKit.h"
#include "ui/Dpi.h"

namespace {

constexpr int DeleteQuestion = 62;
constexpr int DeleteCaption = 63;
// StationFields has no column for the track number, so a grid column is the model's column plus
// one: FirstBlock is 1 in the model and 2 in the grid.
constexpr int NumberColumn = 0;

QString Utf8(const std::string& text) {
    return QString::fromStdString(text);
}

// The position of an item is the number stored in the station, since ShowStation and Fields pass
// the combo's index straight through. Reordering the items would change the meaning of stored
// layouts.
QComboBox* Choices(const char* name, std::initializer_list<const char*> items, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    for (const char* item : items)
        combo->addItem(QString::fromUtf8(item));
    return combo;
}

// The object name is also the control name that StationDialogModel::Parse puts into its refusals,
// for example "edBvkIn", so the two have to be changed together.
QLineEdit* Edit(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

}  // namespace

// Widgets get the dialog as parent and are deleted with it, so users of the public pointers must
// not delete them. The grid has one column more than the model, for the track number. Station
// values are filled in by showEvent, not here.
TfrmStation::TfrmStation(STATIONS& stations, std::function<void()> markModified,
                         std::function<bool()> inOperation, QWidget* parent)
    : QDialog(parent),
      lblNummer(new QLabel(QStringLiteral("Bahnhof:"), this)),
      edStnInEdit(Edit("edStnInEdit", this)),
      cbBedienmode(Choices(
          "cbBedienmode", {"In Reihenfolge", "Beliebig", "Nicht automatisch", "Durchfahrt"}, this)),
      cbVertrekmode(Choices("cbVertrekmode",
                            {"Ausfahrt nach Einfahrt", "Einfahrt nach Ausfahrt", "Zeitgesteuert"},
                            this)),
      cbLangeTrein(Choices("cbLangeTrein", {"Warten", "Gleis Freifahren", "Durchfahrt"}, this)),
      edWachtTijdMin(Edit("edWachtTijdMin", this)),
      edWachtTijdMax(Edit("edWachtTijdMax", this)),
      edBvkIn(Edit("edBvkIn", this)),
      edBvkUit(Edit("edBvkUit", this)),
      edDoorSpoor(Edit("edDoorSpoor", this)),
      sgSporen(new QTableWidget(STATION::TrackCapacity, 1 + StationFields::Columns, this)),
      btnVorig(new QPushButton(QStringLiteral("Vorige"), this)),
      btnVolgend(new QPushButton(QStringLiteral("Nàchste"), this)),
      btnOK(new QPushButton(QStringLiteral("OK"), this)),
      BtnAnnuleer(new QPushButton(QStringLiteral("Abbruch"), this)),
      btnWis(new QPushButton(QStringLiteral("Löschen"), this)),
      stations_(stations),
      markModified_(std::move(markModified)),
      inOperation_(std::move(inOperation)),
      model_(stations) {
    setObjectName(QStringLiteral("frmStation"));
    setWindowTitle(QStringLiteral("Schattenbahnhöfe bearbeiten"));
    setModal(false);
    lblNummer->setObjectName(QStringLiteral("lblNummer"));
    sgSporen->setObjectName(QStringLiteral("sgSporen"));
    btnVorig->setObjectName(QStringLiteral("btnVorig"));
    btnVolgend->setObjectName(QStringLiteral("btnVolgend"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    BtnAnnuleer->setObjectName(QStringLiteral("BtnAnnuleer"));
    btnWis->setObjectName(QStringLiteral("btnWis"));
    // Buttons in a QDialog are auto-default unless told otherwise; without this, Enter in an edit
    // field would press one of them, and might page or delete.
    for (QPushButton* button : {btnVorig, btnVolgend, btnOK, BtnAnnuleer, btnWis})
        button->setAutoDefault(false);

    sgSporen->setHorizontalHeaderLabels(
        {QString(), QStringLiteral("Fahrstraße für Einfahrt"), QStringLiteral("1. Block"),
         QStringLiteral("Fahrstraße für Ausfahrt"), QStringLiteral("Letzter Block")});
    sgSporen->verticalHeader()->hide();
    for (int row = 0; row < STATION::TrackCapacity; ++row) {
        auto* number = new QTableWidgetItem(QString::number(row + 1));
        // Enabled but neither selectable nor editable: the track number is a row label, never
        // input.
        number->setFlags(Qt::ItemIsEnabled);
        sgSporen->setItem(row, NumberColumn, number);
        for (int column = 1; column <= StationFields::Columns; ++column)
            sgSporen->setItem(row, column, new QTableWidgetItem);
    }
    // Connected only after each cell has its item, because GreyOutOfOperation uses the items of
    // the whole grid without a null check.
    connect(sgSporen, &QTableWidget::cellChanged, this, [this] { GreyOutOfOperation(); });

    lblNummer->setGeometry(8, 10, 60, 20);
    edStnInEdit->setGeometry(70, 8, 40, 22);
    cbBedienmode->setGeometry(130, 8, 150, 22);
    cbVertrekmode->setGeometry(290, 8, 142, 22);
    AddLabel(*this, "Zu langer Zug:", {8, 42});
    cbLangeTrein->setGeometry(110, 38, 150, 22);
    AddLabel(*this, "min. Wartezeit (S):", {8, 72});
    edWachtTijdMin->setGeometry(130, 68, 60, 22);
    AddLabel(*this, "max. Wartezeit (S):", {220, 72});
    edWachtTijdMax->setGeometry(340, 68, 60, 22);
    AddLabel(*this, "Einfahrtblock:", {8, 102});
    edBvkIn->setGeometry(130, 98, 60, 22);
    AddLabel(*this, "Ausfahrtblock:", {220, 102});
    edBvkUit->setGeometry(340, 98, 60, 22);
    AddLabel(*this, "Durchfahrtsgleis:", {8, 132});
    edDoorSpoor->setGeometry(130, 128, 60, 22);
    AddLabel(*this, "Bahnhofsgleise", {8, 160});
    sgSporen->setGeometry(8, 178, 424, 358);
    // Each button is 78 wide with a gap of 8, so x runs 8, 94, 180, 266, 352 and the last one ends
    // at 430, just inside the grid's right edge at 432.
    int x = 8;
    for (QPushButton* button : {btnVorig, btnVolgend, btnOK, BtnAnnuleer, btnWis}) {
        button->setGeometry(x, 546, 78, 26);
        x += 86;
    }

    navigator_ = new RecordNavigator(*this, *btnVorig, *btnVolgend,
                                     {.count = [] { return STATIONS::StationCount; },
                                      .store = [](int) {},
                                      .show = [this](int) { ShowStation(); }});
    // The check stores the record shown; a refusal stays on it.
    navigator_->SetCheck([this](int) { return StoreStation(); });
    // textEdited comes only from the user's typing, so the setText in ShowStation does not
    // navigate again. A text that names no station, such as "0", gives -1 and leaves the current
    // station on screen.
    connect(edStnInEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        const int station = StationDialogModel::StationOf(text.toStdString());
        if (station >= 0) navigator_->GoTo(station);
    });
    // A refused station keeps the dialog open, with what was typed still in the fields.
    connect(btnOK, &QPushButton::clicked, this, [this] {
        if (StoreStation()) close();
    });
    // Drops only the edits of the station on screen. Stations stored earlier while paging stay
    // stored, as nothing here takes them back.
    connect(BtnAnnuleer, &QPushButton::clicked, this, [this] { close(); });
    connect(btnWis, &QPushButton::clicked, this, [this] { btnWisClick(); });
}

// 0-based, while the number box shows it plus one: station 0 appears as "1".
int TfrmStation::Station() const {
    return navigator_->Current();
}

QString TfrmStation::Cell(int row, int column) const {
    const QTableWidgetItem* item = sgSporen->item(row, column + 1);
    return item ? item->text() : QString();
}

// The item must exist. The constructor makes one for each cell and nothing here removes any, so
// row and column only have to be in range.
void TfrmStation::SetCell(int row, int column, const QString& text) {
    sgSporen->item(row, column + 1)->setText(text);
}

// Replaces whatever is in the fields with the stored station, so edits have to be stored before
// this is called.
void TfrmStation::ShowStation() {
    const StationFields fields = model_.Load(Station());
    // When the user has just typed the number, the box already names this station and is left
    // alone; rewriting it would move the caret during typing.
    if (StationDialogModel::StationOf(edStnInEdit->text().toStdString()) != Station())
        edStnInEdit->setText(QString::number(Station() + 1));
    cbBedienmode->setCurrentIndex(fields.operatingMode);
    cbVertrekmode->setCurrentIndex(fields.departureMode);
    cbLangeTrein->setCurrentIndex(fields.tooLongHandling);
    edWachtTijdMin->setText(Utf8(fields.minimumWait));
    edWachtTijdMax->setText(Utf8(fields.maximumWait));
    edBvkIn->setText(Utf8(fields.entryBlock));
    edBvkUit->setText(Utf8(fields.exitBlock));
    edDoorSpoor->setText(Utf8(fields.throughTrack));
    {
        // Without the blocker each cell written would emit cellChanged and make GreyOutOfOperation
        // read the whole, half-filled grid again. One call after the loop does the work for all
        // rows.
        const QSignalBlocker quiet(sgSporen);
        for (int row = 0; row < STATION::TrackCapacity; ++row) {
            for (int column = 0; column < StationFields::Columns; ++column)
                SetCell(row, column, Utf8(fields.tracks[row][column]));
        }
    }
    GreyOutOfOperation();
}

// Collects the raw texts without judging them; checking is left to the model. That lets
// GreyOutOfOperation use it on half-typed input as well.
StationFields TfrmStation::Fields() const {
    StationFields fields;
    // A combo box with nothing selected has index -1, which Parse would turn into 255 when casting
    // to uint8_t. It counts as the first item instead.
    fields.operatingMode = std::max(0, cbBedienmode->currentIndex());
    fields.departureMode = std::max(0, cbVertrekmode->currentIndex());
    fields.tooLongHandling = std::max(0, cbLangeTrein->currentIndex());
    fields.minimumWait = edWachtTijdMin->text().toStdString();
    fields.maximumWait = edWachtTijdMax->text().toStdString();
    fields.entryBlock = edBvkIn->text().toStdString();
    fields.exitBlock = edBvkUit->text().toStdString();
    fields.throughTrack = edDoorSpoor->text().toStdString();
    for (int row = 0; row < STATION::TrackCapacity; ++row) {
        for (int column = 0; column < StationFields::Columns; ++column)
            fields.tracks[row][column] = Cell(row, column).toStdString();
    }
    return fields;
}

// Works from the texts on screen, not from the stored station, so a row turns grey or normal as
// soon as its own or an earlier row's first block changes.
void TfrmStation::GreyOutOfOperation() {
    const auto out = StationDialogModel::OutOfOperation(Fields());
    // Colour and tooltip are item data too, so setting them emits cellChanged, which would call
    // this method again from within itself.
    const QSignalBlocker quiet(sgSporen);
    const QBrush grey(Qt::gray);
    for (int row = 0; row < STATION::TrackCapacity; ++row) {
        for (int column = 0; column <= StationFields::Columns; ++column) {
            QTableWidgetItem* item = sgSporen->item(row, column);
            // An empty QBrush takes the grey away again and gives the cell back its normal text
            // colour.
            item->setForeground(out[row] ? grey : QBrush());
            item->setToolTip(out[row] ? QString::fromUtf8(OutOfOperationText) : QString());
        }
    }
}

// Without an inOperation callback the system counts as not in operation. The layout is marked as
// changed only after the model has accepted the fields.
bool TfrmStation::StoreStation() {
    const auto refusal = model_.Store(Station(), Fields(), inOperation_ && inOperation_());
    if (refusal) {
        Refused(*this, refusal->refusal);
        // Row -1 means the refusal concerns a field outside the grid. For a grid cell the model's
        // column moves one to the right, past the track number.
        if (refusal->row >= 0) sgSporen->setCurrentCell(refusal->row, refusal->column + 1);
        return false;
    }
    if (markModified_) markModified_();
    return true;
}

void TfrmStation::btnWisClick() {
    if (!ConfirmDelete(DeleteQuestion, DeleteCaption)) return;
    const int station = StationDialogModel::StationOf(edStnInEdit->text().toStdString());
    if (station >= 0) {
        if (markModified_) markModified_();
        stations_.ClearStation(station);
    }
    // Reloads from the store, so the screen shows the result of the deletion and edits not yet
    // stored are gone. Answering no returns earlier and keeps them.
    ShowStation();
}

// The dialog object outlives its closing, so showing it loads the station afresh; otherwise texts
// abandoned with "Abbruch" would reappear as if they were stored.
void TfrmStation::showEvent(QShowEvent* e) {
    resize(ScaleByDpi(440), ScaleByDpi(580));
    move(50, 50);
    ShowStation();
    QDialog::showEvent(e);
}
