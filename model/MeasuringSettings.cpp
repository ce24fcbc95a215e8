#include "model/MeasuringSettings.h"

#include <cstring>

#include "platform/BinaryFile.h"

MeasuringSettingsRecord MeasuringSettings;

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
    for (int16_t* sensor : {&settings.LeftSensor, &settings.MiddleSensor, &settings.RightSensor}) {
        if (inserted && *sensor > first) {
            *sensor = static_cast<int16_t>(*sensor + count);
        } else if (!inserted && *sensor > first + count) {
            *sensor = static_cast<int16_t>(*sensor - count);
        }
    }
}
