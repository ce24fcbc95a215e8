#pragma once

#include <QWidget>
#include <optional>

#include "model/TrackCell.h"
#include "model/Vormgeving.h"
#include "ui/Tekenen.h"

class QTabBar;

// The grid position of the last pick on any palette; -1 before the first.
extern int PaletteSelectionColumn;
extern int PaletteSelectionRow;

// The element palette "Gleiselemente": the elements the draw tool lays, on four tabs, drawn
// as the track windows draw them. It exists only while the draw tool is chosen; the global
// frmSpoorelementen holds it and is null otherwise. GUI thread only.
class TfrmSpoorelementen : public QWidget {
    Q_OBJECT

  public:
    static constexpr int TabCount = 4;

    explicit TfrmSpoorelementen(QWidget* owner);
    ~TfrmSpoorelementen() override;

    // The element picked last; at first the empty element, which erases when drawn.
    TrackCell ChosenElement;
    int SymbolWidth() const { return symbolWidth_; }
    int SymbolHeight() const { return symbolHeight_; }
    int PaletteStyle() const { return paletteStyle_; }
    QTabBar* TabControl() const { return tabControl_; }
    // The area below the tabs where the elements are drawn and picked.
    QRect DisplayRect() const;
    // The pitch of the grid: a symbol and its two grid lines.
    QSize Pitch() const { return {symbolWidth_ + 2, symbolHeight_ + 2}; }

    // The entry of tab `tab` at (column, row) as a cell, none outside the tab's table.
    static std::optional<TrackCell> Entry(int tab, int column, int row);
    static int Columns(int tab);
    static int Rows(int tab);

    // A press at `point` of the form: the left button picks the entry under it.
    void FormMouseDown(Qt::MouseButton button, QPoint point);
    void TabControlChange();
    // Where the red frame of the last pick is drawn; none after a tab change.
    std::optional<QPoint> FramedPosition() const { return framed_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void FormShow();
    // The tab control's hint names what the current tab offers.
    void ShowTabHint();
    void DrawFrame(QPainter& canvas, QPoint position, const QColor& colour) const;

    QTabBar* tabControl_;
    int paletteStyle_;
    int symbolWidth_ = 0;
    int symbolHeight_ = 0;
    TVormgeving appearance_;
    DrawingContext context_;
    std::optional<QPoint> framed_;
};

extern TfrmSpoorelementen* frmSpoorelementen;
