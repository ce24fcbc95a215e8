#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The kinds of accessory, by the code stored in a record's type field.
enum TurnoutKind : uint8_t {
    TURNOUT_NONE = 0,
    TURNOUT_SIMPLE = 1,            // "Weiche"
    TURNOUT_THREE_WAY = 2,         // "3 Wegweiche"
    TURNOUT_SLIP_TWO_COILS = 3,    // "Kreuzungsweiche 2 Spulen"
    TURNOUT_BLOCK_SIGNAL = 4,      // "Blocksignal (Hp0/Hp1)"
    TURNOUT_ENTRY_SIGNAL = 5,      // "Einfahrsignal (Hp0/Hp1/Hp2)"
    TURNOUT_UNCOUPLER = 6,         // "Entkupplungsgleis"
    TURNOUT_SPERRSIGNAL = 7,       // "Sperrsignal"
    TURNOUT_ON_OFF = 8,            // "Magnetartikel"
    TURNOUT_SLIP_FOUR_COILS = 9,   // "Kreuzungsweiche 4 Spulen"
    TURNOUT_DISTANT_SIGNAL = 10,   // "Vorsignal"
    TURNOUT_OWN_DEFINITION = 11,   // "-eigene Definition-"
    TURNOUT_EXIT_SIGNAL_HP2 = 12,  // "Ausfahrsignal (Hp0/Hp2)"
    TURNOUT_EXIT_SIGNAL_SH1 = 13,  // "Ausfahrsignal (Hp0/Hp1/Hp2/Sh1)"
    TURNOUT_CROSSING = 14,         // "Kreuzung"
    TURNOUT_LEVEL_CROSSING = 15,   // "Bahnübergang"
    TURNOUT_EXTRA_SIGNAL = 16,     // "Signal extra"
    TURNOUT_SBB_MAIN = 17,         // "SBB - Hauptsignal"
    TURNOUT_SBB_DWARF = 18,        // "SBB - Zwergsignal"
    TURNOUT_SBB_DISTANT = 19,      // "SBB - Vorsignal"
};

// Positions with a meaning of their own.
constexpr int PositionUnknown = 7;       // actual position: nothing reported since the reset
constexpr int PositionSubstitute = 7;    // a signal's requested position: the "Zs1" aspect
constexpr int PositionTrailed = 240;     // actual position of a trailed turnout
constexpr int PositionAnyProceed = 254;  // request: any proceed aspect, resolved when set
// Wanted aspects of the signal-aspect test: plain positions, and the classes of aspects.
constexpr int AspectStop = 0;
constexpr int AspectHp1 = 1;
constexpr int AspectShunting = 252;
constexpr int AspectRestricted = 253;
constexpr int AspectAnyProceed = PositionAnyProceed;

// The classes of kinds.
constexpr bool IsTurnoutKind(int code) {
    return code == TURNOUT_SIMPLE || code == TURNOUT_THREE_WAY || code == TURNOUT_SLIP_TWO_COILS ||
           code == TURNOUT_SLIP_FOUR_COILS;
}
constexpr bool IsMainSignalKind(int code) {
    return code == TURNOUT_BLOCK_SIGNAL || code == TURNOUT_ENTRY_SIGNAL ||
           code == TURNOUT_EXIT_SIGNAL_HP2 || code == TURNOUT_EXIT_SIGNAL_SH1 ||
           code == TURNOUT_SBB_MAIN;
}
constexpr bool IsDistantSignalKind(int code) {
    return code == TURNOUT_DISTANT_SIGNAL || code == TURNOUT_SBB_DISTANT;
}
constexpr bool IsShuntSignalKind(int code) {
    return code == TURNOUT_SPERRSIGNAL || code == TURNOUT_SBB_DWARF;
}
constexpr bool IsSignalKind(int code) {
    return IsMainSignalKind(code) || IsDistantSignalKind(code) || IsShuntSignalKind(code) ||
           code == TURNOUT_EXTRA_SIGNAL;
}
constexpr bool IsSbbSignalKind(int code) {
    return code == TURNOUT_SBB_MAIN || code == TURNOUT_SBB_DWARF || code == TURNOUT_SBB_DISTANT;
}
constexpr bool HasShuntAspectKind(int code) {
    return IsShuntSignalKind(code) || code == TURNOUT_EXIT_SIGNAL_SH1;
}

// The texts of the position labels and of the editor's fields, by label code 0 to 42.
constexpr int PositionLabelCount = 43;
extern const std::array<const char*, PositionLabelCount> PositionLabel;

// The type table: one row per kind, in the order of the editor's type list.
struct TurnoutTypeRow {
    static constexpr int LabelSlots = 10;
    const char* Name;
    uint8_t Code;
    uint8_t Positions;
    std::array<uint8_t, LabelSlots> Labels;  // label codes; unused slots 0
};

class TurnoutTypeTable {
  public:
    static constexpr int RowCount = 20;

    static int GetCount() { return RowCount; }
    static const TurnoutTypeRow& GetRow(int row) { return Rows[row]; }
    // The first row with the code; null when none has it.
    static const TurnoutTypeRow* FindRow(int code);
    // The positions of the first row with the code; 0 when no row has it.
    static int GetPositionCount(int code);
    // The name of the first row with the code; "-" when no row has it.
    static std::string GetName(int code);

    // One text per position: for an own definition "Stellung 1" to "Stellung <ownCount>",
    // else the labels of the row's positions; empty for a code no row has.
    static void ListPositionNames(int code, int ownCount, std::vector<std::string>& names);

  private:
    static const std::array<TurnoutTypeRow, RowCount> Rows;
};

// The names of the protocols in the low byte of an accessory's protocol field, 0 to 7.
constexpr int ProtocolNameCount = 8;
extern const std::array<const char*, ProtocolNameCount> ProtocolNames;
// The protocol name of a protocol field; "?" for an unknown low byte.
std::string ProtocolName(int protocolField);

// The protocols of the low byte that the command building treats specially.
constexpr int ProtocolMotorola = 0;
constexpr int ProtocolEcos = 2;
// The highest address a Motorola accessory decoder can be sent.
constexpr int MotorolaMaxAddress = 320;
