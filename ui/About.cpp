/*
 * Builds the "Info" dialog once and lets Fill set its texts before each showing. The widgets are
 * children of the dialog, so Qt deletes them with it. No values are kept apart from them: the
 * getters read back the text the widgets show.
 */
#include "ui/About.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/Dpi.h"

namespace {

// Whole-number arithmetic, so nothing is rounded: 21 gives 21 / 10 = 2 and 21 % 10 = 1, "2.1"; 5
// gives "0.5". Meant for values from zero up, as the remainder of a negative number has a sign of
// its own.
QString TenthsText(int tenths) {
    return QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent),
      lblVersion_(new QLabel(this)),
      lblDatum_(new QLabel(this)),
      mmoLDTVersie_(new QPlainTextEdit(this)),
      edRCVersieSW_(new QLineEdit(QStringLiteral("0"), this)),
      edRCVersieHW_(new QLineEdit(QStringLiteral("0"), this)),
      edRCSerNo_(new QLineEdit(QStringLiteral("0"), this)) {
    setWindowTitle(QStringLiteral("Info"));
    auto* layout = new QVBoxLayout(this);
    auto* productName = new QLabel(QStringLiteral("Quorailixcenter für Windows"), this);
    QFont big = productName->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    productName->setFont(big);
    layout->addWidget(productName);
    layout->addWidget(lblVersion_);
    layout->addWidget(lblDatum_);
    layout->addWidget(new QLabel(QStringLiteral("Zentralen Version: "), this));
    mmoLDTVersie_->setReadOnly(true);
    layout->addWidget(mmoLDTVersie_);
    layout->addWidget(new QLabel(QStringLiteral("RailCom Version: "), this));
    auto* railCom = new QFormLayout;
    for (QLineEdit* edit : {edRCVersieSW_, edRCVersieHW_, edRCSerNo_})
        edit->setReadOnly(true);
    railCom->addRow(QStringLiteral("Sw"), edRCVersieSW_);
    railCom->addRow(QStringLiteral("Hw"), edRCVersieHW_);
    railCom->addRow(QStringLiteral("SerNummer"), edRCSerNo_);
    layout->addLayout(railCom);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(ScaleByDpi(400), ScaleByDpi(435));
}

void TAboutBox::Fill(const QString& versionText, const QString& dateText,
                     const std::array<std::optional<std::string>, 4>& stationVersions,
                     const std::optional<RailComVersion>& railCom) {
    // Repeated here so that a size the user dragged earlier does not last into the next showing.
    resize(ScaleByDpi(400), ScaleByDpi(435));
    lblVersion_->setText(versionText);
    lblDatum_->setText(dateText);
    QString lines;
    // Slots are shown counting from one, and an empty slot leaves a gap in the numbers: with slots
    // 0 and 2 filled, the lines start with "1: " and "3: ".
    for (int slot = 0; slot < 4; ++slot) {
        if (stationVersions[slot]) {
            lines += QString::number(slot + 1) + QStringLiteral(": ") +
                     QString::fromStdString(*stationVersions[slot]) + QLatin1Char('\n');
        }
    }
    mmoLDTVersie_->setPlainText(lines);
    // Without a RailCom version the three fields keep the text they have, "0" from the constructor
    // at first.
    if (railCom) {
        edRCVersieSW_->setText(TenthsText(railCom->software));
        edRCVersieHW_->setText(TenthsText(railCom->hardware));
        edRCSerNo_->setText(QString::number(railCom->serialNumber));
    }
    // No member holds the button box, so it is found by type, which relies on the dialog having
    // just this one.
    if (QPushButton* ok = findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)) {
        ok->setFocus();
    }
}

QString TAboutBox::StationLines() const {
    return mmoLDTVersie_->toPlainText();
}
QString TAboutBox::RailComSoftware() const {
    return edRCVersieSW_->text();
}
QString TAboutBox::RailComHardware() const {
    return edRCVersieHW_->text();
}
QString TAboutBox::RailComSerial() const {
    return edRCSerNo_->text();
}
