#pragma once

#include <cstdint>
#include <string>

class BinaryReader;
class BinaryWriter;

// A font as a description (face, size, style, colours); the windows turn it into a real font
// when they draw. Colours are Windows colour values: red in the low byte, then green, blue.

// A back colour of this value stands for the panel background of the style ("Tischhintergrund").
constexpr uint32_t PanelBackgroundMarker = 0xC0DCC1;

enum FontStyleBits : uint8_t {
    FontBold = 0x01,
    FontItalic = 0x02,
    FontUnderline = 0x04,
    FontStrikeOut = 0x08,
};

// The stored size of a font given by its pixel cell height: the negated point size at 96 pixels
// per inch, rounded to the nearest point.
int32_t PointSizeForPixelHeight(int32_t pixels);

struct TMyFont {
    std::string Name = "MS Sans Serif";
    uint32_t Colour = 0;
    // Points; negative when the font was given by its pixel cell height.
    int32_t Size = 8;
    uint8_t Style = 0;  // FontStyleBits
    // The text's angle in tenths of a degree, counter-clockwise; 900 runs upward. Not stored.
    int32_t Escapement = 0;
    uint32_t BackColour = 0;

    // The longest face name a font record may carry.
    static constexpr size_t MaxNameLength = 83;

    bool operator==(const TMyFont&) const = default;

    void WriteToFile(BinaryWriter& out) const;
    // Fields are taken as they are read; a failed read leaves the font partly read.
    bool ReadFromFile(BinaryReader& in);
};
