#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/StopSignal.h"
#include "platform/TcpListener.h"

// What the web interface needs of the main window. The commands run on the GUI thread and go
// through the main window's command facade, so that a network client forwards them.
class WebIfHost {
  public:
    virtual ~WebIfHost() = default;
    virtual void RequestLocoSpeed(int loco, int step, bool noRamp) = 0;
    virtual void RequestLocoDirection(int loco, int direction) = 0;
    // `output` is a function output 0 to 31.
    virtual void RequestLocoFunction(int loco, int output, bool on) = 0;
    virtual void RequestNextPosition(int turnout) = 0;
    virtual void RequestTurnoutPosition(int turnout, int position) = 0;
    // The main window's Stop and Go buttons.
    virtual void StopClick() = 0;
    virtual void GoClick() = 0;
    // Hands the step to the GUI thread and returns at once. Any thread.
    virtual void PostToGuiThread(std::function<void()> step) = 0;
};

struct WebIfSettings {
    // A new installation answers only this computer.
    ListenerSettings listener{{"127.0.0.1", 0}, {}, 16};
    // The served folder; its name is the first part of every page's path ("/WebIf/lok.html").
    std::string folder;
    int requestTimeoutMs = 10000;
    std::size_t requestLimit = 8192;
    int guiWaitMs = 10000;
    // The clock of the request timeout; MillisecondClock when empty.
    std::function<int64_t()> now;
};

// The web interface: a small HTTP/1.1 server for a phone at the layout. It serves the template
// pages and pictures of its folder, expands their tags from the current loco and the turnouts,
// and runs the commands of a page's query on the GUI thread before it expands the page.
// One thread polls the listener and every connection; it never touches a window.
//
// Start and Stop on the owner's thread. The stores must outlive the running server.
class TWebIf {
  public:
    explicit TWebIf(WebIfHost* host);
    ~TWebIf() { Stop(); }

    TWebIf(const TWebIf&) = delete;
    TWebIf& operator=(const TWebIf&) = delete;

    // 0, or the errno value of the failed listener.
    int Start(const WebIfSettings& settings);
    void Stop();
    bool Active() const { return thread_.joinable(); }
    SocketAddress Address() const { return listener_.LocalAddress(); }
    int OpenConnections() const { return listener_.OpenConnections(); }

    // One whole request (request line and header lines); the whole answer. The poll thread.
    std::string HandleRequest(std::string_view request);
    // The query's commands, on the GUI thread; returns when they ran or the wait ended.
    void RunCommands(std::string_view query);
    std::string SendRedirect() const;
    // The picture's answer; empty when the file cannot be read.
    std::string SendPicture(const std::string& file) const;
    // The expanded page's answer; empty when the file cannot be read.
    std::string SendPage(const std::string& file);
    std::string ExpandTag(std::string_view tag);

    int CurrentLoco() const { return currentLoco_.load(); }
    int CurrentTurnout() const { return currentTurnout_; }

  private:
    struct Connection;
    struct GuiSync;

    void PollLoop();
    // The commands themselves; GUI thread.
    void ApplyCommands(std::string_view query);
    void ApplyLocoCommand(int loco, std::string_view command);
    void ApplySwitchCommand(int turnout, std::string_view command);
    // The answer to a request on a WebIf path or a loco picture.
    std::string ServeFile(const std::string& path, std::string_view query, bool mayRunCommands);
    std::string LocoPicture(std::string_view number) const;

    WebIfHost* host_;
    WebIfSettings settings_;
    std::string canonicalFolder_;
    TcpListener listener_;
    StopSignal stop_;
    std::thread thread_;
    std::shared_ptr<GuiSync> gui_;
    std::atomic<int> currentLoco_{0};
    int currentTurnout_ = 0;  // set by the SWITCH= tag; the poll thread
};

// The page template language: "<%TAG>" is replaced by `expandTag(TAG)`; an expansion "LOOP n"
// starts a loop whose body (expanded once) is repeated n times when an expansion "END" closes it.
std::string ExpandTemplate(std::string_view page,
                           const std::function<std::string(std::string_view)>& expandTag);

// "&", "<", ">" and '"' as entities.
std::string HtmlEscape(std::string_view text);
