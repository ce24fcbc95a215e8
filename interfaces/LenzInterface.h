#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "interfaces/ReplyEvent.h"
#include "interfaces/StationDriver.h"
#include "interfaces/XpressNetProtocol.h"
#include "platform/Clock.h"
#include "platform/SerialPort.h"
#include "platform/TcpClient.h"
#include "platform/Thread.h"

// The driver of the Lenz XpressNet interfaces: subtype 1 the LI101 on a serial port at the
// slot's baud, 2 the USB interface (a serial port at 57600 with FF FE before every frame), 3
// the LAN interface over TCP (port 5550 unless the host names another as "host:port").
//
// Its thread reads and decodes everything the interface sends; commands come from the
// station's thread (the version text from the GUI thread), which waits on the reader's
// named events for the answer: "Lz%dAckEvent", "Lz%dMelderReceivedEvent" and
// "Lz%dVersionReceivedEvent".
class TLenzInterface : public StationDriver, private Thread {
  public:
    static constexpr int DefaultTcpPort = 5550;
    static constexpr int UsbBaud = 57600;
    static constexpr int AnswerWaitMs = 500;
    static constexpr int KeepAliveMs = 2000;
    static constexpr int ConnectTimeoutMs = 2000;
    static constexpr int ResultBadSubtype = -2;

    TLenzInterface(StationReports& owner, int subtype, int slot, Clock& clock = TheSystemClock());
    ~TLenzInterface() override;

    // A serial port for subtypes 1 and 2, the host for 3; the TCP reader starts at once.
    int Open(const std::string& portText, const std::string& host, int baud);
    // Takes the feedback bus and starts the serial reader.
    int Init(std::atomic<uint8_t>* bytes, int startAddress, int byteCount);
    int SendStop();
    int SendGo();
    int KeepAlive() override;
    int SendLocoCommand(int address, int decoderType, int speedStep, bool direction, bool f0,
                        int32_t higherFunctions, int speedSteps, uint32_t changedMask);
    int StopLoco(int address);
    // `output` 0 or 1.
    int SendTurnoutCommand(int address, int output);
    int SendTurnoutOff();
    // Asks every module of the bus for both nibbles.
    int ReadSensors();
    int GetVersion(std::string& text) override;
    // Stops and joins the reader and closes the transport.
    void Close();

    // The generic operations of the station's thread.
    int Open(const StationConnection& connection) override {
        return Open(connection.PortText, connection.Host, connection.BaudRate);
    }
    int Init(const FeedbackBusSetup& bus) override {
        return Init(bus.Bytes, bus.StartAddress, bus.ByteCount);
    }
    int PowerOff() override { return SendStop(); }
    int PowerOn() override { return SendGo(); }
    int SendLoco(const LocoCommand& command) override;
    int StopAllLocos() override { return StopLoco(-1); }
    int SendAccessory(const AccessoryCommand& command) override {
        return SendTurnoutCommand(command.Address, command.FirstOutput == 0 ? 1 : 0);
    }
    int SwitchAccessoryOff(int /*address*/) override { return SendTurnoutOff(); }
    FeedbackPolling Polling() const override { return FeedbackPolling::OnceInGo; }
    int ReadFeedback(bool, std::atomic<uint8_t>*, int, int) override { return ReadSensors(); }
    // The reader reports every change itself.
    bool HasSensorChangedTest() const override { return true; }
    bool SensorsChanged() override { return false; }
    int KeepAliveIntervalMs() const override { return subtype_ == 3 ? KeepAliveMs : 0; }

  protected:
    void Execute() override;
    void OnTerminate() override;

  private:
    bool Prefixed() const { return subtype_ == 2 || subtype_ == 3; }
    int SendFrame(const std::vector<uint8_t>& frame);
    // Sends and waits for the interface's answer: 0 for code 4, else the code, or 258.
    int SendAndAwaitAck(const std::vector<uint8_t>& frame);
    int AwaitAck();
    int ReadFeedbackByte(int index);
    void Dispatch(const xpressnet::Frame& frame);
    void ApplyInformation(const xpressnet::Frame& frame);
    void LogReceived(const xpressnet::Frame& frame);
    void LogFaults(const xpressnet::FeedResult& result);

    StationReports& owner_;
    const int subtype_;
    const int slot_;
    Clock& clock_;
    SerialPort serial_;
    TcpClient tcp_;
    std::mutex sendLock_;  // the station's thread and the GUI thread both send

    int lastAccessory_ = -1;  // address - 1 of the accessory still on
    int lastOutput_ = -1;
    std::atomic<int> ackCode_{0};
    std::atomic<uint8_t> version_{0};
    std::atomic<std::atomic<uint8_t>*> feedbackBytes_{nullptr};
    std::atomic<int> feedbackStart_{0};
    std::atomic<int> feedbackCount_{0};
    std::atomic<bool> connected_{false};

    ReplyEvent ackEvent_;
    ReplyEvent feedbackEvent_;
    ReplyEvent versionEvent_;
};
