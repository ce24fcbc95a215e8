/*
 * Saves and loads the signal-box panels as one binary file: a fixed header carrying the version,
 * then every panel in index order. Writing and reading walk the same fields in the same order, so
 * a change to one needs the same change in the other. Loading works on copies at both levels, the
 * panel and the whole array, and replaces the live data only after the last check has passed.
 */
#include "model/Seinhuis.h"

#include <cstring>

#include "platform/BinaryFile.h"

TSeinhuizen* SignalBoxPanels = nullptr;

namespace {

constexpr char HeaderText[] = "STELLWERK";
constexpr size_t HeaderTextLength = sizeof(HeaderText) - 1;
// 9 letters + 2 digits + 4 zeros = 15 bytes.
constexpr size_t HeaderLength = 15;  // text, two version digits, then zeros

bool IsDigit(uint8_t byte) {
    return byte >= '0' && byte <= '9';
}

// Both ends are inclusive, so the highest Right is 199 and the highest Bottom 99. The default
// rectangle of zeros passes as a single cell, which lets unused panels load.
bool IsValidRect(const PanelCellRect& r) {
    return r.Left >= 0 && r.Left <= r.Right && r.Right < TSeinhuizen::PlanColumns && r.Top >= 0 &&
           r.Top <= r.Bottom && r.Bottom < TSeinhuizen::PlanRows;
}

bool IsValidZoom(int16_t zoom) {
    return zoom >= TSeinhuizen::MinZoom && zoom <= TSeinhuizen::MaxZoom;
}

}  // namespace

void TSeinhuis::WriteToFile(BinaryWriter& out) const {
    out.WriteFixedText(NameField, Name);
    out.Write(CellRect.Left);
    out.Write(CellRect.Top);
    out.Write(CellRect.Right);
    out.Write(CellRect.Bottom);
    out.Write(Exclusive);
    out.Write(ZoomX);
    out.Write(ZoomY);
    Appearance.WriteToFile(out);
}

bool TSeinhuis::ReadFromFile(BinaryReader& in, int version) {
    // Starting from a copy keeps IndexText, which the file doesn't hold.
    TSeinhuis read = *this;
    in.ReadFixedText(NameField, read.Name);
    in.Read(read.CellRect.Left);
    in.Read(read.CellRect.Top);
    in.Read(read.CellRect.Right);
    in.Read(read.CellRect.Bottom);
    in.Read(read.Exclusive);
    if (!in.Ok() || !IsValidRect(read.CellRect)) return in.Fail();
    if (version >= 6) {
        if (!in.Read(read.ZoomX) || !in.Read(read.ZoomY)) return false;
        if (!IsValidZoom(read.ZoomX) || !IsValidZoom(read.ZoomY)) return in.Fail();
    } else {
        // Older records have no zoom, so it is reset rather than left at the panel's previous
        // value.
        read.ZoomX = 100;
        read.ZoomY = 100;
    }
    if (!read.Appearance.ReadFromFile(in, version)) return false;
    *this = std::move(read);
    return true;
}

TSeinhuizen::TSeinhuizen() {
    for (int i = 0; i < PanelCount; ++i)
        Panels[i].IndexText = std::to_string(i);
}

void TSeinhuizen::WriteFile(BinaryWriter& out) {
    Version = FileVersion;
    out.WriteBytes(HeaderText, HeaderTextLength);
    out.Write(static_cast<uint8_t>('0' + Version / 10));
    out.Write(static_cast<uint8_t>('0' + Version % 10));
    // 15 - 9 - 2 leaves 4 zeros.
    out.WriteZeros(HeaderLength - HeaderTextLength - 2);
    for (const TSeinhuis& panel : Panels)
        panel.WriteToFile(out);
}

bool TSeinhuizen::ReadFile(BinaryReader& in) {
    uint8_t header[HeaderLength];
    // Even a file without the header text needs at least 15 bytes to get past here.
    if (!in.ReadBytes(header, HeaderLength)) return false;
    int version = 0;
    if (std::memcmp(header, HeaderText, HeaderTextLength) == 0) {
        const uint8_t tens = header[HeaderTextLength];
        const uint8_t units = header[HeaderTextLength + 1];
        if (!IsDigit(tens) || !IsDigit(units)) return false;
        // The digits '0' and '6' give 0 * 10 + 6 = 6.
        version = (tens - '0') * 10 + (units - '0');
    } else {
        in.Rewind();  // no header: the panels begin at the first byte
    }
    std::array<TSeinhuis, PanelCount> read = Panels;
    for (TSeinhuis& panel : read) {
        if (!panel.ReadFromFile(in, version)) return false;
    }
    Panels = std::move(read);
    Version = static_cast<int16_t>(version);
    Loaded = 1;
    return true;
}

bool TSeinhuizen::SaveToFile(const std::string& fileName) {
    BinaryWriter out;
    // WriteFile sets Version before the save is known to succeed, so a failed save puts the old
    // value back.
    const int16_t previous = Version;
    WriteFile(out);
    if (SaveFileReplacing(fileName, out.Bytes()).Ok()) return true;
    Version = previous;
    return false;
}

bool TSeinhuizen::LoadFromFile(const std::string& fileName) {
    std::vector<uint8_t> bytes;
    if (ReadWholeFile(fileName, bytes) != 0) return false;
    BinaryReader in(std::move(bytes));
    return ReadFile(in);
}
