#pragma once

#include <QCursor>
#include <QWidget>
#include <functional>
#include <optional>

#include "editors/DienstRegEditModel.h"
#include "ui/SpoorwinSlepen.h"

class KLOK;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class RecordNavigator;

// "Bearbeiten Fahrplan": one of the 64 timetables as text, a row per line. Outside GO it edits
// and stores; in GO its rows are read-only, follow the running table with a ">" on the
// current row, and its speed buttons start, halt and reset this table or all of them. A new
// one is made for every command that opens it. GUI thread.
class TfrmDienstRegEdit : public QWidget {
    Q_OBJECT

  public:
    // `markModified` marks the timetable changed; `dragCursor` is the loco drag's cursor.
    TfrmDienstRegEdit(DIENSTREGELING& timetable, const KLOK& clock,
                      std::function<void()> markModified, QCursor dragCursor,
                      QWidget* parent = nullptr);

    QLabel* const lblNummer;
    QLineEdit* const edMacroInEdit;
    QLineEdit* const edTreinnaam;
    QLineEdit* const edLoknum;
    QLineEdit* const edHerhaal;
    QPlainTextEdit* const mmoRegels;
    QLabel* const lblDezeTabel;
    QLabel* const lblAlleTabellen;
    QToolButton* const btnStart;
    QToolButton* const btnPause;
    QToolButton* const btnStop;
    QToolButton* const btnStartAll;
    QToolButton* const btnPauseAll;
    QToolButton* const btnStopAll;
    QToolButton* const btnZoek;
    QPushButton* const btnPrev;
    QPushButton* const btnNext;
    QPushButton* const btnWis;
    QPushButton* const btnCancel;
    QPushButton* const btnBewaar;

    int Slot() const;
    // The fields from the table shown, and the controls by the operating mode.
    void ShowTable();
    // In GO, the rows again with ">" on the current row, when `slot` is the one shown.
    void RefreshRows(int slot);
    // The fields into the table their number names; a refusal is shown and stores nothing.
    bool StoreTable();
    // The loco of the last drag: tag 1 and the loco index.
    const TrackDragTag& DragTag() const { return edDrag_; }

  protected:
    void showEvent(QShowEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    static constexpr int DragDistance = 10;

    DIENSTTABEL* Table() const;
    void CloseWindow();
    void btnBewaarClick();
    void btnWisClick();
    // The rows to the caret's line, whose marker moves when the notification comes back.
    void MoveCurrentRow(int line);
    void StartDrag();

    DIENSTREGELING& timetable_;
    const KLOK& clock_;
    std::function<void()> markModified_;
    QCursor dragCursor_;
    DienstRegEditModel model_;
    RecordNavigator* navigator_;
    QButtonGroup* thisTable_;
    QButtonGroup* allTables_;
    TrackDragTag edDrag_;
    std::optional<QPoint> dragFrom_;
};
