#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

class QRadioButton;
class QTableWidget;
class QToolButton;
class QWheelEvent;
class QWidget;
class THoofdForm;

// The loco list: a picture and a text cell per loco, all locos or the favourites, as a strip
// across the top of the main window or a column at its side. A loco is chosen for a loco
// window, the loco data dialog or a train, and the selected loco is driven with the mouse,
// the wheel and the arrow keys through the command facade. GUI thread.
class TfrmLokLijst : public QWidget {
    Q_OBJECT

  public:
    enum Mode : uint8_t { ListMode = 0, PickMode = 1 };
    static constexpr int MaxEntries = 250;
    static constexpr int DefaultColumnWidth = 110;
    static constexpr int DefaultRowHeight = 41;

    // What a loco's text cell shows: its name, and either the address and the running hours
    // (red over the limit) or, with the steer option, the step between direction marks.
    struct TextCell {
        QString name;
        QString address;
        QString hours;
        QColor hoursColour;
        QString step;
        QString left;
        QString right;
    };

    // In list mode an MDI child of the main window, in pick mode a window of its own that
    // hands the chosen loco to `SetPickHandler`'s handler.
    TfrmLokLijst(THoofdForm& main, Mode mode, QWidget* parent = nullptr);

    Mode WindowMode() const { return mode_; }
    void SetPickHandler(std::function<void(int loco)> pick) { pick_ = std::move(pick); }
    // Applies the layout option and the favourites choice to the window and its grid.
    void VeranderHorzVert();
    // Repaints the loco's text cell when it is in view.
    void RedrawLoco(int loco);
    // The number of entries the grid shows.
    int EntryCount() const;
    // The loco at grid position p (column or row by layout); -1 outside the entries.
    int LocoAt(int position) const;
    // The loco at the grid's current position.
    int SelectedLoco() const;
    TextCell TextOf(int loco) const;
    // The place the layout keeps for its other orientation.
    int SavedTop() const { return savedTop_; }
    int SavedLeft() const { return savedLeft_; }
    // The window-layout reader's place: the frame's geometry, which also becomes the saved
    // place of the current layout.
    void RestorePlace(const QRect& geometry);
    // The rectangle of the loco's cell of `kind` (0 picture, 1 text) in the grid's viewport.
    QRect CellRect(int position, int kind) const;

    void dgLoksDblClick();
    void dgLoksClick();

    QWidget* rgFav;
    QRadioButton* rbHaupt;
    QRadioButton* rbAlle;
    QToolButton* sbHorizontal;
    QToolButton* sbBesturen;
    QTableWidget* dgLoks;

  protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    // A wheel over the window beside the grid scrolls the list one step, down forward.
    void wheelEvent(QWheelEvent* e) override;

  private:
    class CellPainter;

    bool Horizontal() const;
    bool Drives() const;
    // The window's frame: the MDI frame in list mode, the window itself in pick mode.
    QWidget* Frame();
    void LayOutHorizontal(int count);
    void LayOutVertical(int count);
    // The loco's picture, loaded once per path; null when it cannot be loaded.
    const QPixmap& PictureOf(int loco) const;
    void Slower();
    void Faster();
    void ToggleDirection();
    void SelectPosition(int position);
    void rgFavClick();
    void sbHorizontalClick();
    void sbBesturenClick();

    THoofdForm& main_;
    const Mode mode_;
    int savedTop_ = 0;
    int savedLeft_ = -1;  // none yet
    // Until the first layout the window stands where it was opened, which is no place to
    // return to.
    bool laidOut_ = false;
    std::array<int16_t, MaxEntries> displayOrder_{};
    std::function<void(int loco)> pick_;
    mutable std::unordered_map<std::string, QPixmap> pictures_;
};
