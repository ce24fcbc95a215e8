/*
 * Keeps one combo box over the grid's current cell. Place remembers the cell and shows or hides
 * the box, on every change of cell and again on scrolling; Choose writes into the remembered cell.
 */
#include "editors/GridCellCombo.h"

#include <QComboBox>
#include <QScrollBar>
#include <QTableWidget>
#include <utility>

// The combo is a child of the viewport because visualRect answers in viewport coordinates.
GridCellCombo::GridCellCombo(QTableWidget& grid, Choices choices)
    : QObject(&grid), grid_(grid), choices_(std::move(choices)),
      combo_(new QComboBox(grid.viewport())) {
    combo_->setObjectName(QStringLiteral("GridCellCombo"));
    combo_->hide();
    connect(&grid_, &QTableWidget::currentCellChanged, this,
            [this](int row, int column) { Place(row, column); });
    // activated fires only for the user's choice, so refilling the box in Place does not write to
    // the cell.
    connect(combo_, &QComboBox::activated, this, [this](int index) { Choose(index); });
    // Scrolling moves the cell under the combo.
    const auto follow = [this] { Place(row_, column_); };
    connect(grid_.verticalScrollBar(), &QScrollBar::valueChanged, this, follow);
    connect(grid_.horizontalScrollBar(), &QScrollBar::valueChanged, this, follow);
}

void GridCellCombo::Place(int row, int column) {
    row_ = row;
    column_ = column;
    const QStringList items = row >= 0 && column >= 0 ? choices_(row, column) : QStringList();
    if (items.isEmpty()) {
        combo_->hide();
        return;
    }
    combo_->clear();
    combo_->addItems(items);
    const QTableWidgetItem* cell = grid_.item(row, column);
    // Text that is not among the choices selects nothing, and the cell keeps it until the user
    // chooses.
    combo_->setCurrentIndex(cell != nullptr ? items.indexOf(cell->text()) : -1);
    combo_->setGeometry(grid_.visualRect(grid_.model()->index(row, column)));
    combo_->show();
}

void GridCellCombo::Choose(int index) {
    if (row_ < 0 || column_ < 0 || index < 0) return;
    QTableWidgetItem* cell = grid_.item(row_, column_);
    // A cell never filled has no item yet; the grid owns the new one.
    if (cell == nullptr) {
        cell = new QTableWidgetItem;
        grid_.setItem(row_, column_, cell);
    }
    cell->setText(combo_->itemText(index));
}
