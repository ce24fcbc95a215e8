#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The SRCP 0.8.4 text protocol of one connection, without the socket: lines in, replies out.

namespace Srcp {

inline constexpr std::string_view Greeting = "SRCP 0.8.4\n";
// The longest line, without its LF, that is looked at; a longer one is skipped to its LF.
inline constexpr std::size_t MaxLine = 1024;
// The most function values a SET GL may carry: F0 to F31.
inline constexpr std::size_t MaxFunctions = 32;
// The functions a GET GL reports: F0 to F8.
inline constexpr int ReportedFunctions = 9;

// Cuts the byte stream into lines at LF, whatever way the reads divide it; a CR before the LF
// is dropped. One thread feeds it.
class LineReader {
  public:
    struct Line {
        std::string text;
        bool overlong = false;  // longer than MaxLine: the text is empty
    };
    std::vector<Line> Feed(const char* data, std::size_t size);

  private:
    std::string partial_;
    bool skipping_ = false;
};

// How a step handed to the main window ended.
enum class Outcome { Done, Failed, TimedOut };

// What the GL group shows of a loco.
struct LocoState {
    int direction = 0;  // bit 7 of the current speed byte
    int step = 0;       // bits 0 to 6 of it
    int speedSteps = 0;
    uint32_t functions = 0;
};

// One SET GL, checked: the loco, its drive mode (0 backwards, 1 forwards, 2 emergency stop),
// the step it should reach (-1: speed unchanged) and the functions named in the line, F0 on.
struct LocoDrive {
    int loco = -1;
    int mode = 0;
    int step = -1;
    std::vector<bool> functions;
};

// The devices behind the sessions. Called on a session's thread; any thread.
class Devices {
  public:
    virtual ~Devices() = default;
    virtual bool PowerIsOn() const = 0;
    // GO (on) or STOP (off) through the main window; Failed when GO could not be reached.
    virtual Outcome SwitchPower(bool on) = 0;
    // The command stations connected; Failed when one could not be.
    virtual Outcome ConnectStations() = 0;
    // The loco with that decoder address; -1 for none.
    virtual int FindLoco(int address) const = 0;
    virtual int HighestStep(int loco) const = 0;
    virtual LocoState ReadLoco(int loco) const = 0;
    virtual Outcome DriveLoco(const LocoDrive& drive) = 0;
};

// One connection's state: the handshake until GO, the command session after it. Every line
// gets exactly one reply "<sec>.<msec> <code> <text>\n".
class Session {
  public:
    struct Reply {
        std::string text;
        bool close = false;  // the session ends after this reply
    };

    // `wallClockMs` gives the time stamps (milliseconds since 1970); `nextSessionId` the id
    // of a GO.
    Session(Devices& devices, std::function<int64_t()> wallClockMs,
            std::function<uint32_t()> nextSessionId);

    Reply Handle(const LineReader::Line& line);
    bool InCommandMode() const { return commandMode_; }

  private:
    std::string Format(int code, std::string_view text) const;
    Reply Handshake(const std::vector<std::string_view>& words);
    Reply Command(const std::vector<std::string_view>& words);
    Reply ServerGroup(std::string_view verb, const std::vector<std::string_view>& words);
    Reply Power(std::string_view verb, int bus, const std::vector<std::string_view>& words);
    Reply Loco(std::string_view verb, int bus, const std::vector<std::string_view>& words);
    Reply SetLoco(bool apply, const std::vector<std::string_view>& words);
    Reply FromOutcome(Outcome outcome);

    Devices& devices_;
    std::function<int64_t()> wallClockMs_;
    std::function<uint32_t()> nextSessionId_;
    bool commandMode_ = false;
};

// Milliseconds since 1970 from the system's wall clock.
int64_t WallClockMs();

}  // namespace Srcp
