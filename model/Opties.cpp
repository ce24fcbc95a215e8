/*
 * Holds the program settings and converts them to and from a byte image in which every field is
 * found by its place in a fixed order. Writing always produces the current version. Reading takes
 * the version from the header and uses it to decide which fields the file contains; fields it
 * lacks keep the value the record already had. A read works on a staged copy of the record, but
 * the train categories live in a separate global list that is changed along the way and has to be
 * put back on failure.
 */
#include "model/Opties.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include "model/MeasuringSettings.h"
#include "model/MessageBoxes.h"
#include "model/MessageTable.h"
#include "model/TrainCategories.h"
#include "platform/BinaryFile.h"
#include "platform/Cp1252.h"

OPTIES Options;

namespace {

constexpr char HeaderTag[] = "CONFIG";
constexpr size_t HeaderSize = 10;
constexpr size_t OldReservedTail = 26;

// A name the reader would refuse is stored empty, so that the file stays readable.
void WriteBoundedText(BinaryWriter& out, const std::string& text, size_t maxLength) {
    // The limit counts Windows-1252 bytes, as they are stored, not UTF-8 bytes: an umlaut takes
    // two bytes in the string but one in the file.
    const bool fits = Utf8ToCp1252(text).size() <= maxLength;
    out.WriteCountedText(fits ? text : std::string(), true);
}

// A text field whose last byte is always written zero: a file that fills it to the end still
// gives no more characters than are written back.
bool ReadZeroEndedField(BinaryReader& in, size_t width, std::string& text) {
    return in.ReadFixedText(width - 1, text) && in.Skip(1);
}

}  // namespace

// The widths add up to Size: 18 bytes of numbers, 20 of address, 4 flags and 22 reserved make 64.
// Read takes the fields in this same order, so a change here needs the same change there. The 44
// bytes of an old slot hold all the named fields and the first two reserved bytes.
void StationSlot::Write(BinaryWriter& out) const {
    out.Write(StationType);
    out.Write(Port);
    out.Write(BaudRate);
    out.Write(CtsHandshake);
    out.Write(TimeoutMs);
    out.Write(CommandGapMs);
    out.Write(StopBitsIndex);
    out.Write(TurnoutPulseMs);
    out.WriteFixedText(IpAddressWidth, IpAddress);
    out.Write(HsiOverCan);
    out.Write(EcosExtraCommand);
    out.Write(FollowStationLocoControl);
    out.Write(FollowStationTurnoutControl);
    out.WriteBytes(Reserved.data(), Reserved.size());
}

bool StationSlot::Read(BinaryReader& in, size_t size) {
    BinaryWriter own;
    Write(own);
    std::vector<uint8_t> image = own.Bytes();
    // The image is as long as a full slot, so `size` must not exceed Size. Fields are assigned
    // only after this succeeds; a file that ends inside the slot leaves the slot unchanged.
    if (!in.ReadBytes(image.data(), size)) return false;
    BinaryReader slot(std::move(image));
    return slot.Read(StationType) && slot.Read(Port) && slot.Read(BaudRate) &&
           slot.Read(CtsHandshake) && slot.Read(TimeoutMs) && slot.Read(CommandGapMs) &&
           slot.Read(StopBitsIndex) && slot.Read(TurnoutPulseMs) &&
           ReadZeroEndedField(slot, IpAddressWidth, IpAddress) && slot.Read(HsiOverCan) &&
           slot.Read(EcosExtraCommand) && slot.Read(FollowStationLocoControl) &&
           slot.Read(FollowStationTurnoutControl) &&
           slot.ReadBytes(Reserved.data(), Reserved.size());
}

void OPTIES::SetDefaults() {
    // The member initialisers are the defaults; the file names and the appearance stay.
    OPTIES defaults;
    // These three may be moved out of the live record because the assignment at the end brings
    // them back along with the defaults.
    defaults.FileName = std::move(FileName);
    defaults.StartupFiles = std::move(StartupFiles);
    defaults.DefaultAppearance = std::move(DefaultAppearance);
    *this = std::move(defaults);
}

std::string OPTIES::PortText(int port) {
    if (port == 0) return " - ";
    if (port == 999) return "USB";
    return "COM " + std::to_string(port);
}

void OPTIES::WriteFields(BinaryWriter& out) const {
    // Ten bytes of header: the six letters without their closing zero, two decimal digits and two
    // zero bytes. Version 15 is written as the characters 1 and 5, so the format has room up to
    // version 99.
    out.WriteBytes(HeaderTag, 6);
    out.Write(static_cast<uint8_t>('0' + CurrentVersion / 10));
    out.Write(static_cast<uint8_t>('0' + CurrentVersion % 10));
    out.WriteZeros(2);
    static_assert(StationSlotCount == 4, "the options file holds four command-station slots");
    for (const StationSlot& slot : Slots)
        slot.Write(out);
    for (int16_t value :
         {RailComPort, LocoStation, TurnoutStation, SensorPollMs, TurnoutInitialisation,
          SecondsPerModelMinute, ProcessMacros, TrainFollowing, ProcessStations, TimetableOn,
          ExpertMode, NetworkServerRole, NetworkClient}) {
        out.Write(value);
    }
    out.WriteFixedText(ServerNameWidth, ServerName);
    // This byte lands at offset 372: 10 of header, 4 x 64 of slots, 13 x 2 of words and 80 of
    // server name come before it.
    out.Write(Reserved372);
    out.Write(AuxKeysOff);
    out.Write(LocoSelectionSteers);
    out.Write(LocoSelectionLayout);
    out.Write(AddNewRailComLocos);
    out.Write(AutoDeparture);
    out.Write(OverlapReleasedWithRoute);
    out.Write(NetworkTcpPort);
    out.Write(WebInterfacePort);
    out.Write(Mfx28Steps);
    out.Write(PanelPlacement);
    out.Write(GhostTrainDetection);
    out.Write(ForcedBlockReleaseOrder);
    out.Write(DeparturePause);
    out.Write(ReversingProbability);
    out.Write(Scale);
    out.Write(SaveOnExit);
    out.Write(ShowTrainNumberAlways);
    out.Write(SrcpServer);
    out.Write(SensorDebounce);
    out.Write(SensorReadAtGo);
    out.Write(DynamicRoutes);
    out.Write(ShowDirection);
    out.Write(DepartAfterReversing);
    out.Write(TrainsFromServer);
    out.Write(AutoTrainAlwaysAtSsb);
    out.Write(FastLocoControl);
    out.Write(TrainNameInLocoWindow);
    DefaultAppearance.WriteToFile(out);
    // All six positions are written, the loco one as an empty text, because the reader tells the
    // names apart only by their position.
    for (int i = 0; i < StartupFileCount; ++i) {
        // The loco file follows the layout's name; it is never kept here.
        WriteBoundedText(out, i == LocoFile ? std::string() : StartupFiles[i], MaxFileNameLength);
    }
    // Category 0 is not in the file. Count fixes how many entries there are, so changing it
    // changes the file layout on both the writing and the reading side.
    for (int category = 1; category < TrainCategoryList::Count; ++category) {
        WriteBoundedText(out, TrainCategories.GetName(category), TrainCategoryList::MaxNameLength);
        out.Write(TrainCategories.GetPassengerFlag(category));
    }
    const auto measuring = MeasuringSettings.Image();
    out.WriteBytes(measuring.data(), measuring.size());
}

bool OPTIES::WriteFile() {
    // The record may have come from an older file; from here on it counts as current, because the
    // image always holds the fields of the current version.
    Version = CurrentVersion;
    BinaryWriter out;
    WriteFields(out);
    const SaveResult result = SaveFileReplacing(FileName, out.Bytes());
    // Only a failure to open carries its error number into the message; other save failures share
    // message 50.
    if (result.failedToOpen) {
        ShowErrorFmt(GetMessageText(49).c_str(), result.error);
        return false;
    }
    if (!result.Ok()) {
        ShowErrorFmt("%s", GetMessageText(50).c_str());
        return false;
    }
    return true;
}

bool OPTIES::ReadFields(BinaryReader& in, bool& appearanceFailed) {
    appearanceFailed = false;
    char header[HeaderSize];
    if (!in.ReadBytes(header, HeaderSize)) return false;
    if (std::memcmp(header, HeaderTag, 6) == 0) {
        const auto tens = static_cast<unsigned char>(header[6]);
        const auto ones = static_cast<unsigned char>(header[7]);
        // A tag without two digits after it gives no version to go by, so the file counts as
        // damaged instead of being read as version 0.
        if (!std::isdigit(tens) || !std::isdigit(ones)) return in.Fail();
        Version = static_cast<int16_t>((tens - '0') * 10 + (ones - '0'));
    } else {
        in.Rewind();  // no header: the settings start at the first byte
        Version = 0;
    }

    const size_t slotSize = Version < 4 ? StationSlot::OldSize : StationSlot::Size;
    for (StationSlot& slot : Slots) {
        if (!slot.Read(in, slotSize)) return false;
    }
    for (int16_t* value :
         {&RailComPort, &LocoStation, &TurnoutStation, &SensorPollMs, &TurnoutInitialisation,
          &SecondsPerModelMinute, &ProcessMacros, &TrainFollowing, &ProcessStations, &TimetableOn,
          &ExpertMode, &NetworkServerRole, &NetworkClient}) {
        if (!in.Read(*value)) return false;
    }
    if (!(ReadZeroEndedField(in, ServerNameWidth, ServerName) && in.Read(Reserved372) &&
          in.Read(AuxKeysOff) && in.Read(LocoSelectionSteers) && in.Read(LocoSelectionLayout) &&
          in.Read(AddNewRailComLocos) && in.Read(AutoDeparture) &&
          in.Read(OverlapReleasedWithRoute) && in.Read(NetworkTcpPort) &&
          in.Read(WebInterfacePort) && in.Read(Mfx28Steps) && in.Read(PanelPlacement) &&
          in.Read(GhostTrainDetection) && in.Read(ForcedBlockReleaseOrder) &&
          in.Read(DeparturePause) && in.Read(ReversingProbability) && in.Read(Scale) &&
          in.Read(SaveOnExit))) {
        return false;
    }

    // Fields that newer versions appended, each with the version it came with.
    const struct {
        int since;
        uint8_t* byte;
        int16_t* word;
    } appended[] = {
        {1, &ShowTrainNumberAlways, nullptr},  {1, &SrcpServer, nullptr},
        {2, &SensorDebounce, nullptr},         {7, nullptr, &SensorReadAtGo},
        {8, &DynamicRoutes, nullptr},          {9, &ShowDirection, nullptr},
        {10, &DepartAfterReversing, nullptr},  {11, &TrainsFromServer, nullptr},
        {12, &AutoTrainAlwaysAtSsb, nullptr},  {14, &FastLocoControl, nullptr},
        {15, &TrainNameInLocoWindow, nullptr},
    };
    // The entries stand in file order, and exactly one of the two pointers is set in each. A
    // version 9 file contains the first six, up to ShowDirection; the other five are skipped
    // without reading a byte and keep their present values.
    for (const auto& field : appended) {
        if (Version < field.since) continue;
        if (!(field.byte != nullptr ? in.Read(*field.byte) : in.Read(*field.word))) return false;
    }

    if (!DefaultAppearance.ReadFromFile(in, Version)) {
        appearanceFailed = true;
        ShowErrorFmt("%s", GetMessageText(51).c_str());
    }

    if (Version >= 1) {
        for (int i = 0; i < StartupFileCount; ++i) {
            std::string name;
            if (!in.ReadCountedText(name, MaxFileNameLength, true)) return false;
            // The loco name must still be read to reach the names after it, but it is dropped and
            // the present entry stays.
            if (i != LocoFile) StartupFiles[i] = name;
        }
    }
    if (Version >= 3) {
        for (int category = 1; category < TrainCategoryList::Count; ++category) {
            std::string name;
            uint8_t passenger = 0;
            if (!in.ReadCountedText(name, TrainCategoryList::MaxNameLength, true) ||
                !in.Read(passenger)) {
                return false;
            }
            // Name and flag have been read by now whether or not the list has this category, so an
            // absent one does not shift those that follow.
            if (TrainCategories.HasCategory(category)) TrainCategories.SetName(category, name);
            TrainCategories.SetPassengerFlag(category, passenger);
        }
    }
    // Files of versions 6 to 12 have 26 more bytes here. Their content is ignored, but a failed
    // skip still makes the whole read fail.
    if (Version >= 6 && Version <= 12 && !in.Skip(OldReservedTail)) return false;
    // A stored zero is replaced by the default scale.
    if (Scale == 0) Scale = 87;
    return true;
}

bool OPTIES::ReadFile(const std::string& name) {
    // The name is kept even when the file turns out to be missing or damaged, so a later WriteFile
    // goes to this name.
    FileName = name;
    std::vector<uint8_t> bytes;
    if (const int error = ReadWholeFile(name, bytes); error != 0) {
        if (error != ENOENT) ShowErrorFmt(GetMessageText(49).c_str(), error);
        return false;
    }
    // Read into copies, so that a damaged file changes no setting.
    OPTIES staged = *this;
    // ReadFields sets names and flags directly in the global list, which the staged record does
    // not cover; this copy undoes them.
    const TrainCategoryList categoriesBefore = TrainCategories;
    BinaryReader in(std::move(bytes));
    bool appearanceFailed = false;
    if (!staged.ReadFields(in, appearanceFailed)) {
        TrainCategories = categoriesBefore;
        // A failed appearance has already shown message 51, so no second message follows it.
        if (!appearanceFailed) ShowErrorFmt(GetMessageText(12).c_str(), name.c_str(), EIO);
        return false;
    }
    *this = std::move(staged);
    return true;
}
