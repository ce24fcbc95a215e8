/*
 * Carries option values between the stored record and the dialog's texts. Load takes private
 * copies and must run first; Texts formats the copies, and StoreTexts parses every text into
 * locals before it writes any of them back. Apply then puts the copies in place of the global
 * options and categories and writes the file. A table of number fields holds the range, step and
 * default each typed number is checked against. The free functions at the end serve the choice of
 * start-up files.
 */
#include "editors/OptiesModel.h"

#include <filesystem>
#include <string_view>
#include <tuple>

#include "editors/TypedNumber.h"
#include "interfaces/StationTypes.h"
#include "model/SerialPorts.h"

namespace {

// A number field: its control and caption, its range and the value an empty text takes.
struct NumberField {
    const char* control;
    const char* caption;
    // Both bounds belong to the range. They also have to fit the type the value is stored in,
    // because StoreTexts narrows it without another test.
    int lowest;
    int highest;
    int empty;
    // An accepted value is a multiple of this; 1 lets every whole number through, since value % 1
    // is 0.
    int step = 1;

    // Builds the refusal's range text from the same limits Read tests, so the two cannot drift
    // apart. Debounce gives "0 bis 25000 in Schritten von 100".
    Refusal Refuse() const {
        std::string allowed = std::to_string(lowest) + " bis " + std::to_string(highest);
        if (step > 1) allowed += " in Schritten von " + std::to_string(step);
        return {control, caption, allowed};
    }
};

const NumberField SensorPoll{"edMeldTijd", "Melder abfragen (ms)", 20, 10000, 200};
const NumberField SecondsPerMinute{"edSecPerMinuut", "Sek. pro Minute", 1, 3600, 60};
const NumberField DeparturePause{"edVertrekpause", "Basis Abfahrtspause (Sek)", 0, 3600, 0};
const NumberField ReversingChance{"edKansKeren", "Wahrscheinlichkeit für Wenden (%)", 0, 100,
                                  50};
// A scale of 0 would divide by zero in every speed conversion.
const NumberField Scale{"cbSchaal", "Baugrösse", 1, 1000, 87};
const NumberField TcpPort{"edTCPPort", "PC Netzwerk Port", 1, 65535, 10080};
const NumberField WebPort{"edWebIfPort", "Webinterface Port", 1, 65535, 80};
// The option holds units of 100 ms in a byte.
const NumberField Debounce{"edS88Filter", "Rückmelder Entprellungszeit (ms)", 0, 25000, 1000,
                           100};

constexpr int DebounceUnitMs = 100;
// Counted in bytes of the std::string, so a character that takes two bytes in UTF-8 uses up two
// places.
constexpr size_t LongestServerName = OPTIES::ServerNameWidth - 1;

// The field's value, or its refusal when the text is no whole number within its range.
Validation Read(const NumberField& field, const std::string& text, int& value) {
    // A blank text skips the range test below, so a field's default must itself lie within its
    // range and on its step.
    if (WithoutBlanks(text).empty()) {
        value = field.empty;
        return std::nullopt;
    }
    // The order matters: value is compared only after the text was read as a number. For Debounce,
    // 250 lies in the range but leaves 50 on division by 100 and is refused; 300 passes.
    if (!ReadWholeNumber(text, value) || value < field.lowest || value > field.highest ||
        value % field.step != 0)
        return field.Refuse();
    return std::nullopt;
}

}  // namespace

void OptiesModel::Load(const OPTIES& options, const TrainCategoryList& categories,
                       const std::string& layoutFile) {
    edited_ = options;
    categories_ = categories;
    // A reference into the copy: filling in the name leaves the caller's options as they were.
    std::string& locoFile = edited_.StartupFiles[LocoFile];
    if (locoFile.empty()) {
        // Only the last extension is replaced, and one is added where there is none:
        // "anlage.v2.dat" becomes "anlage.v2.lok", "anlage" becomes "anlage.lok". The folder is
        // kept.
        locoFile = layoutFile.empty()
                       ? std::string("Quorailix.lok")
                       : std::filesystem::path(layoutFile).replace_extension(".lok").string();
    }
}

OptionsTexts OptiesModel::Texts() const {
    OptionsTexts texts;
    texts.sensorPollMs = std::to_string(edited_.SensorPollMs);
    texts.secondsPerMinute = std::to_string(edited_.SecondsPerModelMinute);
    texts.departurePause = std::to_string(edited_.DeparturePause);
    texts.reversingChance = std::to_string(edited_.ReversingProbability);
    texts.scale = std::to_string(edited_.Scale);
    texts.tcpPort = std::to_string(edited_.NetworkTcpPort);
    // Port 0 is how the record says that the web interface is off. The "0" shown then is below
    // WebPort's lowest value, so switching the interface on needs a typed port, or an empty field
    // for 80.
    texts.webOn = edited_.WebInterfacePort >= 1;
    texts.webPort = texts.webOn ? std::to_string(edited_.WebInterfacePort) : "0";
    texts.debounceMs = std::to_string(edited_.SensorDebounce * DebounceUnitMs);
    texts.serverName = edited_.ServerName;
    // Row 0 shows category 1; category 0 has no row, hence the + 1 here and in StoreTexts.
    for (int row = 0; row < OptionsTexts::CategoryRows; ++row) {
        texts.categoryNames[static_cast<size_t>(row)] = categories_.GetName(row + 1);
        texts.passengerMarks[static_cast<size_t>(row)] =
            categories_.IsPassengerCategory(row + 1) ? "ja" : "";
    }
    return texts;
}

// Works in two phases: every check comes first and may return, then the assignments follow without
// a way out. A new check belongs before the first assignment, or a refusal would leave the copy
// half changed.
Validation OptiesModel::StoreTexts(const OptionsTexts& texts) {
    int poll = 0, seconds = 0, pause = 0, reversing = 0, scale = 0, tcp = 0, web = 0;
    int debounce = 0;
    // The order of this list decides which bad field is reported first. The tuples hold pointers,
    // so Read still writes to the locals although the entries are const.
    for (const auto& [field, text, value] :
         {std::tuple{&SensorPoll, &texts.sensorPollMs, &poll},
          {&SecondsPerMinute, &texts.secondsPerMinute, &seconds},
          {&DeparturePause, &texts.departurePause, &pause},
          {&ReversingChance, &texts.reversingChance, &reversing},
          {&Scale, &texts.scale, &scale},
          {&TcpPort, &texts.tcpPort, &tcp},
          {&Debounce, &texts.debounceMs, &debounce}}) {
        if (Validation refused = Read(*field, *text, *value)) return refused;
    }
    // With the interface off its text is not looked at, and web keeps the 0 that is stored as
    // "off".
    if (texts.webOn) {
        if (Validation refused = Read(WebPort, texts.webPort, web)) return refused;
    }
    if (texts.serverName.size() > LongestServerName)
        return Refusal{"edServernaam", "Server IP-adresse",
                       "höchstens " + std::to_string(LongestServerName) + " Zeichen"};
    // Unlike the numbers, an empty name has no default to fall back on.
    for (const std::string& name : texts.categoryNames) {
        if (name.empty() || name.size() > TrainCategoryList::MaxNameLength)
            return Refusal{"sgZuggattung", "Namen der Zuggattungen",
                           "1 bis " + std::to_string(TrainCategoryList::MaxNameLength) +
                               " Zeichen"};
    }

    edited_.SensorPollMs = static_cast<int16_t>(poll);
    edited_.SecondsPerModelMinute = static_cast<int16_t>(seconds);
    edited_.DeparturePause = static_cast<int16_t>(pause);
    edited_.ReversingProbability = static_cast<int16_t>(reversing);
    edited_.Scale = static_cast<int16_t>(scale);
    edited_.NetworkTcpPort = static_cast<uint16_t>(tcp);
    edited_.WebInterfacePort = static_cast<uint16_t>(web);
    // Divides without a remainder because Read insisted on steps of 100: 1000 ms is stored as 10,
    // and the highest, 25000 ms, as 250, which still fits the byte.
    edited_.SensorDebounce = static_cast<uint8_t>(debounce / DebounceUnitMs);
    edited_.ServerName = texts.serverName;
    for (int row = 0; row < OptionsTexts::CategoryRows; ++row) {
        const auto i = static_cast<size_t>(row);
        categories_.SetName(row + 1, texts.categoryNames[i]);
        categories_.SetPassengerFlag(row + 1, texts.passengerMarks[i] == "ja" ? 1 : 0);
    }
    return std::nullopt;
}

// The slot indexes the array unchecked, so it must be 0 to 3. The type is stored first, because
// HasSettings reads it back from the copy for the result.
bool OptiesModel::ChooseProduct(int slot, int typeId) {
    edited_.Slots[static_cast<size_t>(slot)].StationType = static_cast<int16_t>(typeId);
    if (slot == 0) {
        // The network product makes this instance a client of another one's layout; serving
        // stays as the user set it otherwise, so that a product choice never opens the layout
        // to the network.
        const bool client = StationTypes.GetFamily(static_cast<int16_t>(typeId)) ==
                            FAMILY_PC_NETWORK;
        // Set on each choice for the first slot, so changing from the network product to another
        // clears it again. The server role cleared below is not given back by that change.
        edited_.NetworkClient = client ? 1 : 0;
        if (client) edited_.NetworkServerRole = 0;
    }
    return HasSettings(slot);
}

bool OptiesModel::HasSettings(int slot) const {
    const ProtocolFamily family =
        StationTypes.GetFamily(edited_.Slots[static_cast<size_t>(slot)].StationType);
    return family != FAMILY_NONE && family != FAMILY_PC_NETWORK;
}

std::string OptiesModel::SlotLabel(int slot, const SerialPortMap& ports) const {
    if (!HasSettings(slot)) return "-";
    const StationSlot& record = edited_.Slots[static_cast<size_t>(slot)];
    // Reached only for products with settings; the network product has already returned "-" above,
    // so it never shows an address.
    if (StationTypes.IsNetworkDevice(record.StationType)) return record.IpAddress;
    const std::string device = ports.DevicePath(record.Port);
    return device.empty() ? OPTIES::PortText(record.Port) : device;
}

// Only these two count: a changed scale or poll time alone gives false, and the stations can stay.
bool OptiesModel::StationsChanged(const OPTIES& current) const {
    return edited_.Slots != current.Slots || edited_.RailComPort != current.RailComPort;
}

// Needs `apply` to have put the edited options into the global Options, because that object, not
// the copy, writes the file. StationsChanged is worked out as an argument, before `apply` runs;
// afterwards it would compare the new options with themselves.
bool OptiesModel::Apply(const ApplyChange& apply) const {
    TrainCategories = categories_;
    apply(edited_, StationsChanged(Options));
    return Options.WriteFile();
}

int OptiesModel::TypeIdOfName(const std::string& name) {
    // Going downwards, the later of two rows with the same name wins. Row 0 is not compared; its
    // place is taken by the 0 returned at the end.
    for (int row = StationTypes.GetCount() - 1; row >= 1; --row) {
        if (name == StationTypes.Row(row).Name) return StationTypes.Row(row).TypeId;
    }
    return 0;
}

int StartupFileFilter(StartupFile file) {
    switch (file) {
        case LayoutFile: return 1;
        case LocoFile: return 2;
        case SignalBoxFile: return 3;
        case MacroFile: return 4;
        case TimetableFile: return 5;
        case TrainFile: return 6;
    }
    // Reached only by a value outside the enumeration; it gets the layout filter.
    return 1;
}

// Works on the path text alone, after making both paths absolute, so links are not followed. With
// the folder /a/b, the file /a/c/x.lok becomes ../c/x.lok.
std::string StartupFileText(const std::string& chosen, bool relative,
                            const std::string& currentFolder) {
    const std::filesystem::path full = std::filesystem::absolute(chosen).lexically_normal();
    if (!relative) return full.string();
    const std::filesystem::path base =
        std::filesystem::absolute(currentFolder).lexically_normal();
    const std::filesystem::path path = full.lexically_relative(base);
    // There is no relative path between different roots, such as two drives on Windows; the full
    // path is kept then.
    return path.empty() ? full.string() : path.string();
}
