#pragma once

#include <string>
#include <vector>

#include "editors/Refusal.h"

class MELD;

// The debounce values dialog's work, without the window: one text per sensor of the configured
// buses, empty for the options' default. GUI thread.
class DebounceModel {
  public:
    static constexpr int Highest = 250;  // 25 s; above that a value means the default

    explicit DebounceModel(MELD& sensors) : sensors_(sensors) {}

    // The sensors the dialog shows: up to the end of the configured bus reaching furthest.
    int SensorRows() const;
    // The value of each of those sensors, empty for the default.
    std::vector<std::string> Load() const;
    // Every text empty or 0 to 250; a refusal names the first sensor that is not.
    static Validation Validate(const std::vector<std::string>& texts);
    // Validates, then stores every value; a refusal stores nothing.
    Validation Apply(const std::vector<std::string>& texts);

  private:
    MELD& sensors_;
};
