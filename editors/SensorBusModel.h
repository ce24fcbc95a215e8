#pragma once

#include <array>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "editors/Refusal.h"
#include "model/Meld.h"

// What one bus panel of "Rückmeldekontakte" shows: the two choices and the typed texts.
struct SensorBusPanel {
    int station = -1;  // options slot 0 to 3, -1 "keine"
    int type = 0;      // decoder type 0 "Standard" to 4 "Märklin L88"
    bool sixteenBit = true;
    std::string decoders;
    std::string firstContact;
    std::string startAddress;
    std::string left;
    std::string middle;
    std::string right;
    std::string identifier;
    bool operator==(const SensorBusPanel&) const = default;
};
using SensorBusPanels = std::array<SensorBusPanel, MELD::StationBusCount>;

// The extra inputs a bus panel shows for its station's protocol family and its decoder type.
struct SensorBusExtras {
    std::string caption = "Extra Eingabe:";
    bool label = false;
    bool left = false;
    bool middle = false;
    bool right = false;
    bool identifier = false;
    bool operator==(const SensorBusExtras&) const = default;
};

// The sensor-bus dialog's work, without the window. It edits a copy of both station buses;
// Apply validates both and stores them in one step, so cancelling leaves the store as it was.
// Inserting and removing contacts are commands that act on the stores at once. GUI thread.
class SensorBusModel {
  public:
    // `stationFamily` gives the protocol family of an options slot's station, 0 for none.
    SensorBusModel(MELD& sensors, std::function<int(int slot)> stationFamily);

    void Load();
    // The copy of bus b as its panel shows it.
    SensorBusPanel Panel(int b) const;
    // The station or decoder type chosen in a panel: the copy follows, the typed texts stay.
    void ChooseStation(int b, int station) { copy_[b].Source = static_cast<int16_t>(station); }
    void ChooseType(int b, int type) { copy_[b].DecoderType = static_cast<int16_t>(type); }
    SensorBusExtras Extras(int b) const;

    Validation Validate(const SensorBusPanels& panels) const;
    // Validates, then stores both buses and recounts the sensor bytes; a refusal stores nothing.
    Validation Apply(const SensorBusPanels& panels);

    // Stored counts are typed counts times this factor.
    static int DecoderFactor(bool sixteenBit, int type);

    // "Nach Kontakt": the answer to a text typed there. A message number (48) when the text
    // is no multiple of 8, a refusal when it lies outside 8 to 2072, else the 0-based sensor
    // after which the contacts go in or out.
    struct ContactMessage {
        int message;
    };
    static std::variant<int, Refusal, ContactMessage> ReadContact(const std::string& text);
    // Inserts `count` contacts after sensor `first`; a refusal names the reference that would
    // pass the last sensor, and nothing changes.
    Validation Insert(int first, int count);
    // Removes them; the answer lists the references that became none.
    std::vector<SensorReference> Remove(int first, int count);

  private:
    std::variant<SensorBus, Refusal> Read(int b, const SensorBusPanel& panel) const;

    MELD& sensors_;
    std::function<int(int)> stationFamily_;
    std::array<SensorBus, MELD::StationBusCount> copy_;
};
