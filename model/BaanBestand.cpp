/*
 * Turns the layout and the run state into binary files and back, using two ordered lists of
 * sections that serve writing and reading alike. Writing runs down a list into a memory buffer,
 * which is then saved in one go. Reading loads the whole file into memory, checks the header and
 * version, lets each section parse its part into a pending step, and applies those steps only
 * after the closing control line has been accepted. The run-state file also carries numbered
 * markers between its sections, and its name is derived from that of the layout, so the layout's
 * name must be set before the run state is read or written. The loco file is handled along with
 * the layout, under the same base name.
 */
#include <cerrno>
#include <filesystem>
#include <functional>

#include "interfaces/BiDiBNodes.h"
#include "interfaces/Td88.h"
#include "model/Baan.h"
#include "model/BaanHeaders.h"
#include "model/Blok.h"
#include "model/Hulptoets.h"
#include "model/Log.h"
#include "model/MainWindowInterface.h"
#include "model/Markers.h"
#include "model/MeasuringSettings.h"
#include "model/Meld.h"
#include "model/MessageBoxes.h"
#include "model/MessageTable.h"
#include "model/Rijweg.h"
#include "model/Tekst.h"
#include "model/TrackPlan.h"
#include "model/WindowLayout.h"
#include "model/Wissel.h"
#include "operation/Autotrein.h"
#include "operation/Dienstregeling.h"
#include "operation/Draaischijf.h"
#include "operation/Geluid.h"
#include "operation/Klok.h"
#include "operation/Lok.h"
#include "operation/Prog.h"
#include "operation/Station.h"
#include "platform/BinaryFile.h"

namespace {

// From this version on a 16-bit marker precedes each listed section and the control line; a
// version 16 file has its sections back to back, so no marker may be read from it.
constexpr int FirstMarkedRunStateVersion = 17;
constexpr int16_t FirstMarker = 101;
// Follows from FirstMarker and the number of run-state sections: 101 plus 15 gives 116. It has to
// move if the list grows, or a sixteenth section would carry the same number as the end.
constexpr int16_t EndMarker = 116;
// A file whose content is damaged; there is no system error to name.
constexpr int DamagedFile = EIO;

// Replaces only the last extension and keeps the folder: "club/yard.old.lay" with ".lok" becomes
// "club/yard.old.lok". A name without an extension gets one appended.
std::string WithExtension(const std::string& name, const char* extension) {
    return std::filesystem::path(name).replace_extension(extension).string();
}

// One section of the layout or run-state file. `part` names it in the report of a damaged
// file.
struct FileSection {
    const char* part;
    // Must produce exactly the bytes that `stage` consumes for the current version, since no
    // length is stored with a section and the next one starts where this one stopped reading.
    std::function<void(BinaryWriter&)> write;
    // Parses without changing the store and returns the step that will; an empty step means the
    // content was refused.
    std::function<CommitStep(BinaryReader&, int version)> stage;
};

// The layout file's sections, in file order.
std::vector<FileSection> LayoutSections() {
    // The entries look up the global store pointers when they are called, not when the list is
    // built, so each store must exist by the time its section is written or staged. The layout
    // file has no markers between sections, so changing this order makes existing files
    // unreadable.
    return {
        {"Weichen und Signale", [](BinaryWriter& out) { Turnouts->WriteLayout(out); },
         [](BinaryReader& in, int v) { return Turnouts->StageLayout(in, v); }},
        {"Fahrstraßen", [](BinaryWriter& out) { Routes->WriteLayoutSection(out); },
         [](BinaryReader& in, int v) { return Routes->StageLayoutSection(in, v); }},
        // Every version the frame reads keeps only a placeholder for the locos.
        {"Loks", [](BinaryWriter& out) { Locos->WriteLocoFile(&out, ""); },
         [](BinaryReader& in, int) { return TLoks::StageLayoutPlaceholder(in); }},
        {"Gleisplan", [](BinaryWriter& out) { TrackPlan->WriteLayoutSection(out); },
         [](BinaryReader& in, int v) { return TrackPlan->StageLayoutSection(in, v); }},
        {"Melder", [](BinaryWriter& out) { Sensors->WriteLayout(out); },
         [](BinaryReader& in, int v) { return Sensors->StageLayout(in, v); }},
        {"Texte", [](BinaryWriter& out) { LayoutTexts->WriteLayoutSection(out); },
         [](BinaryReader& in, int v) { return LayoutTexts->StageLayoutSection(in, v); }},
        {"Blöcke", [](BinaryWriter& out) { Blocks->WriteLayoutSection(out); },
         [](BinaryReader& in, int v) { return Blocks->StageLayoutSection(in, v); }},
        {"Schattenbahnhöfe", [](BinaryWriter& out) { ShadowStations->WriteLayoutSection(out); },
         [](BinaryReader& in, int v) { return ShadowStations->StageLayoutSection(in, v); }},
        {"Geräusche", [](BinaryWriter& out) { Sounds->WriteSoundList(out); },
         [](BinaryReader& in, int v) { return Sounds->StageSoundList(in, v); }},
        {"Drehscheibe", [](BinaryWriter& out) { Turntable->WriteLayoutSection(out); },
         [](BinaryReader& in, int v) { return Turntable->StageLayoutSection(in, v); }},
        {"Hilfstasten", [](BinaryWriter& out) { AuxKeys->WriteLayout(out); },
         [](BinaryReader& in, int v) { return AuxKeys->StageLayout(in, v); }},
        {"TD88", [](BinaryWriter& out) { Td88Input->WriteLayoutSection(out); },
         [](BinaryReader& in, int v) { return Td88Input->StageLayoutSection(in, v); }},
        {"Messeinstellungen",
         [](BinaryWriter& out) { WriteMeasuringSettings(MeasuringSettings, out); },
         [](BinaryReader& in, int v) { return StageMeasuringSettings(MeasuringSettings, in, v); }},
    };
}

// The run-state file's sections 101 to 115, in file order.
std::vector<FileSection> RunStateSections() {
    // An entry's position decides its marker: the first gets 101, the third 103, the last 115.
    // Inserting or swapping entries renumbers those behind, and files already written would then
    // fail or be read by the wrong store.
    return {
        {"Weichen und Signale", [](BinaryWriter& out) { Turnouts->WriteState(out); },
         [](BinaryReader& in, int v) { return Turnouts->StageState(in, v); }},
        {"Fahrstraßen", [](BinaryWriter& out) { Routes->WriteRunState(out); },
         [](BinaryReader& in, int) { return Routes->StageRunState(in); }},
        {"Loks", [](BinaryWriter& out) { Locos->WriteLocoRunState(out); },
         [](BinaryReader& in, int v) { return Locos->StageLocoRunState(in, v); }},
        {"Blöcke", [](BinaryWriter& out) { Blocks->WriteRunState(out); },
         [](BinaryReader& in, int) { return Blocks->StageRunState(in); }},
        {"Melder", [](BinaryWriter& out) { Sensors->WriteState(out); },
         [](BinaryReader& in, int) { return Sensors->StageState(in); }},
        {"Makros", [](BinaryWriter& out) { Macros->WriteRunState(out); },
         [](BinaryReader& in, int) { return Macros->StageRunState(in); }},
        {"Modelluhr", [](BinaryWriter& out) { ModelClock->WriteRunState(out); },
         [](BinaryReader& in, int) { return ModelClock->StageRunState(in); }},
        {"Fahrplan", [](BinaryWriter& out) { Timetable->WriteRunState(out); },
         [](BinaryReader& in, int) { return Timetable->StageRunState(in); }},
        {"Drehscheibe", [](BinaryWriter& out) { Turntable->WriteRunState(out); },
         [](BinaryReader& in, int) { return Turntable->StageRunState(in); }},
        {"Hilfstasten", [](BinaryWriter& out) { AuxKeys->WriteState(out); },
         [](BinaryReader& in, int) { return AuxKeys->StageState(in); }},
        {"Geräusche", [](BinaryWriter& out) { Sounds->WriteRunState(out); },
         [](BinaryReader& in, int) { return Sounds->StageRunState(in); }},
        {"Automatikzüge", [](BinaryWriter& out) { AutoTrains->WriteRunState(out); },
         [](BinaryReader& in, int v) { return AutoTrains->StageRunState(in, v); }},
        {"Gleisplan", [](BinaryWriter& out) { TrackPlan->WriteRunState(out); },
         [](BinaryReader& in, int v) { return TrackPlan->StageRunState(in, v); }},
        {"Markierungen", [](BinaryWriter& out) { Markers.WriteRunState(out); },
         [](BinaryReader& in, int v) { return Markers.StageRunState(in, v); }},
        {"Schattenbahnhöfe", [](BinaryWriter& out) { ShadowStations->WriteRunState(out); },
         [](BinaryReader& in, int v) { return ShadowStations->StageRunState(in, v); }},
    };
}

// Names for the parts that have no entry in the section lists; like the `part` texts there, they
// appear in the message to the user.
constexpr const char* HeaderPart = "Dateikopf";
constexpr const char* WindowLayoutPart = "Fensteranordnung";
constexpr const char* EndMarkerPart = "Endmarke";
constexpr const char* ControlLinePart = "Kontrollzeile";

// A whole file read section by section into staged values. The sections' steps wait until the
// file was read to its end and checked, and then run in file order, so a refused file changes
// no store. A refused part is named in the messages window with the record and the byte where
// reading stopped.
class StagedFile {
  public:
    // Keeps a reference to the reader, which must outlive this object; the file name serves only
    // for messages.
    StagedFile(std::string name, BinaryReader& in) : name_(std::move(name)), in_(in) {}

    // Parts must be staged in file order, because each continues at the reader's current position.
    // While a part is being staged the earlier ones are not applied yet, so a stage function that
    // looks at another store sees its old content, not what this file holds for it.
    bool Stage(const char* part, const std::function<CommitStep(BinaryReader&, int)>& stage,
               int version) {
        // Clears the record number left by the previous part; otherwise a failure ahead of the
        // first record would be reported with a record of the wrong section.
        in_.MarkRecord(-1);
        CommitStep step = stage(in_, version);
        if (!step) return Refuse(part);
        steps_.push_back(std::move(step));
        return true;
    }

    // Reports the part that cannot be used; always false.
    bool Refuse(const char* part) const {
        // Without a main window the refusal goes unreported but still counts, so the caller stops
        // in the same way.
        MainWindowInterface* window = MainWindow();
        if (window == nullptr) return false;
        std::string text = FormatText("Datei %s beschädigt: Teil \"%s\"", name_.c_str(), part);
        // Records count from 0 internally and from 1 for the user, so record 0 is shown as
        // "Eintrag 1"; -1 means that no record was begun and the text is left out.
        if (in_.Record() >= 0) text += FormatText(", Eintrag %d", in_.Record() + 1);
        text += FormatText(", Byte %zu", in_.Position());
        window->AddMessage(text, MessageLevelError);
        return false;
    }

    // Call this only once the whole file has been accepted: the steps change the stores one after
    // another and there is no way back. Dropping the object without calling it discards the staged
    // values.
    void CommitAll() {
        for (const CommitStep& step : steps_)
            step();
        steps_.clear();
    }

  private:
    static constexpr int MessageLevelError = 1;

    std::string name_;
    BinaryReader& in_;
    std::vector<CommitStep> steps_;
};

// Without a window a question is answered No, so a layout file of a newer version is declined
// rather than loaded unasked.
MessageResult AskOrTell(const std::string& text, MessageButtons buttons, MessageIcon icon) {
    MainWindowInterface* window = MainWindow();
    if (window == nullptr)
        return buttons == MessageButtons::Ok ? MessageResult::Ok : MessageResult::No;
    return window->ShowMessageBox(text, GetMessageText(25), buttons, icon);
}

}  // namespace

// "yard.lay" gives "yard.spl". While no layout is named, a fixed relative name is used, which
// resolves against the current directory.
std::string WINBAAN::RunStateFileName() const {
    return FileNames.LayoutFileName.empty() ? std::string("Quorailix.spl")
                                            : WithExtension(FileNames.LayoutFileName, ".spl");
}

void WINBAAN::WriteLayoutSections(BinaryWriter& out) {
    for (const FileSection& section : LayoutSections())
        section.write(out);
}

// On success the stores hold the new layout, but FileNames.LayoutFileName is left as it was;
// RunStateFileName follows the new layout only once that field is set.
bool WINBAAN::ReadLayoutFile(const std::string& name) {
    LayoutReadError = 0;
    std::vector<uint8_t> bytes;
    if (const int error = ReadWholeFile(name, bytes); error != 0) {
        LayoutReadError = error;
        return false;
    }
    BinaryReader in(std::move(bytes));
    StagedFile staged(name, in);
    uint8_t header[FileHeaderSize];
    uint8_t endByte = 0;
    // A file too short for the header gets version -1, just like a header that is not recognised,
    // so both end as a damaged file.
    const int version =
        in.ReadBytes(header, FileHeaderSize) && in.Read(endByte) ? LayoutHeaderVersion(header) : -1;
    if (version < 0) {
        LayoutReadError = DamagedFile;
        return staged.Refuse(HeaderPart);
    }
    // Set before the version is judged, so it also holds the version of a file that is then
    // declined as too old or too new.
    LayoutVersionRead = static_cast<uint8_t>(version);
    if (version < OldestLayoutFileVersion) {
        AskOrTell("Diese Datei ist zu alt.", MessageButtons::Ok, MessageIcon::None);
        return false;
    }
    // A newer file the user accepts is staged with its own version number and still has to pass
    // every section and the control line.
    if (version > LayoutVersion && AskOrTell(GetMessageText(101), MessageButtons::YesNo,
                                             MessageIcon::Question) != MessageResult::Yes) {
        return false;
    }

    // Damaged until every section and the control line were read.
    LayoutReadError = DamagedFile;
    for (const FileSection& section : LayoutSections()) {
        if (!staged.Stage(section.part, section.stage, version)) return false;
    }
    uint8_t control[ControlLineSize];
    if (!in.ReadBytes(control, ControlLineSize) || !IsControlLine(control))
        return staged.Refuse(ControlLinePart);
    // Cleared only now, so each early return above leaves the damaged-file code in place.
    LayoutReadError = 0;
    staged.CommitAll();
    // The names change only after the commit; a refused file leaves the previous layout's names in
    // use along with its stores.
    SetBiDiBLayoutFileName(name);

    FileNames.LocoFileName = WithExtension(name, ".lok");
    Locos->SetLocoFileName(FileNames.LocoFileName);
    // By now the layout has been applied, so a loco file that cannot be read is reported to the
    // user but does not make the read fail.
    if (const int code = Locos->ReadLocoFile(nullptr, version, FileNames.LocoFileName); code != 0) {
        ShowErrorFmt(GetMessageText(12).c_str(), FileNames.LocoFileName.c_str(), code);
    }
    if (version < LayoutVersion) {
        AskOrTell(GetMessageText(24), MessageButtons::Ok, MessageIcon::Exclamation);
    }
    return true;
}

bool WINBAAN::WriteLayoutFile(const std::string& name) {
    LayoutWriteError = 0;
    BinaryWriter out;
    const std::vector<uint8_t> header = MakeFileHeader(LayoutHeaderPrefix, LayoutVersion);
    out.WriteBytes(header.data(), header.size());
    out.Write(HeaderEndByte);
    WriteLayoutSections(out);
    const std::vector<uint8_t> control = MakeControlLine();
    out.WriteBytes(control.data(), control.size());

    // The complete file is built in memory first, so the save starts only after every section has
    // been produced.
    const SaveResult saved = SaveFileReplacing(name, out.Bytes());
    if (!saved.Ok()) {
        LayoutWriteError = saved.error;
        // A file that could not be opened gets no message here; the caller learns of it from the
        // false result and LayoutWriteError.
        if (!saved.failedToOpen) ShowErrorFmt(GetMessageText(26).c_str(), saved.error);
        return false;
    }
    SetBiDiBLayoutFileName(name);
    FileNames.LocoFileName = WithExtension(name, ".lok");
    Locos->SetLocoFileName(FileNames.LocoFileName);
    // The layout file is already saved at this point. A false result with LayoutWriteError still 0
    // therefore means that only the loco file failed, which the user has been told.
    if (!Locos->WriteLocoFile(nullptr, FileNames.LocoFileName)) {
        ShowErrorFmt(GetMessageText(13).c_str(), FileNames.LocoFileName.c_str(),
                     Locos->GetLastFileError());
        return false;
    }
    return true;
}

// Has to mirror ReadRunStateSections step by step: header, window section without a marker, each
// section behind its marker, end marker, control line.
void WINBAAN::WriteRunStateSections(BinaryWriter& out) {
    const std::vector<uint8_t> header = MakeFileHeader(RunStateHeaderPrefix, RunStateVersion);
    out.WriteBytes(header.data(), header.size());
    out.Write(HeaderEndByte);
    windowLayout_->WriteWindowLayout(out);
    int16_t marker = FirstMarker;
    for (const FileSection& section : RunStateSections()) {
        // The post-increment keeps the type int16_t, the type the reader takes back; an expression
        // such as `marker + 1` would be an int.
        out.Write(marker++);
        section.write(out);
    }
    out.Write(EndMarker);
    const std::vector<uint8_t> control = MakeControlLine();
    out.WriteBytes(control.data(), control.size());
}

bool WINBAAN::SchrijfSpeelstand() {
    BinaryWriter out;
    WriteRunStateSections(out);
    const SaveResult saved = SaveFileReplacing(RunStateFileName(), out.Bytes());
    if (!saved.Ok()) ShowErrorFmt(GetMessageText(22).c_str(), saved.error);
    // Logged after success as well, where the number is 0.
    Logger.LogPrint(0xFFFFFFFF, "[BAAN::SchrijfSpeelstand]: Fehler %d", saved.error);
    return saved.Ok();
}

bool WINBAAN::ReadRunStateSections(BinaryReader& in, int version, int& code) {
    // Assumed until something more exact is known: a section that refuses or a read that runs out
    // of data returns with this code, a wrong marker replaces it with 13, and only the commit at
    // the end leads to 0.
    code = DamagedFile;
    StagedFile staged(RunStateFileName(), in);
    const auto stageWindows = [this](BinaryReader& from, int v) {
        return windowLayout_->StageWindowLayout(from, v);
    };
    if (!staged.Stage(WindowLayoutPart, stageWindows, version)) return false;
    const bool marked = version >= FirstMarkedRunStateVersion;
    // For example, if 104 stands where the third section begins, ExpectedMarker is 103, `code`
    // becomes 13 and "Loks" is named as the part. A marker cut off by the end of the file returns
    // false too, but keeps the damaged-file code.
    const auto markerMatches = [&](int16_t expected) {
        ExpectedMarker = expected;
        // ExpectedMarker is set for unmarked versions too, so it tells how far reading got even
        // though nothing is compared.
        if (!marked) return true;
        int16_t marker = 0;
        if (!in.Read(marker)) return false;
        if (marker != expected) code = 13;
        return marker == expected;
    };
    int16_t expected = FirstMarker;
    for (const FileSection& section : RunStateSections()) {
        if (!markerMatches(expected++)) return staged.Refuse(section.part);
        if (!staged.Stage(section.part, section.stage, version)) return false;
    }
    if (!markerMatches(EndMarker)) return staged.Refuse(EndMarkerPart);
    uint8_t control[ControlLineSize];
    if (!in.ReadBytes(control, ControlLineSize)) return staged.Refuse(ControlLinePart);
    if (!IsControlLine(control)) {
        // Shares its code with a wrong marker; ExpectedMarker is then 116, from the end-marker
        // check just before.
        code = 13;
        return staged.Refuse(ControlLinePart);
    }
    staged.CommitAll();
    code = 0;
    return true;
}

// Shows no message box itself: a missing or too old file is known only from `code` and the log,
// while a damaged part is also named in the messages window.
bool WINBAAN::LeesSpeelstand(int& code) {
    std::vector<uint8_t> bytes;
    code = ReadWholeFile(RunStateFileName(), bytes);
    bool ok = code == 0;
    if (ok) {
        BinaryReader in(std::move(bytes));
        uint8_t header[FileHeaderSize];
        uint8_t endByte = 0;
        const int version = in.ReadBytes(header, FileHeaderSize) && in.Read(endByte)
                                ? RunStateHeaderVersion(header)
                                : -1;
        if (version < 0) {
            code = DamagedFile;
            // This object exists only to word the report; nothing has been staged, and Refuse
            // supplies the false result.
            ok = StagedFile(RunStateFileName(), in).Refuse(HeaderPart);
        } else if (version < OldestRunStateFileVersion) {
            code = 10;
            ok = false;
        } else {
            // Set only for a version that is not too old, so after a refusal for age it still
            // holds the value from an earlier read.
            RunStateVersionRead = static_cast<int16_t>(version);
            ok = ReadRunStateSections(in, version, code);
        }
    }
    Logger.LogPrint(0xFFFFFFFF, "[BAAN::LeesSpeelstand]: Fehler %d", code);
    return ok;
}
