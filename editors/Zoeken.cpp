/*
 * Shows free groups of four decoder addresses with the matching switch setting, and lists where a
 * turnout or signal is used. Showing the window rebuilds the address table and starts at the first
 * group; a click on "Suchen" moves current_ to the next free group, and ShowGroup fills both
 * address fields from it. A typed address goes straight to ShowSwitchSetting and leaves current_
 * alone, so the next search goes on from the last group.
 */
#include "editors/Zoeken.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "editors/FormLabel.h"
#include "model/Baan.h"
#include "model/MessageTable.h"
#include "ui/Dpi.h"

namespace {

constexpr int InvalidText = 77;

}  // namespace

TfrmZoeken::TfrmZoeken(QWidget* parent)
    : QWidget(parent, Qt::Window),
      edAdres(new QLineEdit(QStringLiteral("0"), this)),
      edSchakelaars(new QLineEdit(this)),
      btnZoek(new QPushButton(QStringLiteral("Suchen"), this)),
      edMgnArtikel(new QLineEdit(QStringLiteral("0"), this)),
      btnMgnArtikel(new QPushButton(QStringLiteral("Finden"), this)),
      mmoMgnArtikel(new QPlainTextEdit(this)),
      btnOK(new QPushButton(QStringLiteral("OK"), this)) {
    setObjectName(QStringLiteral("frmZoeken"));
    setWindowTitle(QStringLiteral("Suchen"));
    const auto place = [](QWidget* w, const char* objectName, QRect at) {
        w->setObjectName(QString::fromLatin1(objectName));
        w->setGeometry(at);
    };
    AddLabel(*this, "Freie Dekoderadresse", QRect{12, 8, 200, 16});
    AddLabel(*this, "Adresse:", QRect{12, 36, 70, 16});
    place(edAdres, "edAdres", {90, 32, 100, 22});
    place(btnZoek, "btnZoek", {200, 30, 75, 25});
    AddLabel(*this, "Schalter:", QRect{12, 66, 70, 16});
    place(edSchakelaars, "edSchakelaars", {90, 62, 185, 22});
    AddLabel(*this, "Magnetartikel", QRect{12, 104, 200, 16});
    place(edMgnArtikel, "edMgnArtikel", {90, 128, 100, 22});
    place(btnMgnArtikel, "btnMgnArtikel", {200, 126, 75, 25});
    btnMgnArtikel->setToolTip(QStringLiteral("Zeigt wo der Magnetartikel benutzt wird"));
    place(mmoMgnArtikel, "mmoMgnArtikel", {12, 160, 356, 150});
    mmoMgnArtikel->setReadOnly(true);
    place(btnOK, "btnOK", {152, 325, 75, 25});
    connect(btnZoek, &QPushButton::clicked, this, [this] { btnZoekClick(); });
    connect(btnMgnArtikel, &QPushButton::clicked, this, [this] { btnMgnArtikelClick(); });
    connect(btnOK, &QPushButton::clicked, this, &QWidget::close);
    // textEdited reports typing only, not setText, so the group text that ShowGroup writes does
    // not come back here as an address.
    connect(edAdres, &QLineEdit::textEdited, this, [this] { edAdresChange(); });
    connect(edMgnArtikel, &QLineEdit::textEdited, this, [this] { edAdresChange(); });
}

void TfrmZoeken::btnZoekClick() {
    current_ = model_.NextFreeGroup(current_);
    ShowGroup();
}

void TfrmZoeken::edAdresChange() {
    bool ok = false;
    const int address = edAdres->text().trimmed().toInt(&ok);
    if (ok && address >= 1 && address <= ZoekenModel::HighestSwitchAddress)
        ShowSwitchSetting(address);
}

void TfrmZoeken::btnMgnArtikelClick() {
    bool ok = false;
    const int number = edMgnArtikel->text().trimmed().toInt(&ok);
    const QStringList uses = ZoekenModel::Uses(ok ? number : -1);
    // Text that is no number was passed as -1, which like 0 or 1001 gives an empty list; the memo
    // then keeps its last report.
    if (uses.isEmpty()) return;
    mmoMgnArtikel->setPlainText(uses.join(QLatin1Char('\n')));
}

void TfrmZoeken::showEvent(QShowEvent* e) {
    resize(ScaleByDpi(380), ScaleByDpi(365));
    // The table has to be filled before ShowGroup asks it; without a turnout store it stays as it
    // was, with nothing used at first.
    if (Turnouts != nullptr) model_.Rebuild(*Turnouts);
    current_ = 0;
    ShowGroup();
    QWidget::showEvent(e);
}

void TfrmZoeken::ShowGroup() {
    edAdres->setText(model_.GroupText(current_));
    if (model_.GroupUsed(current_)) {
        edSchakelaars->setText(QString::fromStdString(GetMessageText(InvalidText)));
    } else {
        // current_ counts from 0, addresses from 1: 8 stands for the group 9 to 12 and shows the
        // setting of address 9. Groups from 257 on have no setting and get the message text.
        ShowSwitchSetting(current_ + 1);
    }
}

void TfrmZoeken::ShowSwitchSetting(int address) {
    const QString setting = ZoekenModel::SwitchSetting(address);
    edSchakelaars->setText(setting.isEmpty() ? QString::fromStdString(GetMessageText(InvalidText))
                                             : setting);
}
