/*
 * Translates the two sensor buses between stored form and panel texts, and decides what may be
 * stored. Stored positions count bytes of eight contacts from 0, while the panels show contacts
 * from 1 and decoders of one or two bytes. Load fills the copy, Panel and Extras describe it, and
 * Read lays typed texts over it; Apply stores both buses only once each passes alone and they do
 * not overlap. Insert and Remove pass straight to the sensor store.
 */
#include "editors/SensorBusModel.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "editors/TypedNumber.h"
#include "interfaces/StationTypes.h"

namespace {

constexpr int LoconetType = 3;
constexpr int L88Type = 4;
constexpr int Largest16Bit = std::numeric_limits<int16_t>::max();
constexpr int ContactStep = 8;  // contacts go in and out by whole bytes

// A typed number: empty is 0, any other text must be a whole number.
std::optional<long long> ReadWhole(const std::string& text) {
    if (WithoutBlanks(text).empty()) return 0;
    long long value = 0;
    if (!ReadWholeNumber(text, value)) return std::nullopt;
    return value;
}

std::string Range(long long low, long long high) {
    return std::to_string(low) + " bis " + std::to_string(high);
}

// Reads the panels' fields in turn; the first that cannot be stored is the refusal.
class PanelReader {
  public:
    explicit PanelReader(int b) : suffix_(std::to_string(b + 1)) {}

    // A positive value up to `highest`, else 0; the field named when it is no number or above.
    int Positive(const std::string& text, const std::string& control, const std::string& caption,
                 int highest) {
        const std::optional<long long> value = ReadWhole(text);
        // After the first refusal each later call returns 0 and keeps that refusal, so a caller
        // can read all its fields and ask Result once at the end.
        if (refusal_) return 0;
        if (!value || *value > highest) {
            refusal_ = Refusal{control + suffix_, caption + " (Meldbus " + suffix_ + ")",
                               Range(0, highest)};
            return 0;
        }
        // Negative numbers are taken as 0: a typed -5 is accepted and gives 0.
        return static_cast<int>(std::max<long long>(*value, 0));
    }
    void Refuse(const std::string& control, const std::string& caption, std::string allowed) {
        if (!refusal_)
            refusal_ = Refusal{control + suffix_, caption + " (Meldbus " + suffix_ + ")",
                               std::move(allowed)};
    }
    const Validation& Result() const { return refusal_; }

  private:
    std::string suffix_;
    Validation refusal_;
};

int FirstSensor(const SensorBus& bus) {
    return bus.FirstByte * ContactStep;
}
// One past the last sensor: FirstByte 2 and ByteCount 4 cover sensors 16 to 47, and this gives 48.
int EndSensor(const SensorBus& bus) {
    return (bus.FirstByte + bus.ByteCount) * ContactStep;
}

}  // namespace

SensorBusModel::SensorBusModel(MELD& sensors, std::function<int(int slot)> stationFamily)
    : sensors_(sensors), stationFamily_(std::move(stationFamily)) {
    Load();
}

void SensorBusModel::Load() {
    for (int b = 0; b < MELD::StationBusCount; ++b)
        copy_[b] = sensors_.GetBus(b);
}

// A 16-bit decoder fills two bytes, so three of them are stored as 6. Loconet and L88 count single
// bytes even with 16 bit chosen.
int SensorBusModel::DecoderFactor(bool sixteenBit, int type) {
    return sixteenBit && type != LoconetType && type != L88Type ? 2 : 1;
}

SensorBusPanel SensorBusModel::Panel(int b) const {
    const SensorBus& bus = copy_[b];
    const bool sixteenBit = bus.BitsPerDecoder == 16;
    // Division undoes what Read multiplies. Both must use the same factor and the same Loconet
    // step, or an unchanged panel would be stored with other values.
    const int d = DecoderFactor(sixteenBit, bus.DecoderType);
    const auto text = [](int value) { return std::to_string(value); };
    return {.station = bus.Source,
            .type = bus.DecoderType,
            .sixteenBit = sixteenBit,
            .decoders = text(bus.ByteCount / d),
            .firstContact = text(FirstSensor(bus) + 1),
            .startAddress = text(bus.DecoderType == LoconetType ? bus.StartAddress * ContactStep
                                                                : bus.StartAddress),
            .left = text(bus.HsiLeft / d),
            .middle = text(bus.HsiMiddle / d),
            .right = text(bus.HsiRight / d),
            .identifier = text(bus.Identifier)};
}

// The station's family is asked first; decoder type Loconet counts only when none of the three
// families matches, which includes a bus without a station. In the CAN family the decoder type
// picks one box, three or none beside the identifier.
SensorBusExtras SensorBusModel::Extras(int b) const {
    const SensorBus& bus = copy_[b];
    const int family = bus.Source >= 0 ? stationFamily_(bus.Source) : FAMILY_NONE;
    SensorBusExtras extras;
    const auto show = [&](const char* caption, bool middleAndRight) {
        extras.caption = caption;
        extras.label = extras.left = true;
        extras.middle = extras.right = middleAndRight;
    };
    if (family == FAMILY_HSI88) {
        show("LDT-HSI Anschluss (li-mi-re):", true);
    } else if (family == FAMILY_UCON) {
        show("uCON S88 Anschluss (li-mi-re):", true);
    } else if (family == FAMILY_MAERKLIN_CAN) {
        extras.identifier = true;
        if (bus.DecoderType == 0) show("S88 Dekoder am S88 Bus:", false);
        if (bus.DecoderType == L88Type) show("L88 Offset Bus (1-2-3)", true);
    } else if (bus.DecoderType == LoconetType) {
        show("Reportadresse:", false);
    }
    return extras;
}

std::variant<SensorBus, Refusal> SensorBusModel::Read(int b, const SensorBusPanel& panel) const {
    SensorBus bus = copy_[b];
    bus.Source = static_cast<int16_t>(panel.station);
    bus.DecoderType = static_cast<int16_t>(panel.type);
    bus.BitsPerDecoder = panel.sixteenBit ? 16 : 8;
    const int d = DecoderFactor(panel.sixteenBit, panel.type);
    PanelReader reader(b);
    // Read before the decoders because it limits them. Empty, 0 and 1 give byte 0; 17 and 24 both
    // give byte 2.
    const int firstContact =
        reader.Positive(panel.firstContact, "edStartmelder", "Startmelder", SensorCount);
    // A first contact off a byte boundary starts the bus at the byte it lies in.
    bus.FirstByte = static_cast<int16_t>(firstContact >= 2 ? (firstContact - 1) / ContactStep : 0);
    // Dividing this room by d rounds down, so 5 free bytes admit two 16-bit decoders and the
    // product stays within the room.
    const int roomLeft = MELD::ByteCount - bus.FirstByte;
    bus.ByteCount = static_cast<int16_t>(
        d * reader.Positive(panel.decoders, "edAantalUnits", "Zahl der Meldedekoder", roomLeft / d));
    const int address = reader.Positive(panel.startAddress, "edStartadres",
                                        "Startadresse 1. Dekoder", Largest16Bit);
    // A Loconet address is typed in contacts and stored in steps of eight: 100 is stored as 12 and
    // shown again as 96.
    bus.StartAddress = static_cast<int16_t>(panel.type == LoconetType ? address / ContactStep
                                                                      : address);
    // The caption comes from the copy, not from the panel passed in, so it fits only while
    // ChooseStation and ChooseType keep the copy in step with the lists.
    const std::string extra = Extras(b).caption;
    const int strand = MELD::ByteCount / d;
    bus.HsiLeft = static_cast<int16_t>(d * reader.Positive(panel.left, "edLinks", extra + " links", strand));
    bus.HsiMiddle =
        static_cast<int16_t>(d * reader.Positive(panel.middle, "edMidden", extra + " Mitte", strand));
    bus.HsiRight =
        static_cast<int16_t>(d * reader.Positive(panel.right, "edRechts", extra + " rechts", strand));
    bus.Identifier = static_cast<int16_t>(
        reader.Positive(panel.identifier, "edKennung", "Kennung", Largest16Bit));
    if (reader.Result()) return *reader.Result();
    return bus;
}

Validation SensorBusModel::Validate(const SensorBusPanels& panels) const {
    std::array<SensorBus, MELD::StationBusCount> buses;
    for (int b = 0; b < MELD::StationBusCount; ++b) {
        auto read = Read(b, panels[b]);
        if (auto* refusal = std::get_if<Refusal>(&read)) return *refusal;
        buses[b] = std::get<SensorBus>(read);
    }
    const SensorBus& one = buses[0];
    const SensorBus& two = buses[1];
    // A bus without a station or without decoders occupies nothing and cannot overlap.
    const bool bothRead = one.Source >= 0 && two.Source >= 0 && one.ByteCount > 0 &&
                          two.ByteCount > 0;
    // Ends are exclusive, so buses may touch: with bus 1 on sensors 0 to 31, a first contact of 33
    // starts at 32 and passes, while 25 starts at 24 and is refused.
    if (bothRead && FirstSensor(one) < EndSensor(two) && FirstSensor(two) < EndSensor(one)) {
        return Refusal{"edStartmelder2", "Startmelder (Meldbus 2)",
                       "nicht in den Meldern " + Range(FirstSensor(one) + 1, EndSensor(one)) +
                           " von Meldbus 1"};
    }
    return std::nullopt;
}

Validation SensorBusModel::Apply(const SensorBusPanels& panels) {
    if (Validation refusal = Validate(panels)) return refusal;
    // Validate hands back no buses, so the panels are read again; the copy has not changed since,
    // so each Read yields a bus and std::get does not throw.
    std::array<SensorBus, MELD::StationBusCount> buses;
    for (int b = 0; b < MELD::StationBusCount; ++b)
        buses[b] = std::get<SensorBus>(Read(b, panels[b]));
    sensors_.SetStationBuses(buses);
    copy_ = buses;
    return std::nullopt;
}

std::variant<int, Refusal, SensorBusModel::ContactMessage> SensorBusModel::ReadContact(
    const std::string& text) {
    constexpr int NotEightMessage = 48;
    // ReadWhole takes empty text as 0, a multiple of 8, which would end in the range refusal;
    // testing for blanks first gives an empty box the message instead.
    const size_t from = text.find_first_not_of(' ');
    const std::optional<long long> contact =
        from == std::string::npos ? std::nullopt : ReadWhole(text);
    if (!contact || *contact % ContactStep != 0) return ContactMessage{NotEightMessage};
    const int last = SensorCount - ContactStep;
    // 12 has already got the message; 0 and -8 get the range, and 16 passes as sensor 15.
    if (*contact < ContactStep || *contact > last)
        return Refusal{"edContact", "Nach Kontakt", Range(ContactStep, last)};
    return static_cast<int>(*contact) - 1;
}

Validation SensorBusModel::Insert(int first, int count) {
    // The store answers with the reference that stands in the way, or with nothing once the
    // contacts are in.
    const std::optional<SensorReference> blocking = sensors_.ShiftSensorsAfterInsert(first, count);
    if (!blocking) return std::nullopt;
    return Refusal{"edContact", "Nach Kontakt",
                   blocking->place + " nutzt Melder " + std::to_string(blocking->sensor + 1) +
                       ", der hinter Melder " + std::to_string(SensorCount) + " käme"};
}

std::vector<SensorReference> SensorBusModel::Remove(int first, int count) {
    return sensors_.ShiftSensorsAfterRemove(first, count);
}
