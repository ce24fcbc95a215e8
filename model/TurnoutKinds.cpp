/*
 * Translates the numeric codes of accessory kinds, positions and protocols into display texts and
 * position counts. A kind's code is looked up in the type table by FindRow, and the row found
 * gives the name, the number of positions and the label codes, which in turn index the label
 * texts. So the order of the label texts is fixed by the numbers in the table: Weiche lists 5 and
 * 4, which makes its position 0 "Gerade" and its position 1 "Gebogen".
 */
#include "model/TurnoutKinds.h"

const std::array<const char*, PositionLabelCount> PositionLabel = {
    "(unbenutzt)",
    "Hp0",
    "Hp1",
    "Hp2",
    "Gebogen",
    "Gerade",
    "Rechts",
    "Gerade(2)",
    "Gebogen(2)",
    "Vr0",
    "Vr1",
    "Vr2",
    "Sh0",
    "Sh1",
    "Stellung 1",
    "Stellung 2",
    "Stellung 3",
    "Stellung 4",
    "Grundstellung:",
    "Gleiche Stellung wie:",
    "Abhängig von:",
    "Steht bei Signal:",
    "Pulsdauer (ms):",
    "Abbildung:",
    "frei:",
    "aus",
    "ein",
    "Zs1",
    "Halt",
    "Fahrt (FB1)",
    "40 kmh (FB2:",
    "60 kmh (FB3)",
    "90 kmh (FB5)",
    "Kurzfahrt (FB6)",
    "Besetztes Gleis",
    "Fahrt",
    "Vorsicht",
    "Bü in Gleis oben:",
    "Bü in Gleis unten:",
    "Öffnen",
    "Schließen",
    "Vmax bei Abzweig",
    "kmh",
};

// The "Zs1" label of the main signals with a substitute aspect stands for address slot 7, not
// for the position at which it is listed.
const std::array<TurnoutTypeRow, TurnoutTypeTable::RowCount> TurnoutTypeTable::Rows = {{
    {"(kein)", TURNOUT_NONE, 0, {}},
    {"Weiche", TURNOUT_SIMPLE, 2, {5, 4}},
    {"3 Wegweiche", TURNOUT_THREE_WAY, 3, {5, 4, 6}},
    {"Kreuzungsweiche 2 Spulen", TURNOUT_SLIP_TWO_COILS, 4, {5, 4, 8, 7}},
    {"Kreuzungsweiche 4 Spulen", TURNOUT_SLIP_FOUR_COILS, 4, {5, 4, 8, 7}},
    {"Kreuzung", TURNOUT_CROSSING, 3, {24, 5, 7}},
    {"Entkupplungsgleis", TURNOUT_UNCOUPLER, 1, {26}},
    {"Bahnübergang", TURNOUT_LEVEL_CROSSING, 2, {39, 40}},
    {"Blocksignal (Hp0/Hp1)", TURNOUT_BLOCK_SIGNAL, 2, {1, 2}},
    {"Einfahrsignal (Hp0/Hp1/Hp2)", TURNOUT_ENTRY_SIGNAL, 4, {1, 2, 3, 27}},
    {"Ausfahrsignal (Hp0/Hp2)", TURNOUT_EXIT_SIGNAL_HP2, 4, {1, 2, 3, 27}},
    {"Ausfahrsignal (Hp0/Hp1/Hp2/Sh1)", TURNOUT_EXIT_SIGNAL_SH1, 5, {1, 2, 3, 13, 27}},
    {"Sperrsignal", TURNOUT_SPERRSIGNAL, 2, {12, 13}},
    {"Vorsignal", TURNOUT_DISTANT_SIGNAL, 3, {9, 10, 11}},
    {"Signal extra", TURNOUT_EXTRA_SIGNAL, 2, {1, 2}},
    {"SBB - Hauptsignal", TURNOUT_SBB_MAIN, 7, {28, 29, 30, 31, 32, 33, 34}},
    {"SBB - Zwergsignal", TURNOUT_SBB_DWARF, 3, {28, 35, 36}},
    {"SBB - Vorsignal", TURNOUT_SBB_DISTANT, 5, {28, 29, 30, 31, 32}},
    {"Magnetartikel", TURNOUT_ON_OFF, 2, {25, 26}},
    {"-eigene Definition-", TURNOUT_OWN_DEFINITION, 1, {14, 15, 16, 17}},
}};

const TurnoutTypeRow* TurnoutTypeTable::FindRow(int code) {
    // The rows are in list order, not code order, so a code cannot serve as an index: Kreuzung has
    // code 14 but is row 5.
    for (const TurnoutTypeRow& row : Rows) {
        if (row.Code == code) return &row;
    }
    return nullptr;
}

int TurnoutTypeTable::GetPositionCount(int code) {
    const TurnoutTypeRow* row = FindRow(code);
    return row ? row->Positions : 0;
}

std::string TurnoutTypeTable::GetName(int code) {
    const TurnoutTypeRow* row = FindRow(code);
    return row ? row->Name : "-";
}

void TurnoutTypeTable::ListPositionNames(int code, int ownCount, std::vector<std::string>& names) {
    names.clear();
    // The table row of an own definition counts a single position, so the number comes from the
    // caller; 0 or less leaves the list empty.
    if (code == TURNOUT_OWN_DEFINITION) {
        for (int p = 1; p <= ownCount; ++p)
            names.push_back("Stellung " + std::to_string(p));
        return;
    }
    const TurnoutTypeRow* row = FindRow(code);
    if (!row) return;
    // Stops at the row's position count, since the unused slots hold 0 and would add
    // "(unbenutzt)".
    for (int p = 0; p < row->Positions; ++p)
        names.push_back(PositionLabel[row->Labels[p]]);
}

const std::array<const char*, ProtocolNameCount> ProtocolNames = {
    "Motorola",        "DCC",           "Ecos",        "Selectrix", "CS2",
    "BiDiB Accessory", "BiDiB Zubehör", "BiDiB Makro",
};

std::string ProtocolName(int protocolField) {
    // The mask drops the higher bits and keeps the index from being negative: 0x0102 gives 2,
    // "Ecos", and -1 gives 255, "?".
    const int low = protocolField & 0xFF;
    return low < ProtocolNameCount ? ProtocolNames[low] : "?";
}
