#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "ui/SpoorwinSlepen.h"

class BinaryWriter;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QSlider;
class QToolButton;
class THoofdForm;

// The loco control window: the hand throttle of one loco. It keeps no copy of the loco's
// speed or functions: it shows the loco store and gives every command through the main
// window's command facade. Any number may be open. GUI thread.
class TfrmLok : public QWidget {
    Q_OBJECT

  public:
    static constexpr int NoLocoIndex = 255;
    // PaintLoco's flag that rebuilds the caption and the slider's range.
    static constexpr int PaintCaption = 8;
    static constexpr int PaintAll = 15;

    explicit TfrmLok(THoofdForm& main, QWidget* parent = nullptr);
    ~TfrmLok() override;

    int Loco() const { return loco_; }
    bool StayOnTop() const { return stayOnTop_; }
    void SetStayOnTop(bool on) { stayOnTop_ = on; }
    int Page() const { return page_; }

    void SetLoco(int loco);
    void ReloadLoco();
    // A loco notification: the buttons and the speed follow when it is this window's loco.
    void RefreshLoco(int loco, int changeBits);
    void PaintLoco(int flags);
    // The window-layout entry's data: the loco as 32 bits and the stay-on-top byte.
    bool WriteWindowState(BinaryWriter& out) const;
    // The caption the window shows; also its "Fenster" menu entry's.
    QString Caption() const;
    QAction* WindowEntry() const { return windowEntry_; }

    // Whether a dragged token would be taken, and its drop; `traction` makes the dropped loco
    // follow this one instead of showing it.
    bool FormDragOver(const TrackDragTag& drag) const;
    void FormDragDrop(const TrackDragTag& drag, bool traction);
    // The token a drag from this window carries.
    TrackDragTag DragToken() const { return {DragTrainNumber, loco_}; }

    QLabel* imgLok;
    QToolButton* btnUp;
    QToolButton* btnDown;
    QSlider* tbSnelheid;
    QToolButton* sbAchteruit;
    QToolButton* sbVooruit;
    QToolButton* btnFunktie;
    std::array<QToolButton*, 8> sbF{};
    QToolButton* bntStop;
    QToolButton* btnMenu;
    QMenu* pmLokMenu;
    QAction* Handbetrieb;
    QAction* Hauptliste;
    QAction* Kalibrierung;
    QAction* Multitraktion;
    QAction* Bearbeiten;

    void btnUpClick();
    void btnDownClick();
    void bntStopClick();
    void sbVooruitClick();
    void sbAchteruitClick();
    void btnFunktieClick();
    // The main window's key preview has had the key first.
    void FormKeyDown(int key);
    void FormKeyUp(int key);

  protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    bool HasLoco() const { return loco_ != NoLocoIndex; }
    // The highest index the number keys and buttons reach: the used count, below 250.
    static int HighestReachable();
    void SetupFunctionButtons();
    // The function slot that button k (1 to 8) shows on the current page.
    int SlotOfButton(int k) const { return 8 * page_ + k; }
    bool IsMomentary(int k) const;
    void FunctionButtonClick(int k);
    void FunctionButtonPress(int k, bool on);
    void tbSnelheidChange(int position);
    void ToggleDirection();
    void SetPage(int page);
    void OpenLocoDialog();
    void ShowMenu();
    void LeftPress(QPoint at);
    void StartDrag();

    THoofdForm& main_;
    int16_t loco_ = 0;
    bool sliderRequests_ = true;
    int16_t page_ = 0;
    int16_t lastSpeedShown_ = -2;
    bool stayOnTop_ = false;
    int64_t dragBlockedUntil_ = 0;
    int lastRequested_ = 0;  // the last slider position this window asked for
    bool tractionDrag_ = false;
    std::optional<QPoint> dragFrom_;
    QPointer<QAction> windowEntry_;
};
