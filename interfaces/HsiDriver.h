#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "interfaces/HsiProtocol.h"
#include "interfaces/SerialDevice.h"
#include "interfaces/StationDriver.h"
#include "platform/Clock.h"
#include "platform/CriticalSection.h"
#include "platform/NamedEvent.h"

// Held by the HSI-88's reader while it writes the feedback bytes.
extern TCriticalSection HsiSensorLock;

// The LDT HSI-88 feedback interface (family 10): up to three chains of 16-input modules whose
// changes the interface reports on its own once GO has set it up. A feedback source only. Its
// reader thread writes the station's feedback bytes and tells the owner. The program has one
// (`HsiDriver`); requests come from the station's thread and the GUI thread.
class LDT_HSI : public StationDriver {
  public:
    // `usbDevice`: the device of the options' "USB" port, from the port file.
    LDT_HSI(StationReports& owner, std::string usbDevice, Clock& clock = TheSystemClock());
    ~LDT_HSI() override;

    // "USB" opens the USB device, any other port text the serial port of that path.
    int Open(const StationConnection& connection) override;
    // 9600 8N1 with CTS flow control and DTR on.
    int OpenPort(const std::string& path);
    // The device as a file, no port settings.
    int OpenUsb(const std::string& device);
    int ClosePort();
    bool IsOpen() const { return open_.load(); }

    // Only a station that reads a bus sets the interface up: 0, 6 without a port, 87 for more
    // modules than the connection takes (31, or 99 over a CAN PC interface), or the system
    // error of the purge.
    int Init(const FeedbackBusSetup& bus) override;
    int PowerOn() override { return SendGo(); }
    int SendGo();
    int Stop();
    // 0 (also without a port), 258 without an answer in 500 ms (text unchanged), or the
    // system error.
    int GetVersion(std::string& text) override;
    bool HasSensorChangedTest() const override { return true; }
    bool SensorsChanged() override { return HasNewData(); }
    bool HasNewData();

    int ModuleCount() const { return moduleCount_.load(); }

  private:
    void Read();
    void Handle(const hsi::Reply& reply);
    int Send(const std::vector<uint8_t>& bytes);
    void StartReader();
    void StopReader();

    StationReports& owner_;
    const std::string usbDevice_;
    Clock& clock_;
    const int slot_;
    std::shared_ptr<NamedEvent> hasDataEvent_;
    std::shared_ptr<NamedEvent> initialisedEvent_;
    std::shared_ptr<NamedEvent> versionEvent_;
    Waiter arrived_;

    SerialDevice device_;
    std::atomic<bool> open_{false};
    std::mutex writeMutex_;
    std::thread reader_;
    hsi::ReplyParser parser_;  // the reader's own

    std::atomic<std::atomic<uint8_t>*> bytes_{nullptr};
    std::atomic<int> byteCount_{0};
    std::atomic<int> moduleCount_{0};
    std::atomic<bool> overCan_{false};
    std::atomic<int> left_{0};
    std::atomic<int> middle_{0};
    std::atomic<int> right_{0};
    std::mutex versionMutex_;
    std::string versionText_;
};

// The one HSI-88 of the program while a station has it, else null.
extern std::atomic<LDT_HSI*> HsiDriver;

// The device of the options' "USB" port, which the main window sets from the port file.
void SetHsiUsbDevice(const std::string& path);
std::string HsiUsbDevice();
