#pragma once

#include <cstdint>
#include <string>

// The speed sensors that loco speed measuring reads through a command station. The drivers
// that carry one implement it; measuring calls it on the GUI thread.

// The CdB TachoMesser behind a Märklin CAN station.
class TachoMeter {
  public:
    virtual ~TachoMeter() = default;
    // "V" major.minor, or the failure's text with its error code.
    virtual int ReadTachoVersion(std::string& text) = 0;
    // The pulses of `reports` reports of the meter added up; 0 or the station's error.
    virtual int SumTachoCounts(int32_t& total, int reports) = 0;
};

// An LS Digital RailSpeed module behind a uCon station.
class RailSpeedUnit {
  public:
    virtual ~RailSpeedUnit() = default;
    // Shows a text on the module's display; 0 or the station's error.
    virtual int SendRailSpeedText(const std::string& text) = 0;
    // The speed of the last report not taken yet (model mm/s); false when none came since.
    // Any thread.
    virtual bool TakeRailSpeedReport(int& speed) = 0;
};
