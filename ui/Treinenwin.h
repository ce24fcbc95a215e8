#pragma once

#include <QColor>
#include <QCursor>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "ui/SpoorwinSlepen.h"

class QLineEdit;
class QTableWidget;
class TAutoTrein;
class TTreinen;

// The trains window: the 64 trains with their automatic state; a double click switches a
// train's automatic operation, edits, deletes or explains it, and a train number dragged from
// the name column lands on a track window's block. At most one exists. GUI thread.
class TfrmTreinen : public QWidget {
    Q_OBJECT

  public:
    static constexpr int ColumnNumber = 0;
    static constexpr int ColumnName = 1;
    static constexpr int ColumnAutomatic = 2;
    static constexpr int ColumnEdit = 3;
    static constexpr int ColumnDelete = 4;
    static constexpr int ColumnInfo = 5;
    static constexpr int ColumnCount = 6;
    // A train dragged from row r carries the train number 1500 + r.
    static constexpr int DraggedTrainBase = 1500;

    // What a cell shows: its ground, a text and the text's colour, centred unless `atLeft`
    // (5 pixels in) or `atCorner` (the top-left corner); columns 3 to 5 show their picture.
    struct Cell {
        QColor background;
        QString text;
        QColor textColour = Qt::black;
        bool atLeft = false;
        bool atCorner = false;
    };

    // `autoTrains` may be null: every automatic train then shows as running. `passOn` takes a
    // train that the window changed to the other instances; `dragCursor` is the cursor -34.
    TfrmTreinen(TTreinen& trains, const TAutoTrein* autoTrains,
                std::function<void(int train)> passOn, QCursor dragCursor,
                QWidget* parent = nullptr);

    // Repaints the row of train 0 to 63; other numbers are ignored.
    void RefreshTrainRow(int train);
    Cell CellOf(int row, int column) const;
    // The cell's rectangle in the grid's viewport.
    QRect CellRect(int row, int column) const;
    void dgTreinenDblClick(int row, int column);
    // The train number of the last drag from the name column.
    const TrackDragTag& DragTag() const { return edDrag_; }

    QTableWidget* dgTreinen;
    QLineEdit* edFilenaam;

  protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    class CellPainter;

    Cell AutomaticCell(int train) const;
    void StartDrag(int row);

    TTreinen& trains_;
    const TAutoTrein* autoTrains_;
    std::function<void(int train)> passOn_;
    QCursor dragCursor_;
    std::array<QPixmap, 3> pictures_;
    TrackDragTag edDrag_;
    std::optional<QPoint> dragFrom_;
    int dragRow_ = -1;
};
