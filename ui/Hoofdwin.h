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
#include "ui/CommandLine.h"
#include "ui/Meldingen.h"
#include "ui/Splash.h"

class QMdiArea;
class WINBAAN;

// The main window: an MDI frame that the core reaches through MainWindowInterface.
// GUI thread, except for the interface functions, which any thread may call.
class THoofdForm : public QMainWindow, public MainWindowInterface {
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

    QMdiArea* MdiArea() const { return mdiArea_; }

    // The messages window, created on first use; null while it is closed.
    TfrmMeldingen* MessagesWindow() const { return frmMeldingen_; }
    TfrmMeldingen* ShowMessagesWindow();

    OperatingMode GetOperatingMode() const override { return mode_.load(); }
    bool IsHalted() const override { return halt_.load(); }
    void ToggleHalt() override;
    MessageResult ShowMessageBox(const std::string& text, const std::string& caption,
                                 MessageButtons buttons, MessageIcon icon) override;
    void AddMessage(const std::string& text, int level) override;
    void PostNotification(Notification message, int16_t wParam, int16_t lParam) override;
    void RunOnGuiThread(const std::function<void()>& step) override;

  protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    // Runs the handler of one notification message; GUI thread.
    void Dispatch(Notification message, int16_t wParam, int16_t lParam);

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
    QPointer<TfrmMeldingen> frmMeldingen_;
    std::atomic<OperatingMode> mode_{OperatingMode::STOP};
    std::atomic<bool> halt_{false};
};
