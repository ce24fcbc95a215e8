#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The LS Digital uCon modules' UDP protocol: a command is a datagram whose first byte names it;
// an answer starts with its type (21 answer, 3F error, 90 booster report), then the command,
// a count or parameter, and data. Pure functions over bytes.

namespace ucon {

constexpr uint16_t DevicePort = 11082;
constexpr int MaxListEntries = 64;
constexpr std::size_t MaxTextLength = 16;

enum class DeviceKind : uint8_t { Unknown = 0, S88Master = 1, Manager = 2 };

std::vector<uint8_t> IdentificationCommand();
std::vector<uint8_t> S88ConfigurationCommand(int left, int middle, int right);
std::vector<uint8_t> S88ReadCommand();
std::vector<uint8_t> PowerCommand(DeviceKind kind, bool on);
std::vector<uint8_t> ManagerStartCommand();
std::vector<uint8_t> ListCommand(bool boosters);
std::vector<uint8_t> BoosterValuesCommand();
std::vector<uint8_t> BoosterOutputsCommand(int address, bool outputA, bool outputB);
// H L = the model scale × 10.
std::vector<uint8_t> RailSpeedConfigurationCommand(int module, int scale);
// At most the first 16 characters.
std::vector<uint8_t> ModuleTextCommand(int module, const std::string& text);

// A booster's voltage in volts and a current in mA, from the raw values.
double BoosterVolts(int value);
int BoosterMilliamps(int value);

// One answer as the driver applies it.
struct Answer {
    enum class Kind {
        Ack,             // 21 00 and every other answer that only acknowledges
        Identification,  // 21 0F: Device, Version
        S88Data,         // 21 30: Entries (module, byte A, byte B)
        ChangedInputs,   // 21 31: Entries (module, input, state)
        BoosterState,    // 21 90: Address, State
        List,            // 21 91: Entries (address, state high, state low), Count
        BoosterValues,   // 21 92: Values (address, voltage, current A, current B)
        RailSpeed,       // 21 9D: Address (module), Speed (0 none), Report
        BoosterReport,   // 90: Address, OutputA, OutputB
        Ignored,         // 21 32, 3F, a wrong length, an unknown type
    };
    Kind What = Kind::Ignored;
    DeviceKind Device = DeviceKind::Unknown;
    int Version = 0;
    int Address = 0;
    int State = 0;
    int OutputA = 0;
    int OutputB = 0;
    int Speed = 0;
    bool Report = false;
    int Count = 0;
    std::vector<std::vector<uint8_t>> Entries;
};

Answer ParseAnswer(const uint8_t* data, std::size_t size);

// "µCon V1.2" for version 0x0102.
std::string VersionText(int version);
constexpr const char* VersionErrorText = "µCon error";
// The status a booster report tells: 3 a short circuit, 0 both off, 1 both on, else none (-1).
int BoosterReportStatus(int outputA, int outputB);

}  // namespace ucon
