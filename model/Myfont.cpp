/*
 * Converts pixel heights to negative point sizes and stores a font as its counted name and four
 * fixed fields, read in the order written.
 */
#include "model/Myfont.h"

#include "platform/BinaryFile.h"

int32_t PointSizeForPixelHeight(int32_t pixels) {
    // 64 bits keep the product from overflowing. 16 pixels give (1152 + 48) / 96 = 12, answered as
    // -12.
    const int64_t product = static_cast<int64_t>(pixels) * 72;
    return -static_cast<int32_t>((product + 48) / 96);
}

void TMyFont::WriteToFile(BinaryWriter& out) const {
    out.WriteCountedText(Name, false);
    out.Write(Colour);
    out.Write(Size);
    out.Write(Style);
    out.Write(BackColour);
}

bool TMyFont::ReadFromFile(BinaryReader& in) {
    std::string name;
    if (!in.ReadCountedText(name, MaxNameLength, false)) return false;
    // The name is replaced only once it was read in full; a later failure leaves the fields
    // already read changed.
    Name = name;
    return in.Read(Colour) && in.Read(Size) && in.Read(Style) && in.Read(BackColour);
}
