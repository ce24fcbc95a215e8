#pragma once

#include <array>
#include <cstdint>
#include <string>

// The symbol sheets of the eight panel styles: which files exist, how each is cut into
// cells, and in which order they are loaded. The loader, the artwork generator and the
// contact-sheet tool all read this one table. No Qt here.

// What a sheet holds; the drawers ask for a sheet of a style by its role.
enum class SheetRole : uint8_t {
    Extra,            // text frames, connections, arrows, block labels, level crossings
    Aussentasten,     // auxiliary keys and counters
    Gleis,            // plain track in its states; sets the style's symbol size
    Weiche,           // turnout base symbols
    Weichefestleger,  // overlay of a turnout held by a route
    Weichesperr,      // overlay of a locked turnout
    Stellung,         // leg pictures laid over turnouts, signals and keys
    Laterne,          // lanterns: loaded, drawn by nothing
    Tasten,           // route keys and panel keys
    Signal,           // light signals
    Formsignal,       // semaphore signals
    SignalSpiel,      // second signal sheet of the Domino style (SBB signals)
    Merker,           // panel marker symbols
};
constexpr int SheetRoleCount = 13;

// Where a style keeps its sheets, and the cell size its artwork is drawn at. Every sheet of
// a style has this cell size; it is the style's symbol size.
struct SymbolStyleFiles {
    const char* folder;  // below the program's folder, with a trailing '/'
    const char* prefix;
    int cellWidth;
    int cellHeight;
};

constexpr std::array<SymbolStyleFiles, 8> SymbolStyles = {{
    {"symbol/", "91_l_", 36, 24},           // 0 "Lorenz (klein)"
    {"symbol/", "91_s_", 40, 28},           // 1 "Siemens (gross)"
    {"symbol/foto/", "91_f_", 120, 70},     // 2 "SpDrS60 Foto"
    {"symbol/", "91_e_", 38, 32},           // 3 "ESTW"
    {"symbol/Domino/", "91_id_", 32, 32},   // 4 "Integra Domino"
    {"symbol/Iltis/", "91_ilt_", 36, 32},   // 5 "SBB Iltis"
    {"symbol/NMBS-EBP/", "_ebp_", 38, 30},  // 6 "NMBS/SNCB EBP"
    {"symbol/CFL/", "91_cfl_", 240, 140},   // 7 "Siemens CFL"
}};

struct SymbolSheetEntry {
    int8_t style;
    SheetRole role;
    const char* name;  // the file name between the style's prefix and ".bmp"
    uint8_t columns;
    uint8_t rows;
    bool transparent;  // the colour of pixel (0, 0) is see-through
};

// The key colour of the transparent sheets (pixel (0, 0) of each holds it).
constexpr uint32_t SheetKeyColourRgb = 0xFF00FF;

constexpr int StaticStyleSheetCount = 42;  // styles 0 to 3
constexpr int PanelSheetCount = 36;        // styles 4 to 7

// Every sheet in load order: the static styles 0, 1, 3, 2, then styles 4, 5, 6, 7.
constexpr std::array<SymbolSheetEntry, StaticStyleSheetCount + PanelSheetCount> SymbolSheetTable = {
    {
        {0, SheetRole::Extra, "extra", 4, 18, false},
        {0, SheetRole::Aussentasten, "aussentasten", 4, 18, false},
        {0, SheetRole::Gleis, "gleis", 12, 9, false},
        {0, SheetRole::Weiche, "weiche", 4, 10, false},
        {0, SheetRole::Weichefestleger, "weichefestleger", 8, 10, true},
        {0, SheetRole::Weichesperr, "weichesperr", 8, 10, true},
        {0, SheetRole::Stellung, "stellung", 16, 2, true},
        {0, SheetRole::Laterne, "laterne", 4, 4, false},
        {0, SheetRole::Tasten, "tasten", 24, 2, false},
        {0, SheetRole::Signal, "signal", 25, 8, false},
        {0, SheetRole::Formsignal, "formsignal", 25, 8, false},

        {1, SheetRole::Extra, "extra", 4, 18, false},
        {1, SheetRole::Aussentasten, "aussentasten", 4, 18, false},
        {1, SheetRole::Gleis, "gleis", 12, 9, false},
        {1, SheetRole::Weiche, "weiche", 4, 10, false},
        {1, SheetRole::Weichefestleger, "weichefestleger", 8, 10, true},
        {1, SheetRole::Weichesperr, "weichesperr", 8, 10, true},
        {1, SheetRole::Stellung, "stellung", 16, 2, true},
        {1, SheetRole::Laterne, "laterne", 4, 4, false},
        {1, SheetRole::Tasten, "tasten", 24, 3, false},
        {1, SheetRole::Signal, "signal", 25, 8, false},
        {1, SheetRole::Formsignal, "formsignal", 25, 8, false},
        {1, SheetRole::Merker, "merker", 3, 6, false},

        {3, SheetRole::Extra, "extra", 4, 18, false},
        {3, SheetRole::Aussentasten, "aussentasten", 4, 9, false},
        {3, SheetRole::Gleis, "gleis", 16, 11, false},
        {3, SheetRole::Weiche, "weiche", 4, 10, false},
        {3, SheetRole::Weichefestleger, "weichefestleger", 16, 10, true},
        {3, SheetRole::Weichesperr, "weichesperr", 8, 10, true},
        {3, SheetRole::Stellung, "stellung", 24, 4, true},
        {3, SheetRole::Tasten, "tasten", 32, 2, false},
        {3, SheetRole::Signal, "signal", 25, 8, false},

        {2, SheetRole::Extra, "extra", 4, 18, false},
        {2, SheetRole::Aussentasten, "aussentasten", 4, 18, false},
        {2, SheetRole::Gleis, "gleis", 12, 9, false},
        {2, SheetRole::Weiche, "weiche", 4, 10, false},
        {2, SheetRole::Weichefestleger, "weichefestleger", 8, 10, true},
        {2, SheetRole::Weichesperr, "weichesperr", 8, 10, true},
        {2, SheetRole::Stellung, "stellung", 16, 2, true},
        {2, SheetRole::Tasten, "tasten", 24, 3, false},
        {2, SheetRole::Signal, "signal", 25, 8, false},
        {2, SheetRole::Merker, "merker", 3, 6, false},

        {4, SheetRole::Extra, "extra", 5, 18, false},
        {4, SheetRole::Aussentasten, "aussentasten", 4, 18, false},
        {4, SheetRole::Gleis, "gleis", 12, 9, false},
        {4, SheetRole::Weiche, "weiche", 4, 10, false},
        {4, SheetRole::Stellung, "stellung", 16, 2, true},
        {4, SheetRole::Tasten, "tasten", 24, 2, false},
        {4, SheetRole::Signal, "signal", 25, 12, false},
        {4, SheetRole::SignalSpiel, "signal_spiel", 25, 12, false},

        {5, SheetRole::Extra, "extra", 5, 18, false},
        {5, SheetRole::Aussentasten, "aussentasten", 4, 9, false},
        {5, SheetRole::Gleis, "gleis", 16, 11, false},
        {5, SheetRole::Weiche, "weiche", 4, 10, false},
        {5, SheetRole::Weichefestleger, "weichefestleger", 8, 10, true},
        {5, SheetRole::Weichesperr, "weichesperr", 4, 10, true},
        {5, SheetRole::Stellung, "stellung", 24, 6, true},
        {5, SheetRole::Tasten, "tasten", 32, 3, false},
        {5, SheetRole::Signal, "signal", 29, 8, false},

        {6, SheetRole::Gleis, "spoor", 16, 11, false},
        {6, SheetRole::Weiche, "wissel", 4, 10, false},
        {6, SheetRole::Tasten, "knoppen", 32, 2, false},
        {6, SheetRole::Extra, "extra", 4, 16, false},
        {6, SheetRole::Stellung, "stand", 24, 4, true},
        {6, SheetRole::Aussentasten, "funktietoetsen", 4, 9, false},
        {6, SheetRole::Signal, "sein", 25, 8, false},
        {6, SheetRole::Weichefestleger, "wisselvastmeld", 16, 10, true},
        {6, SheetRole::Weichesperr, "wisselspermeld", 4, 10, true},

        {7, SheetRole::Extra, "extra", 4, 18, false},
        {7, SheetRole::Aussentasten, "aussentasten", 4, 14, false},
        {7, SheetRole::Gleis, "gleis", 12, 9, false},
        {7, SheetRole::Weiche, "weiche", 4, 10, false},
        {7, SheetRole::Weichefestleger, "weichefestleger", 8, 10, true},
        {7, SheetRole::Weichesperr, "weichesperr", 8, 10, true},
        {7, SheetRole::Stellung, "stellung", 16, 2, true},
        {7, SheetRole::Tasten, "tasten", 24, 3, false},
        {7, SheetRole::Signal, "signal", 25, 8, false},
        {7, SheetRole::Merker, "merker", 3, 6, false},
    }};

// The sheet's file below the program's folder, e.g. "symbol/NMBS-EBP/_ebp_wisselvastmeld.bmp".
inline std::string SheetFileName(const SymbolSheetEntry& sheet) {
    const SymbolStyleFiles& files = SymbolStyles[sheet.style];
    return std::string(files.folder) + files.prefix + sheet.name + ".bmp";
}

// Where a signal's number is centred, by style and orientation 0 to 3, in symbol pixels from the
// cell's corner. The signal artwork is laid out around these points, so that no number covers
// a lamp.
constexpr std::array<std::array<std::array<int, 2>, 4>, 8> SignalLabelPoints = {{
    {{{9, 13}, {19, 6}, {29, 13}, {19, 21}}},
    {{{9, 13}, {19, 6}, {29, 13}, {19, 21}}},
    {{{36, 32}, {60, 13}, {82, 35}, {60, 59}}},
    {{{9, 13}, {19, 6}, {29, 13}, {19, 24}}},
    {{{24, 7}, {24, 24}, {9, 24}, {9, 6}}},
    {{{29, 19}, {13, 24}, {9, 13}, {24, 7}}},
    {{{29, 13}, {22, 24}, {9, 13}, {15, 7}}},
    {{{72, 65}, {120, 22}, {165, 71}, {120, 115}}},
}};
// The room kept free around a label point: a number of up to three digits in the default
// number font, with a pixel to spare.
constexpr int LabelHalfWidth = 10;
constexpr int LabelHalfHeight = 7;

// Beside each signal sheet the generator writes the lamps it drew: one line per lamp,
// "column row left top width height" in the cell's pixels.
inline std::string LampFileName(const SymbolSheetEntry& sheet) {
    std::string name = SheetFileName(sheet);
    return name.substr(0, name.size() - 4) + ".lamps";
}

// The loco windows' function-key pictures in the symbol folder: opaque, one row of cells
// (off and on for the two-cell ones).
struct FunctionKeyPicture {
    const char* file;
    uint8_t columns;
};
constexpr int FunctionKeyCellSize = 24;
constexpr std::array<FunctionKeyPicture, 12> FunctionKeyPictures = {{
    {"symbol/fn_licht.bmp", 2},
    {"symbol/fn_rauch.bmp", 2},
    {"symbol/fn_telex.bmp", 2},
    {"symbol/fn_sound.bmp", 2},
    {"symbol/fn_direkt.bmp", 1},
    {"symbol/fn_rangiergang.bmp", 1},
    {"symbol/fn_scheinwrf.bmp", 1},
    {"symbol/fn_fuehrerstandbel.bmp", 1},
    {"symbol/fn_glocke.bmp", 1},
    {"symbol/fn_signalhorn.bmp", 1},
    {"symbol/fn_lokpfiff.bmp", 1},
    {"symbol/fn_trillerpfeife.bmp", 1},
}};

// The drag cursors of the track windows, by the cursor numbers -34 to -37: pictures with
// alpha and the hot spot inside them.
struct DragCursorPicture {
    const char* file;
    int hotX;
    int hotY;
};
constexpr int DragCursorSize = 32;
constexpr std::array<DragCursorPicture, 4> DragCursorPictures = {{
    {"symbol/DragLok.png", 1, 1},      // -34 train number
    {"symbol/DragLokPlus.png", 1, 1},  // -35 train number, multiple traction
    {"symbol/DragWissel.png", 1, 1},   // -36 turnout number
    {"symbol/DragKap.png", 1, 1},      // -37 caps and markers
}};

// The pictures of the main window's group-key buttons, one per button and panel family: the
// German relay panels ("DB") and the Swiss ones of styles 4 and 5 ("SBB"), whose keys look
// different. Opaque, one cell each.
enum class GroupKeyButton : uint8_t { TurnoutGroup, SignalGroup, RouteHelp };
struct ToolbarPicture {
    const char* file;
    GroupKeyButton button;
    bool swiss;
};
constexpr int ToolbarPictureSize = 24;
constexpr std::array<ToolbarPicture, 6> ToolbarPictures = {{
    {"symbol/tb_wgt_db.png", GroupKeyButton::TurnoutGroup, false},   // imgWGTDB
    {"symbol/tb_sgt_db.png", GroupKeyButton::SignalGroup, false},    // imgSGTDB
    {"symbol/tb_fht_db.png", GroupKeyButton::RouteHelp, false},      // imgFHTDB
    {"symbol/tb_wgt_sbb.png", GroupKeyButton::TurnoutGroup, true},   // imgWGTSBB
    {"symbol/tb_sgt_sbb.png", GroupKeyButton::SignalGroup, true},    // imgSGTSBB
    {"symbol/tb_fht_sbb.png", GroupKeyButton::RouteHelp, true},      // imgFHTSBB
}};
