/*
 * Turns command lines into numbered replies and calls on the devices. LineReader rebuilds lines
 * from arbitrary chunks; Session::Handle refuses unusable ones, splits the rest into words and
 * passes them to Handshake until GO, then to Command. Command picks the handler by bus and device
 * group, and the order of the tests there decides which error a faulty line gets. Changes to the
 * layout come back as an Outcome that FromOutcome turns into a reply. The words are views into the
 * line being handled, so nothing may keep them beyond that call.
 */
#include "network/SrcpSession.h"

#include <chrono>
#include <cstdio>

namespace Srcp {

namespace {

using Words = std::vector<std::string_view>;

// Words are separated by one or more blanks.
Words SplitWords(std::string_view line) {
    Words words;
    std::size_t at = 0;
    while (at < line.size()) {
        if (line[at] == ' ') {
            ++at;
            continue;
        }
        const std::size_t end = std::min(line.find(' ', at), line.size());
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

// Only printable ASCII is a command; a NUL, a control byte or a byte of another encoding is not.
bool IsPlainText(std::string_view line) {
    for (const char c : line) {
        // Where char is signed, bytes from 0x80 up would be negative; as unsigned they fall under
        // the upper test.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F) return false;
    }
    return true;
}

// A decimal number of at most nine digits; -1 for anything else.
int ParseNumber(std::string_view word) {
    // Nine digits, at most 999999999, fit a 32-bit int, so the loop cannot overflow. Signs are
    // refused, which keeps -1 free to mean an error; leading zeros pass, 007 giving 7.
    if (word.empty() || word.size() > 9) return -1;
    int value = 0;
    for (const char c : word) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// WAIT and VERIFY are known here although no group carries them out: on a supported group they get
// 423 for the operation instead of 410 for an unknown command.
bool IsVerb(std::string_view word) {
    for (const std::string_view verb :
         {"GET", "SET", "CHECK", "WAIT", "INIT", "TERM", "RESET", "VERIFY"}) {
        if (word == verb) return true;
    }
    return false;
}

// Needs at least three words; Command has made sure of that before a group handler runs.
Words Arguments(const Words& words) { return Words(words.begin() + 3, words.end()); }

constexpr std::string_view UnknownCommand = "ERROR unknown command";
constexpr std::string_view WrongValue = "ERROR wrong value";
constexpr std::string_view ListTooShort = "ERROR list too short";
constexpr std::string_view ListTooLong = "ERROR list too long";
constexpr std::string_view UnsupportedGroup = "ERROR unsupported device group";
constexpr std::string_view UnsupportedOperation = "ERROR unsupported operation";
constexpr std::string_view NotSupported = "ERROR not supported";

}  // namespace

int64_t WallClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::vector<LineReader::Line> LineReader::Feed(const char* data, std::size_t size) {
    std::vector<Line> lines;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == '\n') {
            if (skipping_) {
                lines.push_back({{}, true});
            } else {
                if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
                lines.push_back({std::move(partial_), false});
            }
            // A moved-from string has no guaranteed content, so the clear is needed before the
            // next line.
            partial_.clear();
            skipping_ = false;
            continue;
        }
        if (skipping_) continue;
        partial_.push_back(c);
        // One byte of slack for the CR of a CR LF.
        if (partial_.size() > MaxLine + 1) {
            // Reached at 1026 bytes, more than MaxLine and a CR. Dropping the text bounds the
            // memory one line can take; the rest is ignored up to the LF, which then yields one
            // empty overlong line.
            partial_.clear();
            skipping_ = true;
        }
    }
    return lines;
}

Session::Session(Devices& devices, std::function<int64_t()> wallClockMs,
                 std::function<uint32_t()> nextSessionId)
    : devices_(devices),
      wallClockMs_(std::move(wallClockMs)),
      nextSessionId_(std::move(nextSessionId)) {}

std::string Session::Format(int code, std::string_view text) const {
    const int64_t now = wallClockMs_();
    char stamp[40];
    // At 5007 ms, code 200 with OK gives 5.007 200 OK; without the padding to three digits the 7
    // would read as .7.
    std::snprintf(stamp, sizeof stamp, "%lld.%03d %d ", static_cast<long long>(now / 1000),
                  static_cast<int>(now % 1000), code);
    std::string reply(stamp);
    reply.append(text);
    reply.push_back('\n');
    return reply;
}

Session::Reply Session::Handle(const LineReader::Line& line) {
    // The size is tested again because the reader's spare byte lets a line of 1025 characters
    // without a CR through.
    if (line.overlong || line.text.size() > MaxLine) return {Format(418, ListTooLong)};
    if (!IsPlainText(line.text)) return {Format(410, UnknownCommand)};
    const Words words = SplitWords(line.text);
    if (words.empty()) return {Format(410, UnknownCommand)};
    return commandMode_ ? Command(words) : Handshake(words);
}

Session::Reply Session::Handshake(const Words& words) {
    // GO is enough by itself, since both SET lines are optional. The id is drawn only here, so a
    // peer that never sends GO uses none up.
    if (words.size() == 1 && words[0] == "GO") {
        commandMode_ = true;
        return {Format(200, "OK GO " + std::to_string(nextSessionId_()))};
    }
    if (words.size() < 2 || words[0] != "SET") return {Format(410, UnknownCommand)};
    if (words[1] == "PROTOCOL") {
        if (words.size() == 4 && words[2] == "SRCP" && words[3] == "0.8.4")
            return {Format(201, "OK PROTOCOL SRCP")};
        return {Format(400, "ERROR unsupported protocol")};
    }
    if (words[1] == "CONNECTIONMODE") {
        // The INFO mode, which would stream every change, is not offered.
        if (words.size() == 4 && words[2] == "SRCP" && words[3] == "COMMAND")
            return {Format(202, "OK CONNECTIONMODE")};
        return {Format(401, "ERROR unsupported connection mode")};
    }
    return {Format(410, UnknownCommand)};
}

Session::Reply Session::Command(const Words& words) {
    const std::string_view verb = words[0];
    if (!IsVerb(verb)) return {Format(410, UnknownCommand)};
    if (words.size() < 3) return {Format(419, ListTooShort)};
    // Any bus above 0 leads to the same devices; the number is only echoed in INFO replies.
    const int bus = ParseNumber(words[1]);
    if (bus < 0) return {Format(412, WrongValue)};
    const std::string_view group = words[2];
    if (bus == 0) return ServerGroup(verb, words);
    if (group == "POWER") return Power(verb, bus, words);
    if (group == "GL") return Loco(verb, bus, words);
    if (group == "DESCRIPTION") {
        if (verb != "GET") return {Format(423, UnsupportedOperation)};
        if (words.size() > 3) return {Format(418, ListTooLong)};
        return {Format(100, "INFO " + std::to_string(bus) + " DESCRIPTION GL POWER")};
    }
    return {Format(422, UnsupportedGroup)};
}

Session::Reply Session::ServerGroup(std::string_view verb, const Words& words) {
    const std::string_view group = words[2];
    if (group == "GL" || group == "POWER") return {Format(412, WrongValue)};
    if (group == "DESCRIPTION" && verb == "GET")
        return {Format(100, "INFO 0 DESCRIPTION SESSION SERVER")};
    // The true makes Serve end the connection, after this reply has been sent.
    if (group == "SESSION" && verb == "TERM") return {Format(200, "OK"), true};
    // A peer may end its own session, never the program.
    if (group == "SERVER" && (verb == "TERM" || verb == "RESET"))
        return {Format(415, "ERROR forbidden")};
    if (group == "DESCRIPTION" || group == "SESSION" || group == "SERVER")
        return {Format(423, UnsupportedOperation)};
    return {Format(422, UnsupportedGroup)};
}

Session::Reply Session::FromOutcome(Outcome outcome) {
    switch (outcome) {
        case Outcome::Done:
            return {Format(200, "OK")};
        case Outcome::Failed:
            return {Format(425, NotSupported)};
        case Outcome::TimedOut:
            break;
    }
    return {Format(417, "ERROR timeout")};
}

Session::Reply Session::Power(std::string_view verb, int bus, const Words& words) {
    const Words args = Arguments(words);
    if (verb == "SET" || verb == "CHECK") {
        if (args.empty()) return {Format(419, ListTooShort)};
        if (args.size() > 1) return {Format(418, ListTooLong)};
        if (args[0] != "ON" && args[0] != "OFF") return {Format(412, WrongValue)};
        // CHECK passes the same tests as SET and stops short of the device.
        if (verb == "CHECK") return {Format(200, "OK")};
        return FromOutcome(devices_.SwitchPower(args[0] == "ON"));
    }
    if (verb == "GET") {
        if (!args.empty()) return {Format(418, ListTooLong)};
        return {Format(100, "INFO " + std::to_string(bus) + " POWER " +
                                (devices_.PowerIsOn() ? "ON" : "OFF"))};
    }
    if (verb == "INIT") return FromOutcome(devices_.ConnectStations());
    // Power cannot be taken away from the layout; WAIT, RESET and VERIFY mean nothing for it.
    if (verb == "TERM") return {Format(425, NotSupported)};
    return {Format(423, UnsupportedOperation)};
}

Session::Reply Session::Loco(std::string_view verb, int bus, const Words& words) {
    if (verb == "SET" || verb == "CHECK") return SetLoco(verb == "SET", words);
    if (verb != "GET" && verb != "INIT" && verb != "TERM")
        return {Format(423, UnsupportedOperation)};
    const Words args = Arguments(words);
    const std::size_t needed = verb == "INIT" ? 2 : 1;
    if (args.size() < needed) return {Format(419, ListTooShort)};
    if (verb == "GET" && args.size() > 1) return {Format(418, ListTooLong)};
    const int address = ParseNumber(args[0]);
    // FindLoco is asked only about a real number; an unparsable address and one no loco has both
    // end in 412.
    const int loco = address < 0 ? -1 : devices_.FindLoco(address);
    if (loco < 0) return {Format(412, WrongValue)};
    if (verb == "INIT") {
        // The decoder protocol is the loco list's; the line's is only checked.
        const std::string_view protocol = args[1];
        if (protocol != "M" && protocol != "N" && protocol != "P" && protocol != "S")
            return {Format(412, WrongValue)};
        return {Format(200, "OK")};
    }
    if (verb == "TERM") return {Format(200, "OK")};
    const LocoState state = devices_.ReadLoco(loco);
    std::string info = "INFO " + std::to_string(bus) + " GL " + std::to_string(address) + " " +
                       std::to_string(state.direction) + " " + std::to_string(state.step) + " " +
                       std::to_string(state.speedSteps);
    // Bit f of the mask is function f: a mask of 5 appends 1 0 1 and then six zeros.
    for (int f = 0; f < ReportedFunctions; ++f) info += (state.functions >> f) & 1 ? " 1" : " 0";
    return {Format(100, info)};
}

Session::Reply Session::SetLoco(bool apply, const Words& words) {
    // SET <bus> GL <address> <drive mode> <V> <V max> <f0> ... <fn>
    const Words args = Arguments(words);
    if (args.size() < 4) return {Format(419, ListTooShort)};
    // The test before keeps this unsigned subtraction from wrapping below zero. The limit also
    // suits the 32-bit function mask that DriveLoco shifts through.
    if (args.size() - 4 > MaxFunctions) return {Format(418, ListTooLong)};
    LocoDrive drive;
    const int address = ParseNumber(args[0]);
    drive.loco = address < 0 ? -1 : devices_.FindLoco(address);
    drive.mode = ParseNumber(args[1]);
    const int v = ParseNumber(args[2]);
    const int vMax = ParseNumber(args[3]);
    // A V max of 0 leaves the speed alone, so V is not looked at then.
    if (drive.loco < 0 || drive.mode < 0 || drive.mode > 2 || v < 0 || vMax < 0 ||
        (vMax > 0 && v > vMax))
        return {Format(412, WrongValue)};
    // Functions not listed stay out of the vector, and DriveLoco leaves them as they are.
    for (std::size_t i = 4; i < args.size(); ++i) {
        if (args[i] != "0" && args[i] != "1") return {Format(412, WrongValue)};
        drive.functions.push_back(args[i] == "1");
    }
    if (drive.mode == 2) {
        // An emergency stop goes to step 0 whatever V says, though V and V max must still be
        // valid.
        drive.step = 0;
    } else if (vMax > 0) {
        // Scales V to the loco's own steps, rounding down: with 126 as the highest step, V 50 of
        // 100 gives 63, and V 1 of 200 gives 0. The product is 64-bit because V may have nine
        // digits, and V not above V max keeps the result within the highest step.
        drive.step = static_cast<int>(static_cast<int64_t>(v) *
                                      devices_.HighestStep(drive.loco) / vMax);
    }
    // Only now do CHECK and SET part, so CHECK reports the same errors in the line as SET would.
    if (!apply) return {Format(200, "OK")};
    return FromOutcome(devices_.DriveLoco(drive));
}

}  // namespace Srcp
