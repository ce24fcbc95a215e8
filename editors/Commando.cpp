/*
 * Builds the yellow command window and passes the typed text to its model on a click or Enter; a
 * refusal that comes back is shown on the window.
 */
#include "editors/Commando.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <utility>

#include "ui/Dpi.h"

// The edit box starts with a single blank. As that text does not begin with M, Go on an untouched
// window does nothing.
TfrmCommando::TfrmCommando(MELD& sensors, std::function<bool()> networkClient, QWidget* parent)
    : QDialog(parent),
      edCmd(new QLineEdit(QStringLiteral(" "), this)),
      Label1(new QLabel(QStringLiteral("Kommando (zB M 34 1)"), this)),
      btnGo(new QPushButton(QStringLiteral("Go"), this)),
      model_(sensors, std::move(networkClient)) {
    setObjectName(QStringLiteral("frmCommando"));
    setWindowTitle(QStringLiteral("Kommando"));
    setModal(false);
    QPalette yellow = palette();
    yellow.setColor(QPalette::Window, Qt::yellow);
    setPalette(yellow);
    setAutoFillBackground(true);
    edCmd->setObjectName(QStringLiteral("edCmd"));
    Label1->setObjectName(QStringLiteral("Label1"));
    btnGo->setObjectName(QStringLiteral("btnGo"));
    Label1->setGeometry(8, 4, 154, 16);
    edCmd->setGeometry(8, 22, 154, 22);
    btnGo->setGeometry(47, 52, 75, 25);
    btnGo->setDefault(true);
    connect(btnGo, &QPushButton::clicked, this, [this] { btnGoClick(); });
}

void TfrmCommando::btnGoClick() {
    Refused(*this, model_.Run(edCmd->text().toStdString()));
}

// The size is set again at each showing, so a size the user dragged is lost.
void TfrmCommando::showEvent(QShowEvent* e) {
    resize(ScaleByDpi(170), ScaleByDpi(85));
    QDialog::showEvent(e);
}
