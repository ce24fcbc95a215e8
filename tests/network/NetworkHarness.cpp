// A serving instance in a process of its own: the layout owner as the program builds it, the
// harness layout's elements and run state, and the network server on 127.0.0.1 with a free
// port. Prints "port <n>", then answers each command line on standard input with one line:
//
//   turnout <n> <position>   throws the turnout here          -> "ok" or "refused"
//   speed <loco> <step>      sets the loco's speed here        -> "ok"
//   train <block> <number>   puts a train number in the block  -> "ok"
//   clock <minutes>          sets the model clock              -> "ok"
//   show turnout <n>         -> "turnout <n> position <p>"
//   show loco <n>            -> "loco <n> speed <s>"
//
// Ends when standard input closes or on SIGTERM. No command station: GO and STOP from a client
// only change the mode.

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "HarnessLayout.h"
#include "model/Baan.h"
#include "model/MainWindowInterface.h"
#include "network/NetworkServer.h"

namespace {

// The main thread as the program's GUI thread: steps handed over from other threads run there
// in their order, woken through an eventfd.
class GuiThread {
  public:
    GuiThread() : wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), id_(std::this_thread::get_id()) {}
    ~GuiThread() { close(wake_); }
    GuiThread(const GuiThread&) = delete;
    GuiThread& operator=(const GuiThread&) = delete;

    int WakeFd() const { return wake_; }
    bool IsCurrent() const { return std::this_thread::get_id() == id_; }

    // Any thread. After Close the step is dropped.
    void Post(std::function<void()> step) {
        {
            std::lock_guard lock(mutex_);
            if (closed_) return;
            steps_.push_back(std::move(step));
        }
        const uint64_t one = 1;
        (void)!write(wake_, &one, sizeof one);
    }

    // Any thread; returns when the step has run, or at once when it can run no more.
    void RunAndWait(const std::function<void()>& step) {
        if (IsCurrent()) {
            step();
            return;
        }
        std::promise<void> done;
        std::future<void> ran = done.get_future();
        // Only the step holds the promise: a step dropped by Close breaks it, which ends the
        // wait too.
        Post([&step, done = std::make_shared<std::promise<void>>(std::move(done))] {
            step();
            done->set_value();
        });
        ran.wait();
    }

    // GUI thread.
    void RunPosted() {
        uint64_t count = 0;
        (void)!read(wake_, &count, sizeof count);
        for (;;) {
            std::function<void()> step;
            {
                std::lock_guard lock(mutex_);
                if (steps_.empty()) return;
                step = std::move(steps_.front());
                steps_.pop_front();
            }
            step();
        }
    }

    // Drops what waits and whatever comes later.
    void Close() {
        std::deque<std::function<void()>> dropped;
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(steps_);
    }

  private:
    int wake_;
    std::thread::id id_;
    std::mutex mutex_;
    std::deque<std::function<void()>> steps_;
    bool closed_ = false;
};

// The main window of the serving instance, without windows: its notification handlers tell
// the clients what changed, as the program's do.
class HarnessWindow : public MainWindowInterface, public NetworkServerHost {
  public:
    explicit HarnessWindow(GuiThread& gui) : gui_(gui) { SetMainWindow(this); }
    ~HarnessWindow() override { SetMainWindow(nullptr); }

    NetworkServer Server{this};

    OperatingMode GetOperatingMode() const override { return mode_.load(); }
    bool IsHalted() const override { return false; }
    bool FaultMode() const override { return false; }
    void ToggleHalt() override {}
    MessageResult ShowMessageBox(const std::string& text, const std::string& caption,
                                 MessageButtons buttons, MessageIcon) override {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return buttons == MessageButtons::Ok || buttons == MessageButtons::OkCancel
                   ? MessageResult::Ok
                   : MessageResult::Yes;
    }
    void AddMessage(const std::string& text, int) override {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    void ShowStatusPanel(int, const std::string&) override {}
    void SetBusyCursor(bool) override {}
    void PostNotification(Notification message, int16_t wParam, int16_t lParam) override {
        gui_.Post([this, message, wParam, lParam] { Handle(message, wParam, lParam); });
    }
    void RunOnGuiThread(const std::function<void()>& step) override { gui_.RunAndWait(step); }
    void ClockChanged() override {}

    bool StartOperationFromNetwork() override {
        SetMode(OperatingMode::GO);
        return true;
    }
    void StopOperationFromNetwork() override { SetMode(OperatingMode::STOP); }
    void PostToGuiThread(std::function<void()> step) override { gui_.Post(std::move(step)); }

  private:
    void SetMode(OperatingMode mode) {
        mode_ = mode;
        Server.BroadcastState(mode == OperatingMode::GO ? 2 : 0);
    }

    void Handle(Notification message, int wParam, int lParam) {
        switch (message) {
            case WM_LOCO_CHANGED:
                Server.AnnounceLoco(wParam);
                break;
            case WM_TURNOUT_CHANGED:
                if ((lParam & 16) == 0) Server.AnnounceTurnout(wParam);
                break;
            case WM_BLOCK_CHANGED:
            case WM_TRAIN_NUMBER_CHANGED:
                Server.AnnounceBlock(wParam);
                break;
            case WM_SET_MODE:
                if (wParam == static_cast<int>(OperatingMode::GO) ||
                    wParam == static_cast<int>(OperatingMode::STOP)) {
                    SetMode(static_cast<OperatingMode>(wParam));
                }
                break;
            default:
                break;
        }
    }

    GuiThread& gui_;
    std::atomic<OperatingMode> mode_{OperatingMode::STOP};
};

std::string RunCommand(const std::string& line) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    int a = 0, b = 0;
    if (verb == "show") {
        std::string what;
        words >> what >> a;
        if (what == "turnout")
            return "turnout " + std::to_string(a) + " position " +
                   std::to_string(Turnouts->GetPosition(a));
        if (what == "loco")
            return "loco " + std::to_string(a) + " speed " +
                   std::to_string(Locos->GetLocoSpeed(a) & 0x7F);
        return "unknown " + line;
    }
    if (verb == "clock" && words >> a) {
        ModelClock->SetClockTime(a);
        return "ok";
    }
    if (!(words >> a >> b)) return "unknown " + line;
    if (verb == "turnout")
        return Turnouts->SetTurnoutPosition(a, b, false, false) ? "ok" : "refused";
    if (verb == "speed") {
        Locos->SetLocoSpeed(a, b, true, true);
        return "ok";
    }
    if (verb == "train") {
        Blocks->ZetTreinNummer(a, b, "NetworkHarness");
        return "ok";
    }
    return "unknown " + line;
}

// The command lines that have arrived whole; false when standard input has closed.
bool ReadCommands(std::string& pending) {
    char buffer[512];
    const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
    if (count <= 0) return false;
    pending.append(buffer, static_cast<std::size_t>(count));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
        const std::string answer = RunCommand(pending.substr(0, end));
        pending.erase(0, end + 1);
        std::printf("%s\n", answer.c_str());
        std::fflush(stdout);
    }
    return true;
}

}  // namespace

int main() {
    // SIGTERM is read from a descriptor, so the threads started below must not take it.
    sigset_t terminate;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &terminate, nullptr);
    const int terminateFd = signalfd(-1, &terminate, SFD_CLOEXEC);

    GuiThread gui;
    WINBAAN layout;
    HarnessWindow window(gui);
    ClockListeners clockListeners = ModelClock->Listeners();
    clockListeners.broadcast = [&window](int minutesOfDay) {
        window.Server.BroadcastClock(minutesOfDay);
    };
    ModelClock->SetListeners(std::move(clockListeners));
    HarnessLayout::DefineElements();
    HarnessLayout::SetRunState();
    gui.RunPosted();  // the fixture's own notifications: no client is there to be told yet

    NetworkServerSettings settings;
    settings.listener.bind = {"127.0.0.1", 0};
    settings.discovery = false;
    if (const int error = window.Server.Start(settings); error != 0) {
        std::fprintf(stderr, "cannot listen: %d\n", error);
        return 1;
    }
    std::printf("port %u\n", static_cast<unsigned>(window.Server.Address().port));
    std::fflush(stdout);

    std::string pending;
    for (bool running = true; running;) {
        pollfd watched[] = {
            {STDIN_FILENO, POLLIN, 0}, {terminateFd, POLLIN, 0}, {gui.WakeFd(), POLLIN, 0}};
        if (poll(watched, 3, -1) < 0) continue;  // EINTR
        if (watched[2].revents != 0) gui.RunPosted();
        if (watched[0].revents != 0) running = ReadCommands(pending);
        if (watched[1].revents != 0) running = false;
    }
    // The connection threads end before the stores go; what they still hand over is dropped.
    gui.Close();
    window.Server.Stop();
    close(terminateFd);
    return 0;
}
