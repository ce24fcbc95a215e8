/*
 * Turns the text of an access file into listener settings, line by line. Work happens on a copy of
 * the caller's settings that replaces the original only after the last line has been accepted, so
 * a failure halfway changes nothing. The copied allow list is emptied first: the entries in the
 * text replace the earlier ones, while the bind address stays unless a line sets it.
 */
#include "network/WebIfAccess.h"

#include <arpa/inet.h>

namespace {

bool IsAddress(const std::string& text) {
    in_addr parsed{};
    return inet_pton(AF_INET, text.c_str(), &parsed) == 1;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

}  // namespace

bool ParseWebIfAccess(std::string_view text, ListenerSettings& listener, std::string& error) {
    ListenerSettings read = listener;
    read.allowList.clear();
    int number = 0;
    while (!text.empty()) {
        // Skipped lines count too, so the number in the error matches the line in the file.
        ++number;
        const std::size_t end = text.find('\n');
        const std::string_view line = Trimmed(text.substr(0, end));
        // Without a final newline, the whole rest is consumed, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#') continue;
        const std::size_t equals = line.find('=');
        const std::string key(Trimmed(line.substr(0, equals)));
        const std::string value(
            equals == std::string_view::npos ? "" : Trimmed(line.substr(equals + 1)));
        if (key == "bind" && IsAddress(value)) {
            read.bind.host = value;
        } else if (key == "allow" && IsAddress(value.substr(0, value.find('/'))) &&
                   AllowListAdmits({value}, value.substr(0, value.find('/')))) {
            read.allowList.push_back(value);
        } else {
            error = "Zeile " + std::to_string(number) + ": " + std::string(line);
            return false;
        }
    }
    listener = read;
    return true;
}
