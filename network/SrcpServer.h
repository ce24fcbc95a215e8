#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/MainWindowInterface.h"
#include "network/SrcpSession.h"
#include "platform/TcpListener.h"

// What the SRCP server needs of the main window.
class SrcpServerHost {
  public:
    virtual ~SrcpServerHost() = default;
    // Any thread.
    virtual OperatingMode GetOperatingMode() const = 0;
    // Hands the step to the GUI thread and returns at once. Any thread.
    virtual void PostToGuiThread(std::function<void()> step) = 0;

    // The rest on the GUI thread. The Go (on) or Stop button's action; true once that mode
    // is reached.
    virtual bool SwitchPower(bool on) = 0;
    // 0 when every command station is connected, else the failed one's error code.
    virtual int ConnectStations() = 0;
    // The operator's loco commands: direction 0 or 1 (the loco stops), a step (bits 0 to 6)
    // with or without the ramp, one output 0 to 31 on or off.
    virtual void SetLocoDirection(int loco, int direction) = 0;
    virtual void SetLocoSpeed(int loco, int step, bool noRamp) = 0;
    virtual void SetLocoFunction(int loco, int output, bool on) = 0;
};

struct SrcpServerSettings {
    // 127.0.0.1 keeps the server on this computer; port 0 takes a free one (tests).
    ListenerSettings listener{SocketAddress{"127.0.0.1", 4303}, {}, 8};
    // How long a session waits for the GUI thread before it answers with a timeout.
    int guiWaitMs = 10000;
    // The time stamps of the replies.
    std::function<int64_t()> wallClockMs = Srcp::WallClockMs;
};

// The SRCP 0.8.4 server: throttles and control programs switch power and drive locos by
// their decoder address. One thread accepts, one thread serves each connection; whatever
// changes the layout runs on the GUI thread, which the sessions wait for.
//
// Start and Stop on the GUI thread; Stop closes every session, and must run before the loco
// store goes.
class SrcpServer : private Srcp::Devices {
  public:
    explicit SrcpServer(SrcpServerHost* host);
    ~SrcpServer() override { Stop(); }

    SrcpServer(const SrcpServer&) = delete;
    SrcpServer& operator=(const SrcpServer&) = delete;

    // 0, or the errno value of the failed listener (then nothing runs). A running server is
    // stopped first.
    int Start(const SrcpServerSettings& settings);
    void Stop();
    bool Active() const { return active_.load(); }
    SocketAddress Address() const { return listener_.LocalAddress(); }
    // "address host" of every open session, in the order they connected. Any thread.
    std::vector<std::string> SessionNames() const;

  private:
    struct Connection;
    struct GuiSync;

    void AcceptLoop();
    void Serve(Connection& connection);
    void ReapEnded();
    Srcp::Outcome RunOnGuiThread(std::function<bool()> step);

    bool PowerIsOn() const override;
    Srcp::Outcome SwitchPower(bool on) override;
    Srcp::Outcome ConnectStations() override;
    int FindLoco(int address) const override;
    int HighestStep(int loco) const override;
    Srcp::LocoState ReadLoco(int loco) const override;
    Srcp::Outcome DriveLoco(const Srcp::LocoDrive& drive) override;

    SrcpServerHost* host_;
    SrcpServerSettings settings_;
    TcpListener listener_;
    std::thread acceptThread_;
    mutable std::mutex connectionsMutex_;
    std::vector<std::shared_ptr<Connection>> connections_;
    std::shared_ptr<GuiSync> gui_;
    std::atomic<bool> active_{false};
    std::atomic<uint32_t> nextSessionId_{1};
};
