/*
 * Stands in for the main window and splits its work in two: state that tests set directly in
 * atomics, and lists that collect what the code under test sends. The recording overrides append
 * to their list under one mutex, so calls from several threads are kept whole and in order.
 * Message boxes return at once with a queued or default answer, so no call waits for a user.
 */
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "model/MainWindowInterface.h"

// A main window for tests: records what the core asked of it and answers message boxes
// from a queue of answers the test gives (OK, or Yes, when the queue is empty).
// Installs itself as the main window for its lifetime.
class RecordingMainWindow : public MainWindowInterface {
  public:
    // Unlike the other records it has no operator==, so a test compares its fields one by one.
    struct Box {
        std::string text;
        std::string caption;
        MessageButtons buttons;
        MessageIcon icon;
    };
    struct Posted {
        Notification message;
        int16_t wParam;
        int16_t lParam;
        bool operator==(const Posted&) const = default;
    };
    struct Line {
        std::string text;
        int level;
        bool operator==(const Line&) const = default;
    };
    struct PanelText {
        int panel;
        std::string text;
        bool operator==(const PanelText&) const = default;
    };

    // The destructor sets the main window to null and does not bring back an earlier one, so two
    // of these must not overlap in time.
    RecordingMainWindow() { SetMainWindow(this); }
    ~RecordingMainWindow() override { SetMainWindow(nullptr); }

    void AnswerNext(MessageResult answer) {
        std::lock_guard lock(mutex_);
        answers_.push_back(answer);
    }

    OperatingMode GetOperatingMode() const override { return mode; }
    bool IsHalted() const override { return halted; }
    bool FaultMode() const override { return faultMode; }
    void ToggleHalt() override { halted = !halted; }

    // Each box uses up one queued answer, oldest first. With one answer queued and two boxes
    // shown, the second box gets the default for its buttons.
    MessageResult ShowMessageBox(const std::string& text, const std::string& caption,
                                 MessageButtons buttons, MessageIcon icon) override {
        std::lock_guard lock(mutex_);
        boxes.push_back({text, caption, buttons, icon});
        if (!answers_.empty()) {
            const MessageResult answer = answers_.front();
            answers_.pop_front();
            return answer;
        }
        return buttons == MessageButtons::Ok || buttons == MessageButtons::OkCancel
                   ? MessageResult::Ok
                   : MessageResult::Yes;
    }

    void AddMessage(const std::string& text, int level) override {
        std::lock_guard lock(mutex_);
        messages.push_back({text, level});
    }

    void ShowStatusPanel(int panel, const std::string& text) override {
        std::lock_guard lock(mutex_);
        statusPanels.push_back({panel, text});
    }

    void SetBusyCursor(bool busy) override {
        std::lock_guard lock(mutex_);
        busyCursor.push_back(busy);
    }

    void PostNotification(Notification message, int16_t wParam, int16_t lParam) override {
        std::lock_guard lock(mutex_);
        posted.push_back({message, wParam, lParam});
    }

    // Runs the step at once on the calling thread, and returns when it is done. The separate mutex
    // keeps steps from overlapping while still letting a step call the recording methods, which
    // lock mutex_. A step must not call RunOnGuiThread itself, since std::mutex cannot be locked
    // twice by one thread.
    void RunOnGuiThread(const std::function<void()>& step) override {
        std::lock_guard lock(guiMutex_);
        step();
    }

    void ClockChanged() override { ++clockChanges; }

    // Copies what worker threads record, under the lock: `Copy(&RecordingMainWindow::posted)`.
    template <typename Member>
    auto Copy(Member member) {
        // The plain auto return type yields a value, and the copy is finished before the lock is
        // released.
        std::lock_guard lock(mutex_);
        return this->*member;
    }

    // Read by worker threads while a test changes them.
    std::atomic<OperatingMode> mode{OperatingMode::STOP};
    std::atomic<bool> halted{false};
    std::atomic<bool> faultMode{false};
    std::atomic<int> clockChanges{0};
    // These lists are written under mutex_. Read them directly only when no other thread can still
    // record, and otherwise through Copy.
    std::vector<Box> boxes;
    std::vector<Posted> posted;
    std::vector<Line> messages;
    std::vector<PanelText> statusPanels;
    std::vector<bool> busyCursor;

  private:
    std::mutex mutex_;
    std::mutex guiMutex_;
    std::deque<MessageResult> answers_;
};
