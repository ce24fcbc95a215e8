#pragma once

#include <functional>
#include <string>
#include <variant>

#include "editors/Refusal.h"

class MELD;

// A typed sensor report: "M" or "m", the sensor number (1 to 2080, or "a" for all of them)
// and after the last blank the value, of which the first two characters count: 0 clears the
// raw bit, anything else sets it.
struct SensorCommand {
    static constexpr int AllSensors = -1;
    int sensor = AllSensors;  // 0-based
    bool on = false;
    bool operator==(const SensorCommand&) const = default;
};

// The command window's work, without the window. A text that is no sensor command is ignored;
// a sensor command that cannot be read is refused, naming its part, and changes nothing.
class CommandoModel {
  public:
    // `networkClient` says whether this instance is a network client, whose server owns the
    // sensor bits.
    CommandoModel(MELD& sensors, std::function<bool()> networkClient);

    using Parsed = std::variant<std::monostate, SensorCommand, Refusal>;
    static Parsed Parse(const std::string& text);
    // Parses and applies the command: each changed bit runs the store's change detection as a
    // station's report would. GUI thread.
    Validation Run(const std::string& text);

  private:
    MELD& sensors_;
    std::function<bool()> networkClient_;
};
