#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

// The device behind each serial port number of the options (a slot's `Port`, the
// `RailComPort`): on Windows port n was "\\.\COMn", here it is a configured device path such as
// "/dev/ttyUSB0". The mapping lives in a small text file beside the options file, one line per
// port number: "n=/dev/ttyUSB0". Port 0 means no device. GUI thread only.
class SerialPortMap {
  public:
    static constexpr const char* FileName = "Quorailix.ports";
    static constexpr int HighestPort = 999;  // 999 is the options' "USB"

    // The port file that belongs to an options file: beside it, under FileName.
    static std::filesystem::path BesideOptions(const std::filesystem::path& optionsFile);

    // The device of `port`; empty for port 0 and for a port without a device.
    std::string DevicePath(int port) const;
    // Sets the device of a port 1..HighestPort; an empty path removes it. False for another
    // port number or a path that is not absolute or holds a line break.
    bool SetDevicePath(int port, const std::string& path);

    // Reads the file over this map. A missing file gives an empty map. A damaged line is left
    // out and described in `problems`; a file that cannot be read at all gives false and
    // leaves the map as it was.
    bool Read(const std::filesystem::path& file, std::vector<std::string>& problems);
    // Replaces the file through a temporary file beside it, so that a failed write leaves the
    // old file whole. False with `error` on failure.
    bool Write(const std::filesystem::path& file, std::string& error) const;

    bool operator==(const SerialPortMap&) const = default;

  private:
    std::map<int, std::string> devices_;
};

// The serial ports to offer in the settings dialog: the entries of serial/by-id first (names
// that stay with the device), then ttyUSB*, ttyACM* and ttyS* in number order. `devFolder` is
// "/dev" but for tests. A device that a serial/by-id link points to is listed only by the link.
std::vector<std::string> AvailableSerialPorts(const std::filesystem::path& devFolder = "/dev");
