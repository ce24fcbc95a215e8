/*
 * Edits which block each detector reports to, on a working copy held in two arrays indexed by
 * detector number minus one. Showing the dialog fills the arrays from the blocks, turning a page
 * reads the visible rows back into them before the next rows are drawn, and OK reads the last page
 * and writes the whole table to the blocks. Abbruch leaves the blocks as they were. The
 * programming button works apart from the table: it asks for a number and hands it to the
 * callback.
 */
#include "ui/RailComVenster.h"

#include <algorithm>

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "model/Blok.h"
#include "model/MessageBoxes.h"
#include "model/MessageTable.h"
#include "ui/Dpi.h"
#include "ui/VraagNummer.h"

namespace {

// Block 0 is a real block, so an unassigned detector needs a value below the index range.
constexpr int NoBlock = -1;

// Rows count from 0 across the pages and detectors from 1, so with 27 detectors row 26 is the last
// one used. The last page counts up to index 29 while the arrays hold RowCount entries, so
// ShowPage and ReadPage ask this before they touch them.
bool RowIsUsed(int row) {
    return row + 1 <= railcom::HighestDetector;
}

}  // namespace

TfrmRailCom::TfrmRailCom(TBLOKKEN& blocks, TfrmVraagNummer& prompt, Programmer program,
                         std::function<void()> markModified, QWidget* parent)
    : QDialog(parent),
      blocks_(blocks),
      prompt_(prompt),
      program_(std::move(program)),
      markModified_(std::move(markModified)) {
    setWindowTitle(QStringLiteral("RailCom"));
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("RailCom Detektoren"), this), 0, 0, 1, 3);
    layout->addWidget(new QLabel(QStringLiteral("Block"), this), 1, 1);
    layout->addWidget(new QLabel(QStringLiteral("Besetztmelden"), this), 1, 2);
    for (int row = 0; row < RowsPerPage; ++row) {
        const QString number = QString::number(row + 1);
        lblRC[row] = new QLabel(this);
        lblRC[row]->setObjectName(QStringLiteral("lblRC") + number);
        edRC[row] = new QLineEdit(this);
        edRC[row]->setObjectName(QStringLiteral("edRC") + number);
        cbRC[row] = new QCheckBox(this);
        cbRC[row]->setObjectName(QStringLiteral("cbRC") + number);
        // Grid rows 0 and 1 hold the title and the column captions, which is where the 2 comes
        // from.
        layout->addWidget(lblRC[row], row + 2, 0);
        layout->addWidget(edRC[row], row + 2, 1);
        layout->addWidget(cbRC[row], row + 2, 2);
    }
    const auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a block
        // field would then click one of them.
        b->setAutoDefault(false);
        return b;
    };
    bntOK = button("bntOK", "OK");
    BtnAnnuleer = button("BtnAnnuleer", "Abbruch");
    btnVorig = button("btnVorig", "Vorige");
    btnVolgend = button("btnVolgend", "Nächste");
    btnProgrammeer = button("btnProgrammeer", "Programmieren");
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {btnVorig, btnVolgend, btnProgrammeer, bntOK, BtnAnnuleer})
        buttons->addWidget(b);
    layout->addLayout(buttons, RowsPerPage + 2, 0, 1, 3);
    connect(bntOK, &QPushButton::clicked, this, [this] { bntOKClick(); });
    connect(BtnAnnuleer, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnVorig, &QPushButton::clicked, this, [this] { TurnPage(-1); });
    connect(btnVolgend, &QPushButton::clicked, this, [this] { TurnPage(1); });
    connect(btnProgrammeer, &QPushButton::clicked, this, [this] { btnProgrammeerClick(); });
}

void TfrmRailCom::showEvent(QShowEvent* event) {
    resize(ScaleByDpi(440), ScaleByDpi(475));
    // Starting empty at a show drops the edits of an earlier session that was cancelled.
    block_.fill(NoBlock);
    occupancy_.fill(false);
    for (int block = 0; block < BlockCount; ++block) {
        int number = 0;
        bool alsoOccupancy = false;
        if (!blocks_.GetDetector(block, number, alsoOccupancy)) continue;
        // Such a number would index outside the arrays. OK passes over the same blocks when it
        // clears.
        if (number < 1 || number > railcom::HighestDetector) continue;
        // If two blocks name the same detector, the higher block index is written last and stays;
        // an OK with that row unchanged clears the other block.
        block_[number - 1] = static_cast<int16_t>(block);
        occupancy_[number - 1] = alsoOccupancy;
    }
    page_ = 0;
    ShowPage();
    QDialog::showEvent(event);
}

void TfrmRailCom::ShowPage() {
    for (int row = 0; row < RowsPerPage; ++row) {
        const int index = page_ * RowsPerPage + row;
        lblRC[row]->setText(QStringLiteral("RC Detektor %1:").arg(index + 1));
        const bool used = RowIsUsed(index);
        edRC[row]->setEnabled(used);
        cbRC[row]->setEnabled(used);
        if (!used) {
            edRC[row]->setText(QStringLiteral("-"));
            cbRC[row]->setChecked(false);
            continue;
        }
        // Blocks count from 0 in the table and from 1 on the screen: 4 is shown as 5, and ReadPage
        // takes the 1 off again.
        edRC[row]->setText(block_[index] == NoBlock ? QString()
                                                    : QString::number(block_[index] + 1));
        cbRC[row]->setChecked(occupancy_[index]);
    }
    btnVorig->setEnabled(page_ > 0);
    btnVolgend->setEnabled(page_ < LastPage);
}

void TfrmRailCom::ReadPage() {
    for (int row = 0; row < RowsPerPage; ++row) {
        const int index = page_ * RowsPerPage + row;
        if (!RowIsUsed(index)) continue;
        const int number = edRC[row]->text().trimmed().toInt();  // 0 when it is none
        // Text that is no number, 0 and numbers above BlockCount all empty the row without a
        // message, and its occupancy tick goes with it.
        const bool isBlock = number >= 1 && number <= BlockCount;
        block_[index] = static_cast<int16_t>(isBlock ? number - 1 : NoBlock);
        occupancy_[index] = isBlock && cbRC[row]->isChecked();
    }
}

void TfrmRailCom::TurnPage(int step) {
    // Must run while page_ still names the page on the screen; afterwards the old rows would be
    // filed under the new page's detectors.
    ReadPage();
    page_ = std::clamp(page_ + step, 0, LastPage);
    ShowPage();
}

void TfrmRailCom::bntOKClick() {
    ReadPage();
    // A detector reports to one block: any other block that named it, or the one of a row
    // that was emptied, no longer does.
    for (int block = 0; block < BlockCount; ++block) {
        int number = 0;
        bool alsoOccupancy = false;
        if (!blocks_.GetDetector(block, number, alsoOccupancy)) continue;
        if (number < 1 || number > railcom::HighestDetector) continue;
        // Example: moving detector 5 from block index 2 to 7 clears block 2 here, and the loop
        // below sets the detector in block 7.
        if (block_[number - 1] != block) blocks_.ClearDetector(block);
    }
    for (int index = 0; index < RowCount; ++index) {
        if (block_[index] != NoBlock)
            blocks_.SetDetector(block_[index], index + 1, occupancy_[index]);
    }
    if (markModified_) markModified_();
    accept();
}

void TfrmRailCom::btnProgrammeerClick() {
    const int number = prompt_.AskNumber(-1);
    // Zero and below end the request silently; a number that is too high gets a message.
    if (number <= 0) return;
    if (number > railcom::HighestDetector) {
        ShowErrorFmt("%s", GetMessageText(102).c_str());
        return;
    }
    program_(number);
}
