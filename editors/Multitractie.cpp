/*
 * Shows the first followers of a leading loco in a few text fields and hands the edited texts back
 * to the model on OK. The leader must be set before the dialog is shown, because showEvent loads
 * the fields from it. Nothing is stored until btnCloseClick succeeds.
 */
#include "editors/Multitractie.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "editors/Refusal.h"
#include "ui/Dpi.h"

TfrmMultitractie::TfrmMultitractie(TLoks& locos, QWidget* parent)
    : QDialog(parent),
      btnClose(new QPushButton(QStringLiteral("OK"), this)),
      lblMore(new QLabel(this)),
      model_(locos) {
    setObjectName(QStringLiteral("frmMultitractie"));
    setWindowTitle(QStringLiteral("Vorspann"));
    setModal(true);
    // The clear buttons' names as the form has always had them.
    const std::array<const char*, MultitractieModel::Fields> clearNames = {"btnLok1", "Button1",
                                                                           "Button2", "Button3"};
    for (int k = 0; k < MultitractieModel::Fields; ++k) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("edLok%1").arg(k + 1));
        edit->setGeometry(8, 8 + k * 30, 50, 22);
        auto* clear = new QPushButton(QString::fromUtf8("Löschen"), this);
        clear->setObjectName(QString::fromLatin1(clearNames[k]));
        clear->setGeometry(64, 8 + k * 30, 68, 22);
        // Clearing empties only the text field; the follower stays in the model until OK.
        connect(clear, &QPushButton::clicked, edit, &QLineEdit::clear);
        edLok[k] = edit;
        clearButtons[k] = clear;
    }
    lblMore->setObjectName(QStringLiteral("lblMore"));
    lblMore->setGeometry(8, 128, 124, 18);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(32, 156, 75, 25);
    btnClose->setDefault(true);
    connect(btnClose, &QPushButton::clicked, this, &TfrmMultitractie::btnCloseClick);
}

// The leader comes first, since exec triggers showEvent, and the call returns once the dialog is
// closed.
void TfrmMultitractie::Open(int leader, QPoint corner) {
    SetLeader(leader);
    move(corner);
    exec();
}

void TfrmMultitractie::showEvent(QShowEvent* e) {
    resize(ScaleByDpi(140), ScaleByDpi(190));
    // Loading at each showing replaces texts left over from a cancelled session.
    const MultitractieModel::Texts texts = model_.Load(leader_);
    for (int k = 0; k < MultitractieModel::Fields; ++k)
        edLok[k]->setText(QString::fromStdString(texts[k]));
    // The size is made an int before the subtraction, so fewer followers than fields give a
    // negative number and not a huge unsigned one. Six followers with four fields show "+ 2
    // weitere", three show nothing.
    const int more = static_cast<int>(model_.Followers(leader_).size()) - MultitractieModel::Fields;
    lblMore->setText(more > 0 ? QStringLiteral("+ %1 weitere").arg(more) : QString());
    QDialog::showEvent(e);
}

void TfrmMultitractie::btnCloseClick() {
    MultitractieModel::Texts texts;
    for (int k = 0; k < MultitractieModel::Fields; ++k)
        texts[k] = edLok[k]->text().toStdString();
    // A refusal leaves the dialog open with the typed texts, so they can be corrected.
    if (Refused(*this, model_.Apply(leader_, texts))) return;
    accept();
}
