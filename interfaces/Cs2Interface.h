#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "interfaces/CanProtocol.h"
#include "interfaces/ClockedEvent.h"
#include "interfaces/StationDriver.h"
#include "operation/MeasuringDevices.h"
#include "platform/Clock.h"
#include "platform/SerialPort.h"
#include "platform/SocketAddress.h"
#include "platform/UdpSocket.h"

// Where a Central Station is reached over the network: frames go to the station's port and
// come back to the listener's. Only frames from the station's address count.
struct CanNetworkSettings {
    static constexpr uint16_t StationPort = 15731;
    static constexpr uint16_t ListenPort = 15730;
    SocketAddress station{"", StationPort};  // an empty host takes the slot's IP address
    SocketAddress listen{"", ListenPort};    // an empty host listens on every address
};

// The driver of the Märklin CAN family: a Central Station over UDP (subtype 1), or a CdB CAN
// adapter on a serial line at 500000 baud (subtype 2, and 3 without a track box, which has
// only the system stop and go). Every command is one frame with the hash 0x4711, sent under
// the transmit lock and repeated up to four times until the station acknowledges it.
//
// Commands come from the station's thread (the tacho operations from the GUI thread); the
// reader thread parses what arrives and reports through StationReports.
class CS2Interface : public StationDriver, public TachoMeter {
  public:
    static constexpr int SerialBaud = 500000;
    static constexpr int Sends = 4;
    static constexpr int AckWaitMs = 100;
    static constexpr int AccessoryAckWaitMs = 500;
    static constexpr int ConfigWaitMs = 5000;
    static constexpr int TachoWaitMs = 1100;
    static constexpr int ReporterWaitMs = 50;
    static constexpr int ResultOtherReply = 30;  // the reply names another CV, another device
    static constexpr int ResultNotConfirmed = 29;

    CS2Interface(StationReports& owner, int subtype, Clock& clock = TheSystemClock(),
                 CanNetworkSettings network = {});
    ~CS2Interface() override;
    CS2Interface(const CS2Interface&) = delete;
    CS2Interface& operator=(const CS2Interface&) = delete;

    // The transports. The GUI thread.
    int OpenUdp(const std::string& stationHost);
    int OpenSerial(const std::string& portPath);
    // Ends the reader; the destructor calls it too. Bounded by the transport's cancel.
    void StopReader();

    int SendStop();
    int SendGo();
    // `mask`: bit 30 speed, bit 31 direction, bits 0 to 15 the functions to send.
    int SendLocoCommand(int address, int decoderType, int speedStep, bool directionFlag,
                        int32_t functionBits, int highestStep, uint32_t mask, int protocolClass);
    // Address -1 stops every loco.
    int StopLoco(int address, int protocolClass);
    int SendTurnoutCommand(int address, int output, int pulseMs, int protocol);
    int ReadCvOf(int address, int protocolClass, int cv, int16_t& value);
    int WriteCvOf(int address, int protocolClass, int cv, bool onMain, int value);
    // The feedback set-up of the kept bus's type.
    int ReadSensors();
    // The GUI thread.
    int ReadTachoVersion(std::string& text) override;
    int SumTachoCounts(int32_t& total, int reports) override;

    // One received frame: acknowledgement, reports, sensor bytes. The reader thread.
    void ParseFrame(const CanFrame& frame);

    int Subtype() const { return subtype_; }
    int LastError() const { return lastError_.load(); }
    // The port frames come back to (the system's choice for port 0).
    uint16_t ListenPort() const { return udp_.LocalAddress().port; }

    // StationDriver.
    int Open(const StationConnection& connection) override;
    int Init(const FeedbackBusSetup& bus) override;
    int PowerOff() override { return SendStop(); }
    int PowerOn() override { return SendGo(); }
    int SendLoco(const LocoCommand& command) override;
    int StopAllLocos() override { return StopLoco(-1, 0); }
    int SendAccessory(const AccessoryCommand& command) override;
    // The accessory frame asks for its switching time, so the station switches off itself.
    int SwitchAccessoryOff(int) override { return 0; }
    FeedbackPolling Polling() const override { return FeedbackPolling::OnceAfterGo; }
    int ReadFeedback(bool, std::atomic<uint8_t>*, int, int) override { return ReadSensors(); }
    int ReadCv(int address, int decoderType, int cv, bool onMain, int& value) override;
    int WriteCv(int address, int decoderType, int cv, bool onMain, int value) override;

  private:
    enum class AckRule { Required, MissingCounts, NoWait };

    bool Serial() const { return subtype_ != 1; }
    // Sends the frame and waits for its acknowledgement, up to `Sends` times.
    int Command(const CanFrame& frame, int waitMs, AckRule rule = AckRule::Required);
    // Sends once under the transmit lock, which the caller holds.
    int SendFrameLocked(const CanFrame& frame);
    int SendOnce(const CanFrame& frame);
    int SetUpFeedback();
    int ConfigCommand(const CanFrame& frame, CanFrame& reply);
    void StartReader();
    void ReadUdp();
    void ReadSerial();
    void ParseS88Poll(const CanFrame& frame, const FeedbackBusSetup& bus);
    void ParseS88Event(const CanFrame& frame, const FeedbackBusSetup& bus);
    void ParseReporter(const CanFrame& frame, const FeedbackBusSetup& bus);
    FeedbackBusSetup Bus() const;

    StationReports& owner_;
    const int subtype_;
    Clock& clock_;
    CanNetworkSettings network_;
    sockaddr_in stationAddress_{};
    UdpSocket udp_;
    SerialPort serial_;
    std::thread reader_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> lastError_{0};

    mutable std::mutex busMutex_;
    FeedbackBusSetup bus_;

    // Guards the transmit frame, the last accessory and the replies kept for a waiting call.
    std::mutex transmitLock_;
    CanFrame transmit_;
    int16_t lastAccessoryId_ = -1;
    int16_t lastAccessoryValue_ = -1;
    CanFrame configReply_;
    CanFrame lastTachoFrame_;

    ClockedEvent ackEvent_;
    ClockedEvent reporterEvent_;
    ClockedEvent s88PollingEvent_;
    ClockedEvent receivedEvent_;
    ClockedEvent tachoEvent_;
    ClockedEvent cvEvent_;
};

// Where the program's Central Station is reached; a setting, the fixed ports unless changed.
// GUI thread.
extern CanNetworkSettings CanStationNetwork;

// How the station is found on the network: the ping goes to the broadcast address and the
// first answer within the timeout names the station.
struct CanDiscoverySettings {
    SocketAddress broadcast{"255.255.255.255", CanNetworkSettings::StationPort};
    SocketAddress listen{"", CanNetworkSettings::ListenPort};
    int timeoutMs = 2000;
};

// The address of the Central Station that answers the ping with a 13-byte frame, else
// "-.-.-.-"; the result is a system error of the transport or 0. The GUI thread.
int FindCanStationAddress(std::string& text, const CanDiscoverySettings& settings = {});
