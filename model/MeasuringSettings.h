#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/SensorListeners.h"
#include "platform/StagedRead.h"

class BinaryReader;
class BinaryWriter;

// The settings of the loco speed measuring, kept in one static record. The options file
// carries an image of the record's 40 bytes in memory order and never reads it back.
struct MeasuringSettingsRecord {
    int16_t CommandStation = -1;  // options slot 0..3; -1 the default loco station
    int16_t PulseSensor = 1;      // 0 "Bima", 1 "Märklin", 2 "Sonstiger"
    float MillimetresPerPulse = 1.0f;
    int16_t Method = 1;  // 0 "Strecke", 1 "CdB Tachomesser", 2 "µCon RailSpeed"
    int16_t CvNumber = 5;
    uint8_t MainTrack = 0;
    double PulseFactor = 0;
    int16_t MaximumSpeed = 140;
    int16_t Tolerance = 5;
    int16_t LeftSensor = -1;
    int16_t MiddleSensor = -1;
    int16_t RightSensor = -1;
    int16_t StretchLength = 0;
    uint8_t MiddleOccupied = 0;
    uint8_t EndReached = 0;
    uint8_t RightFirst = 0;

    static constexpr size_t ImageSize = 40;
    // The record as it lies in memory: natural alignment, little-endian, zero padding.
    std::array<uint8_t, ImageSize> Image() const;
};

extern MeasuringSettingsRecord MeasuringSettings;

// The three measuring sensors follow an insertion or removal of sensors after `first`.
void RenumberMeasuringSensors(MeasuringSettingsRecord& settings, int first, int count,
                              bool inserted);
void ListMeasuringSensors(const MeasuringSettingsRecord& settings,
                          std::vector<SensorReference>& references);

// The layout file's section of the settings (43 bytes). Layout versions up to 29 fail; before
// version 103 there is no section and the settings keep their values. A value out of range
// refuses the section and changes nothing. The run-time flags are not stored. The step writes
// into `settings`, which must outlive it.
CommitStep StageMeasuringSettings(MeasuringSettingsRecord& settings, BinaryReader& in,
                                  int layoutVersion);
inline bool ReadMeasuringSettings(MeasuringSettingsRecord& settings, BinaryReader& in,
                                  int layoutVersion) {
    return CommitStaged(StageMeasuringSettings(settings, in, layoutVersion));
}
void WriteMeasuringSettings(const MeasuringSettingsRecord& settings, BinaryWriter& out);
