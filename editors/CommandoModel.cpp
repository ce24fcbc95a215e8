/*
 * Turns a typed line into sensor changes in two stages. Parse works on the text alone and yields
 * nothing, a command or a refusal; Run acts on that result. Run asks about the network client only
 * after parsing, so ignored or unreadable text gets the same answer on a client as elsewhere.
 */
#include "editors/CommandoModel.h"

#include <utility>

#include "editors/TypedNumber.h"
#include "model/LayoutNumbers.h"
#include "model/Meld.h"

namespace {

const Refusal NoCommand{"edCmd", "Kommando", "M, Melder und Wert, zB M 34 1"};
const Refusal BadSensor{"edCmd", "Melder", "1 bis " + std::to_string(SensorCount) + " oder a"};
const Refusal BadValue{"edCmd", "Wert", "eine Zahl"};
const Refusal ServerOwnsSensors{"edCmd", "Kommando",
                                "im Netzwerk-Client meldet der Server die Melder"};

}  // namespace

CommandoModel::CommandoModel(MELD& sensors, std::function<bool()> networkClient)
    : sensors_(sensors), networkClient_(std::move(networkClient)) {}

CommandoModel::Parsed CommandoModel::Parse(const std::string& text) {
    if (text.empty()) return NoCommand;
    if (text.front() != 'M' && text.front() != 'm') return std::monostate{};
    // The sensor lies between "M " and the last blank, the value after it.
    const size_t lastBlank = text.find_last_of(' ');
    // In "M 34 1" the last blank is at index 4, so the sensor is the two characters from index 2.
    // In "M 1" it is at index 1, and the length lastBlank - 2 below would wrap around.
    if (lastBlank == std::string::npos || lastBlank < 2) return BadValue;
    const std::string_view sensorText = std::string_view(text).substr(2, lastBlank - 2);
    const std::string_view valueText = std::string_view(text).substr(lastBlank + 1, 2);
    SensorCommand command;
    int value = 0;
    if (!ReadWholeNumber(valueText, value)) return BadValue;
    command.on = value != 0;
    // The command still carries AllSensors here, its initial value.
    if (sensorText == "a" || sensorText == "A") return command;
    int number = 0;
    if (!ReadWholeNumber(sensorText, number) || number < 1 || number > SensorCount) return BadSensor;
    command.sensor = number - 1;
    return command;
}

Validation CommandoModel::Run(const std::string& text) {
    const Parsed parsed = Parse(text);
    if (const auto* refusal = std::get_if<Refusal>(&parsed)) return *refusal;
    const auto* command = std::get_if<SensorCommand>(&parsed);
    if (command == nullptr) return std::nullopt;
    if (networkClient_()) return ServerOwnsSensors;
    if (command->sensor != SensorCommand::AllSensors) {
        sensors_.SetSensorBit(command->sensor, command->on);
        return std::nullopt;
    }
    // Each byte holds eight sensors, so one value per byte switches them all.
    const uint8_t bits = command->on ? 0xFF : 0x00;
    for (int k = 0; k < MELD::ByteCount; ++k)
        sensors_.ProcessSensorByte(k, bits, true);
    return std::nullopt;
}
