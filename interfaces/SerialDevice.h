#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/IoResult.h"
#include "platform/SerialPort.h"
#include "platform/StopSignal.h"

// A device the feedback readers talk to: a serial port with its settings, or a device that is
// read and written like a file without any (the HSI-88's USB driver). The reader thread reads;
// any thread writes, one write at a time (the owner's lock); Cancel() from any thread ends
// every wait until the next open.
class SerialDevice {
  public:
    SerialDevice() = default;
    ~SerialDevice() { Close(); }
    SerialDevice(const SerialDevice&) = delete;
    SerialDevice& operator=(const SerialDevice&) = delete;

    // Opens the serial port with DTR on; a device without modem lines (a pseudo-terminal)
    // keeps its DTR as it is. 0 or the system error, the port closed again.
    int OpenSerial(const std::string& path, const SerialSettings& settings);
    // Opens a device file for reading and writing, no settings. 0 or the system error.
    int OpenFile(const std::string& path);
    void Close();
    bool IsOpen() const { return serial_.IsOpen() || fileFd_ >= 0; }
    bool IsFile() const { return fileFd_ >= 0; }

    IoResult Read(uint8_t* buffer, std::size_t capacity, int timeoutMs);
    IoResult Write(const uint8_t* data, std::size_t size);
    // Drops pending input and output of a serial port; a file has none.
    int Purge();
    void Cancel();

  private:
    SerialPort serial_;
    int fileFd_ = -1;
    StopSignal fileStop_;
};

// What a write's result is for the drivers' logs and results: 0 or the system error.
int WriteResult(const IoResult& written);
