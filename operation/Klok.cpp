#include "operation/Klok.h"

#include <algorithm>
#include <ctime>

#include "platform/BinaryFile.h"

namespace {

int ComputerMinutesOfDay() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_hour * 60 + local.tm_min;
}

constexpr int MinutesPerDay = 24 * 60;

}  // namespace

KLOK::KLOK() : localMinutesOfDay_(ComputerMinutesOfDay) {}

bool KLOK::Reset(bool restore) {
    if (!restore) Set(0);
    return restore;
}

void KLOK::Set(int minutesOfDay) {
    const int minutes = ((minutesOfDay % MinutesPerDay) + MinutesPerDay) % MinutesPerDay;
    hours_ = static_cast<int16_t>(minutes / 60);
    minutes_ = static_cast<int16_t>(minutes % 60);
}

void KLOK::TickClock(int minutesOfDay, int64_t nowMs) {
    if (minutesOfDay != -1) {
        Set(minutesOfDay);
        if (listeners_.announce) listeners_.announce();
        return;
    }
    if (rate_ == RealTime) {
        // The computer's time, told as soon as its minute turns; the base keeps up, so that
        // a faster rate set later begins from now.
        tickBase_ = nowMs;
        const int now = localMinutesOfDay_();
        if (now == MinutesOfDay()) return;
        Set(now);
    } else {
        // The base moves by a whole model minute, so that late ticks do not add up; a clock
        // held up for longer than a minute drops what it missed instead of racing.
        const int64_t minuteMs = static_cast<int64_t>(std::max(rate_, 1)) * 1000;
        if (nowMs - tickBase_ < minuteMs) return;
        tickBase_ += minuteMs;
        if (nowMs - tickBase_ >= minuteMs) tickBase_ = nowMs;
        Set(MinutesOfDay() + 1);
    }
    Announce();
    if (listeners_.toStations) listeners_.toStations(hours_, minutes_, rate_);
}

void KLOK::Announce() {
    if (listeners_.announce) listeners_.announce();
    if (!IsNetworkClient() && listeners_.broadcast) listeners_.broadcast(MinutesOfDay());
}

void KLOK::SetClockTime(int minutesOfDay) {
    Set(minutesOfDay);
    Announce();
    if (listeners_.alignTimetable) listeners_.alignTimetable(MinutesOfDay());
}

CommitStep KLOK::StageRunState(BinaryReader& in) {
    int16_t minutes = 0;
    if (!in.Read(minutes)) return {};
    if (minutes < 0 || minutes >= MinutesPerDay) {
        in.Fail();
        return {};
    }
    return [this, minutes] { Set(minutes); };
}

void KLOK::WriteRunState(BinaryWriter& out) const {
    out.Write(static_cast<int16_t>(MinutesOfDay()));
}
