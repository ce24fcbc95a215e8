#pragma once

#include <QMainWindow>
#include <QPointer>
#include <atomic>

#include "model/MainWindowInterface.h"
#include "ui/Meldingen.h"

class QMdiArea;

// The main window: an MDI frame that the core reaches through MainWindowInterface.
// GUI thread, except for the interface functions, which any thread may call.
class THoofdForm : public QMainWindow, public MainWindowInterface {
    Q_OBJECT

  public:
    // Reads the options from `optionsPath` (empty: "Quorailix.cfg" in the options folder) and
    // writes them back when the window closes.
    explicit THoofdForm(QWidget* parent = nullptr, std::string optionsPath = {});
    ~THoofdForm() override;

    const std::string ProgramFolder;
    const std::string VersionText;
    const std::string DateText;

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
    void closeEvent(QCloseEvent* e) override;

  private:
    // Runs the handler of one notification message; GUI thread.
    void Dispatch(Notification message, int16_t wParam, int16_t lParam);

    QMdiArea* mdiArea_;
    QPointer<TfrmMeldingen> frmMeldingen_;
    std::atomic<OperatingMode> mode_{OperatingMode::STOP};
    std::atomic<bool> halt_{false};
};
