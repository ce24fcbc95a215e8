/*
 * Edits two settings of the TD88 object in a small dialog. Showing the window copies the values
 * into the controls, and OK checks the number, writes both back, calls markModified_ and closes.
 * Until OK succeeds the object is untouched, so closing the window otherwise discards the edits.
 * The TD88 object is held by reference and must outlive the dialog.
 */
#include "ui/Td88Venster.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "interfaces/Td88.h"
#include "ui/Dpi.h"

TfrmTD88::TfrmTD88(TD88& input, std::function<void()> markModified, QWidget* parent)
    : QDialog(parent), input_(input), markModified_(std::move(markModified)) {
    setWindowTitle(QStringLiteral("LDT TD-88"));
    auto* layout = new QGridLayout(this);
    cbEnbled = new QCheckBox(QStringLiteral("TD-88 anwenden"), this);
    cbEnbled->setObjectName(QStringLiteral("cbEnbled"));
    edStartBit = new QLineEdit(this);
    edStartBit->setObjectName(QStringLiteral("edStartBit"));
    edStartBit->setValidator(new QIntValidator(0, HighestStartBit, edStartBit));
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    layout->addWidget(cbEnbled, 0, 0, 1, 3);
    layout->addWidget(new QLabel(QStringLiteral("Starteingang (bit) in S88 Reihe:"), this), 1, 0);
    layout->addWidget(edStartBit, 1, 1);
    layout->addWidget(new QLabel(QStringLiteral("(Vielfach von 8)"), this), 1, 2);
    layout->addWidget(btnOK, 2, 2);
    // The signal comes only when the check state changes, which is why showEvent also sets the
    // edit's enabled state itself.
    connect(cbEnbled, &QCheckBox::toggled, edStartBit, &QLineEdit::setEnabled);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
}

void TfrmTD88::showEvent(QShowEvent* event) {
    resize(ScaleByDpi(330), ScaleByDpi(120));
    cbEnbled->setChecked(input_.IsEnabled());
    edStartBit->setEnabled(input_.IsEnabled());
    edStartBit->setText(QString::number(input_.StartBit()));
    QDialog::showEvent(event);
}

void TfrmTD88::btnOKClick() {
    // The validator lets a part of a number stand while typing; only a whole one in range
    // is stored, an empty edit counts as 0.
    bool isNumber = false;
    // Empty text leaves isNumber false, so the test below has to let it through separately. Text
    // such as 2065 does convert, but exceeds 2064 and keeps the dialog open.
    const int bit = edStartBit->text().isEmpty() ? 0 : edStartBit->text().toInt(&isNumber);
    if (!edStartBit->text().isEmpty() && (!isNumber || bit < 0 || bit > HighestStartBit)) {
        edStartBit->setFocus();
        return;
    }
    // Both values are written after the check, so a refused number leaves the enabled flag
    // unchanged too.
    input_.SetEnabled(cbEnbled->isChecked());
    input_.SetStartBit(bit);
    if (markModified_) markModified_();
    accept();
}
