/*
 * Runs one dialog for two questions, a number or a line of text, both typed into the same field.
 * Each Ask method sets up the prompt, length limit, content and search button, then blocks in
 * exec() until OK or Cancel. Since the widgets keep their state between calls, neither method may
 * rely on what the other left behind.
 */
#include "ui/VraagNummer.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "model/MessageBoxes.h"
#include "model/MessageTable.h"
#include "ui/Dpi.h"

namespace {

constexpr int PromptMessage = 75;  // "Nummer:"
constexpr int ClientWidth = 190;
constexpr int ClientHeight = 145;

}  // namespace

TfrmVraagNummer::TfrmVraagNummer(QWidget* parent)
    : QDialog(parent),
      lblPrompt_(new QLabel(QStringLiteral("Nummer:"), this)),
      edNummer_(new QLineEdit(this)),
      btnZoek_(new QPushButton(QStringLiteral("Suche freie Nummer"), this)),
      btnOK_(new QPushButton(QStringLiteral("OK"), this)),
      btnCancel_(new QPushButton(QStringLiteral("Cancel"), this)) {
    setWindowTitle(QStringLiteral("Dialog"));
    setObjectName(QStringLiteral("frmVraagNummer"));
    edNummer_->setObjectName(QStringLiteral("edNummer"));
    QFont large = lblPrompt_->font();
    large.setPointSize(large.pointSize() + 4);
    lblPrompt_->setFont(large);
    lblPrompt_->setStyleSheet(QStringLiteral("QLabel { color: navy; }"));
    btnOK_->setDefault(true);
    auto* grid = new QGridLayout(this);
    grid->addWidget(lblPrompt_, 0, 0, 1, 2);
    grid->addWidget(edNummer_, 1, 0, 1, 2);
    grid->addWidget(btnZoek_, 2, 0, 1, 2);
    grid->addWidget(btnOK_, 3, 0);
    grid->addWidget(btnCancel_, 3, 1);
    connect(btnOK_, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnZoek_, &QPushButton::clicked, this, &TfrmVraagNummer::btnZoekClick);
}

int TfrmVraagNummer::AskNumber(int initial, SearchFunction search) {
    search_ = std::move(search);
    lblPrompt_->setText(QString::fromStdString(GetMessageText(PromptMessage)));
    // AskText may have left a shorter limit, which would cut the initial number, so this comes
    // before setText.
    edNummer_->setMaxLength(32767);
    edNummer_->setText(initial == -1 ? QString() : QString::number(initial));
    btnZoek_->setEnabled(static_cast<bool>(search_));
    const bool confirmed = exec() == QDialog::Accepted;
    // Drops the caller's function, so nothing it captured is held after the call.
    search_ = {};
    return confirmed ? TypedNumber() : -1;
}

std::optional<std::string> TfrmVraagNummer::AskText(size_t capacity) {
    search_ = {};
    lblPrompt_->setText(QStringLiteral("Text:"));
    // Guards the unsigned subtraction: capacity 0 gives room 0 instead of wrapping around.
    const size_t room = capacity > 0 ? capacity - 1 : 0;
    edNummer_->setMaxLength(static_cast<int>(room));
    edNummer_->clear();
    btnZoek_->setEnabled(false);
    if (exec() != QDialog::Accepted) return std::nullopt;
    // The field's limit counts UTF-16 units, but an umlaut takes two bytes in UTF-8, so the
    // converted text can be longer than room.
    return CutToCharacters(edNummer_->text().toStdString(), room);
}

int TfrmVraagNummer::TypedNumber() const {
    bool ok = false;
    // " 12 " gives 12; "12a", an empty field or a value beyond int gives 0.
    const int number = edNummer_->text().trimmed().toInt(&ok);
    return ok ? number : 0;
}

void TfrmVraagNummer::btnZoekClick() {
    if (!search_) return;
    // The search returns a zero-based index and the field shows it plus one: a result of 11
    // appears as 12.
    edNummer_->setText(QString::number(search_(TypedNumber()) + 1));
}

void TfrmVraagNummer::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    resize(ScaleByDpi(ClientWidth), ScaleByDpi(ClientHeight));
    edNummer_->setFocus();
    // With the text selected, typing replaces the proposed number.
    edNummer_->selectAll();
}
