/*
 * Shows time-stamped messages in one read-only text box, newest first. AddMessage picks the colour
 * from the level, builds the line and inserts it at the start of the document. The chosen colour
 * is kept between calls, and clearing the text does not reset it, so the next message of an
 * unlisted level still uses it.
 */
#include "ui/Meldingen.h"

#include <QDateTime>
#include <QLocale>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/Dpi.h"

TfrmMeldingen::TfrmMeldingen(QWidget* parent)
    : QWidget(parent), reMeldingen_(new QTextEdit(this)), sbWis_(new QToolButton(this)) {
    setWindowTitle(QStringLiteral("Meldungen"));
    // Closing deletes the window, so a plain pointer to it must not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    reMeldingen_->setReadOnly(true);
    reMeldingen_->setLineWrapMode(QTextEdit::NoWrap);
    reMeldingen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    reMeldingen_->setStyleSheet(QStringLiteral("QTextEdit { background: black; }"));
    sbWis_->setText(QStringLiteral("Löschen"));
    sbWis_->setFixedHeight(33);
    connect(sbWis_, &QToolButton::clicked, this, &TfrmMeldingen::sbWisClick);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(sbWis_, 0, Qt::AlignLeft);
    layout->addWidget(reMeldingen_, 1);
    resize(sizeHint());
}

QSize TfrmMeldingen::sizeHint() const {
    return {ScaleByDpi(740), ScaleByDpi(160)};
}

void TfrmMeldingen::AddMessage(const std::string& text, int level) {
    switch (level) {
        case 0:
            colour_ = Qt::white;
            break;
        case 1:
            colour_ = Qt::red;
            break;
        case 2:
            colour_ = Qt::yellow;
            break;
        default:
            break;
    }
    const QLocale locale;
    const QDateTime now = QDateTime::currentDateTime();
    const QString line = locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                         locale.toString(now.time(), QLocale::LongFormat) + QStringLiteral(" - ") +
                         QString::fromStdString(text);

    QTextCursor cursor(reMeldingen_->document());
    cursor.movePosition(QTextCursor::Start);
    QTextCharFormat format;
    format.setForeground(colour_);
    cursor.insertText(line, format);
    // An empty document already counts one character, its closing paragraph mark. The count
    // therefore exceeds the line's size plus one only if older text was there. The break is added
    // just then, so the first message leaves no empty line below it.
    if (reMeldingen_->document()->characterCount() > line.size() + 1) {
        cursor.insertBlock();  // the previous lines move down
    }
}

QString TfrmMeldingen::Text() const {
    return reMeldingen_->toPlainText();
}

void TfrmMeldingen::sbWisClick() {
    reMeldingen_->clear();
}
