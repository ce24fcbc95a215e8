#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/Vormgeving.h"

class BinaryReader;
class BinaryWriter;

// The cells of the track plan a panel shows: first and last column, first and last row,
// 0-based and inclusive.
struct PanelCellRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    bool operator==(const PanelCellRect&) const = default;
};

// One signal-box panel: a named part of the track plan shown on its own tab with its own
// appearance and zoom. An empty name means the panel is not in use. GUI thread.
struct TSeinhuis {
    static constexpr size_t NameField = 64;  // bytes on disk, the last one always zero

    std::string Name;
    // The panel's own index as decimal text; a window's tab finds its panel through it.
    std::string IndexText;
    TVormgeving Appearance;
    PanelCellRect CellRect;
    uint8_t Exclusive = 0;  // "Exclusiv": kept in the file, read by nothing else
    int16_t ZoomX = 100;
    int16_t ZoomY = 100;

    bool operator==(const TSeinhuis&) const = default;

    void WriteToFile(BinaryWriter& out) const;
    // `version` is the file's: the zoom exists from version 6 on. False for a short record or
    // one whose rectangle or zoom is out of range.
    bool ReadFromFile(BinaryReader& in, int version);
};

// The 25 signal-box panels of a layout and their file (".stw"). GUI thread.
class TSeinhuizen {
  public:
    static constexpr int PanelCount = 25;
    static constexpr int FileVersion = 6;
    // The largest plan the panel rectangle may cover, and the zoom range accepted on reading.
    static constexpr int PlanColumns = 200;
    static constexpr int PlanRows = 100;
    static constexpr int MinZoom = 10;
    static constexpr int MaxZoom = 1000;

    TSeinhuizen();

    std::array<TSeinhuis, PanelCount> Panels;
    int16_t Version = 0;  // of the file last read or written
    uint8_t Loaded = 0;   // a file was read

    // Writes the file with version 6 through a temporary file; false when it could not be
    // written, and then the old file is untouched.
    bool SaveToFile(const std::string& fileName);
    // Reads the whole file; on any failure (missing, short, bad version digits, a panel out
    // of range) the panels keep what they were and the result is false. A file that does not
    // begin with the header is read from its first byte as version 0.
    bool LoadFromFile(const std::string& fileName);

    void WriteFile(BinaryWriter& out);
    bool ReadFile(BinaryReader& in);
};

// The layout owner's store of panels; null while no layout owner exists.
extern TSeinhuizen* SignalBoxPanels;
