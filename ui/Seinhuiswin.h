#pragma once

#include <QSize>
#include <optional>

#include "ui/Spoorwin.h"

class BinaryWriter;
class QTabBar;
struct TSeinhuis;

// Where a signal-box panel goes in its window: the offsets of its first cell, the zooms it is
// drawn with, and, for "Fenster anpassen", the client size the window takes.
struct PanelPlacement {
    int offsetX = 0;
    int offsetY = 0;
    int zoomX = 100;
    int zoomY = 100;
    std::optional<QSize> client;
    bool operator==(const PanelPlacement&) const = default;
};

// The placements of OPTIES::PanelPlacement.
enum PanelPlacementOption : int16_t {
    PLACEMENT_TOP_LEFT = 0,
    PLACEMENT_CENTRE = 1,
    PLACEMENT_FIT_WINDOW = 2,
    PLACEMENT_ZOOM_PLAN = 3,
};

// A signal-box window ("Stellwerk"): a track window of window kind 5 with a tab for every named
// panel. It shows only the selected panel's cells, with that panel's appearance and zoom,
// placed as the options say; clicks, keys, drag and drop and the operating popup are the
// track window's. GUI thread only.
class TfrmSeinhuis : public TfrmSpoor {
    Q_OBJECT

  public:
    static constexpr int TabBarHeight = 25;

    // The tabs of the panels named now, and the tab `tabIndex` selected.
    TfrmSeinhuis(THoofdForm& owner, int tabIndex);

    QTabBar* TabControl() const { return tabControl_; }
    int TabIndex() const;
    // The panel of the selected tab, 0 to 24; -1 without a tab or for a tab whose panel is
    // outside the store.
    int SelectedPanel() const;

    // The selected panel's rectangle, appearance and zoom, placed in the window, and a paint.
    void ShowPanel();
    // The window's record in the window layout: its tab index, signed 16-bit.
    void WriteViewState(BinaryWriter& out) const;
    // In EDIT the panel's settings; in STOP and GO the track window's double click.
    void FormDblClick() override;

    // The placement of a panel of `cells` in a client area with the tab bar at its top. `cell`
    // is the cell size at the panel's zoom, `symbol` the style's unzoomed symbol size. A
    // division that has no divisor (a panel one column wide or one row high, a window without
    // room) leaves the zooms as they are.
    static PanelPlacement PlacePanel(int placement, QSize client, int tabHeight,
                                     const CellRect& cells, QSize cell, QSize symbol, int zoomX,
                                     int zoomY);

  protected:
    void TakeViewSettings() override;
    void UpdateScrollBars() override;
    void PlaceCells(QSize client) override;
    bool GridShown() const override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // The selected tab's panel, null as for SelectedPanel.
    const TSeinhuis* Panel() const;
    // The panel's rectangle as plan cells; no cell without a panel.
    CellRect PanelCells() const;
    QSize SymbolSize() const;
    void TabControlChange();

    QTabBar* tabControl_;
    int placedOffsetX_ = 0;
    int placedOffsetY_ = TabBarHeight;
    // Set by the show event. The client area gets its size on the way to it, still at the
    // window's own zoom: only the show places the panel and paints.
    bool shown_ = false;
};
