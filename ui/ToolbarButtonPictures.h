/*
 * Ties each tool bar button to its picture file and its subject in one compile-time table. A
 * lookup starts from a button's object name and ends at the row that holds its file and its
 * ToolbarSubject. The enumerators and the rows stand in the same order, 27 of each, so a subject's
 * value is also the index of its row.
 */
#pragma once

#include <array>
#include <cstdint>

// The pictures of the main window's tool bar buttons in the symbol folder: one per button,
// found by the button's object name, drawn by the artwork generator with a transparent
// ground. The group keys, whose pictures follow the panel family, are in SymbolSheets.h.
enum class ToolbarSubject : uint8_t {
    // Values count up from 0 in the order written: Clock is 7, and row 7 of the table is sbKlok. A
    // subject added in the middle shifts those after it, so its row belongs at the same position.
    OpenFile,
    SaveFile,
    TrackWindow,
    Loco,
    Trains,
    LocoList,
    SignalBox,
    Clock,
    Turntable,
    ChooseSound,
    SensorMonitor,
    Messages,
    Edit,
    Stop,
    Go,
    Connect,
    PlaySound,
    Timetable,
    AutoTrain,
    Macro,
    Zoom,
    Settings,
    SelectTool,
    DrawTool,
    NumberTool,
    RouteTool,
    BlockTool,
};

struct ToolbarButtonPicture {
    // Both strings are literals that live as long as the program. Compare their text, since == on
    // two char pointers compares addresses.
    const char* button;  // the button's object name
    const char* file;
    ToolbarSubject subject;
};

constexpr int ToolbarButtonPictureSize = 24;
// The count is written out: a 28th row does not compile until it is raised, and a count too high
// leaves rows with null strings at the end.
constexpr std::array<ToolbarButtonPicture, 27> ToolbarButtonPictures = {{
    {"sbFileOpen", "symbol/tb_anlage_oeffnen.png", ToolbarSubject::OpenFile},
    {"sbFileSave", "symbol/tb_anlage_speichern.png", ToolbarSubject::SaveFile},
    {"sbRailplan", "symbol/tb_gleisbild.png", ToolbarSubject::TrackWindow},
    {"sbLok", "symbol/tb_lok.png", ToolbarSubject::Loco},
    {"sbTreinen", "symbol/tb_zuege.png", ToolbarSubject::Trains},
    {"sbLokLijst", "symbol/tb_lokliste.png", ToolbarSubject::LocoList},
    {"sbSeinhuis", "symbol/tb_stellwerk.png", ToolbarSubject::SignalBox},
    {"sbKlok", "symbol/tb_uhr.png", ToolbarSubject::Clock},
    {"sbDraaischijf", "symbol/tb_drehscheibe.png", ToolbarSubject::Turntable},
    {"sbGeluidEdit", "symbol/tb_geraeusch_waehlen.png", ToolbarSubject::ChooseSound},
    {"sbMeldmonitor", "symbol/tb_meldmonitor.png", ToolbarSubject::SensorMonitor},
    {"spMeldingen", "symbol/tb_meldungen.png", ToolbarSubject::Messages},
    {"sbEdit", "symbol/tb_bearbeiten.png", ToolbarSubject::Edit},
    {"sbStop", "symbol/tb_stop.png", ToolbarSubject::Stop},
    {"sbGo", "symbol/tb_go.png", ToolbarSubject::Go},
    {"sbConnectServer", "symbol/tb_verbinden.png", ToolbarSubject::Connect},
    {"sbGeluid", "symbol/tb_geraeusch_abspielen.png", ToolbarSubject::PlaySound},
    {"sbDienst", "symbol/tb_fahrplan.png", ToolbarSubject::Timetable},
    {"sbAutoTrein", "symbol/tb_autozug.png", ToolbarSubject::AutoTrain},
    {"sbMacro", "symbol/tb_makros.png", ToolbarSubject::Macro},
    {"btnVergroot", "symbol/tb_zoom.png", ToolbarSubject::Zoom},
    {"sbEigenschap", "symbol/tb_einstellungen.png", ToolbarSubject::Settings},
    {"sbEditWijs", "symbol/tb_element_anzeigen.png", ToolbarSubject::SelectTool},
    {"sbEditTeken", "symbol/tb_gleisbild_zeichnen.png", ToolbarSubject::DrawTool},
    {"sbEditNummer", "symbol/tb_nummer.png", ToolbarSubject::NumberTool},
    {"sbEditRijweg", "symbol/tb_fahrstrasse.png", ToolbarSubject::RouteTool},
    {"sbEditBlok", "symbol/tb_bloecke.png", ToolbarSubject::BlockTool},
}};
