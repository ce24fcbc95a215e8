#pragma once

#include "platform/IoResult.h"
#include "platform/StopSignal.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

enum class SerialParity { None, Even, Odd };

struct SerialSettings {
    int baud = 9600;  // any rate the device takes, 57600 and 500000 included
    int dataBits = 8;
    SerialParity parity = SerialParity::None;
    int stopBits = 1;
    bool rtsCtsFlowControl = false;
};

// A serial port in raw mode by device path ("/dev/ttyUSB0", "/dev/serial/by-id/..."). Every
// wait is bounded by a timeout and ends early on Cancel(). Errors are errno values (0 = none).
//
// One thread reads and writes; Cancel() may come from any thread. Not copyable; the destructor
// closes the device.
class SerialPort {
  public:
    // Reads the modem lines of the open descriptor into `lines` (TIOCM_CTS, TIOCM_DSR, ...);
    // returns 0 or an errno value. The default asks the device with TIOCMGET; a test hands in
    // its own, since a pseudo-terminal has no CTS.
    using ModemStatusQuery = std::function<int(int fd, int& lines)>;
    static int QueryModemLines(int fd, int& lines);

    explicit SerialPort(ModemStatusQuery modemStatus = QueryModemLines);
    ~SerialPort();

    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens and configures; a port that is open is closed first. EINVAL for settings out of
    // range, ENOTTY for a path that is no terminal.
    int Open(const std::string& path, const SerialSettings& settings);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // The baud rate the device is set to now, read back from the driver.
    int CurrentBaud(int& baud) const;

    int SetDtr(bool on);
    int SetRts(bool on);
    int ModemLines(int& lines) const;
    // False also when the lines cannot be read.
    bool ClearToSend() const;

    // Waits up to `timeoutMs` for the first byte, then returns what has arrived.
    IoResult Read(uint8_t* buffer, std::size_t capacity, int timeoutMs);
    IoResult Write(const uint8_t* data, std::size_t size, int timeoutMs);
    // Drops what is received and not yet read, and what is written and not yet sent.
    int Purge();

    // Ends the wait of a Read() or Write() now and every later one, until the next Open().
    // Any thread.
    void Cancel() { stop_.Raise(); }

  private:
    int SetLine(int line, bool on);

    ModemStatusQuery modemStatus_;
    StopSignal stop_;
    int fd_ = -1;
};
