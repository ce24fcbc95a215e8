/*
 * Keeps one layout owner alive at a time and rebuilds it for each input, so that the global stores
 * start from a known state. EmptyLayout drops the old owner, empties the folder and resets the
 * settings kept outside the owner; FilledLayout does the same and then puts records into the
 * stores. FileSections pairs each section's writer with its reader, and these look up the globals
 * only when they run. One of the two layout functions must therefore have been called before a
 * section is written or read.
 */
#include "LayoutStores.h"

#include <filesystem>
#include <memory>

#include "interfaces/Td88.h"
#include "model/Baan.h"
#include "model/Blok.h"
#include "model/Hulptoets.h"
#include "model/Markers.h"
#include "model/MeasuringSettings.h"
#include "model/Meld.h"
#include "model/Opties.h"
#include "model/Rijweg.h"
#include "model/Tekst.h"
#include "model/TrackPlan.h"
#include "model/Wissel.h"
#include "operation/Autotrein.h"
#include "operation/Dienstregeling.h"
#include "operation/Draaischijf.h"
#include "operation/Geluid.h"
#include "operation/Klok.h"
#include "operation/Lok.h"
#include "operation/Prog.h"
#include "operation/Station.h"
#include "operation/Treinen.h"
#include "tests/support/FilledLayout.h"

namespace fuzz {

namespace {

// Something in every section of both files, and in the stores kept in files of their own.
void Fill() {
    // Runs first; the lines below add to what it leaves and overwrite the fields they name.
    FillLayoutSections();
    // The selection is not renewed with the layout owner, so EmptyLayout has to put it back to -1.
    Sounds->SetSelectedIndex(0);
    Td88Input->SetStartBit(64);
    // The time is in minutes after midnight: 8 * 60 + 15 = 495 for a quarter past eight.
    ModelClock->SetClockTime(8 * 60 + 15);

    // The record is used through a reference without a null test, so slot 0 must exist by now; the
    // same holds for train slot 2 below.
    LocoRecord& loco = *Locos->GetRecord(0);
    loco.Address = 3;
    loco.MaxSpeed = 160;
    loco.RunningTime = 3600;
    Locos->SetLocoName(0, "BR 01");
    TrainRecord& train = *Trains->GetRecord(2);
    train.Name = "IC 501";
    // Refers to loco record 0 filled above, as the timetable's Loco does below.
    train.Loco = 0;
    train.Length = 180;
    DIENSTTABEL table;
    table.TrainName = "IC 501";
    table.Loco = 0;
    table.Repeat = 60;
    // Has to agree with the number of rows filled in below, here Rows[0] and Rows[1].
    table.RowCount = 2;
    table.Rows[0] = {8 * 60 + 15, TT_BVK, 4, 60};
    // This row carries NoTime where the first has 495, so the filled table holds both a timed and
    // an untimed row.
    table.Rows[1] = {TABELREGEL::NoTime, TT_WSL, 11, 2};
    Timetable->SetTable(0, table);
    MacroRecord macro;
    // Only the first two lines are set; the others keep what a new MacroRecord holds.
    macro.Lines[0] = {MACRO_LOK, 1, 60, 0};
    macro.Lines[1] = {MACRO_WSL, 3, 1, 1};
    Macros->SetMacro(9, macro);
}

}  // namespace

// Each call destroys the owner that the previous call returned, so a reference kept from an
// earlier input must not be used again. The settings are reset before the new owner is made, so
// its constructor finds the defaults.
WINBAAN& EmptyLayout() {
    static std::unique_ptr<WINBAAN> layout;
    // Destroyed here and not by the assignment further down: make_unique would build the new owner
    // while the old one was still alive, and the old destructor would then run after the new
    // constructor, over the same globals.
    layout.reset();
    // Only the contents go; the folder itself must stay, because Folder() creates it once and
    // PutFile relies on it.
    for (const auto& entry : std::filesystem::directory_iterator(Folder()))
        std::filesystem::remove_all(entry.path());
    Options.SetDefaults();
    MeasuringSettings = MeasuringSettingsRecord();
    Markers = MarkerTable();
    layout = std::make_unique<WINBAAN>();
    Sounds->Clear();  // the sound list outlives the layout owner
    Sounds->SetSelectedIndex(-1);
    // The operating-hours file lies beside the loco file, so this name also decides where the
    // hours are read and written. It is set anew each time because the loco store comes with the
    // new owner.
    Locos->SetLocoFileName((Folder() / "Fuzz.lok").string());
    return *layout;
}

// Starts from EmptyLayout each time, so the records of one call do not pile up on those of the one
// before. The reference is to the same owner that EmptyLayout made.
WINBAAN& FilledLayout() {
    WINBAAN& layout = EmptyLayout();
    Fill();
    return layout;
}

// The order matters to PutStoreSeeds, which joins the layout sections in this order into a whole
// layout file; a new entry belongs where the file has its section. The names matter too, since
// they become the corpus folders and SmallSection looks for four of them.
const std::vector<NamedSection>& FileSections() {
    // Built once and kept, which works because the lambdas capture nothing: after EmptyLayout has
    // replaced the owner they reach the new stores. The loco reader returns 0 on success, so its
    // lambda compares with 0 to give the true for accepted that CheckSection expects.
    static const std::vector<NamedSection> sections = {
        {"layout_turnouts",
         {[](BinaryWriter& out) { Turnouts->WriteLayout(out); },
          [](BinaryReader& in, int v) { return Turnouts->ReadLayout(in, v); }},
         LayoutVersions},
        {"layout_routes",
         {[](BinaryWriter& out) { Routes->WriteLayoutSection(out); },
          [](BinaryReader& in, int v) { return Routes->ReadLayoutSection(in, v); }},
         LayoutVersions},
        {"layout_locos",
         {[](BinaryWriter& out) { Locos->WriteLocoFile(&out, ""); },
          [](BinaryReader& in, int v) { return Locos->ReadLocoFile(&in, v, "") == 0; }},
         LayoutVersions},
        {"layout_track_plan",
         {[](BinaryWriter& out) { TrackPlan->WriteLayoutSection(out); },
          [](BinaryReader& in, int v) { return TrackPlan->ReadLayoutSection(in, v); }},
         LayoutVersions},
        {"layout_sensors",
         {[](BinaryWriter& out) { Sensors->WriteLayout(out); },
          [](BinaryReader& in, int v) { return Sensors->ReadLayout(in, v); }},
         LayoutVersions},
        {"layout_texts",
         {[](BinaryWriter& out) { LayoutTexts->WriteLayoutSection(out); },
          [](BinaryReader& in, int v) { return LayoutTexts->ReadLayoutSection(in, v); }},
         LayoutVersions},
        {"layout_blocks",
         {[](BinaryWriter& out) { Blocks->WriteLayoutSection(out); },
          [](BinaryReader& in, int v) { return Blocks->ReadLayoutSection(in, v); }},
         LayoutVersions},
        {"layout_stations",
         {[](BinaryWriter& out) { ShadowStations->WriteLayoutSection(out); },
          [](BinaryReader& in, int v) { return ShadowStations->ReadLayoutSection(in, v); }},
         LayoutVersions},
        {"layout_sounds",
         {[](BinaryWriter& out) { Sounds->WriteSoundList(out); },
          [](BinaryReader& in, int v) { return Sounds->ReadSoundList(in, v); }},
         LayoutVersions},
        {"layout_turntable",
         {[](BinaryWriter& out) { Turntable->WriteLayoutSection(out); },
          [](BinaryReader& in, int v) { return Turntable->ReadLayoutSection(in, v); }},
         LayoutVersions},
        {"layout_aux_keys",
         {[](BinaryWriter& out) { AuxKeys->WriteLayout(out); },
          [](BinaryReader& in, int v) { return AuxKeys->ReadLayout(in, v); }},
         LayoutVersions},
        {"layout_td88",
         {[](BinaryWriter& out) { Td88Input->WriteLayoutSection(out); },
          [](BinaryReader& in, int v) { return Td88Input->ReadLayoutSection(in, v); }},
         LayoutVersions},
        {"layout_measuring",
         {[](BinaryWriter& out) { WriteMeasuringSettings(MeasuringSettings, out); },
          [](BinaryReader& in, int v) {
              // The measuring settings are a record handed to free functions, not a store with
              // methods of its own; EmptyLayout resets it by assigning a new one.
              return ReadMeasuringSettings(MeasuringSettings, in, v);
          }},
         LayoutVersions},

        {"state_turnouts",
         {[](BinaryWriter& out) { Turnouts->WriteState(out); },
          [](BinaryReader& in, int v) { return Turnouts->ReadState(in, v); }},
         RunStateVersions},
        {"state_routes",
         {[](BinaryWriter& out) { Routes->WriteRunState(out); },
          [](BinaryReader& in, int) { return Routes->ReadRunState(in); }},
         RunStateVersions},
        {"state_locos",
         {[](BinaryWriter& out) { Locos->WriteLocoRunState(out); },
          [](BinaryReader& in, int v) { return Locos->ReadLocoRunState(in, v); }},
         RunStateVersions},
        {"state_blocks",
         {[](BinaryWriter& out) { Blocks->WriteRunState(out); },
          [](BinaryReader& in, int) { return Blocks->ReadRunState(in); }},
         RunStateVersions},
        {"state_sensors",
         {[](BinaryWriter& out) { Sensors->WriteState(out); },
          [](BinaryReader& in, int) { return Sensors->ReadState(in); }},
         RunStateVersions},
        {"state_macros",
         {[](BinaryWriter& out) { Macros->WriteRunState(out); },
          [](BinaryReader& in, int) { return Macros->ReadRunState(in); }},
         RunStateVersions},
        {"state_clock",
         {[](BinaryWriter& out) { ModelClock->WriteRunState(out); },
          [](BinaryReader& in, int) { return ModelClock->ReadRunState(in); }},
         RunStateVersions},
        {"state_timetable",
         {[](BinaryWriter& out) { Timetable->WriteRunState(out); },
          [](BinaryReader& in, int) { return Timetable->ReadRunState(in); }},
         RunStateVersions},
        {"state_turntable",
         {[](BinaryWriter& out) { Turntable->WriteRunState(out); },
          [](BinaryReader& in, int) { return Turntable->ReadRunState(in); }},
         RunStateVersions},
        {"state_aux_keys",
         {[](BinaryWriter& out) { AuxKeys->WriteState(out); },
          [](BinaryReader& in, int) { return AuxKeys->ReadState(in); }},
         RunStateVersions},
        {"state_sounds",
         {[](BinaryWriter& out) { Sounds->WriteRunState(out); },
          [](BinaryReader& in, int) { return Sounds->ReadRunState(in); }},
         RunStateVersions},
        {"state_auto_trains",
         {[](BinaryWriter& out) { AutoTrains->WriteRunState(out); },
          [](BinaryReader& in, int v) { return AutoTrains->ReadRunState(in, v); }},
         RunStateVersions},
        {"state_track_plan",
         {[](BinaryWriter& out) { TrackPlan->WriteRunState(out); },
          [](BinaryReader& in, int v) { return TrackPlan->ReadRunState(in, v); }},
         RunStateVersions},
        {"state_markers",
         {[](BinaryWriter& out) { Markers.WriteRunState(out); },
          [](BinaryReader& in, int v) { return Markers.ReadRunState(in, v); }},
         RunStateVersions},
        {"state_stations",
         {[](BinaryWriter& out) { ShadowStations->WriteRunState(out); },
          [](BinaryReader& in, int v) { return ShadowStations->ReadRunState(in, v); }},
         RunStateVersions},
    };
    // Several run-state readers take no version, and their lambdas drop the one picked. For those
    // sections the first input byte changes nothing about the read, though it must still be there.
    return sections;
}

}  // namespace fuzz
