#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "interfaces/ReplyEvent.h"
#include "interfaces/StationDriver.h"
#include "platform/Clock.h"
#include "platform/SocketAddress.h"
#include "platform/UdpSocket.h"

// Where the driver listens and where the station answers: by default any address and the Z21's
// fixed port on both sides; a test puts both on 127.0.0.1 with ports of its own.
struct Z21Network {
    std::string listenHost;  // empty: any address
    uint16_t listenPort = 21105;
    uint16_t stationPort = 21105;
};

// The driver of a Roco Z21 on the LAN. Not a thread of its own: commands are sent by the
// calling thread under the send lock, and the station's datagrams are parsed on the UDP
// listener's thread, which reports through the owner. Datagrams from any other sender than the
// station are dropped.
class Z21Interface : public StationDriver {
  public:
    static constexpr int KeepAliveMs = 900;
    static constexpr int ReadTimeoutMs = 500;
    static constexpr int LocoTimeoutMs = 200;
    static constexpr int TurnoutTimeoutMs = 250;
    static constexpr int StatusTimeoutMs = 100;
    static constexpr size_t DatagramSize = 1024;

    Z21Interface(StationReports& owner, Z21Network network = {},
                 Clock& clock = TheSystemClock());
    ~Z21Interface() override;
    Z21Interface(const Z21Interface&) = delete;
    Z21Interface& operator=(const Z21Interface&) = delete;

    // The GUI thread.
    int Open(const StationConnection& connection) override { return OpenUDP(connection.Host); }
    int OpenUDP(const std::string& host);
    // Stops the listener and closes its socket; also done by the destructor.
    void FreeUDP();
    int Init(const FeedbackBusSetup& bus) override;

    // The station's thread unless said otherwise.
    int SendStop();
    int SendGo();
    // `functionBits` bit n is Fn; bit 30 of `changedMask` the speed, bit 31 the direction.
    int SendLocoCommand(int address, int decoderType, int step, bool forward, int functionBits,
                        int speedSteps, uint32_t changedMask);
    // Only -1, every loco, is used: the emergency stop of all locos.
    int StopLoco(int address);
    int SendTurnoutCommand(int address, int output);
    int SendTurnoutOff();
    int LeesS88In();
    // Any thread (the window asks from the GUI thread).
    int GetVersionText(std::string& text);
    int RequestSystemState();

    int PowerOff() override { return SendStop(); }
    int PowerOn() override { return SendGo(); }
    int SendLoco(const LocoCommand& command) override;
    int StopAllLocos() override { return StopLoco(-1); }
    int SendAccessory(const AccessoryCommand& command) override {
        return SendTurnoutCommand(command.Address, command.Output);
    }
    int SwitchAccessoryOff(int /*address*/) override { return SendTurnoutOff(); }
    FeedbackPolling Polling() const override { return FeedbackPolling::OnceAfterGo; }
    int ReadFeedback(bool, std::atomic<uint8_t>*, int, int) override { return LeesS88In(); }
    int GetVersion(std::string& text) override { return GetVersionText(text); }
    int KeepAliveIntervalMs() const override { return KeepAliveMs; }
    int KeepAlive() override;

    // One received datagram; the listener thread (public for the parser's table tests).
    void UDPRead(const uint8_t* bytes, size_t count, const SocketAddress& sender);

    // What the station told; any thread.
    int FirmwareVersion() const { return firmwareVersion_.load(); }  // major * 100 + minor
    int StationId() const { return stationId_.load(); }
    int XBusVersion() const { return xBusVersion_.load(); }  // BCD: 0x30 is 3.0
    uint32_t SerialNumber() const { return serialNumber_.load(); }
    int MainCurrent() const { return mainCurrent_.load(); }         // mA
    int ProgrammingCurrent() const { return programmingCurrent_.load(); }  // mA
    int TrackVoltage() const { return trackVoltage_.load(); }       // mV
    int Temperature() const { return temperature_.load(); }         // °C
    int FilteredMainCurrent() const { return filteredMainCurrent_.load(); }  // mA
    int SupplyVoltage() const { return supplyVoltage_.load(); }     // mV
    // Central state, central state ex, reserved and capabilities from the low byte up.
    uint32_t CentralState() const { return centralState_.load(); }
    SocketAddress ListenerAddress() const { return socket_.LocalAddress(); }

  private:
    // The caller holds sendLock_.
    int SendMessage(const std::vector<uint8_t>& message);
    int SendAndWait(const std::vector<uint8_t>& message, ReplyEvent& event, int timeoutMs);
    int RequestLocoInformation();
    void Listen();
    void ParseMessage(const std::vector<uint8_t>& message);
    void ParseXBus(const std::vector<uint8_t>& message);
    void ParseLocoInformation(const std::vector<uint8_t>& message);
    void ParseRBus(const std::vector<uint8_t>& message);
    void ParseSystemState(const std::vector<uint8_t>& message);
    void ParseLoconetDetector(const std::vector<uint8_t>& message);

    StationReports& owner_;
    const Z21Network network_;
    Clock& clock_;
    UdpSocket socket_;
    SocketAddress station_;  // the one sender taken
    std::thread listener_;
    std::mutex sendLock_;

    // Shared by the commanding threads and the listener.
    mutable std::mutex stateLock_;
    FeedbackBusSetup bus_;
    int lastTurnoutAddress_ = -1;
    int lastTurnoutValue_ = -1;

    std::atomic<int> mainCurrent_{0};
    std::atomic<int> programmingCurrent_{0};
    std::atomic<int> filteredMainCurrent_{0};
    std::atomic<int> temperature_{0};
    std::atomic<int> supplyVoltage_{0};
    std::atomic<int> trackVoltage_{0};
    std::atomic<uint32_t> centralState_{0};  // state, state ex, reserved, capabilities
    std::atomic<uint32_t> serialNumber_{0};
    std::atomic<int> xBusVersion_{0};
    std::atomic<int> stationId_{0};
    std::atomic<int> firmwareVersion_{0};

    ReplyEvent readEvent_;
    ReplyEvent statusEvent_;
    ReplyEvent sensorsReceived_;
    ReplyEvent locoEvent_;
    ReplyEvent turnoutEvent_;
    // Held so that their names exist as the station's; nothing signals them.
    std::shared_ptr<NamedEvent> ackEvent_;
    std::shared_ptr<NamedEvent> cvReadEvent_;
};
