/*
 * Shows the debounce values as a two-column table and hands the edited column back on OK. The
 * texts travel as a plain list in row order, so row and sensor must stay in step: row 0 is sensor
 * 1 both when loading and when storing. Sorting or filtering the rows would assign values to the
 * wrong sensors.
 */
#include "editors/DebounceDialog.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <string>
#include <vector>

namespace {

const QColor MoneyGreen(192, 220, 192);
constexpr int NumberColumn = 0;
constexpr int ValueColumn = 1;

}  // namespace

TfrmFilterWaarden::TfrmFilterWaarden(MELD& sensors, QWidget* parent)
    : QDialog(parent),
      sgFilterWaarden(new QTableWidget(0, 2, this)),
      btnClose(new QPushButton(QStringLiteral("OK"), this)),
      model_(sensors) {
    setObjectName(QStringLiteral("frmFilterWaarden"));
    setWindowTitle(QStringLiteral("Entprellungszeiten"));
    setModal(false);
    QPalette green = palette();
    green.setColor(QPalette::Window, MoneyGreen);
    setPalette(green);
    setAutoFillBackground(true);
    sgFilterWaarden->setObjectName(QStringLiteral("sgFilterWaarden"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    sgFilterWaarden->setHorizontalHeaderLabels(
        {QStringLiteral("Melder"), QStringLiteral("Zeit * 100 ms")});
    sgFilterWaarden->verticalHeader()->hide();
    sgFilterWaarden->setColumnWidth(ValueColumn, 200);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sgFilterWaarden);
    layout->addWidget(btnClose);
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
}

// The row count follows the configured buses at every showing, and both cells of each row are
// replaced, so edits that were not confirmed vanish.
void TfrmFilterWaarden::showEvent(QShowEvent* e) {
    const std::vector<std::string> values = model_.Load();
    sgFilterWaarden->setRowCount(static_cast<int>(values.size()));
    for (int row = 0; row < static_cast<int>(values.size()); ++row) {
        auto* number = new QTableWidgetItem(QString::number(row + 1));
        // The sensor number only labels the row and must not be typed over.
        number->setFlags(number->flags() & ~Qt::ItemIsEditable);
        sgFilterWaarden->setItem(row, NumberColumn, number);
        sgFilterWaarden->setItem(row, ValueColumn,
                                 new QTableWidgetItem(QString::fromStdString(values[row])));
    }
    QDialog::showEvent(e);
}

void TfrmFilterWaarden::btnCloseClick() {
    std::vector<std::string> texts(sgFilterWaarden->rowCount());
    for (int row = 0; row < sgFilterWaarden->rowCount(); ++row) {
        // A cell without an item leaves its text empty, which stands for the default.
        if (const QTableWidgetItem* cell = sgFilterWaarden->item(row, ValueColumn))
            texts[row] = cell->text().toStdString();
    }
    // After a refusal the window stays open with the typed texts, so the value can be corrected.
    if (Refused(*this, model_.Apply(texts))) return;
    close();
}
