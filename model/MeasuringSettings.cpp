/*
 * Stores the speed-measuring settings in two forms: a padded 40-byte memory image and an unpadded
 * section of the layout file. Reading is staged: the section goes into a copy, is checked, and
 * only the returned step replaces the live record. The three measuring sensors are also listed and
 * renumbered here when sensors are inserted or removed.
 */
#include "model/MeasuringSettings.h"

#include <cstring>

#include "model/LayoutNumbers.h"
#include "platform/BinaryFile.h"

MeasuringSettingsRecord MeasuringSettings;

namespace {

constexpr int OldestLayoutVersion = 30;
constexpr int FirstSectionVersion = 103;
constexpr int SpareWords = 5;

// Sensor numbers are 0-based, so SensorCount itself is already refused; -1 means no sensor.
bool IsSensorOrNone(int16_t sensor) {
    return sensor >= -1 && sensor < SensorCount;
}

}  // namespace

// Field order and padding must follow the struct. The fields up to MainTrack take 13 bytes, so 3
// zeros bring PulseFactor to offset 16; the last flag ends at 39 and one zero completes 40. With
// fewer bytes the copy at the end would read past the writer's buffer.
std::array<uint8_t, MeasuringSettingsRecord::ImageSize> MeasuringSettingsRecord::Image() const {
    BinaryWriter out;
    out.Write(CommandStation);
    out.Write(PulseSensor);
    out.Write(MillimetresPerPulse);
    out.Write(Method);
    out.Write(CvNumber);
    out.Write(MainTrack);
    out.WriteZeros(3);  // the double aligns to 8
    out.Write(PulseFactor);
    out.Write(MaximumSpeed);
    out.Write(Tolerance);
    out.Write(LeftSensor);
    out.Write(MiddleSensor);
    out.Write(RightSensor);
    out.Write(StretchLength);
    out.Write(MiddleOccupied);
    out.Write(EndReached);
    out.Write(RightFirst);
    out.WriteZeros(1);  // the record's size is a multiple of 8
    std::array<uint8_t, ImageSize> image{};
    std::memcpy(image.data(), out.Bytes().data(), ImageSize);
    return image;
}

void RenumberMeasuringSensors(MeasuringSettingsRecord& settings, int first, int count,
                              bool inserted) {
    for (int16_t* sensor : {&settings.LeftSensor, &settings.MiddleSensor, &settings.RightSensor})
        RenumberSensor(*sensor, first, count, inserted);
}

void ListMeasuringSensors(const MeasuringSettingsRecord& settings,
                          std::vector<SensorReference>& references) {
    for (int16_t sensor : {settings.LeftSensor, settings.MiddleSensor, settings.RightSensor}) {
        if (sensor >= 0) references.push_back({"Geschwindigkeitsmessung", sensor});
    }
}

CommitStep StageMeasuringSettings(MeasuringSettingsRecord& settings, BinaryReader& in,
                                  int layoutVersion) {
    // The empty step means failure; the do-nothing step below means success with the settings
    // kept.
    if (layoutVersion < OldestLayoutVersion) return {};
    if (layoutVersion < FirstSectionVersion) return [] {};
    // Starting from the current record gives the run-time flags, which the section lacks, their
    // present values.
    MeasuringSettingsRecord read = settings;
    if (!in.Read(read.CommandStation) || !in.Read(read.PulseSensor) ||
        !in.Read(read.MillimetresPerPulse) || !in.Read(read.Method) || !in.Read(read.CvNumber) ||
        !in.Read(read.MainTrack) || !in.Read(read.PulseFactor) || !in.Read(read.MaximumSpeed) ||
        !in.Read(read.Tolerance) || !in.Read(read.LeftSensor) || !in.Read(read.MiddleSensor) ||
        !in.Read(read.RightSensor) || !in.Read(read.StretchLength) || !in.Skip(2 * SpareWords))
        return {};
    // MainTrack is unsigned, so its upper bound is enough.
    const bool valid = read.CommandStation >= -1 && read.CommandStation <= 3 &&
                       read.PulseSensor >= 0 && read.PulseSensor <= 2 && read.Method >= 0 &&
                       read.Method <= 2 && read.MainTrack <= 1 && IsSensorOrNone(read.LeftSensor) &&
                       IsSensorOrNone(read.MiddleSensor) && IsSensorOrNone(read.RightSensor);
    if (!valid) {
        in.Fail();
        return {};
    }
    return [&settings, read] { settings = read; };
}

// The order must match the reads in StageMeasuringSettings: 33 bytes of fields, then 10 spare
// bytes.
void WriteMeasuringSettings(const MeasuringSettingsRecord& settings, BinaryWriter& out) {
    out.Write(settings.CommandStation);
    out.Write(settings.PulseSensor);
    out.Write(settings.MillimetresPerPulse);
    out.Write(settings.Method);
    out.Write(settings.CvNumber);
    out.Write(settings.MainTrack);
    out.Write(settings.PulseFactor);
    out.Write(settings.MaximumSpeed);
    out.Write(settings.Tolerance);
    out.Write(settings.LeftSensor);
    out.Write(settings.MiddleSensor);
    out.Write(settings.RightSensor);
    out.Write(settings.StretchLength);
    out.WriteZeros(2 * SpareWords);
}
