/*
 * Edits the auxiliary keys in one dialog, a key at a time, with a kind and a text of targets, one
 * per line. RecordNavigator decides which key is current and calls back to check, store and show
 * it; Load fills the widgets and Store passes them to the model. ReadOnlyMode is set at each
 * opening from the operating mode, and the callbacks ask it before they validate or store.
 * Browsing can store a key too, so cancelling does not undo keys already stored on the way.
 */
#include "editors/Hulptoets.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <utility>

#include "editors/EditorKit.h"
#include "model/MainWindowInterface.h"
#include "ui/Dpi.h"

namespace {

// Without a main window the answer is no, so the dialog opens read-only.
bool Editing() {
    const MainWindowInterface* main = MainWindow();
    return main != nullptr && main->GetOperatingMode() == OperatingMode::EDIT;
}

}  // namespace

TfrmHulptoets::TfrmHulptoets(HULPTOETSEN& keys, std::function<void()> markModified,
                             QWidget* parent)
    : QDialog(parent),
      btnVorig(new QPushButton(QStringLiteral("Vorige"), this)),
      btnWis(new QPushButton(QStringLiteral("Löschen"), this)),
      BtnAnnuleer(new QPushButton(QStringLiteral("Abbruch"), this)),
      btnOK(new QPushButton(QStringLiteral("OK"), this)),
      btnVolgend(new QPushButton(QStringLiteral("Nächste"), this)),
      lblNummer(new QLabel(QStringLiteral("Hilfstaste:"), this)),
      lblToetsType(new QLabel(QStringLiteral("Typ:"), this)),
      cbToetsType(new QComboBox(this)),
      edToetsInEdit(new QLineEdit(QStringLiteral("1"), this)),
      mmoWissels(new QPlainTextEdit(this)),
      model_(keys, std::move(markModified)) {
    setObjectName(QStringLiteral("frmHulptoets"));
    setWindowTitle(QStringLiteral("Hilfstasten"));
    setModal(true);
    SetDialogGreen(*this);
    const auto name = [](QWidget* w, const char* objectName) {
        w->setObjectName(QString::fromLatin1(objectName));
    };
    name(btnVorig, "btnVorig");
    name(btnWis, "btnWis");
    name(BtnAnnuleer, "BtnAnnuleer");
    name(btnOK, "btnOK");
    name(btnVolgend, "btnVolgend");
    name(cbToetsType, "cbToetsType");
    name(edToetsInEdit, "edToetsInEdit");
    name(mmoWissels, "mmoWissels");
    // The names are added in kind order, so the combo index can be used as the kind everywhere
    // below.
    for (const char* kind : AuxKeyKindNames) cbToetsType->addItem(QString::fromUtf8(kind));
    const std::array<const char*, 7> labelNames{"lblWissels", "lblRijwegen", "lblSeinen",
                                                "lblMakro",   "lblBue",      "lblBlock",
                                                "lblStation"};
    // All seven captions lie on the same spot; ShowTargetsLabel makes one of them visible. The
    // order of the names must follow HulptoetsModel::Targets, as the index is cast to it.
    for (size_t i = 0; i < targetLabels.size(); ++i) {
        targetLabels[i] = new QLabel(
            HulptoetsModel::TargetsCaption(static_cast<HulptoetsModel::Targets>(i)), this);
        name(targetLabels[i], labelNames[i]);
        targetLabels[i]->setGeometry(16, 90, 90, 16);
    }
    lblNummer->setGeometry(16, 16, 90, 16);
    edToetsInEdit->setGeometry(112, 12, 60, 22);
    lblToetsType->setGeometry(16, 52, 90, 16);
    cbToetsType->setGeometry(112, 48, 290, 22);
    mmoWissels->setGeometry(112, 90, 120, 240);
    btnVorig->setGeometry(16, 350, 70, 25);
    btnWis->setGeometry(96, 350, 70, 25);
    BtnAnnuleer->setGeometry(176, 350, 70, 25);
    btnOK->setGeometry(256, 350, 70, 25);
    btnVolgend->setGeometry(336, 350, 70, 25);
    btnOK->setDefault(true);

    // These callbacks and the check below use readOnly_, which is created only afterwards, so the
    // navigator must not be moved before that.
    navigator_ = new RecordNavigator(
        *this, *btnVorig, *btnVolgend,
        {.count = [] { return AuxKeyCount; },
         .store = [this](int key) {
             if (!readOnly_->IsOn()) Store(key);
         },
         .show = [this](int key) { Load(key); }});
    // In read-only mode nothing will be stored, so contents that would be refused must not stop
    // the user from browsing.
    navigator_->SetCheck([this](int) {
        return readOnly_->IsOn() ||
               !Refused(*this, HulptoetsModel::Validate(cbToetsType->currentIndex(), Lines()));
    });
    readOnly_ = new ReadOnlyMode(*this, {btnOK, BtnAnnuleer});
    // textEdited and not textChanged: Load writes the number into this field itself, and that must
    // not start another jump.
    connect(edToetsInEdit, &QLineEdit::textEdited, this, [this] { edToetsInEditChange(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(BtnAnnuleer, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnWis, &QPushButton::clicked, this, [this] { btnWisClick(); });
    connect(cbToetsType, &QComboBox::currentIndexChanged, this,
            [this](int kind) { ShowTargetsLabel(kind); });
    Load(0);
}

// A negative key reopens the current one, and a key past the last answers -1 without showing
// anything. Otherwise the result is the key passed in, even a negative one; after browsing, Key()
// tells where the user ended.
int TfrmHulptoets::EditKey(int key, bool browsing) {
    if (key >= AuxKeyCount) return -1;
    if (key >= 0) {
        navigator_->GoTo(key);
    } else {
        // Loading again drops edits left in the widgets by an earlier, cancelled opening.
        Load(navigator_->Current());
    }
    // Read-only mode is lifted before the navigator is switched and then decided afresh, so the
    // mode of an earlier opening does not carry over.
    readOnly_->Set(false);
    navigator_->SetEnabled(browsing);
    readOnly_->Set(!Editing());
    exec();
    return key;
}

int TfrmHulptoets::Key() const {
    return navigator_->Current();
}

void TfrmHulptoets::edToetsInEditChange() {
    bool ok = false;
    const int number = edToetsInEdit->text().trimmed().toInt(&ok);
    // Each keystroke that leaves a valid number is a jump of its own: 1 asks for index 0. Empty
    // text, 0 or a number too high leaves the current key in place, with the typed text differing
    // from it.
    if (ok && number >= 1 && number <= AuxKeyCount) navigator_->GoTo(number - 1);
}

void TfrmHulptoets::btnOKClick() {
    if (!readOnly_->Confirm([this] {
            // A number outside the keys was typed: there is no key to store it in.
            bool ok = false;
            const int number = edToetsInEdit->text().trimmed().toInt(&ok);
            // The typed number has to name the current key, so 7 is accepted only while Key() is
            // 6. Otherwise the edits would go to a key the user did not name.
            const int key = ok && number - 1 == Key() ? Key() : -1;
            return Store(key);
        })) {
        // The dialog stays open when Confirm answers false.
        return;
    }
    accept();
}

// Only the widgets are emptied; the stored key changes when OK or browsing stores it.
void TfrmHulptoets::btnWisClick() {
    mmoWissels->clear();
    cbToetsType->setCurrentIndex(AUXKEY_NONE);
}

void TfrmHulptoets::showEvent(QShowEvent* e) {
    resize(ScaleByDpi(421), ScaleByDpi(391));
    QDialog::showEvent(e);
}

void TfrmHulptoets::Load(int key) {
    const AuxKeyRecord record = model_.Load(key);
    edToetsInEdit->setText(ShowRecordNumber(key));
    // A kind outside the known ones is shown as none, since the combo box has no item for it.
    cbToetsType->setCurrentIndex(record.Kind < AuxKeyKindCount ? record.Kind : int{AUXKEY_NONE});
    // Called directly because currentIndexChanged stays silent when the new key has the same kind
    // as the last one.
    ShowTargetsLabel(cbToetsType->currentIndex());
    mmoWissels->setPlainText(HulptoetsModel::TargetLines(record).join(QLatin1Char('\n')));
}

void TfrmHulptoets::ShowTargetsLabel(int kind) {
    const auto shown = static_cast<size_t>(HulptoetsModel::TargetsOf(kind));
    // If the kind's target value matches no caption, all of them are hidden.
    for (size_t i = 0; i < targetLabels.size(); ++i) targetLabels[i]->setVisible(i == shown);
}

QStringList TfrmHulptoets::Lines() const {
    // An empty memo gives one empty line and not an empty list, so the model has to expect blank
    // lines.
    return mmoWissels->toPlainText().split(QLatin1Char('\n'));
}

// True when the model accepted the key; a refusal is reported through Refused and answers false,
// which keeps OK from closing the dialog.
bool TfrmHulptoets::Store(int key) {
    return !Refused(*this, model_.Apply(key, cbToetsType->currentIndex(), Lines()));
}
