#include "model/Vormgeving.h"

#include "platform/BinaryFile.h"

const std::array<std::string, 10> PanelStyleNames = {
    "Lorenz (klein)", "Siemens (gross)", "SpDrS60 Foto", "ESTW", "Integra Domino",
    "SBB Iltis",      "NMBS/SNCB EBP",   "Siemens CFL",  "",     "",
};

namespace {
constexpr int32_t RotatedEscapement = 900;
constexpr size_t TrailingReservedBytes = 31;
}  // namespace

TVormgeving::TVormgeving() {
    NumberFont.Name = "Arial";
    NumberFont.Size = PointSizeForPixelHeight(10);
    NumberFont.Colour = 0x800000;      // navy
    NumberFont.BackColour = 0xC0C0C0;  // silver
    TrainNumberFont.Name = "Arial";
    TrainNumberFont.Size = PointSizeForPixelHeight(20);
    TrainNumberFont.Colour = 0;
    TrainNumberFont.BackColour = 0xFFFFFF;
    MakeRotatedFont(RotatedTrainNumberFont, TrainNumberFont);
}

void TVormgeving::MakeRotatedFont(TMyFont& target, const TMyFont& source) {
    target = source;
    target.Escapement = RotatedEscapement;
}

void TVormgeving::WriteToFile(BinaryWriter& out) const {
    NumberFont.WriteToFile(out);
    TrainNumberFont.WriteToFile(out);
    out.Write(TurnoutNumberDisplay);
    out.Write(Style);
    out.Write(AlwaysShowPosition);
    out.Write(int16_t{0});  // reserved
    out.Write(SbbSignals);
    out.Write(EstwKeys);
    out.WriteZeros(TrailingReservedBytes);
}

bool TVormgeving::ReadFromFile(BinaryReader& in, int version) {
    // Read into a copy: a block that fails halfway leaves the fonts and their turned copy
    // as they were.
    TVormgeving read = *this;
    int16_t style = 0;
    int16_t reserved = 0;
    bool ok = read.NumberFont.ReadFromFile(in) && read.TrainNumberFont.ReadFromFile(in) &&
              in.Read(read.TurnoutNumberDisplay) && in.Read(style);
    // The style picks the symbol sheets; an unknown one cannot be drawn.
    if (ok && (style < 0 || style >= PanelStyleCount)) ok = in.Fail();
    read.Style = style;
    ok = ok && in.Read(read.AlwaysShowPosition) && in.Read(reserved);
    if (version < 5) {
        read.SbbSignals = 0;  // older files know no SBB signals; the ESTW keys keep their value
    } else {
        ok = ok && in.Read(read.SbbSignals) && in.Read(read.EstwKeys) &&
             in.Skip(TrailingReservedBytes);
    }
    if (!ok) return false;
    MakeRotatedFont(read.RotatedTrainNumberFont, read.TrainNumberFont);
    *this = std::move(read);
    return true;
}
