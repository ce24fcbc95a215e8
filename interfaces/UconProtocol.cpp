/*
 * Builds the command datagrams for the uCon modules as byte vectors and turns one received
 * datagram into one Answer. The functions keep no state and do no I/O; the caller moves the bytes.
 * ParseAnswer checks type, command and length in turn and leaves What at Ignored when one does not
 * fit, so a caller can switch on What alone. Booster readings stay raw in Entries until
 * BoosterVolts and BoosterMilliamps convert them.
 */
#include "interfaces/UconProtocol.h"

namespace ucon {

namespace {

constexpr uint8_t TypeAnswer = 0x21;
constexpr uint8_t TypeError = 0x3F;
constexpr uint8_t TypeBoosterReport = 0x90;
constexpr int S88MasterAnswer = 6;
constexpr int ManagerAnswer = 3;

// Out-of-range values wrap instead of failing: 256 is sent as 0, -1 as 255.
uint8_t Low(int value) {
    return static_cast<uint8_t>(value & 0xFF);
}

// The entries of `width` bytes from the fourth byte on: `count` of them, or as many as the
// datagram holds.
std::vector<std::vector<uint8_t>> Entries(const uint8_t* data, std::size_t size, int count,
                                          std::size_t width) {
    std::vector<std::vector<uint8_t>> entries;
    for (int e = 0; e < count; ++e) {
        const std::size_t at = 3 + width * static_cast<std::size_t>(e);
        // An entry cut off by the end of the datagram is left out whole, so each inner vector has
        // exactly `width` bytes. With width 3, a 10-byte datagram gives two entries even if
        // `count` is 5.
        if (at + width > size) break;
        entries.emplace_back(data + at, data + at + width);
    }
    return entries;
}

}  // namespace

std::vector<uint8_t> IdentificationCommand() { return {0x0F}; }

std::vector<uint8_t> S88ConfigurationCommand(int left, int middle, int right) {
    return {0x34, 0xAA, 0x55, Low(left), Low(middle), Low(right), 0, 0, 0, 0, 0};
}

std::vector<uint8_t> S88ReadCommand() { return {0x30}; }

std::vector<uint8_t> PowerCommand(DeviceKind kind, bool on) {
    const uint8_t state = on ? 1 : 0;
    // Only a Manager gets the three-byte form; Unknown gets the same two bytes as an S88 master.
    if (kind == DeviceKind::Manager) return {0x9C, 0xFF, state};
    return {0x00, state};
}

std::vector<uint8_t> ManagerStartCommand() { return {0x9A, 0x00}; }

std::vector<uint8_t> ListCommand(bool boosters) {
    return {0x91, 0xFF, static_cast<uint8_t>(boosters ? 1 : 2)};
}

std::vector<uint8_t> BoosterValuesCommand() { return {0x92, 0xFF}; }

std::vector<uint8_t> BoosterOutputsCommand(int address, bool outputA, bool outputB) {
    return {0x90, Low(address), static_cast<uint8_t>(outputA ? 1 : 0),
            static_cast<uint8_t>(outputB ? 1 : 0)};
}

std::vector<uint8_t> RailSpeedConfigurationCommand(int module, int scale) {
    // High byte first: scale 87 gives 870 = 0x0366, sent as 03 66.
    const int tenths = scale * 10;
    return {0x9B, Low(module), Low(tenths >> 8), Low(tenths), 0, 0, 0};
}

std::vector<uint8_t> ModuleTextCommand(int module, const std::string& text) {
    const std::string shown = text.substr(0, MaxTextLength);
    // The vector starts zeroed, which leaves byte 2 at 0.
    std::vector<uint8_t> bytes(4 + shown.size());
    bytes[0] = 0x9F;
    bytes[1] = Low(module);
    bytes[3] = static_cast<uint8_t>(shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) bytes[4 + i] = static_cast<uint8_t>(shown[i]);
    return bytes;
}

// Linear around raw 98 = 12 V, with 48 raw steps to 5 V: 146 gives 17 V.
double BoosterVolts(int value) { return (value - 98) * 5.0 / 48.0 + 12.0; }

int BoosterMilliamps(int value) { return value * 20; }

Answer ParseAnswer(const uint8_t* data, std::size_t size) {
    Answer answer;
    if (size < 2) return answer;
    const std::size_t n = size;
    if (data[0] == TypeBoosterReport) {
        if (n != 4) return answer;
        answer.What = Answer::Kind::BoosterReport;
        answer.Address = data[1];
        answer.OutputA = data[2];
        answer.OutputB = data[3];
        return answer;
    }
    if (data[0] == TypeError || data[0] != TypeAnswer) return answer;
    const uint8_t command = data[1];
    if (command == 0x00) {
        answer.What = Answer::Kind::Ack;
        return answer;
    }
    // Must stand before the length check below, which would turn a two-byte 0x32 answer into an
    // Ack.
    if (command == 0x32) return answer;
    if (n < 3) {
        answer.What = Answer::Kind::Ack;
        return answer;
    }
    const int c = data[2];
    switch (command) {
        case 0x0F:
            if (n != 5 || (c != S88MasterAnswer && c != ManagerAnswer)) return answer;
            answer.What = Answer::Kind::Identification;
            answer.Device = c == S88MasterAnswer ? DeviceKind::S88Master : DeviceKind::Manager;
            answer.Version = data[3] * 256 + data[4];
            return answer;
        case 0x30:
        case 0x31:
            // The count must account for the whole datagram: two entries need 3 * 2 + 3 = 9 bytes,
            // none needs 3.
            if (n != static_cast<std::size_t>(3 * c + 3)) return answer;
            answer.What = command == 0x30 ? Answer::Kind::S88Data : Answer::Kind::ChangedInputs;
            answer.Entries = Entries(data, n, c, 3);
            return answer;
        case 0x90:
            if (n != 5) return answer;
            answer.What = Answer::Kind::BoosterState;
            answer.Address = c;
            answer.State = data[3] * 256 + data[4];
            return answer;
        case 0x91:
            answer.What = Answer::Kind::List;
            // Count keeps the number the device gave, while Entries stops at MaxListEntries or at
            // the end of the datagram, so Count is no bound for indexing Entries.
            answer.Count = c;
            answer.Entries = Entries(data, n, std::min(c, MaxListEntries), 3);
            return answer;
        case 0x92:
            answer.What = Answer::Kind::BoosterValues;
            answer.Entries = Entries(data, n, std::min(c, MaxListEntries), 4);
            return answer;
        case 0x9D:
            if (n != 10) return answer;
            answer.What = Answer::Kind::RailSpeed;
            answer.Address = c;
            if (data[3] == 1) answer.Speed = data[4] * 256 + data[5];
            answer.Report = data[6] == 0 && data[7] == 1;
            return answer;
        default:
            answer.What = Answer::Kind::Ack;
            return answer;
    }
}

std::string VersionText(int version) {
    return "µCon V" + std::to_string(version / 256) + "." + std::to_string(version % 256);
}

int BoosterReportStatus(int outputA, int outputB) {
    // A 2 on either output outranks the other's state, so it is tested first. One output on and
    // one off gives -1.
    if (outputA == 2 || outputB == 2) return 3;
    if (outputA == 0 && outputB == 0) return 0;
    if (outputA == 1 && outputB == 1) return 1;
    return -1;
}

}  // namespace ucon
