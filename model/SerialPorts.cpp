/*
 * Keeps a map from port number to device path and, separately, scans the device folder for ports
 * to offer; the two parts share no state. Lines from the file and paths from a caller pass the
 * same UsablePath check, so an entry in the map can be written as one line and parsed again. Read
 * collects into a second map and moves it in only after the stream has ended without a hard error.
 * Write builds the entire text in memory before it hands it to SaveFileReplacing.
 */
#include "model/SerialPorts.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <system_error>

#include "platform/BinaryFile.h"

namespace {

// A port file is a few lines; anything much larger is not one.
constexpr std::uintmax_t MaxFileSize = 64 * 1024;

// A line break would split the entry in two once Write has put it in the file. The empty test must
// stay first, because front() on an empty string is undefined.
bool UsablePath(const std::string& path) {
    return !path.empty() && path.front() == '/' && path.find_first_of("\r\n") == std::string::npos;
}

// "n=/dev/x" -> port and path; false for anything else.
bool ParseLine(const std::string& line, int& port, std::string& path) {
    // The first '=' splits the line, so the path may hold another one: "3=/dev/a=b" gives port 3
    // and "/dev/a=b".
    const size_t equals = line.find('=');
    if (equals == std::string::npos || equals == 0) return false;
    const char* first = line.data();
    const char* last = line.data() + equals;
    const auto [end, error] = std::from_chars(first, last, port);
    // from_chars skips no blanks and takes no plus sign, and end must reach the '=', so " 3=",
    // "+3=" and "3x=" all fail. A number too large for int comes back as an error.
    if (error != std::errc() || end != last) return false;
    path = line.substr(equals + 1);
    return port >= 1 && port <= SerialPortMap::HighestPort && UsablePath(path);
}

}  // namespace

std::filesystem::path SerialPortMap::BesideOptions(const std::filesystem::path& optionsFile) {
    return optionsFile.parent_path() / FileName;
}

std::string SerialPortMap::DevicePath(int port) const {
    const auto found = devices_.find(port);
    return found == devices_.end() ? std::string() : found->second;
}

bool SerialPortMap::SetDevicePath(int port, const std::string& path) {
    if (port < 1 || port > HighestPort) return false;
    // This comes before the UsablePath check, which refuses an empty path. Removing a port that
    // has no device also counts as success.
    if (path.empty()) {
        devices_.erase(port);
        return true;
    }
    if (!UsablePath(path)) return false;
    devices_[port] = path;
    return true;
}

bool SerialPortMap::Read(const std::filesystem::path& file, std::vector<std::string>& problems) {
    std::error_code error;
    // exists returns false for a missing file and for a failed query alike, and only the failed
    // query sets error. Without the inner test an unreachable folder would empty the map.
    if (!std::filesystem::exists(file, error)) {
        if (error) {
            problems.push_back(file.string() + ": " + error.message());
            return false;
        }
        devices_.clear();
        return true;
    }
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size > MaxFileSize) {
        problems.push_back(file.string() + ": " +
                           (error ? error.message() : std::string("too large for a port file")));
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        problems.push_back(file.string() + ": cannot be opened");
        return false;
    }
    std::map<int, std::string> devices;
    std::string line;
    // Blank lines are counted too, so the number in a message matches what an editor shows.
    for (int number = 1; std::getline(in, line); ++number) {
        // getline leaves the '\r' of a CRLF file in place, and UsablePath would then refuse the
        // path.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        int port = 0;
        std::string path;
        const std::string where = file.filename().string() + " line " + std::to_string(number);
        // A bad or repeated line is reported and reading goes on, so Read can return true with
        // problems filled. emplace keeps the first of two lines for the same port.
        if (!ParseLine(line, port, path)) {
            problems.push_back(where + ": not \"port=device\": " + line);
        } else if (!devices.emplace(port, path).second) {
            problems.push_back(where + ": port " + std::to_string(port) + " given twice");
        }
    }
    // The loop ends the same way at the end of the file and on a read error; without this test a
    // half-read map would replace the old one.
    if (in.bad()) {
        problems.push_back(file.string() + ": read failed");
        return false;
    }
    devices_ = std::move(devices);
    return true;
}

// The map is ordered, so lines come out by rising port number. An empty map gives an empty file,
// which Read accepts as an empty map.
bool SerialPortMap::Write(const std::filesystem::path& file, std::string& error) const {
    std::string text;
    for (const auto& [port, path] : devices_)
        text += std::to_string(port) + "=" + path + "\n";
    const SaveResult saved =
        SaveFileReplacing(file.string(), std::vector<uint8_t>(text.begin(), text.end()));
    if (saved.Ok()) return true;
    error = file.string() + ": " + std::strerror(saved.error);
    return false;
}

namespace {

// "ttyUSB10" after "ttyUSB9": the names share their prefix and end in digits only, so the
// shorter number is the smaller one.
bool InNumberOrder(const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// A folder that cannot be opened yields an end iterator and thus an empty list. The names come in
// no defined order, so callers sort them.
std::vector<std::string> NamesIn(const std::filesystem::path& folder, const std::string& prefix) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix)) names.push_back(name);
    }
    return names;
}

}  // namespace

std::vector<std::string> AvailableSerialPorts(const std::filesystem::path& devFolder) {
    std::vector<std::string> ports;
    const std::filesystem::path byIdFolder = devFolder / "serial" / "by-id";
    std::vector<std::string> byId = NamesIn(byIdFolder, "");
    std::sort(byId.begin(), byId.end());
    // A device that has a stable name is offered only by that name.
    std::vector<std::string> linkedDevices;
    for (const std::string& name : byId) {
        ports.push_back((byIdFolder / name).string());
        std::error_code error;
        // The link text may be relative, such as "../../ttyUSB0"; its last part is what compares
        // with the names in devFolder. An entry that is not a link stays in the list and hides
        // nothing.
        const std::filesystem::path target = std::filesystem::read_symlink(byIdFolder / name, error);
        if (!error) linkedDevices.push_back(target.filename().string());
    }
    for (const char* prefix : {"ttyUSB", "ttyACM", "ttyS"}) {
        std::vector<std::string> names = NamesIn(devFolder, prefix);
        // Only digits may follow the prefix: "ttyS0" stays, "ttyS" and "ttySAC0" go. InNumberOrder
        // depends on this, and on sorting one prefix at a time.
        std::erase_if(names, [&](const std::string& name) {
            const std::string rest = name.substr(std::strlen(prefix));
            return rest.empty() || rest.find_first_not_of("0123456789") != std::string::npos ||
                   std::find(linkedDevices.begin(), linkedDevices.end(), name) !=
                       linkedDevices.end();
        });
        std::sort(names.begin(), names.end(), InNumberOrder);
        for (const std::string& name : names)
            ports.push_back((devFolder / name).string());
    }
    return ports;
}
