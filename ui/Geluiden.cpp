/*
 * Shows the layout's sounds in a list and passes adding, deleting, selecting and playing on to the
 * sound store and the playback object. The store holds the truth: additions and deletions are made
 * there first, and ShowList then rebuilds the list and its selection from it. In the other
 * direction, a row the user selects is written to the store at once.
 */
#include "ui/Geluiden.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/MessageBoxes.h"
#include "operation/Geluid.h"
#include "operation/GeluidSpelen.h"
#include "ui/Dpi.h"

TfrmGeluiden::TfrmGeluiden(SoundList& sounds, SoundPlayback& playback, Modified modified,
                           QWidget* parent)
    : QWidget(parent, Qt::Window),
      lbGeluiden(new QListWidget(this)),
      btnZufuegen(new QPushButton(QString::fromUtf8("Zufügen"), this)),
      btnLoeschen(new QPushButton(QString::fromUtf8("Löschen"), this)),
      btnSpielen(new QPushButton(QStringLiteral("Spielen"), this)),
      btnOk(new QPushButton(QStringLiteral("OK"), this)),
      sounds_(sounds),
      playback_(playback),
      modified_(std::move(modified)) {
    setWindowTitle(QString::fromUtf8("Geräusche"));
    resize(ScaleByDpi(497), ScaleByDpi(331));
    lbGeluiden->setObjectName(QStringLiteral("lbGeluiden"));
    // Key presses go to the list when it has the focus; the filter lets this window see them
    // first.
    lbGeluiden->installEventFilter(this);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {btnZufuegen, btnLoeschen, btnSpielen, btnOk})
        buttons->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbGeluiden);
    layout->addLayout(buttons);
    chooseFile_ = [this] {
        return QFileDialog::getOpenFileName(
                   this, QString(), QString(),
                   QString::fromUtf8("Geräuschedateiein (*.wav);;Alle Dateien (*)"))
            .toStdString();
    };
    connect(lbGeluiden, &QListWidget::currentRowChanged, this,
            [this](int row) { sounds_.SetSelectedIndex(row); });
    connect(btnZufuegen, &QPushButton::clicked, this, &TfrmGeluiden::btnZufuegenClick);
    connect(btnLoeschen, &QPushButton::clicked, this, &TfrmGeluiden::btnLoeschenClick);
    connect(btnSpielen, &QPushButton::clicked, this, [this] { playback_.PlaySelectedSound(); });
    connect(btnOk, &QPushButton::clicked, this, [this] {
        if (modified_) modified_();
        close();
    });
}

void TfrmGeluiden::ShowList() {
    // Without the blocker, clear() would report row -1 to the currentRowChanged handler, which
    // would overwrite the store's selection before setCurrentRow reads it below.
    const QSignalBlocker quiet(lbGeluiden);
    lbGeluiden->clear();
    for (const std::string& entry : sounds_.Entries())
        lbGeluiden->addItem(QString::fromStdString(entry));
    lbGeluiden->setCurrentRow(sounds_.SelectedIndex());
}

void TfrmGeluiden::btnZufuegenClick() {
    const std::string path = chooseFile_ ? chooseFile_() : std::string();
    if (path.empty()) return;
    const int index = sounds_.AddWithFreeNumber(path);
    if (index < 0) {
        ShowErrorFmt("Die Geräuschliste ist voll: es gibt keine freie Nummer bis %d.",
                     SoundList::HighestNumber);
        return;
    }
    // The selection goes into the store before ShowList, which takes the row to highlight from
    // there.
    sounds_.SetSelectedIndex(index);
    ShowList();
}

void TfrmGeluiden::btnLoeschenClick() {
    const int index = lbGeluiden->currentRow();
    if (index < 0) return;
    // The row number serves as the store's index, which holds because ShowList adds the entries in
    // store order.
    sounds_.Remove(index);
    sounds_.SetSelectedIndex(-1);
    ShowList();
}

void TfrmGeluiden::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Filled again at each show, since the store may have changed while the window was hidden.
    ShowList();
}

bool TfrmGeluiden::eventFilter(QObject* watched, QEvent* e) {
    if (watched == lbGeluiden && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
        btnLoeschenClick();
        // True keeps the Delete key from going on to the list itself.
        return true;
    }
    return QWidget::eventFilter(watched, e);
}
