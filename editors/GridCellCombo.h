#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

class QComboBox;
class QTableWidget;

// The choice columns of an editor's grid: one hidden combo box, laid over the selected cell
// when that cell offers choices. Choosing an item writes its text into the cell. GUI thread.
class GridCellCombo : public QObject {
  public:
    // The items a cell offers; an empty list leaves the cell to the grid.
    using Choices = std::function<QStringList(int row, int column)>;

    GridCellCombo(QTableWidget& grid, Choices choices);

    QComboBox& Combo() const { return *combo_; }

  private:
    void Place(int row, int column);
    void Choose(int index);

    QTableWidget& grid_;
    Choices choices_;
    QComboBox* combo_;
    int row_ = -1;
    int column_ = -1;
};
