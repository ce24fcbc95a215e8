#pragma once

#include <QCursor>
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "model/MainWindowInterface.h"
#include "model/WindowLayout.h"
#include "ui/CommandLine.h"
#include "ui/Meldingen.h"
#include "ui/Splash.h"
#include "ui/StationLink.h"

class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class TfrmSpoor;
class WINBAAN;

// The main window: an MDI frame that the core reaches through MainWindowInterface. It writes
// and restores its child windows as the run-state file's window layout.
// GUI thread, except for the interface functions, which any thread may call.
class THoofdForm : public QMainWindow, public MainWindowInterface, public WindowLayoutSection {
    Q_OBJECT

  public:
    // Creates the layout owner with every store, reads the options from `optionsPath` (empty:
    // "Quorailix.cfg" in the options folder) and applies the command-line `parameters`. The
    // options are written back when the window closes.
    explicit THoofdForm(QWidget* parent = nullptr, std::string optionsPath = {},
                        std::vector<std::string> parameters = {});
    ~THoofdForm() override;

    const std::string ProgramFolder;
    const std::string VersionText;
    const std::string DateText;

    const CommandLineResult& CommandLine() const { return commandLine_; }
    bool KeepKeyStates() const { return commandLine_.keepKeyStates; }
    bool FaultMode() const { return commandLine_.faultMode; }
    TSplashForm* SplashWindow() const { return splash_.get(); }
    // The drag cursors -34 to -37 by index 0 to 3: a loco, a loco for multiple traction, a
    // turnout, a cap. An arrow where a picture could not be loaded.
    const QCursor& DragCursor(int index) const { return dragCursors_.at(index); }

    uint16_t ModifiedFlags() const { return modifiedFlags_; }
    void MarkModified(uint16_t bits) { modifiedFlags_ |= bits; }
    void ClearModified(uint16_t bits) { modifiedFlags_ &= static_cast<uint16_t>(~bits); }

    // The group-key states, saved with the window layout and cleared at GO unless "-P".
    uint8_t TurnoutGroupKey = 0;
    uint8_t SignalGroupKey = 0;

    QMdiArea* MdiArea() const { return mdiArea_; }
    // The "Fenster" menu; every track window adds its entry below the last separator.
    QMenu* WindowMenu() const { return windowMenu_; }

    // A new track window in the main window's mode, shown.
    TfrmSpoor* sbRailplanClick();
    // The track windows, in the order of the MDI child list.
    std::vector<TfrmSpoor*> TrackWindows() const;
    // Every track window without selection, nothing repainted; or with the selection
    // repainted away and the copy buffer emptied.
    void ForgetTrackWindowSelections();
    void ClearTrackWindowSelections();
    // Every MDI child window repainted.
    void InvalidateAllWindows();
    // The element information of status panel 4.
    void ShowElementInfo(const QString& text);
    void SetStatusPanelText(int panel, const QString& text);

    // Section 0 of the run-state file. Reading checks the whole section before it touches a
    // window: a short or invalid section leaves the open windows as they are.
    void WriteWindowLayout(BinaryWriter& out) override;
    bool ReadWindowLayout(BinaryReader& in, int runStateVersion) override;

    // The messages window, created on first use; null while it is closed.
    TfrmMeldingen* MessagesWindow() const { return frmMeldingen_; }
    TfrmMeldingen* ShowMessagesWindow();

    // The stations of the four slots, made at each connection; without a call none.
    void SetStationFactory(StationFactory factory) { stationFactory_ = std::move(factory); }
    bool StationsConnected() const { return stationsConnected_; }
    // The text of status panel 0 to 4.
    QString StatusPanelText(int panel) const;

    OperatingMode GetOperatingMode() const override { return mode_.load(); }
    bool IsHalted() const override { return halt_.load(); }
    // Switches HALT in GO; from another thread the switch is queued.
    void ToggleHalt() override;
    // The only way a new mode is shown.
    void SetOperatingMode(OperatingMode mode);
    // 0 on success, else the error code of the station that failed, which was reported.
    int ConnectInterfaces();
    int DisconnectInterfaces();
    // Connects, builds the indexes, resets the stores, sets the stations to GO and runs the
    // layout owner. The mode is left to the caller.
    bool StartOperation(bool restore, bool sendGo);
    // Pauses the layout owner, saves the run state, stops the stores and the stations. The
    // mode becomes STOP without being shown.
    void StopOperation(bool sendStop);
    MessageResult ShowMessageBox(const std::string& text, const std::string& caption,
                                 MessageButtons buttons, MessageIcon icon) override;
    void AddMessage(const std::string& text, int level) override;
    void PostNotification(Notification message, int16_t wParam, int16_t lParam) override;
    void RunOnGuiThread(const std::function<void()>& step) override;
    // On the GUI thread at once, from another thread queued there.
    void ClockChanged() override;

  protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    // Runs the handler of one notification message; GUI thread.
    void Dispatch(Notification message, int16_t wParam, int16_t lParam);
    // Runs the step at once on the GUI thread, else queues it there without waiting.
    void PostToGuiThread(const std::function<void()>& step);

    void UpdateModeUi(OperatingMode newMode, OperatingMode oldMode);
    // The mode to every track window.
    void PropagateMode();
    // A track window in its MDI frame, not shown yet.
    TfrmSpoor* CreateTrackWindow();
    // The window in a new MDI frame that deletes itself when closed.
    QMdiSubWindow* AddChildWindow(QWidget* window);
    // The track windows the notifications repaint: shown and not minimised.
    std::vector<TfrmSpoor*> VisibleTrackWindows() const;
    void RepaintTrackWindows(const std::function<void(TfrmSpoor&)>& repaint);
    void OnClockChanged();
    // Every MDI child window closed, the last first.
    void CloseChildWindows();
    // Message 14 for the station of `slot` that failed with `code`.
    void ReportStationFailure(int slot, int code);
    // The stations of slots 0 to `lastSlot`: feedback query flag, STOP when asked, pause.
    void StopStations(int lastSlot, bool sendStop);

    // The first show: the last files are loaded and logging switched on.
    void LoadStartupFiles();
    // The close request: saves what the exit option and the operator's answer say; false when
    // the operator chose to stay.
    bool FormCloseQuery();
    // The close itself: threads told to end, options written.
    void FormClose();

    std::unique_ptr<WINBAAN> layout_;
    CommandLineResult commandLine_;
    std::unique_ptr<TSplashForm> splash_;
    std::array<QCursor, 4> dragCursors_;
    std::string baseCaption_;
    bool shown_ = false;
    uint16_t modifiedFlags_ = 0;
    QMdiArea* mdiArea_;
    QMenu* windowMenu_;
    QPointer<TfrmMeldingen> frmMeldingen_;
    // The section's reserved byte, kept from reading to writing.
    uint8_t layoutReservedByte_ = 0;
    std::atomic<OperatingMode> mode_{OperatingMode::STOP};
    std::atomic<bool> halt_{false};
    StationFactory stationFactory_ = [](int) { return std::unique_ptr<StationLink>(); };
    std::array<std::unique_ptr<StationLink>, 4> stations_;
    bool stationsConnected_ = false;
    std::array<QLabel*, 5> statusPanels_{};
};
