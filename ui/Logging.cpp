/*
 * Builds the logging dialog from a table of categories and carries its check boxes over to Logger.
 * Showing it while the log is on copies Logger's mask into the boxes; btnAanClick writes the boxes
 * back and btnUitClick ends logging. The two buttons are enabled in turn, so that only the one
 * that changes the state can be pressed.
 */
#include "ui/Logging.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/Log.h"
#include "ui/Dpi.h"

namespace {

// Each entry becomes one check box, and the order here is the order in the grid. The captions are
// UTF-8, hence the fromUtf8 below.
constexpr struct {
    uint32_t bit;
    const char* caption;
} CategoryBoxes[] = {
    {LOG_COM, "Kommunikation"},
    {LOG_MGN, "Weichenkommandos"},
    {LOG_LOK, "Lokkommandos"},
    {LOG_BLK, "Blöcke"},
    {LOG_MLD, "Melddekoder"},
    {LOG_ZFL, "Zugverfolgung"},
    {LOG_STR, "Fahrstrassen"},
    {LOG_FPL, "Fahrplan"},
    {LOG_RC, "RailCom"},
    {LOG_ECOS, "Ecos / CS1"},
    {LOG_NETW, "Netzwerk"},
    {LOG_AUTO, "Zugautomatik"},
    {LOG_CS2, "CS2 / CCSchnitte / Z21"},
    {LOG_EXTRA, "Extra"},
};

}  // namespace

TdlgLogging::TdlgLogging(std::array<std::string, 4> stationNames, QWidget* parent)
    : QDialog(parent),
      stationNames_(std::move(stationNames)),
      btnAan_(new QPushButton(QStringLiteral("Logging ein"), this)),
      btnUit_(new QPushButton(QStringLiteral("Logging aus"), this)) {
    setWindowTitle(QStringLiteral("Logging"));
    auto* layout = new QVBoxLayout(this);
    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(bevel);
    auto* title = new QLabel(QStringLiteral("Logging"), bevel);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    grid->addWidget(title, 0, 0, 1, 2);
    int row = 1;
    for (const auto& entry : CategoryBoxes) {
        auto* box = new QCheckBox(QString::fromUtf8(entry.caption), bevel);
        boxes_.emplace_back(entry.bit, box);
        // `row` counts the boxes from 1 and fills two columns under the title: box 1 goes to row 1
        // column 0, box 2 to row 1 column 1, box 3 to row 2 column 0.
        grid->addWidget(box, 1 + (row - 1) / 2, (row - 1) % 2);
        ++row;
    }
    layout->addWidget(bevel);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnAan_);
    buttons->addWidget(btnUit_);
    layout->addLayout(buttons);
    btnUit_->setEnabled(false);
    connect(btnAan_, &QPushButton::clicked, this, &TdlgLogging::btnAanClick);
    connect(btnUit_, &QPushButton::clicked, this, &TdlgLogging::btnUitClick);
}

// Compares the whole value with the table's entries; a value that equals none of them gives
// nullptr.
QCheckBox* TdlgLogging::CategoryBox(uint32_t bit) const {
    for (const auto& [boxBit, box] : boxes_) {
        if (boxBit == bit) return box;
    }
    return nullptr;
}

void TdlgLogging::showEvent(QShowEvent* event) {
    resize(ScaleByDpi(315), ScaleByDpi(300));
    // Without a log the boxes and buttons keep what they showed last.
    if (Logger.IsOn()) {
        const uint32_t mask = Logger.Mask();
        for (const auto& [bit, box] : boxes_)
            box->setChecked((mask & bit) != 0);
        btnAan_->setEnabled(false);
        btnUit_->setEnabled(true);
    }
    QDialog::showEvent(event);
}

void TdlgLogging::btnAanClick() {
    if (!Logger.IsOn()) Logger.On(0, stationNames_);
    // Unchecked categories are switched off explicitly, so that none stays on from an earlier mask
    // or from what On set up.
    for (const auto& [bit, box] : boxes_) {
        if (box->isChecked()) {
            Logger.EnableCategories(bit);
        } else {
            Logger.DisableCategories(bit);
        }
    }
    btnAan_->setEnabled(false);
    btnUit_->setEnabled(true);
    accept();
}

void TdlgLogging::btnUitClick() {
    // The boxes are left alone, so this dialog still shows the same choice when it is opened
    // again.
    Logger.Off();
    btnAan_->setEnabled(true);
    btnUit_->setEnabled(false);
    accept();
}
