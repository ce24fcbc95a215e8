#include <cerrno>
#include <filesystem>
#include <functional>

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

constexpr int FirstMarkedRunStateVersion = 17;
constexpr int16_t FirstMarker = 101;
constexpr int16_t EndMarker = 116;
// A file whose content is damaged; there is no system error to name.
constexpr int DamagedFile = EIO;

std::string WithExtension(const std::string& name, const char* extension) {
    return std::filesystem::path(name).replace_extension(extension).string();
}

struct LayoutSection {
    std::function<void(BinaryWriter&)> write;
    std::function<bool(BinaryReader&, int version)> read;
};

// The layout file's sections, in file order.
std::vector<LayoutSection> LayoutSections() {
    return {
        {[](BinaryWriter& out) { Turnouts->WriteLayout(out); },
         [](BinaryReader& in, int v) { return Turnouts->ReadLayout(in, v); }},
        {[](BinaryWriter& out) { Routes->WriteLayoutSection(out); },
         [](BinaryReader& in, int v) { return Routes->ReadLayoutSection(in, v); }},
        {[](BinaryWriter& out) { Locos->WriteLocoFile(&out, ""); },
         [](BinaryReader& in, int v) { return Locos->ReadLocoFile(&in, v, "") == 0; }},
        {[](BinaryWriter& out) { TrackPlan->WriteLayoutSection(out); },
         [](BinaryReader& in, int v) { return TrackPlan->ReadLayoutSection(in, v); }},
        {[](BinaryWriter& out) { Sensors->WriteLayout(out); },
         [](BinaryReader& in, int v) { return Sensors->ReadLayout(in, v); }},
        {[](BinaryWriter& out) { LayoutTexts->WriteLayoutSection(out); },
         [](BinaryReader& in, int v) { return LayoutTexts->ReadLayoutSection(in, v); }},
        {[](BinaryWriter& out) { Blocks->WriteLayoutSection(out); },
         [](BinaryReader& in, int v) { return Blocks->ReadLayoutSection(in, v); }},
        {[](BinaryWriter& out) { ShadowStations->WriteLayoutSection(out); },
         [](BinaryReader& in, int v) { return ShadowStations->ReadLayoutSection(in, v); }},
        {[](BinaryWriter& out) { Sounds->WriteSoundList(out); },
         [](BinaryReader& in, int v) { return Sounds->ReadSoundList(in, v); }},
        {[](BinaryWriter& out) { Turntable->WriteLayoutSection(out); },
         [](BinaryReader& in, int v) { return Turntable->ReadLayoutSection(in, v); }},
        {[](BinaryWriter& out) { AuxKeys->WriteLayout(out); },
         [](BinaryReader& in, int v) { return AuxKeys->ReadLayout(in, v); }},
        {[](BinaryWriter& out) { Td88Input->WriteLayoutSection(out); },
         [](BinaryReader& in, int v) { return Td88Input->ReadLayoutSection(in, v); }},
        {[](BinaryWriter& out) { WriteMeasuringSettings(MeasuringSettings, out); },
         [](BinaryReader& in, int v) { return ReadMeasuringSettings(MeasuringSettings, in, v); }},
    };
}

// The run-state file's sections 101 to 115, in file order.
std::vector<LayoutSection> RunStateSections() {
    return {
        {[](BinaryWriter& out) { Turnouts->WriteState(out); },
         [](BinaryReader& in, int v) { return Turnouts->ReadState(in, v); }},
        {[](BinaryWriter& out) { Routes->WriteRunState(out); },
         [](BinaryReader& in, int) { return Routes->ReadRunState(in); }},
        {[](BinaryWriter& out) { Locos->WriteLocoRunState(out); },
         [](BinaryReader& in, int v) { return Locos->ReadLocoRunState(in, v); }},
        {[](BinaryWriter& out) { Blocks->WriteRunState(out); },
         [](BinaryReader& in, int) { return Blocks->ReadRunState(in); }},
        {[](BinaryWriter& out) { Sensors->WriteState(out); },
         [](BinaryReader& in, int) { return Sensors->ReadState(in); }},
        {[](BinaryWriter& out) { Macros->WriteRunState(out); },
         [](BinaryReader& in, int) { return Macros->ReadRunState(in); }},
        {[](BinaryWriter& out) { ModelClock->WriteRunState(out); },
         [](BinaryReader& in, int) { return ModelClock->ReadRunState(in); }},
        {[](BinaryWriter& out) { Timetable->WriteRunState(out); },
         [](BinaryReader& in, int) { return Timetable->ReadRunState(in); }},
        {[](BinaryWriter& out) { Turntable->WriteRunState(out); },
         [](BinaryReader& in, int) { return Turntable->ReadRunState(in); }},
        {[](BinaryWriter& out) { AuxKeys->WriteState(out); },
         [](BinaryReader& in, int) { return AuxKeys->ReadState(in); }},
        {[](BinaryWriter& out) { Sounds->WriteRunState(out); },
         [](BinaryReader& in, int) { return Sounds->ReadRunState(in); }},
        {[](BinaryWriter& out) { AutoTrains->WriteRunState(out); },
         [](BinaryReader& in, int v) { return AutoTrains->ReadRunState(in, v); }},
        {[](BinaryWriter& out) { TrackPlan->WriteRunState(out); },
         [](BinaryReader& in, int v) { return TrackPlan->ReadRunState(in, v); }},
        {[](BinaryWriter& out) { Markers.WriteRunState(out); },
         [](BinaryReader& in, int v) { return Markers.ReadRunState(in, v); }},
        {[](BinaryWriter& out) { ShadowStations->WriteRunState(out); },
         [](BinaryReader& in, int v) { return ShadowStations->ReadRunState(in, v); }},
    };
}

MessageResult AskOrTell(const std::string& text, MessageButtons buttons, MessageIcon icon) {
    MainWindowInterface* window = MainWindow();
    if (window == nullptr)
        return buttons == MessageButtons::Ok ? MessageResult::Ok : MessageResult::No;
    return window->ShowMessageBox(text, GetMessageText(25), buttons, icon);
}

}  // namespace

std::string WINBAAN::RunStateFileName() const {
    return FileNames.LayoutFileName.empty() ? std::string("Quorailix.spl")
                                            : WithExtension(FileNames.LayoutFileName, ".spl");
}

void WINBAAN::WriteLayoutSections(BinaryWriter& out) {
    for (const LayoutSection& section : LayoutSections())
        section.write(out);
}

bool WINBAAN::ReadLayoutSections(BinaryReader& in, int version) {
    for (const LayoutSection& section : LayoutSections()) {
        if (!section.read(in, version)) return false;
    }
    return true;
}

bool WINBAAN::ReadLayoutFile(const std::string& name) {
    LayoutReadError = 0;
    std::vector<uint8_t> bytes;
    if (const int error = ReadWholeFile(name, bytes); error != 0) {
        LayoutReadError = error;
        return false;
    }
    BinaryReader in(std::move(bytes));
    uint8_t header[FileHeaderSize];
    uint8_t endByte = 0;
    if (!in.ReadBytes(header, FileHeaderSize) || !in.Read(endByte)) {
        LayoutReadError = DamagedFile;
        return false;
    }
    const int version = LayoutHeaderVersion(header);
    if (version < 0) {
        LayoutReadError = DamagedFile;
        return false;
    }
    LayoutVersionRead = static_cast<uint8_t>(version);
    if (version < OldestLayoutFileVersion) {
        AskOrTell("Diese Datei ist zu alt.", MessageButtons::Ok, MessageIcon::None);
        return false;
    }
    if (version > LayoutVersion && AskOrTell(GetMessageText(101), MessageButtons::YesNo,
                                             MessageIcon::Question) != MessageResult::Yes) {
        return false;
    }

    uint8_t control[ControlLineSize];
    if (!ReadLayoutSections(in, version) || !in.ReadBytes(control, ControlLineSize) ||
        !IsControlLine(control)) {
        LayoutReadError = DamagedFile;
        return false;
    }

    FileNames.LocoFileName = WithExtension(name, ".lok");
    Locos->SetLocoFileName(FileNames.LocoFileName);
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

    const SaveResult saved = SaveFileReplacing(name, out.Bytes());
    if (!saved.Ok()) {
        LayoutWriteError = saved.error;
        if (!saved.failedToOpen) ShowErrorFmt(GetMessageText(26).c_str(), saved.error);
        return false;
    }
    FileNames.LocoFileName = WithExtension(name, ".lok");
    Locos->SetLocoFileName(FileNames.LocoFileName);
    if (!Locos->WriteLocoFile(nullptr, FileNames.LocoFileName)) {
        ShowErrorFmt(GetMessageText(13).c_str(), FileNames.LocoFileName.c_str(),
                     Locos->GetLastFileError());
        return false;
    }
    return true;
}

void WINBAAN::WriteRunStateSections(BinaryWriter& out) {
    const std::vector<uint8_t> header = MakeFileHeader(RunStateHeaderPrefix, RunStateVersion);
    out.WriteBytes(header.data(), header.size());
    out.Write(HeaderEndByte);
    windowLayout_->WriteWindowLayout(out);
    int16_t marker = FirstMarker;
    for (const LayoutSection& section : RunStateSections()) {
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
    Logger.LogPrint(0xFFFFFFFF, "[BAAN::SchrijfSpeelstand]: Fehler %d", saved.error);
    return saved.Ok();
}

bool WINBAAN::ReadRunStateSections(BinaryReader& in, int version, int& code) {
    code = DamagedFile;
    if (!windowLayout_->ReadWindowLayout(in, version)) return false;
    const bool marked = version >= FirstMarkedRunStateVersion;
    const auto markerMatches = [&](int16_t expected) {
        ExpectedMarker = expected;
        if (!marked) return true;
        int16_t marker = 0;
        if (!in.Read(marker)) return false;
        if (marker != expected) code = 13;
        return marker == expected;
    };
    int16_t expected = FirstMarker;
    for (const LayoutSection& section : RunStateSections()) {
        if (!markerMatches(expected++) || !section.read(in, version)) return false;
    }
    if (!markerMatches(EndMarker)) return false;
    uint8_t control[ControlLineSize];
    if (!in.ReadBytes(control, ControlLineSize)) return false;
    if (!IsControlLine(control)) {
        code = 13;
        return false;
    }
    code = 0;
    return true;
}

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
            ok = false;
        } else if (version < OldestRunStateFileVersion) {
            code = 10;
            ok = false;
        } else {
            RunStateVersionRead = static_cast<int16_t>(version);
            ok = ReadRunStateSections(in, version, code);
        }
    }
    Logger.LogPrint(0xFFFFFFFF, "[BAAN::LeesSpeelstand]: Fehler %d", code);
    return ok;
}
