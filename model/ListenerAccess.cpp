/*
 * Parses the access file into settings per listener and takes them over only when every line is
 * valid. Read gathers the lines in a local map and port, ApplyLine splits and checks each one, and
 * For hands out a copy of a listener's result. Since the local values of a rejected file are
 * thrown away, the helpers may leave partly filled results behind when they fail.
 */
#include "model/ListenerAccess.h"

#include <arpa/inet.h>

#include <charconv>
#include <fstream>
#include <system_error>
#include <utility>

namespace {

// An access file is a few lines; anything much larger is not one.
constexpr std::uintmax_t MaxFileSize = 64 * 1024;

bool IsDottedAddress(const std::string& text) {
    in_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

// Accepts only a whole decimal number: from_chars skips no blanks and must stop at the last
// character, so "8x", " 8" and an empty text fail. A number outside the range is still stored in
// value before false is returned.
bool ParseNumber(const std::string& text, int low, int high, int& value) {
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value);
    return error == std::errc() && end == last && value >= low && value <= high;
}

// "192.168.1.20" or "192.168.1.0/24".
bool IsAllowEntry(const std::string& text) {
    const size_t slash = text.find('/');
    if (slash == std::string::npos) return IsDottedAddress(text);
    int prefix = 0;
    return IsDottedAddress(text.substr(0, slash)) &&
           ParseNumber(text.substr(slash + 1), 0, 32, prefix);
}

// One "listener.key=value" line applied to `listeners`, or "discovery.port=n" to
// `discoveryPort`; false when it is neither.
bool ApplyLine(const std::string& line, std::map<std::string, ListenerSettings>& listeners,
               int& discoveryPort) {
    const size_t equals = line.find('=');
    const size_t dot = line.find('.');
    if (equals == std::string::npos || dot == std::string::npos || dot == 0 || dot > equals)
        return false;
    const std::string listener = line.substr(0, dot);
    const std::string key = line.substr(dot + 1, equals - dot - 1);
    const std::string value = line.substr(equals + 1);
    if (listener == "discovery") return key == "port" && ParseNumber(value, 0, 65535, discoveryPort);
    ListenerSettings& settings = listeners[listener];
    if (key == "bind") {
        if (!IsDottedAddress(value)) return false;
        settings.bind.host = value;
        return true;
    }
    if (key == "allow") {
        if (!IsAllowEntry(value)) return false;
        // Repeated allow lines add up, while a repeated bind or limit replaces the earlier value.
        settings.allowList.push_back(value);
        return true;
    }
    if (key == "limit") return ParseNumber(value, 1, ListenerAccess::HighestLimit,
                                           settings.connectionLimit);
    return false;
}

}  // namespace

std::filesystem::path ListenerAccess::BesideOptions(const std::filesystem::path& optionsFile) {
    return optionsFile.parent_path() / FileName;
}

ListenerSettings ListenerAccess::For(const std::string& listener) const {
    const auto found = listeners_.find(listener);
    return found == listeners_.end() ? ListenerSettings{} : found->second;
}

bool ListenerAccess::Read(const std::filesystem::path& file, std::vector<std::string>& problems) {
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        // A missing file gives false without an error. An error means the path could not be
        // examined, which must not pass for a missing file.
        if (error) {
            problems.push_back(file.string() + ": " + error.message());
            return false;
        }
        listeners_.clear();
        return true;
    }
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size > MaxFileSize) {
        problems.push_back(file.string() + ": " +
                           (error ? error.message() : std::string("too large for an access file")));
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        problems.push_back(file.string() + ": cannot be opened");
        return false;
    }
    std::map<std::string, ListenerSettings> listeners;
    int discoveryPort = DefaultDiscoveryPort;
    // The caller's list may already hold entries, so only growth during this call counts as
    // failure.
    const size_t problemsBefore = problems.size();
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // Binary mode keeps the carriage return of CRLF line ends. It is removed first so that a
        // blank CRLF line counts as empty.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        if (!ApplyLine(line, listeners, discoveryPort)) {
            problems.push_back(file.string() + ":" + std::to_string(number) +
                               ": not a listener setting: " + line);
        }
    }
    if (problems.size() != problemsBefore) return false;
    listeners_ = std::move(listeners);
    discoveryPort_ = discoveryPort;
    return true;
}
