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

#include "model/MainWindowInterface.h"
#include "platform/TcpListener.h"
#include "platform/UdpSocket.h"

// What the server needs of the main window. The two operations run on the GUI thread.
class NetworkServerHost {
  public:
    virtual ~NetworkServerHost() = default;
    virtual OperatingMode GetOperatingMode() const = 0;
    // Start of operation with the saved run state, GO sent to the stations and shown; false
    // when the start failed. GUI thread.
    virtual bool StartOperationFromNetwork() = 0;
    // Stop of operation, STOP sent and shown. GUI thread.
    virtual void StopOperationFromNetwork() = 0;
    // Hands the step to the GUI thread and returns at once. Any thread.
    virtual void PostToGuiThread(std::function<void()> step) = 0;
};

struct NetworkServerSettings {
    ListenerSettings listener;
    // The discovery responder's port; 0 takes a free one (tests), and without `discovery`
    // there is no responder.
    bool discovery = true;
    uint16_t discoveryPort = 10082;
    // How long a connection waits for the GUI thread to start or stop operation.
    int guiWaitMs = 10000;
    // A connection whose unsent messages pass this is dropped.
    std::size_t sendQueueLimit = 1 << 20;
};

// The server role: clients connect over TCP, one reading and one writing thread per
// connection; requests are applied to the layout owner's stores and answered, and every
// change of the model goes to every connection as an event through that connection's queue.
// A discovery responder answers the clients that look for a server.
//
// Start and Stop on the owner's thread; the broadcasters from any thread. The server must be
// stopped before the layout owner's stores go.
class NetworkServer {
  public:
    explicit NetworkServer(NetworkServerHost* host);
    ~NetworkServer() { Stop(); }

    NetworkServer(const NetworkServer&) = delete;
    NetworkServer& operator=(const NetworkServer&) = delete;

    // 0, or the errno value of the failed listener or responder (then nothing runs).
    int Start(const NetworkServerSettings& settings);
    void Stop();
    bool Active() const { return active_.load(); }
    SocketAddress Address() const { return listener_.LocalAddress(); }
    SocketAddress DiscoveryAddress() const { return discovery_.LocalAddress(); }

    // "address:port" of every open connection.
    std::vector<std::string> ConnectionNames() const;
    // Frames dropped as damaged or overlong, over all connections.
    std::size_t DroppedFrames() const { return droppedFrames_.load(); }

    // One request; the answer to write back (empty: none). A connection's reading thread.
    std::string ProcessRequest(std::string_view frame);

    // The events; each goes out only while a client is connected.
    void BroadcastState(int state);
    void BroadcastLoco(int loco, int speed, uint32_t functions, int direction);
    void BroadcastSwitch(int n, int position, int routeStatus, int routeLocked, int locked,
                         int occupied, int faultBits);
    void BroadcastSwitchText(int n, std::string_view token);
    void BroadcastTrack(int block, int routeStatus, int locked, int direction, int trainNumber,
                        int occupied);
    void BroadcastClock(int minutesOfDay);
    void BroadcastTrain(int train);
    // A store's change for the clients, with the values read from the store that changed; what
    // the main window's notification handlers call.
    void AnnounceLoco(int loco);
    void AnnounceTurnout(int n);
    void AnnounceBlock(int block);
    // Queues the text for every connection; returns at once. A connection whose queue
    // overflows is dropped.
    void SendToAllClients(const std::string& text);

  private:
    struct Connection;
    struct GuiSync;

    void AcceptLoop();
    void DiscoveryLoop();
    void ReadLoop(Connection& connection);
    void ReapEnded();
    int RunOnGuiThread(const std::function<int()>& step);


    NetworkServerHost* host_;
    NetworkServerSettings settings_;
    TcpListener listener_;
    UdpSocket discovery_;
    std::thread acceptThread_;
    std::thread discoveryThread_;
    mutable std::mutex connectionsMutex_;
    std::vector<std::shared_ptr<Connection>> connections_;
    std::shared_ptr<GuiSync> gui_;
    std::atomic<bool> active_{false};
    std::atomic<std::size_t> droppedFrames_{0};
};
