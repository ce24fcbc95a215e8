// Makes the seeds of every fuzz target with the program's own writers: an empty and a filled
// store of each reader, as "seed-*" files in corpus/<target>/. Files of other names (inputs
// that once failed) are kept. Usage: fuzz_make_seeds <corpus folder>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "LayoutStores.h"
#include "interfaces/Td88.h"
#include "model/Baan.h"
#include "model/BaanHeaders.h"
#include "model/Blok.h"
#include "model/Hulptoets.h"
#include "model/MeasuringSettings.h"
#include "model/Meld.h"
#include "model/Opties.h"
#include "model/Rijweg.h"
#include "model/Seinhuis.h"
#include "model/Tekst.h"
#include "model/TrackPlan.h"
#include "model/WindowLayout.h"
#include "model/Wissel.h"
#include "operation/Dienstregeling.h"
#include "operation/Draaischijf.h"
#include "operation/Geluid.h"
#include "operation/Klok.h"
#include "operation/Lok.h"
#include "operation/Prog.h"
#include "operation/Station.h"
#include "operation/Treinen.h"

namespace {

namespace fs = std::filesystem;

// The root of the seed folders. main sets it from the command line before RemoveOldSeeds or
// PutSeed uses it.
fs::path corpus;

// Makes the target's folder when needed, so "options_file" and "defaults" give
// options_file/seed-defaults under the corpus. The "seed-" prefix is what RemoveOldSeeds goes by;
// a file put without it would stay for good.
void PutSeed(const std::string& target, const std::string& name,
             const std::vector<uint8_t>& bytes) {
    const fs::path folder = corpus / target;
    fs::create_directories(folder);
    fuzz::Require(SaveFileReplacing((folder / ("seed-" + name)).string(), bytes).Ok(),
                  "a seed could not be written");
}

void RemoveOldSeeds() {
    // On a first run there is no corpus yet, and a directory_iterator over a missing folder
    // throws. Below this, each entry of the corpus is taken to be a folder itself.
    if (!fs::exists(corpus)) return;
    for (const auto& folder : fs::directory_iterator(corpus))
        for (const auto& file : fs::directory_iterator(folder.path()))
            if (file.path().filename().string().starts_with("seed-")) fs::remove(file.path());
}

// The records a small layout keeps of the stores with fixed capacity; the layout file cuts
// its counted sections and its track plan after them.
struct SmallLayout {
    int turnouts;
    int routes;
    int blocks;
    int planRows;
    int planColumns;
};

// A counted section: a 16-bit count and format, then `capacity` records of one size.
std::vector<uint8_t> CutCounted(const std::vector<uint8_t>& written, int capacity, int used) {
    // The two 16-bit numbers in front, count and format, take four bytes.
    constexpr size_t head = 4;
    // The record size comes from the section itself: 1204 bytes at a capacity of 100 give (1204 -
    // 4) / 100 = 12. This holds only while the writer puts out the full capacity and nothing after
    // the records.
    const size_t recordSize = (written.size() - head) / capacity;
    // Keeps the head and the first `used` records; `used` may not exceed the capacity, or the
    // range would run past the end.
    std::vector<uint8_t> cut(written.begin(), written.begin() + head + used * recordSize);
    // The count is stored low byte first, so 6 becomes 06 00. The format in bytes 2 and 3 stays as
    // written.
    cut[0] = static_cast<uint8_t>(used);
    cut[1] = static_cast<uint8_t>(used >> 8);
    return cut;
}

// The track plan section: its width and height, then the full grid row by row.
std::vector<uint8_t> CutPlan(const std::vector<uint8_t>& written, int rows, int columns) {
    constexpr size_t head = 4;
    // As with the counted records, this needs the section to hold the full grid and nothing more.
    const size_t cellSize = (written.size() - head) / (RAILPLAN::Rows * RAILPLAN::Columns);
    BinaryWriter cut;
    // Width comes before height in the file, the reverse of this function's parameter order.
    cut.Write(static_cast<int16_t>(columns));
    cut.Write(static_cast<int16_t>(rows));
    // Source rows lie a full grid width apart, while only the first `columns` cells of each are
    // copied. Row 2 thus starts 2 * RAILPLAN::Columns cells after the head, however narrow the cut
    // is.
    for (int row = 0; row < rows; ++row)
        cut.WriteBytes(&written[head + row * RAILPLAN::Columns * cellSize], columns * cellSize);
    return cut.Bytes();
}

// Goes by the names in FileSections. A name not listed here passes through whole, so renaming a
// section there would quietly end its cut.
std::vector<uint8_t> SmallSection(const std::string& name, const std::vector<uint8_t>& written,
                                  const SmallLayout& small) {
    if (name == "layout_turnouts") return CutCounted(written, TurnoutCount, small.turnouts);
    if (name == "layout_routes") return CutCounted(written, RouteCount, small.routes);
    if (name == "layout_blocks") return CutCounted(written, BlockCount, small.blocks);
    if (name == "layout_track_plan") return CutPlan(written, small.planRows, small.planColumns);
    return written;
}

void Append(std::vector<uint8_t>& bytes, const std::vector<uint8_t>& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
}

// The larger stores of fixed size get the filled seed only.
constexpr size_t LargestEmptySeed = 16 * 1024;

// The limit applies to the name "empty" alone: 16384 bytes are still put, 16385 are not.
void PutSeedOf(const std::string& target, const std::string& name,
               const std::vector<uint8_t>& bytes) {
    if (name != "empty" || bytes.size() <= LargestEmptySeed) PutSeed(target, name, bytes);
}

// Writes whatever the global stores hold now, so main makes the empty or filled layout just before
// the call. Each layout section is used twice: behind a version byte as a seed of its own, and
// without that byte as part of the whole layout file.
void PutStoreSeeds(const std::string& name, const SmallLayout& small) {
    std::vector<uint8_t> layoutFile = MakeFileHeader(LayoutHeaderPrefix, LayoutVersion);
    layoutFile.push_back(HeaderEndByte);
    for (const fuzz::NamedSection& section : fuzz::FileSections()) {
        const std::vector<uint8_t> written =
            SmallSection(section.name, fuzz::Written(section.section), small);
        // The version byte, then the section.
        std::vector<uint8_t> bytes(1 + written.size(), section.versions.CurrentByte());
        // The vector was made with the version byte in every place; this overwrites all but the
        // first.
        std::copy(written.begin(), written.end(), bytes.begin() + 1);
        PutSeedOf(section.name, name, bytes);
        // Layout sections are told from run-state ones by the version number alone, so the two
        // current versions must differ.
        if (section.versions.Current == LayoutVersion) Append(layoutFile, written);
    }
    Append(layoutFile, MakeControlLine());
    PutSeedOf("layout_file", name, layoutFile);

    Layout->FileNames.LayoutFileName = (fuzz::Folder() / "Seed.zvw").string();
    fuzz::Require(Layout->SchrijfSpeelstand(), "the run state cannot be written");
    PutSeedOf("run_state_file", name, fuzz::FileBytes(Layout->RunStateFileName()));

    const std::string locoPath = (fuzz::Folder() / "Seed.lok").string();
    fuzz::Require(Locos->WriteLocoFile(nullptr, locoPath), "the locos cannot be written");
    PutSeedOf("loco_file", name, fuzz::FileBytes(locoPath));
    // This writer takes no path; it uses the file beside the loco file name that EmptyLayout set.
    fuzz::Require(Locos->WriteOperatingHours(), "the operating hours cannot be written");
    PutSeedOf("operating_hours", name, fuzz::FileBytes(Locos->OperatingHoursFileName()));
    const std::string trainPath = (fuzz::Folder() / "Seed.zug").string();
    fuzz::Require(Trains->WriteTrainFile(trainPath), "the trains cannot be written");
    PutSeedOf("train_file", name, fuzz::FileBytes(trainPath));
    BinaryWriter tables;
    Timetable->WriteFile(tables);
    PutSeedOf("timetable_file", name, tables.Bytes());
    const std::string text = Macros->WriteFileText();
    PutSeedOf("macro_file", name, std::vector<uint8_t>(text.begin(), text.end()));
}

// Works on a record of its own, not on the global Options. Both seeds pass through the same file,
// so its bytes are taken after each write.
void PutOptionsSeeds() {
    OPTIES options;
    options.FileName = (fuzz::Folder() / "Seed.cfg").string();
    fuzz::Require(options.WriteFile(), "the options cannot be written");
    PutSeed("options_file", "defaults", fuzz::FileBytes(options.FileName));
    options.Slots[0].StationType = 3;
    options.Slots[0].IpAddress = "192.168.1.20";
    options.ServerName = "stellwerk";
    options.StartupFiles[LayoutFile] = "Anlage.zvw";
    options.Scale = 160;
    fuzz::Require(options.WriteFile(), "the options cannot be written");
    PutSeed("options_file", "changed", fuzz::FileBytes(options.FileName));
}

// One object serves both seeds, so the empty one must be written before the first panel is filled.
void PutPanelSeeds() {
    TSeinhuizen panels;
    BinaryWriter empty;
    panels.WriteFile(empty);
    PutSeed("signal_box_file", "empty", empty.Bytes());
    panels.Panels[0].Name = "Bahnhof";
    panels.Panels[0].CellRect = {2, 3, 40, 20};
    panels.Panels[0].ZoomX = 150;
    // Panels 1 and 2 are left as they were, so the filled seed has a gap between used panels.
    panels.Panels[3].Name = "Abzweig";
    panels.Panels[3].Exclusive = 1;
    BinaryWriter filled;
    panels.WriteFile(filled);
    PutSeed("signal_box_file", "filled", filled.Bytes());
}

// The writers make a section without windows; the window entries are put together here.
void PutWindowLayoutSeeds() {
    // The byte that Pick turns back into the current version: with Oldest 3 and Current 5 it is 2,
    // and 3 + 2 % 3 = 5.
    const uint8_t version = fuzz::RunStateVersions.CurrentByte();
    NoWindowLayout noWindows;
    BinaryWriter empty;
    empty.Write(version);
    noWindows.WriteWindowLayout(empty);
    PutSeed("window_layout", "empty", empty.Bytes());

    BinaryWriter entries;
    entries.Write(version);
    // The count must match the number of kinds in the loop below.
    entries.Write(int16_t{2});
    for (const WindowLayoutKind kind : {WINDOW_TRACK, WINDOW_LOCO}) {
        for (const int16_t edge : {10, 20, 400, 300})
            entries.Write(edge);
        entries.Write(static_cast<uint8_t>(kind));
        // The length of this part depends on the kind and version, so it is asked for each entry;
        // a wrong length would shift everything after it.
        entries.WriteZeros(static_cast<size_t>(WindowKindDataSize(kind, RunStateVersion)));
    }
    WriteWindowLayoutTail(entries, {1, 0, 1});
    PutSeed("window_layout", "entries", entries.Bytes());
}

// The older binary macro form: a count, then per macro its slot, running byte, line byte,
// deadline and 30 lines of four bytes.
void PutBinaryMacroSeed() {
    // With 30 lines the seed comes to 2 + 2 + 1 + 1 + 4 + 30 * 4 = 130 bytes.
    BinaryWriter out;
    out.Write(int16_t{1});
    out.Write(int16_t{9});
    out.Write(uint8_t{1});
    out.Write(uint8_t{0});
    out.Write(int32_t{0});
    for (int line = 0; line < MacroRecord::LineCount; ++line) {
        const uint8_t instruction[4] = {line == 0 ? uint8_t{MACRO_LOK} : uint8_t{0},
                                        uint8_t(line == 0 ? 5 : 0), uint8_t(line == 0 ? 60 : 0),
                                        0};
        out.WriteBytes(instruction, sizeof instruction);
    }
    PutSeed("macro_file", "binary", out.Bytes());
}

// Channel 2 sends the four bytes of one identification, then channel 5 begins another.
void PutTd88Seed() {
    std::vector<uint8_t> bytes{8};
    for (uint8_t position = 0; position < 4; ++position) {
        // The channel sits above the low three bits, which hold the position: channel 2 at
        // position 3 gives 2 << 3 | 3 = 19. The data bytes run 0x11, 0x22, 0x33, 0x44.
        bytes.push_back(static_cast<uint8_t>(2 << 3 | position));
        bytes.push_back(static_cast<uint8_t>(0x11 * (position + 1)));
    }
    bytes.insert(bytes.end(), {5 << 3, 0x42});
    PutSeed("td88_bytes", "identification", bytes);
}

}  // namespace

// Old seeds go first, then the empty layout is written before the filled one replaces it. A wrong
// argument count returns 2; a seed that cannot be written aborts through Require.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    corpus = argv[1];
    RemoveOldSeeds();
    fuzz::EmptyLayout();
    PutStoreSeeds("empty", {0, 0, 0, 1, 1});
    fuzz::FilledLayout();
    // Keeps 6 turnouts, 4 routes, 3 blocks and a plan of 6 rows by 10 columns. Records that the
    // filling puts beyond these limits do not reach the layout seeds.
    PutStoreSeeds("filled", {6, 4, 3, 6, 10});
    PutOptionsSeeds();
    PutPanelSeeds();
    PutWindowLayoutSeeds();
    PutBinaryMacroSeed();
    PutTd88Seed();
    return 0;
}
