// The loco file, the layout file's loco section, the run-state section, the operating-hours
// file and the CSV export.

#include <cstring>
#include <string>
#include <vector>

#include "model/BaanHeaders.h"
#include "model/MessageBoxes.h"
#include "model/MessageTable.h"
#include "operation/Lok.h"
#include "platform/BinaryFile.h"
#include "platform/Cp1252.h"
#include "platform/Csv.h"

namespace {

// The file versions at which the loco data changed.
constexpr int FormBVersion = 45;          // the record layout of today's file
constexpr int TwoSpareBytesVersion = 46;  // 46 and 47 only
constexpr int ProfileTableVersion = 48;   // 32-entry profiles; header and control line
constexpr int FunctionSlotVersion = 49;   // function slots and crawl speed
constexpr int FavouriteVersion = 50;
// Layout files from this version on keep the locos in the loco file.
constexpr int PlaceholderLayoutVersion = 50;
// Files of versions 48 to 50 already hold both profile tables, but ReadFormBRecord overwrites the
// second with the first for them.
constexpr int TwoDirectionProfileVersion = 51;
// Form A, embedded in layout files below version 45.
constexpr int StepCountVersion = 16;
// From here to StationVersion, each value is the first version whose files hold the field, or its
// wider form. The readers must consume exactly the bytes of the given version, since one byte too
// many or too few shifts everything after it.
constexpr int WordAddressVersion = 18;
constexpr int FunctionEntriesVersion = 20;
constexpr int IdentificationVersion = 24;
constexpr int LimitVersion = 28;
constexpr int EightFunctionsVersion = 33;
constexpr int SecondAddressVersion = 34;
constexpr int StationVersion = 43;
// Run-state files before this version store the traction leader plus 1.
constexpr int LeaderIndexRunStateVersion = 18;

// The messages window's red lines.
constexpr int MessageLevelError = 1;

constexpr size_t FileNameSize = 26;
// StageLocoRunState and WriteLocoRunState both use this width for a label, so the two stay in
// step.
constexpr size_t ShortNameField = TLoks::ShortNameLength + 1;
// Longer paths are not produced by any writer and refuse the file.
constexpr size_t MaxPicturePathLength = 4095;
constexpr int OldProfileEntryCount = 16;
constexpr int OldFunctionCount = 8;

// Old decoder codes of form A by code.
constexpr uint8_t OldDecoderTypes[] = {0, 1, 1, 9, 1, 9, 3, 4, 5, 6, 8, 7};
// Function type codes of the old function codes 0 to 16.
constexpr uint8_t OldFunctionTypes[] = {0, 1, 16, 17, 15, 18, 19, 2, 3, 11, 8, 10, 12, 0, 0, 0, 0};
constexpr uint8_t OldFunctionMomentaryBit = 0x80;

// A line with the wrong content fails the read just as a short file does.
bool ReadControlLine(BinaryReader& in) {
    uint8_t line[ControlLineSize];
    if (!in.ReadBytes(line, sizeof line)) return false;
    return IsControlLine(line) ? true : in.Fail();
}

bool ReadName(BinaryReader& in, size_t width, LocoRecord& record) {
    std::string name;
    if (!in.ReadFixedText(width, name)) return false;
    StoreText(record.Name, name);
    return true;
}

// The file's name field holds all 26 bytes without a zero when the name is that long.
void WriteName(BinaryWriter& out, const LocoRecord& record) {
    // The conversion comes before the resize because the field width counts file bytes: an é takes
    // two bytes in UTF-8 but one in CP1252. The resize then cuts a longer name to 26 bytes or
    // fills a shorter one with zeros.
    std::string bytes = Utf8ToCp1252(record.Name.data());
    bytes.resize(FileNameSize, '\0');
    out.WriteBytes(bytes.data(), bytes.size());
}

bool ReadFunctionName(BinaryReader& in, LocoRecord& record) {
    std::string name;
    if (!in.ReadFixedText(LocoRecord::FunctionNameSize, name)) return false;
    StoreText(record.FunctionName, name);
    return true;
}

// Accepts -1 as well as the slot numbers 0 to StationSlotCount - 1; any other value fails the
// file, so it can't be used as a station index later.
bool ReadStation(BinaryReader& in, LocoRecord& record) {
    if (!in.Read(record.Station)) return false;
    return record.Station >= -1 && record.Station < StationSlotCount ? true : in.Fail();
}

// Functions F1 to `count` in the old one-byte codes become the slots 1 to count; slot 0 is
// the front light.
bool ReadOldFunctionCodes(BinaryReader& in, int count, LocoRecord& record) {
    record.FunctionSlots[0].Type = FUNCTION_TYPE_FRONT_LIGHT;
    // The loop covers all eight slots even when the file holds only four codes. Slots above count
    // get code 0 and so type 0, and the test on k comes first so that no byte is read for them.
    for (int k = 1; k <= OldFunctionCount; ++k) {
        uint8_t code = 0;
        if (k <= count && !in.Read(code)) return false;
        // Code 0x82, for example, splits into old code 2, which gives type 16, and the momentary
        // bit. Codes 17 to 127 have no table entry and fail the file.
        const uint8_t old = code & ~OldFunctionMomentaryBit;
        if (old >= std::size(OldFunctionTypes)) return in.Fail();
        LocoFunctionSlot& slot = record.FunctionSlots[k];
        slot.Type = OldFunctionTypes[old];
        // Without the bit the duration stays as ResetRecord left it, as does the slot's output in
        // both cases.
        if (code & OldFunctionMomentaryBit) slot.Duration = LocoFunctionSlot::Momentary;
    }
    return true;
}

// Reads the slots in the layout SaveLocoFile writes: type, one filler byte, output, duration. The
// range checks matter later, because the type indexes LocoFunctionTypes and the output is used as
// a shift count and an array index.
bool ReadFunctionSlots(BinaryReader& in, LocoRecord& record) {
    for (LocoFunctionSlot& slot : record.FunctionSlots) {
        if (!in.Read(slot.Type) || !in.Skip(1) || !in.Read(slot.Output) || !in.Read(slot.Duration))
            return false;
        if (slot.Type >= LocoFunctionTypeCount || slot.Output < 0 ||
            slot.Output >= FunctionSlotCount)
            return in.Fail();
    }
    return true;
}

// Profiles before version 48: 16 values, spread over 32 entries for decoders of more
// than 14 steps.
bool ReadOldProfile(BinaryReader& in, LocoRecord& record) {
    uint16_t values[OldProfileEntryCount];
    for (uint16_t& value : values) {
        if (!in.Read(value)) return false;
    }
    // The file has a single set of values, so every profile of the loco receives the same ones.
    for (SpeedProfile& profile : record.Profiles) {
        for (int k = 0; k < OldProfileEntryCount; ++k) {
            // SpeedSteps must have been read before this point. With 14 steps, value 5 goes to
            // entry 5 and entries 16 to 31 keep their reset values; with 28 steps, value 5 fills
            // entries 10 and 11, and value 15 ends at entry 31.
            if (record.SpeedSteps < 15) {
                profile[k] = values[k];
            } else {
                profile[2 * k] = values[k];
                profile[2 * k + 1] = values[k];
            }
        }
    }
    return true;
}

// Reads one record in file order, which for the newest version must match SaveLocoFile field by
// field. A field that the version lacks is not touched, so it keeps the value ResetRecord gave it.
bool ReadFormBRecord(BinaryReader& in, int version, LocoRecord& record, std::string& picture) {
    uint16_t decoder = 0;
    if (!in.Read(decoder)) return false;
    // The code is later used as an index into DecoderTypes, as in ExportLocoCsv, so an unknown one
    // fails the file here.
    if (decoder >= DecoderTypeCount) return in.Fail();
    record.Decoder = static_cast<uint8_t>(decoder);
    if (!ReadName(in, FileNameSize, record) || !in.Read(record.Address) ||
        !in.Read(record.StartStep) || !ReadFunctionName(in, record) || !in.Read(record.Mass) ||
        !in.Read(record.SpeedSteps) || !in.Read(record.Identification) ||
        !in.Read(record.RunningTimeLimit) ||
        !in.ReadCountedText(picture, MaxPicturePathLength, true))
        return false;
    // The old codes sit in the middle of the record, right after the picture path, while the slots
    // that replace them from version 49 on come at its very end.
    if (version < FunctionSlotVersion && !ReadOldFunctionCodes(in, OldFunctionCount, record))
        return false;
    if (!in.Read(record.SecondAddressForF5toF8) || !ReadStation(in, record) ||
        !in.Read(record.MaxSpeed) || !in.Read(record.Electric))
        return false;
    if (version >= FavouriteVersion && !in.Read(record.Favourite)) return false;

    // Before version 48 the record ends with the 16-value profile. Version 45 has nothing after
    // it, whereas 46 and 47 have two more bytes that must be skipped to reach the next record.
    if (version < ProfileTableVersion) {
        if (!ReadOldProfile(in, record)) return false;
        return version >= TwoSpareBytesVersion ? in.Skip(2) : true;
    }
    for (SpeedProfile& profile : record.Profiles) {
        for (uint16_t& entry : profile) {
            if (!in.Read(entry)) return false;
        }
    }
    if (version < TwoDirectionProfileVersion) record.Profiles[1] = record.Profiles[0];
    if (version >= FunctionSlotVersion && !in.Read(record.CrawlSpeed)) return false;
    if (!in.Read(record.MeasuredMask) || !in.Read(record.StopCorrection) ||
        !in.Read(record.AutomaticCalibration))
        return false;
    return version >= FunctionSlotVersion ? ReadFunctionSlots(in, record) : true;
}

// Reads the fixed part of a form A record. Pictures, function codes, second address and station
// are not in it; ReadFormAAppendix adds them once all records have been read.
bool ReadFormARecord(BinaryReader& in, int version, LocoRecord& record) {
    uint16_t oldDecoder = 0;
    if (!in.Read(oldDecoder)) return false;
    // The bound protects the table lookup that follows; old code 3, for example, becomes decoder
    // type 9.
    if (oldDecoder >= std::size(OldDecoderTypes)) return in.Fail();
    record.Decoder = OldDecoderTypes[oldDecoder];
    if (!ReadName(in, FileNameSize, record)) return false;
    if (version < WordAddressVersion) {
        uint8_t address = 0;
        if (!in.Read(address)) return false;
        record.Address = address;
    } else if (!in.Read(record.Address)) {
        return false;
    }
    if (!in.Read(record.StartStep) || !ReadFunctionName(in, record) || !in.Skip(2) ||
        !in.Read(record.Mass))
        return false;
    // Files before version 16 store no step count, so 14 stands for them; later files overwrite
    // it.
    record.SpeedSteps = 14;
    if (version >= StepCountVersion && !in.Read(record.SpeedSteps)) return false;
    if (version >= IdentificationVersion && !in.Read(record.Identification)) return false;
    return version < LimitVersion || in.Read(record.RunningTimeLimit);
}

// Accepts 0 to LocoCount, which keeps the loops that use the count inside the arrays of LocoCount
// entries. A smaller count is valid and leaves the remaining locos as they were.
template <typename Entry>
bool ReadListCount(BinaryReader& in, Entry& count) {
    if (!in.Read(count)) return false;
    return count >= 0 && count <= LocoCount ? true : in.Fail();
}

// Form A keeps the pictures and the function entries in lists after the records; files
// below version 20 end after the pictures.
bool ReadFormAAppendix(BinaryReader& in, int version, std::array<LocoRecord, LocoCount>& records,
                       std::array<std::string, LocoCount>& pictures) {
    int16_t count = 0;
    if (!ReadListCount(in, count)) return false;
    for (int loco = 0; loco < count; ++loco) {
        uint32_t length = 0;
        if (!in.Read(length)) return false;
        // This test must precede the allocation: a damaged length could ask for gigabytes, and the
        // largest 32-bit value plus 1 would wrap to 0.
        if (length > MaxPicturePathLength) return in.Fail();
        // One more byte than the length is stored for each path. A length of 3 consumes 4 bytes,
        // and the text ends at the first zero or after 3 characters, whichever comes first.
        std::vector<char> path(length + 1);
        if (!in.ReadBytes(path.data(), path.size())) return false;
        pictures[loco] = Cp1252ToUtf8(std::string_view(path.data(), strnlen(path.data(), length)));
    }
    if (version < FunctionEntriesVersion) return true;

    if (!ReadListCount(in, count)) return false;
    for (int loco = 0; loco < count; ++loco) {
        LocoRecord& record = records[loco];
        // Versions 20 to 32 have four codes per loco, later ones eight. The number must be right,
        // as the second address and the station follow directly.
        const int functions = version >= EightFunctionsVersion ? 8 : 4;
        if (!ReadOldFunctionCodes(in, functions, record)) return false;
        if (version >= SecondAddressVersion && !in.Read(record.SecondAddressForF5toF8))
            return false;
        if (version >= StationVersion && !ReadStation(in, record)) return false;
    }
    return true;
}

}  // namespace

// Reads count, records, form A lists and control line into the given table, which the caller must
// have reset. On failure the table may be half filled, so it should not be the live one.
bool TLoks::ReadLocoBlock(BinaryReader& in, int version, LocoTable& table) {
    int16_t count = 0;
    // The two skipped bytes are the record width that SaveLocoFile writes after the count.
    if (!ReadListCount(in, count) || !in.Skip(2)) return false;
    for (int loco = 0; loco < count; ++loco) {
        LocoRecord& record = table.Records[loco];
        const bool read = version >= FormBVersion
                              ? ReadFormBRecord(in, version, record, table.PicturePaths[loco])
                              : ReadFormARecord(in, version, record);
        if (!read) return false;
        // UsedCount ends as the highest used index plus 1, gaps included: with only locos 0 and 4
        // in use it becomes 5.
        if (record.InUse()) table.UsedCount = loco + 1;
    }
    if (version < FormBVersion &&
        !ReadFormAAppendix(in, version, table.Records, table.PicturePaths))
        return false;
    return version < ProfileTableVersion || ReadControlLine(in);
}

// Steps over the entry that stands in for the loco section. An empty CommitStep means failure, so
// success needs a step that does nothing rather than no step at all.
CommitStep TLoks::StageLayoutPlaceholder(BinaryReader& layoutFile) {
    int16_t length = 0;
    if (!layoutFile.Read(length)) return {};
    // The negative test comes first because the cast would turn such a length into a huge or
    // wrapped size. WriteLocoFile's placeholder has length 0, so one byte is skipped.
    if (length < 0 || !layoutFile.Skip(static_cast<size_t>(length) + 1)) {
        layoutFile.Fail();
        return {};
    }
    return [] {};
}

// Returns 0 or an error code. A layout of version 50 or later only has its placeholder consumed.
// Otherwise a given name takes precedence over the layout's own section, and without a name only
// layouts below version 48 are read.
int TLoks::ReadLocoFile(BinaryReader* layoutFile, int version, const std::string& name) {
    if (layoutFile && version >= PlaceholderLayoutVersion)
        return CommitStaged(StageLayoutPlaceholder(*layoutFile)) ? 0 : FileDamaged;
    if (name.empty() && (!layoutFile || version >= ProfileTableVersion)) return 0;

    BinaryReader file;
    BinaryReader* in = layoutFile;
    if (!name.empty()) {
        std::vector<uint8_t> bytes;
        if (const int error = ReadWholeFile(name, bytes)) return error;
        file = BinaryReader(std::move(bytes));
        in = &file;
        // From version 48 on the loco file carries its own version, which replaces the caller's
        // for the rest of the read. An older file has no header and is read with the version
        // passed in.
        if (version >= ProfileTableVersion) {
            char header[HeaderLength];
            const size_t prefix = std::strlen(FileHeaderPrefix);
            if (!file.ReadBytes(header, sizeof header) ||
                std::memcmp(header, FileHeaderPrefix, prefix) != 0)
                return FileBadHeader;
            const char tens = header[prefix];
            const char units = header[prefix + 1];
            if (tens < '0' || tens > '9' || units < '0' || units > '9') return FileBadHeader;
            // The two digits after the prefix form the number: '5' and '1' give 51. Anything below
            // 45 or above FileVersion is refused.
            version = (tens - '0') * 10 + (units - '0');
            if (version < FormBVersion || version > FileVersion) return FileBadHeader;
        }
    }

    // The file is read into a fresh table, so a damaged one leaves the current locos untouched.
    // Resetting each record first supplies the values for fields and locos the file lacks.
    auto read = std::make_unique<LocoTable>();
    for (int loco = 0; loco < LocoCount; ++loco)
        ResetRecord(*read, loco);
    if (!ReadLocoBlock(*in, version, *read)) return FileDamaged;
    *table_ = std::move(*read);

    // The hours come last because they go into the records that were just replaced. Versions below
    // 20 skip them.
    const bool endsBeforeHours = version < FunctionEntriesVersion;
    return endsBeforeHours || ReadOperatingHours() ? 0 : FileDamaged;
}

bool TLoks::WriteLocoFile(BinaryWriter* layoutFile, const std::string& name) {
    if (layoutFile) {
        // A length of 0 and one zero byte, three bytes in all, are what StageLayoutPlaceholder
        // expects to step over.
        layoutFile->Write(static_cast<int16_t>(0));
        layoutFile->WriteZeros(1);
        return true;
    }
    return !name.empty() && SaveLocoFile(name);
}

// Builds the whole file in memory and hands it over in one call. The order, widths and filler
// bytes are those ReadFormBRecord reads, so a new or changed field needs a new FileVersion and a
// version test there.
bool TLoks::SaveLocoFile(const std::string& name) {
    BinaryWriter out;
    const std::vector<uint8_t> header = MakeFileHeader(FileHeaderPrefix, FileVersion);
    out.WriteBytes(header.data(), header.size());
    // The reader takes this as the number of records to follow, so it must agree with the
    // LocoCount records written by the loop.
    out.Write(static_cast<int16_t>(FileRecordCount));
    out.Write(static_cast<int16_t>(FileRecordWidth));
    for (int loco = 0; loco < LocoCount; ++loco) {
        const LocoRecord& record = table_->Records[loco];
        // The decoder is a single byte in memory but a 16-bit word in the file.
        out.Write(static_cast<uint16_t>(record.Decoder));
        WriteName(out, record);
        out.Write(record.Address);
        out.Write(record.StartStep);
        out.WriteFixedText(LocoRecord::FunctionNameSize, record.FunctionName.data());
        out.Write(record.Mass);
        out.Write(record.SpeedSteps);
        out.Write(record.Identification);
        out.Write(record.RunningTimeLimit);
        out.WriteCountedText(table_->PicturePaths[loco], true);
        out.Write(record.SecondAddressForF5toF8);
        out.Write(record.Station);
        out.Write(record.MaxSpeed);
        out.Write(record.Electric);
        out.Write(record.Favourite);
        for (const SpeedProfile& profile : record.Profiles) {
            for (uint16_t entry : profile)
                out.Write(entry);
        }
        out.Write(record.CrawlSpeed);
        out.Write(record.MeasuredMask);
        out.Write(record.StopCorrection);
        out.Write(record.AutomaticCalibration);
        for (const LocoFunctionSlot& slot : record.FunctionSlots) {
            out.Write(slot.Type);
            out.WriteZeros(1);
            out.Write(slot.Output);
            out.Write(slot.Duration);
        }
    }
    const std::vector<uint8_t> controlLine = MakeControlLine();
    out.WriteBytes(controlLine.data(), controlLine.size());
    lastFileError_ = SaveFileReplacing(name, out.Bytes()).error;
    return lastFileError_ == 0;
}

// Puts the hours beside the loco file under the same base name: "data/loks.dat" gives
// "data/loks.bst".
std::string TLoks::OperatingHoursFileName() const {
    if (locoFileName_.empty()) return "Quorailix.bst";
    const size_t slash = locoFileName_.find_last_of('/');
    const size_t dot = locoFileName_.find_last_of('.');
    // A dot counts as an extension only after the last slash; "my.dir/loks" therefore becomes
    // "my.dir/loks.bst" and not "my.bst".
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return locoFileName_.substr(0, hasExtension ? dot : std::string::npos) + ".bst";
}

CommitStep TLoks::StageOperatingHours() {
    std::vector<uint8_t> bytes;
    // An hours file that can't be read is no error: the step does nothing and the running times
    // stay. One that opens but is too short does fail.
    if (ReadWholeFile(OperatingHoursFileName(), bytes) != 0) return [] {};
    BinaryReader in(std::move(bytes));
    std::array<uint32_t, LocoCount> seconds;
    if (!in.Skip(4)) return {};
    for (uint32_t& value : seconds) {
        if (!in.Read(value)) return {};
    }
    // The step holds its own copy of the values and looks up table_ only when it runs.
    return [this, seconds] {
        for (int loco = 0; loco < LocoCount; ++loco)
            table_->Records[loco].RunningTime = seconds[loco];
    };
}

bool TLoks::WriteOperatingHours() const {
    BinaryWriter out;
    out.Write(static_cast<uint32_t>(1));
    for (const LocoRecord& record : table_->Records)
        out.Write(record.RunningTime);
    const std::string name = OperatingHoursFileName();
    const SaveResult result = SaveFileReplacing(name, out.Bytes());
    if (result.Ok()) return true;
    // The caller goes on (the run-state file is written all the same); the user learns why
    // the hours were not kept.
    if (MainWindowInterface* window = MainWindow())
        window->AddMessage(FormatText(GetMessageText(13).c_str(), name.c_str(), result.error),
                           MessageLevelError);
    return false;
}

// Reads and checks everything first and changes nothing until the returned step runs; an empty
// step means failure. Each loco takes 10 bytes: target, requested, four for the functions, leader,
// two for the word, manual.
CommitStep TLoks::StageLocoRunState(BinaryReader& in, int version) {
    struct RunFields {
        uint8_t target, requested, leader, manual;
        uint32_t functions;
        int16_t word;
    };
    std::array<RunFields, LocoCount> read;
    for (int loco = 0; loco < LocoCount; ++loco) {
        in.MarkRecord(loco);
        RunFields& f = read[loco];
        if (!in.Read(f.target) || !in.Read(f.requested) || !in.Read(f.functions) ||
            !in.Read(f.leader) || !in.Read(f.word) || !in.Read(f.manual))
            return {};
        // The check must see the stored form. Older files use 0 for no leader and 1 to LocoCount
        // for the others, newer ones the index itself or NoLeader.
        const bool leaderValid = version < LeaderIndexRunStateVersion
                                     ? f.leader <= LocoCount
                                     : f.leader < LocoCount || f.leader == LocoRecord::NoLeader;
        if (!leaderValid) {
            in.Fail();
            return {};
        }
        // After this both forms are equal: an old 0 becomes NoLeader and an old 5 becomes index 4.
        if (version < LeaderIndexRunStateVersion)
            f.leader = f.leader == 0 ? LocoRecord::NoLeader : static_cast<uint8_t>(f.leader - 1);
    }
    in.MarkRecord(-1);
    std::array<std::string, ShortLabelCount> names;
    for (std::string& label : names) {
        if (!in.ReadFixedText(ShortNameField, label)) return {};
        label = CutToCharacters(label, ShortNameLength);
    }
    // The hours are staged before any record changes, so a damaged hours file rejects the whole
    // run state.
    CommitStep hours = StageOperatingHours();
    if (!hours) return {};

    return [this, read, names, hours = std::move(hours)] {
        for (int loco = 0; loco < LocoCount; ++loco) {
            LocoRecord& record = table_->Records[loco];
            const RunFields& f = read[loco];
            record.TargetSpeed = f.target;
            record.RequestedSpeed = f.requested;
            record.FunctionMask = f.functions;
            record.TractionLeader = f.leader;
            record.RunStateWord = f.word;
            record.Manual = f.manual;
        }
        ShortTrainNames = names;
        hours();
    };
}

// Writes the fields in the order StageLocoRunState reads them, with the leader as a plain index.
// The result tells only whether the hours file was saved.
bool TLoks::WriteLocoRunState(BinaryWriter& out) const {
    for (const LocoRecord& record : table_->Records) {
        out.Write(record.TargetSpeed.Load());
        out.Write(record.RequestedSpeed.Load());
        out.Write(record.FunctionMask.Load());
        out.Write(record.TractionLeader);
        out.Write(record.RunStateWord);
        out.Write(record.Manual);
    }
    for (const std::string& label : ShortTrainNames)
        out.WriteFixedText(ShortNameField, label);
    return WriteOperatingHours();
}

bool TLoks::ExportLocoCsv(const std::string& name) const {
    std::string text = "Quorailixcenter Export Loks\n" + std::string(81, '=') + "\n";
    text +=
        "Nummer, Adresse, Name, Fahrstufen, Fahrstufenart, StartStufe, Masse, Funktion, "
        "Bild\n";
    for (int loco = 0; loco < LocoCount; ++loco) {
        const LocoRecord& record = table_->Records[loco];
        if (!record.InUse()) continue;
        // The lookup relies on the decoder range that the loco file readers enforce.
        const char* kind = SpeedStepKindNames[DecoderTypes[record.Decoder].StepKind];
        text +=
            FormatText("%d,%d,%s,%d,%s, %d,%d,%s,%s\n", loco + 1, record.Address,
                       CsvField(record.Name.data()).c_str(), record.SpeedSteps, kind,
                       record.StartStep, record.Mass, CsvField(record.FunctionName.data()).c_str(),
                       CsvField(table_->PicturePaths[loco]).c_str());
    }
    // The text is put together in UTF-8 and converted once at the end, so names and paths need no
    // conversion of their own.
    const std::string bytes = Utf8ToCp1252(text);
    return SaveFileReplacing(name, std::vector<uint8_t>(bytes.begin(), bytes.end())).Ok();
}
