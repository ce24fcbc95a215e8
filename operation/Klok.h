#pragma once

#include <cstdint>
#include <functional>

#include "platform/StagedRead.h"

class BinaryReader;
class BinaryWriter;

// Who hears of a change of the model clock. Any may be absent (null).
struct ClockListeners {
    std::function<void()> announce;                   // the windows redraw their clocks
    std::function<void(int minutesOfDay)> broadcast;  // the network server tells its clients
    std::function<void(int hours, int minutes, int rate)> toStations;  // the command stations
    std::function<void(int minutesOfDay)> alignTimetable;  // the timetable's start times
};

// The model clock: hours and minutes that may run faster than real time, one model minute
// lasting `rate` real seconds; rate 60 shows the computer's time of day, read at every tick.
// GUI thread, and the network client's reader when a server sends the time.
class KLOK {
  public:
    static constexpr int RealTime = 60;

    KLOK();

    void SetListeners(ClockListeners listeners) { listeners_ = std::move(listeners); }
    const ClockListeners& Listeners() const { return listeners_; }
    // Whether this instance takes its time from a server (then it broadcasts nothing).
    void SetNetworkClient(std::function<bool()> isNetworkClient) {
        isNetworkClient_ = std::move(isNetworkClient);
    }
    // The computer's local time of day in minutes; replaceable for tests.
    void SetLocalTime(std::function<int()> localMinutesOfDay) {
        localMinutesOfDay_ = std::move(localMinutesOfDay);
    }

    bool Reset(bool restore);
    void SetRate(int secondsPerModelMinute) { rate_ = secondsPerModelMinute; }
    int Rate() const { return rate_; }
    int Hours() const { return hours_; }
    int Minutes() const { return minutes_; }
    int MinutesOfDay() const { return hours_ * 60 + minutes_; }

    // -1: the main window's second tick, measured at `nowMs`: a model minute passes when at
    // least rate x 1000 ms have passed; another value: the time a server sent, taken as it is.
    void TickClock(int minutesOfDay, int64_t nowMs);
    void SetClockTime(int minutesOfDay);

    CommitStep StageRunState(BinaryReader& in);
    bool ReadRunState(BinaryReader& in) { return CommitStaged(StageRunState(in)); }
    void WriteRunState(BinaryWriter& out) const;

  private:
    void Set(int minutesOfDay);
    // The windows, and the network's clients unless this instance is one.
    void Announce();
    bool IsNetworkClient() const { return isNetworkClient_ && isNetworkClient_(); }

    int16_t hours_ = 0;
    int16_t minutes_ = 0;
    int32_t rate_ = RealTime;
    int64_t tickBase_ = 0;
    ClockListeners listeners_;
    std::function<bool()> isNetworkClient_;
    std::function<int()> localMinutesOfDay_;
};
