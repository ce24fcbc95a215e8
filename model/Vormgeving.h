#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/Myfont.h"

class BinaryReader;
class BinaryWriter;

enum class PanelStyle : int16_t {
    Lorenz = 0,
    Siemens = 1,
    SpDrS60 = 2,
    Estw = 3,
    Domino = 4,
    Iltis = 5,
    Ebp = 6,
    Cfl = 7,
};
constexpr int PanelStyleCount = 8;

// The style names the editors list, by style number; slots 8 and 9 are empty.
extern const std::array<std::string, 10> PanelStyleNames;

// What is written beside turnouts and signals.
enum TurnoutNumberDisplayKind : uint8_t {
    ShowNothing = 0,
    ShowNumber = 1,
    ShowAddress = 2,
    ShowName = 3,
};

// How a panel is drawn: its style, fonts and display switches. One in the options, one per
// signal-box panel, one working copy per track window. GUI thread only.
class TVormgeving {
  public:
    TVormgeving();

    TMyFont NumberFont;
    TMyFont TrainNumberFont;
    // The train-number font turned to run upward, for vertical block labels. Never stored:
    // rebuilt from TrainNumberFont after it changes and after reading.
    TMyFont RotatedTrainNumberFont;
    uint8_t TurnoutNumberDisplay = ShowNumber;
    int16_t Style = static_cast<int16_t>(PanelStyle::Siemens);
    uint8_t AlwaysShowPosition = 1;
    uint8_t SbbSignals = 0;
    uint8_t EstwKeys = 0;

    bool operator==(const TVormgeving&) const = default;

    static void MakeRotatedFont(TMyFont& target, const TMyFont& source);

    void WriteToFile(BinaryWriter& out) const;
    // `version` is the containing file's: the switches after the position switch exist from
    // version 5 on. Returns false when a field could not be read.
    bool ReadFromFile(BinaryReader& in, int version);
};
