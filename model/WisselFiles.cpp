/*
 * Stores the accessory records and their run state in binary form, reads them back, loads their
 * pictures and exports a CSV list. Loading has two phases: a Stage method reads everything into
 * its own memory and returns a step, and only running that step changes the records. A failed read
 * returns an empty step and leaves them as they were. Reader and writer must keep the same field
 * order and widths, with differences between versions handled in the reader.
 */
#include "model/Wissel.h"

#include <algorithm>
#include <mutex>

#include "model/MainWindowInterface.h"
#include "model/MessageBoxes.h"
#include "model/MessageTable.h"
#include "platform/BinaryFile.h"
#include "platform/Cp1252.h"
#include "platform/Csv.h"

namespace {

// Layout versions that changed the record.
constexpr int FirstTenSlotVersion = 54;  // before: slots 0 to 3 only
constexpr int OldSlotCount = 4;
constexpr int FirstPlainNoAddressVersion = 90;  // before: 2041 stood for no address
constexpr int OldNoAddress = 2041;
constexpr int FirstSsbGoalIsKeyVersion = 94;
constexpr int FirstAlwaysSwitchVersion = 95;
constexpr int FirstMinusOneReferenceVersion = 96;  // before: 255 stood for none
constexpr int OldNoReference = 255;
// Run-state versions.
constexpr int FirstRouteRequestStateVersion = 13;

constexpr int MessagePictureMissing = 78;
constexpr int MessagePictureCaption = 79;

// Reads one record of the layout section over `record`. A short read or a value out of range
// fails the reader.
bool ReadLayoutRecord(BinaryReader& in, int layoutVersion, WISSELGEGEVENS& record) {
    // These values are stored in another width or type than the record's fields, so they are read
    // into locals and assigned once all reads have succeeded. A failure can leave the record half
    // filled; the caller therefore passes a copy.
    uint8_t defined = 0;
    uint16_t type = 0;
    int16_t basic = 0;
    uint8_t automatic = 0;
    int32_t pictureLength = 0;
    const int slots =
        layoutVersion < FirstTenSlotVersion ? OldSlotCount : WISSELGEGEVENS::SlotCount;
    in.Read(defined);
    in.Read(type);
    for (int j = 0; j < slots; ++j)
        in.Read(record.Addresses[j]);
    for (int j = 0; j < slots; ++j)
        in.Read(record.Outputs[j]);
    in.Read(basic);
    in.Read(record.Coupled);
    in.Read(record.Dependency);
    in.Read(record.PulseTime);
    in.Read(record.SwitchWithoutGroupKey);
    in.ReadFixedText(WISSELGEGEVENS::NameLength, record.Name);
    in.Read(record.PositionCount);
    if (!in.Read(pictureLength)) return false;
    // The length decides how many bytes follow, so it is checked before it is used and not with
    // the other fields at the end.
    if (pictureLength < 0 || pictureLength > WISSELS::MaxPictureNameLength) return in.Fail();
    record.PictureFile.clear();
    if (pictureLength > 0)
        in.ReadFixedText(static_cast<size_t>(pictureLength) + 1, record.PictureFile);
    in.Read(record.OccupancySensor);
    in.Read(record.OccupancyLevel);
    in.Read(record.InvertCoupling);
    in.Read(automatic);
    in.Read(record.SsbGoal);
    if (layoutVersion >= FirstSsbGoalIsKeyVersion) in.Read(record.SsbGoalIsKey);
    in.Read(record.Protocol);
    in.Read(record.Interface);
    for (int16_t& input : record.MonitorInputs)
        in.Read(input);
    for (uint8_t& level : record.MonitorLevels)
        in.Read(level);
    in.Read(record.MonitorMode);
    // Records from before the field existed get 1.
    record.AlwaysSwitch = 1;
    if (layoutVersion >= FirstAlwaysSwitchVersion) in.Read(record.AlwaysSwitch);
    if (!in.Ok()) return false;

    // Sensor numbers no sensor has are kept; the store takes them for none.
    if (record.PositionCount < 0 || record.PositionCount > WISSELGEGEVENS::SlotCount) {
        return in.Fail();
    }
    record.Defined = defined;
    record.Type = static_cast<uint8_t>(type & 0xFF);
    record.BasicPosition = static_cast<uint8_t>(basic & 0xFF);
    record.AutomaticOrClosed = automatic;
    if (layoutVersion < FirstPlainNoAddressVersion) {
        // Address 0 is what the send code takes as nothing to send. From version 90 on the value
        // 2041 is kept as an ordinary address, so the conversion may not run for newer files.
        for (int j = 0; j < slots; ++j) {
            if (record.Addresses[j] == OldNoAddress) record.Addresses[j] = 0;
        }
    }
    if (layoutVersion < FirstMinusOneReferenceVersion) {
        // The same holds for references: 255 becomes -1 in old files only, since in newer ones it
        // can be the index of an accessory.
        for (int16_t* reference : {&record.Coupled, &record.Dependency, &record.SsbGoal}) {
            if (*reference == OldNoReference) *reference = -1;
        }
    }
    return true;
}

// The current layout is written without any version checks. A field added here needs a version
// limit in ReadLayoutRecord, or older files would be read out of step from that field on.
void WriteLayoutRecord(BinaryWriter& out, const WISSELGEGEVENS& record) {
    out.Write(record.Defined);
    out.Write(static_cast<uint16_t>(record.Type));
    for (int16_t address : record.Addresses)
        out.Write(address);
    for (int16_t output : record.Outputs)
        out.Write(output);
    out.Write(static_cast<int16_t>(record.BasicPosition));
    out.Write(record.Coupled);
    out.Write(record.Dependency);
    out.Write(record.PulseTime);
    out.Write(record.SwitchWithoutGroupKey);
    std::string name = Utf8ToCp1252(record.Name);
    // The field has a fixed width, filled up with zeros; a name that fills it has no closing zero.
    // Cutting after the conversion cannot split a character, since ü is one byte in this code page
    // but two in UTF-8.
    name.resize(WISSELGEGEVENS::NameLength, '\0');
    out.WriteBytes(name.data(), name.size());
    out.Write(record.PositionCount);
    std::string picture = Utf8ToCp1252(record.PictureFile);
    // A longer name would be written in full but refused by the reader, which fails on lengths
    // above this limit.
    if (picture.size() > WISSELS::MaxPictureNameLength)
        picture.resize(WISSELS::MaxPictureNameLength);
    out.Write(static_cast<int32_t>(picture.size()));
    if (!picture.empty()) {
        out.WriteBytes(picture.data(), picture.size());
        out.WriteZeros(1);
    }
    out.Write(record.OccupancySensor);
    out.Write(record.OccupancyLevel);
    out.Write(record.InvertCoupling);
    out.Write(record.AutomaticOrClosed.Load());
    out.Write(record.SsbGoal);
    out.Write(record.SsbGoalIsKey);
    out.Write(record.Protocol);
    out.Write(record.Interface);
    for (int16_t input : record.MonitorInputs)
        out.Write(input);
    for (uint8_t level : record.MonitorLevels)
        out.Write(level);
    out.Write(record.MonitorMode);
    out.Write(record.AlwaysSwitch);
}

// The run state of one record in section 101.
struct StateFields {
    uint8_t requested = 0;
    int16_t routeStatus = 0;
    int16_t routeLockCount = 0;
    uint8_t individualLock = 0;
    uint8_t automatic = 0;
    uint8_t reserved = 0;
    uint8_t routeRequest = 0;
    uint8_t trackFault = 0;
    uint8_t straightFault = 0;
    uint8_t divergingFault = 0;
    uint8_t trailed = 0;
};

}  // namespace

void WISSELS::WriteLayout(BinaryWriter& out) const {
    // The number of records goes first, so that a program with room for more can still read the
    // file. Undefined records are written too, which keeps the position in the file equal to the
    // index.
    out.Write(static_cast<int16_t>(TurnoutCount));
    out.Write(static_cast<int16_t>(RecordVersion));
    for (const WISSELGEGEVENS& record : records_)
        WriteLayoutRecord(out, record);
}

CommitStep WISSELS::StageLayout(BinaryReader& in, int layoutVersion) {
    int16_t count = 0;
    int16_t recordVersion = 0;
    if (!in.Read(count) || !in.Read(recordVersion)) return {};
    // This has to come before the copy below, which would otherwise run past the records. A
    // smaller count is accepted, and the records behind it are left alone.
    if (count < 0 || count > TurnoutCount) {
        in.Fail();
        return {};
    }
    // Starting from the current records means that a field missing from an older file keeps its
    // present value unless the reader sets one.
    std::vector<WISSELGEGEVENS> read(records_.begin(), records_.begin() + count);
    for (size_t n = 0; n < read.size(); ++n) {
        in.MarkRecord(static_cast<int>(n));
        if (!ReadLayoutRecord(in, layoutVersion, read[n])) return {};
    }
    in.MarkRecord(-1);
    // The step owns the records read but only points to this object, which must still exist when
    // the step runs. The copy comes first because LoadPicture takes file name and position count
    // from the stored records.
    return [this, read = std::move(read)] {
        std::copy(read.begin(), read.end(), records_.begin());
        RecordsChanged();
        for (size_t n = 0; n < read.size(); ++n) {
            // The old picture is dropped for every record read, so one that no longer has its own
            // definition does not keep it.
            FreePicture(static_cast<int>(n));
            if (read[n].Type == TURNOUT_OWN_DEFINITION) LoadPicture(static_cast<int>(n));
        }
    };
}

// No count is written: StageState expects exactly TurnoutCount records of eleven fields. The
// actual position and InPosition are not part of the saved state.
void WISSELS::WriteState(BinaryWriter& out) const {
    for (const WISSELGEGEVENS& record : records_) {
        out.Write(record.RequestedPosition.Load());
        out.Write(record.RouteStatus.Load());
        out.Write(record.RouteLockCount.Load());
        out.Write(record.IndividualLock.Load());
        out.Write(record.AutomaticOrClosed.Load());
        out.Write(record.ReservedPosition.Load());
        out.Write(record.RouteRequest.Load());
        out.Write(record.TrackFault.Load());
        out.Write(record.StraightFault.Load());
        out.Write(record.DivergingFault.Load());
        out.Write(record.Trailed.Load());
    }
}

CommitStep WISSELS::StageState(BinaryReader& in, int runStateVersion) {
    std::vector<StateFields> states(TurnoutCount);
    for (StateFields& state : states) {
        in.Read(state.requested);
        in.Read(state.routeStatus);
        in.Read(state.routeLockCount);
        in.Read(state.individualLock);
        in.Read(state.automatic);
        in.Read(state.reserved);
        // Reading this from an older file would take the byte of the track fault and shift all
        // that follows.
        if (runStateVersion >= FirstRouteRequestStateVersion) in.Read(state.routeRequest);
        in.Read(state.trackFault);
        in.Read(state.straightFault);
        in.Read(state.divergingFault);
        in.Read(state.trailed);
    }
    // One check after the loop is enough, because nothing has reached the records yet.
    if (!in.Ok()) return {};
    return [this, states = std::move(states)] {
        // The lock is held for the whole exchange, so code that takes it sees either the old state
        // or the new one, not a mixture.
        std::lock_guard guard(lock_);
        for (int n = 0; n < TurnoutCount; ++n) {
            const StateFields& state = states[n];
            WISSELGEGEVENS& record = Record(n);
            record.RequestedPosition = state.requested;
            record.RouteStatus = state.routeStatus;
            record.RouteLockCount = state.routeLockCount;
            record.IndividualLock = state.individualLock;
            record.AutomaticOrClosed = state.automatic;
            record.ReservedPosition = state.reserved;
            record.RouteRequest = state.routeRequest;
            record.TrackFault = state.trackFault;
            record.StraightFault = state.straightFault;
            record.DivergingFault = state.divergingFault;
            record.Trailed = state.trailed;
            // InPosition is not in the file. A trailed turnout is put out of position, so it
            // blinks again after loading; for the others the value stays as it is.
            if (state.trailed) record.InPosition = 0;
        }
    };
}

void WISSELS::LoadPicture(int n) {
    // An early return keeps a picture loaded before, which is why the commit step frees it first.
    if (!Valid(n) || Record(n).PictureFile.empty() || !pictureLoader_) return;
    const std::string& file = Record(n).PictureFile;
    pictures_[n] = pictureLoader_(file, Record(n).PositionCount);
    // An empty result means the picture could not be had. The user is told the file name and the
    // accessory's number, which counts from 1.
    if (pictures_[n]) return;
    if (MainWindowInterface* window = MainWindow()) {
        window->ShowMessageBox(
            FormatText(GetMessageText(MessagePictureMissing).c_str(), file.c_str(), n + 1),
            GetMessageText(MessagePictureCaption), MessageButtons::Ok, MessageIcon::None);
    }
}

void WISSELS::FreePicture(int n) {
    if (Valid(n)) pictures_[n].reset();
}

void WISSELS::FreePictures() {
    for (auto& picture : pictures_)
        picture.reset();
}

bool WISSELS::ExportCsv(const std::string& fileName) const {
    std::string text = "Quorailixcenter Export Magnetartikel\n;" + std::string(81, '=') + "\n";
    text +=
        "Nummer, Typ, Name, Adresse1, Ausgang, Adresse2, Ausgang, Adresse3, Ausgang, Adresse4, "
        "Ausgang, Protokoll, Zentrale, Grundstellung, Gleiche Stellung wie, Steht bei / Vmax, "
        "Gleisbild (y, x)\n";
    for (int n = 0; n < TurnoutCount; ++n) {
        const WISSELGEGEVENS& record = Record(n);
        // Undefined accessories leave a gap in the numbers, so the number in the list still
        // identifies the record.
        if (!record.Defined) continue;
        const std::string cell =
            neighbours_.trackPlan ? neighbours_.trackPlan->ElementPositionText(n) : "-";
        const auto& a = record.Addresses;
        const auto& o = record.Outputs;
        // Only the first four slots are listed. Indexes are shown counting from 1, so a reference
        // of -1 comes out as 0. The texts made by CsvField live until the statement ends, which
        // keeps their c_str() pointers valid during the call.
        text += FormatText("%4d,%s,%s,%4d,%1d,%4d,%1d,%4d,%1d,%4d,%1d,%s,%d, %d, %d, %d, %s\n",
                           n + 1, CsvField(TurnoutTypeTable::GetName(record.Type)).c_str(),
                           CsvField(record.Name).c_str(), a[0], o[0], a[1], o[1], a[2], o[2], a[3],
                           o[3], CsvField(ProtocolName(record.Protocol)).c_str(),
                           record.Interface + 1, record.BasicPosition, record.Coupled + 1,
                           record.Dependency + 1, CsvField(cell).c_str());
    }
    // The whole text is converted at once, after it is complete; the result tells only whether the
    // file was saved.
    const std::string bytes = Utf8ToCp1252(text);
    return SaveFileReplacing(fileName, std::vector<uint8_t>(bytes.begin(), bytes.end())).Ok();
}
