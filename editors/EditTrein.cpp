/*
 * Shows one train in a modal dialog and hands the typed fields to EditTreinModel on OK. SetTrain
 * or Open chooses the train, showEvent fills the widgets from the model, and btnOKClick reads them
 * back and closes only when Apply accepts them. Until then typing and picking a loco change
 * widgets alone, so cancelling leaves the train as it was.
 */
#include "editors/EditTrein.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <utility>

#include "editors/NumberFields.h"
#include "editors/Refusal.h"
#include "model/TrainCategories.h"
#include "operation/Lok.h"
#include "ui/Dpi.h"

namespace {

// Returns the widget so that the const pointer members can be created, named and placed in a
// single initialiser. The names match the field names that EditTreinModel puts in its refusals.
template <class Widget>
Widget* Named(Widget* widget, const char* name, QRect geometry) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

void Caption(QWidget* parent, const char* text, int y) {
    (new QLabel(QString::fromUtf8(text), parent))->setGeometry(8, y, 140, 20);
}

}  // namespace

TfrmEditTrein::TfrmEditTrein(TTreinen& trains, TLoks& locos, LocoPicker picker,
                             QWidget* parent)
    : QDialog(parent),
      edNaam(Named(new QLineEdit(this), "edNaam", {150, 8, 200, 22})),
      edLoknummer(Named(new QLineEdit(this), "edLoknummer", {150, 38, 40, 22})),
      edLoknaam(Named(new QLineEdit(this), "edLoknaam", {196, 38, 154, 22})),
      btnKiesLok(Named(new QPushButton(QStringLiteral("Lokauswahl"), this), "btnKiesLok",
                       {150, 66, 100, 25})),
      edLengte(Named(new QLineEdit(this), "edLengte", {150, 98, 60, 22})),
      cbTreinType(Named(new QComboBox(this), "cbTreinType", {150, 128, 200, 22})),
      edMaxSnelheid(Named(new QLineEdit(this), "edMaxSnelheid", {150, 158, 60, 22})),
      cbKanKeren(Named(new QCheckBox(QStringLiteral("Kann wenden:"), this), "cbKanKeren",
                       {8, 188, 200, 20})),
      btnOK(Named(new QPushButton(QStringLiteral("OK"), this), "btnOK", {145, 245, 75, 25})),
      model_(trains, locos),
      picker_(std::move(picker)) {
    setObjectName(QStringLiteral("frmEditTrein"));
    setWindowTitle(QStringLiteral("Zug bearbeiten oder anlegen"));
    setModal(true);
    Caption(this, "Name:", 8);
    Caption(this, "Lok:", 38);
    Caption(this, "Länge:", 98);
    (new QLabel(QStringLiteral("cm"), this))->setGeometry(216, 98, 30, 20);
    Caption(this, "Zuggattung:", 128);
    Caption(this, "Höchstgeschwindigkeit:", 158);
    (new QLabel(QStringLiteral("kmh"), this))->setGeometry(216, 158, 30, 20);
    // Limits typing only; Apply cuts the name again when it stores it.
    edNaam->setMaxLength(static_cast<int>(EditTreinModel::NameLength));
    edLoknaam->setReadOnly(true);
    btnOK->setDefault(true);
    // textEdited fires for typing but not for setText, so SetLoco and showEvent have to fill the
    // name themselves. A number that names no loco clears it.
    connect(edLoknummer, &QLineEdit::textEdited, this, [this](const QString& text) {
        edLoknaam->setText(QString::fromStdString(model_.LocoName(text.toStdString())));
    });
    connect(btnKiesLok, &QPushButton::clicked, this, [this] {
        // Without a picker the button does nothing. The function handed over captures this dialog,
        // so it must not be called after the dialog is gone.
        if (picker_) picker_(*this, [this](int loco) { SetLoco(loco); });
    });
    connect(btnOK, &QPushButton::clicked, this, &TfrmEditTrein::btnOKClick);
}

int TfrmEditTrein::Open(int train) {
    // The train must be set before exec, because showing the dialog is what loads the fields.
    SetTrain(train);
    return exec();
}

void TfrmEditTrein::SetLoco(int loco) {
    edLoknummer->setText(ShowRecordNumber(loco));
    // The name is looked up from the number just shown, so the two fields agree.
    edLoknaam->setText(QString::fromStdString(model_.LocoName(edLoknummer->text().toStdString())));
}

// Reloading here replaces whatever the widgets held, including a loco given to SetLoco before the
// dialog was shown.
void TfrmEditTrein::showEvent(QShowEvent* e) {
    resize(ScaleByDpi(365), ScaleByDpi(280));
    // The dialog can be shown more than once; without clearing, the categories would be added
    // again each time.
    cbTreinType->clear();
    for (int category = 0; category < TrainCategoryList::Count; ++category)
        cbTreinType->addItem(QString::fromStdString(TrainCategories.GetName(category)));
    const TrainFields f = model_.Load(train_);
    edNaam->setText(QString::fromStdString(f.name));
    edLoknummer->setText(QString::fromStdString(f.loco));
    edLoknaam->setText(QString::fromStdString(model_.LocoName(f.loco)));
    edLengte->setText(QString::fromStdString(f.length));
    // Works because the items were added in category order from 0, so list index and category
    // number are the same. btnOKClick relies on this too.
    cbTreinType->setCurrentIndex(f.category);
    edMaxSnelheid->setText(QString::fromStdString(f.maxSpeed));
    cbKanKeren->setChecked(f.canReverse);
    QDialog::showEvent(e);
}

void TfrmEditTrein::btnOKClick() {
    TrainFields f;
    f.name = edNaam->text().toStdString();
    f.loco = edLoknummer->text().toStdString();
    f.length = edLengte->text().toStdString();
    f.category = cbTreinType->currentIndex();
    f.maxSpeed = edMaxSnelheid->text().toStdString();
    f.canReverse = cbKanKeren->isChecked();
    // A refusal returns before accept, so the dialog stays open with the typed text intact.
    if (Refused(*this, model_.Apply(train_, f))) return;
    accept();
}
