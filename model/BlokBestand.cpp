// The blocks' section of the layout file and their part of the run-state file.

#include <string>

#include "model/Blok.h"
#include "platform/BinaryFile.h"
#include "platform/Cp1252.h"

namespace {

// The layout versions at which the record grew.
constexpr int VersionActionLists = 53;
// From this version a record holds rules for all TrainCategoryCount categories. A file of version
// 56 has flags and probabilities for nine categories, one of version 55 has flags for nine and no
// probabilities at all.
constexpr int VersionAllCategories = 57;
constexpr int VersionStub = 57;
constexpr int VersionNineProbabilities = 56;
constexpr int VersionNames = 62;
constexpr int VersionDefaultDirection = 91;
constexpr int VersionIllumination = 92;
constexpr int VersionMinusOneReferences = 96;
constexpr int VersionDepartureRules = 97;

// Older files know the first nine train categories only.
constexpr int OldCategoryCount = 9;
// An old file's reference to no turnout or signal.
constexpr int16_t OldNone = 255;

// The moment at which each of the first five legacy sound slots plays.
constexpr uint8_t LegacySoundMoments[5] = {BLAM_BINNENKOMST, BLAM_REMMEN, BLAM_STOPPEN,
                                           BLAM_VERTREKKEN, BLAM_VERTREKKEN};

// Reads the first `count` elements in index order and stops at the first short read. Elements from
// `count` on keep the value they had, so a caller must hand in a record with usable defaults;
// `count` may not exceed N.
template <typename T, size_t N>
bool ReadAll(BinaryReader& in, std::array<T, N>& values, size_t count = N) {
    for (size_t i = 0; i < count; ++i)
        if (!in.Read(values[i])) return false;
    return true;
}

template <typename T, size_t N>
void WriteAll(BinaryWriter& out, const std::array<T, N>& values) {
    for (const T& value : values)
        out.Write(value);
}

// The value is read into a plain local first and stored in one assignment, so a short read leaves
// the shared field as it was.
template <typename T>
bool ReadShared(BinaryReader& in, RelaxedAtomic<T>& field) {
    T value{};
    if (!in.Read(value)) return false;
    field = value;
    return true;
}

void WritePair(BinaryWriter& out, const AtomicFlagPair& pair) {
    for (uint8_t flag : pair)
        out.Write(flag);
}

// The pairs are of different types, so they are copied side by side instead of by one assignment.
void CopyPair(AtomicFlagPair& to, const FlagPair& from) {
    for (size_t side = 0; side < from.size(); ++side)
        to[side] = from[side];
}

// A 16-bit field of which only the low byte is kept.
bool ReadLowByte(BinaryReader& in, uint8_t& value) {
    // The high byte is dropped without a check: a word of 258 (0x0102) gives 2. The range tests at
    // the end of ReadRecord therefore see the low byte only.
    int16_t word = 0;
    if (!in.Read(word)) return false;
    value = static_cast<uint8_t>(word);
    return true;
}

// The file holds all categories of side 0, then all of side 1. With nine categories the later ones
// of each side keep the record's defaults.
bool ReadRules(BinaryReader& in, std::array<std::array<int16_t, TrainCategoryCount>, 2>& rules,
               int categories) {
    for (auto& side : rules)
        if (!ReadAll(in, side, static_cast<size_t>(categories))) return false;
    return true;
}

// For files before VersionMinusOneReferences only; in a newer file a 255 is left as read.
void NoneFromOld(int16_t& reference) {
    if (reference == OldNone) reference = -1;
}

// Turns the sound slots of an old record into play-sound actions for all trains. Empty slots add
// nothing. Slots 3 and 4 both become departure actions, and as the list keeps its order, slot 3
// still plays before slot 4.
void ConvertLegacySounds(BlockRecord& block) {
    for (int slot = 0; slot < 5; ++slot) {
        if (block.LegacySounds[slot] == LegacySoundNone) continue;
        AppendBlockAction(block.Actions, LegacySoundMoments[slot], BLAW_ALL, 0, BLAA_PLAY_SOUND,
                          block.LegacySounds[slot]);
    }
}

// Reads one record in exactly the order of the file. The fields have no tags, so one read too many
// or too few shifts everything behind it. On false the record may be half filled; the caller then
// drops the whole table.
bool ReadRecord(BinaryReader& in, BlockRecord& block, int version, int index) {
    if (version >= VersionNames) {
        if (!in.ReadFixedText(BlockRecord::NameLength, block.Name)) return false;
    } else {
        // Without a stored name the block gets its one-based number: index 0 becomes "1".
        block.Name = std::to_string(index + 1);
    }
    // The && chain runs left to right, which keeps the reads in file order and ends them at the
    // first one that fails.
    bool ok = in.Read(block.Type) && ReadAll(in, block.OccupancySensor) &&
              ReadAll(in, block.ReleaseSensor) && in.Read(block.SensorPolarity) &&
              ReadAll(in, block.EntrySignal) && ReadAll(in, block.ExitSignal) &&
              ReadAll(in, block.StopPoint) && in.Read(block.Number) &&
              ReadAll(in, block.BrakePoint) && ReadLowByte(in, block.ContactType) &&
              ReadLowByte(in, block.ConfiguredDirection);
    // A field the file's version lacks is not read and keeps its default. Each such test must
    // stand at the place where the field was inserted.
    if (ok && version >= VersionDefaultDirection) ok = ReadLowByte(in, block.DefaultDirection);
    if (ok && version >= VersionIllumination)
        ok = in.Read(block.IlluminationTurnout) && in.Read(block.IlluminationPosition);
    if (ok && version >= VersionStub) ok = in.Read(block.Stub);
    ok = ok && in.Read(block.SignalDropsAfterLeaving) && in.Read(block.DeparturePause) &&
         in.Read(block.NoBraking) && in.Read(block.DirectStop) &&
         ReadAll(in, block.StopByDistance) && ReadAll(in, block.BrakeByDistance) &&
         in.Read(block.StopAlignment);
    // Before version 53 the sounds stand here, in the middle of the record. Later files have no
    // sound slots but an action list at the record's end.
    if (ok && version < VersionActionLists) ok = ReadAll(in, block.LegacySounds);
    ok = ok && in.Read(block.ReleasePause) && in.Read(block.Detector) &&
         in.Read(block.ShowDirectionSymbol) && in.Read(block.Automatic) && in.Read(block.Length) &&
         ReadAll(in, block.MaximumSpeed) && ReadAll(in, block.MinimumDwell) &&
         ReadAll(in, block.MaximumDwell) && in.Read(block.Catenary) &&
         ReadAll(in, block.LongTrainAllowed);
    if (ok && version >= VersionDepartureRules) ok = ReadAll(in, block.DepartureRule);
    // Applies to the flags and the probabilities alike, since both are stored per category.
    const int categories = version >= VersionAllCategories ? TrainCategoryCount : OldCategoryCount;
    ok = ok && ReadRules(in, block.RuleFlags, categories);
    if (ok && version >= VersionNineProbabilities)
        ok = ReadRules(in, block.RuleProbability, categories);
    ok = ok && in.Read(block.SpeedometerType) && ReadShared(in, block.MeasurementArmed) &&
         in.Read(block.MeasuringStartSensor) && in.Read(block.MeasuringEndSensor) &&
         in.Read(block.MeasuringDistance);
    // The list has no stored length and ends with its own marker 0, so the next record starts
    // right after it.
    if (ok && version >= VersionActionLists) ok = ReadBlockActionList(block.Actions, in);
    if (!ok) return false;
    // Types and directions index tables; anything else is a damaged file.
    if (block.Type > BLOCK_LINE || block.ConfiguredDirection > DIR_UNKNOWN ||
        block.DefaultDirection > DIR_UNKNOWN)
        return in.Fail();
    // The conversion waits until the record is known to be complete and within range. An old file
    // brings no action list of its own, so the converted sounds make up what is added to it.
    if (version < VersionActionLists) ConvertLegacySounds(block);
    if (version < VersionMinusOneReferences) {
        for (int side = 0; side < 2; ++side) {
            NoneFromOld(block.EntrySignal[side]);
            NoneFromOld(block.ExitSignal[side]);
        }
        // The turnout is in the file from version 92 on, so a 255 read from it can occur here in
        // versions 92 to 95.
        NoneFromOld(block.IlluminationTurnout);
    }
    return true;
}

// Writes the newest form of the record, with every field that ReadRecord tests a version for.
// Legacy sounds are left out because loading has turned them into actions. A new field needs the
// same place here and in ReadRecord, and a version test there.
void WriteRecord(BinaryWriter& out, const BlockRecord& block) {
    std::string name = Utf8ToCp1252(block.Name);
    // Sized after the conversion, when each character is one byte: a long name is cut between
    // characters, a short one is filled up with zeros, and the field keeps its fixed width.
    name.resize(BlockRecord::NameLength, '\0');
    out.WriteBytes(name.data(), name.size());
    out.Write(block.Type);
    WriteAll(out, block.OccupancySensor);
    WriteAll(out, block.ReleaseSensor);
    out.Write(block.SensorPolarity);
    WriteAll(out, block.EntrySignal);
    WriteAll(out, block.ExitSignal);
    WriteAll(out, block.StopPoint);
    out.Write(block.Number);
    WriteAll(out, block.BrakePoint);
    // These three are bytes in memory but 16-bit words in the file, as ReadLowByte expects.
    // Without the cast one byte would go out and shift the rest.
    out.Write(static_cast<int16_t>(block.ContactType));
    out.Write(static_cast<int16_t>(block.ConfiguredDirection));
    out.Write(static_cast<int16_t>(block.DefaultDirection));
    out.Write(block.IlluminationTurnout);
    out.Write(block.IlluminationPosition);
    out.Write(block.Stub);
    out.Write(block.SignalDropsAfterLeaving);
    out.Write(block.DeparturePause);
    out.Write(block.NoBraking);
    out.Write(block.DirectStop);
    WriteAll(out, block.StopByDistance);
    WriteAll(out, block.BrakeByDistance);
    out.Write(block.StopAlignment);
    out.Write(block.ReleasePause);
    out.Write(block.Detector);
    out.Write(block.ShowDirectionSymbol);
    out.Write(block.Automatic);
    out.Write(block.Length);
    WriteAll(out, block.MaximumSpeed);
    WriteAll(out, block.MinimumDwell);
    WriteAll(out, block.MaximumDwell);
    out.Write(block.Catenary);
    WriteAll(out, block.LongTrainAllowed);
    WriteAll(out, block.DepartureRule);
    for (const auto& side : block.RuleFlags)
        WriteAll(out, side);
    for (const auto& side : block.RuleProbability)
        WriteAll(out, side);
    out.Write(block.SpeedometerType);
    out.Write(block.MeasurementArmed.Load());
    out.Write(block.MeasuringStartSensor);
    out.Write(block.MeasuringEndSensor);
    out.Write(block.MeasuringDistance);
    WriteBlockActionList(block.Actions, out);
}

}  // namespace

// Reads the section into a new table and returns the step that puts it in place. Until that step
// runs, the blocks in use are untouched; a failed read returns an empty step and the new table is
// dropped.
CommitStep TBLOKKEN::StageLayoutSection(BinaryReader& in, int layoutVersion) {
    int16_t count = 0;
    int16_t format = 0;  // not checked: every format of a version reads alike
    if (!in.Read(count) || !in.Read(format)) return {};
    if (count < 0 || count > BlockCount) {
        in.Fail();
        return {};
    }
    // Held through a shared pointer, because a step is copyable and the table is not.
    auto fresh = std::make_shared<std::unique_ptr<Records>>(std::make_unique<Records>());
    Records& records = **fresh;
    // The file may hold fewer than BlockCount records. Numbering all of them first gives the ones
    // behind `count` a number too; a record that is read takes the number from the file.
    for (int n = 0; n < BlockCount; ++n)
        records[n].Number = static_cast<int16_t>(n);
    for (int n = 0; n < count; ++n) {
        in.MarkRecord(n);
        if (!ReadRecord(in, records[n], layoutVersion, n)) return {};
    }
    in.MarkRecord(-1);
    // Moving the table out leaves the shared holder empty, so the step is good for one run. The
    // saved train numbers and the highlighted block belong to the old table and are reset with it.
    return [this, fresh] {
        blocks_ = std::move(*fresh);
        savedTrainNumbers_.fill(-1);
        highlightBlock_ = -1;
    };
}

// Writes the full table, used or not, so the count is BlockCount in every file written here.
void TBLOKKEN::WriteLayoutSection(BinaryWriter& out) const {
    out.Write(static_cast<int16_t>(BlockCount));
    out.Write(RecordFormat);
    for (const BlockRecord& block : *blocks_)
        WriteRecord(out, block);
}

// Works in two phases like the layout section, but the step changes the existing records field by
// field, because the run state covers only a part of each record.
CommitStep TBLOKKEN::StageRunState(BinaryReader& in) {
    struct RunState {
        uint16_t runFlags;
        int16_t trainNumber;
        FlagPair stopTriggered;
        uint8_t stopRequest;
        uint8_t state;
        FlagPair brakeTriggered;
        uint8_t direction;
        uint8_t routeReleased;
        uint8_t routeStatus;
        uint8_t trackFault;
    };
    // The size of the whole section is tested once, which is why the reads in the loop below do
    // not test their results.
    if (in.Remaining() < BlockCount * RunStateRecordSize + RunStateReserve) {
        in.Fail();
        return {};
    }
    std::vector<RunState> states(BlockCount);
    for (int n = 0; n < BlockCount; ++n) {
        in.MarkRecord(n);
        RunState& s = states[n];
        in.Read(s.runFlags);
        in.Read(s.trainNumber);
        ReadAll(in, s.stopTriggered);
        in.Read(s.stopRequest);
        in.Read(s.state);
        ReadAll(in, s.brakeTriggered);
        in.Read(s.direction);
        in.Read(s.routeReleased);
        in.Read(s.routeStatus);
        in.Read(s.trackFault);
        // State and direction serve as indexes elsewhere, so one value out of range rejects the
        // whole section before any block is changed.
        if (s.state >= BlockStateCount || s.direction > DIR_UNKNOWN) {
            in.Fail();
            return {};
        }
    }
    in.MarkRecord(-1);
    if (!in.Skip(RunStateReserve)) return {};
    // The table is looked up when the step runs, so the values land in whatever table is in place
    // by then, including one that a layout step has just committed.
    return [this, states = std::move(states)] {
        for (int n = 0; n < BlockCount; ++n) {
            BlockRecord& block = (*blocks_)[n];
            const RunState& s = states[n];
            block.RunFlags = s.runFlags;
            block.TrainNumber = s.trainNumber;
            CopyPair(block.StopTriggered, s.stopTriggered);
            block.StopRequest = s.stopRequest;
            block.State = s.state;
            CopyPair(block.BrakeTriggered, s.brakeTriggered);
            block.CurrentDirection = s.direction;
            block.RouteReleased = s.routeReleased;
            block.RouteStatus = s.routeStatus;
            block.TrackFault = s.trackFault;
        }
    };
}

// The order and widths must match the reads in StageRunState. The zeros at the end fill the
// reserve that the reader skips and counts in its size test.
void TBLOKKEN::WriteRunState(BinaryWriter& out) const {
    for (const BlockRecord& block : *blocks_) {
        out.Write(block.RunFlags.Load());
        out.Write(block.TrainNumber.Load());
        WritePair(out, block.StopTriggered);
        out.Write(block.StopRequest.Load());
        out.Write(block.State.Load());
        WritePair(out, block.BrakeTriggered);
        out.Write(block.CurrentDirection.Load());
        out.Write(block.RouteReleased);
        out.Write(block.RouteStatus.Load());
        out.Write(block.TrackFault.Load());
    }
    out.WriteZeros(RunStateReserve);
}
