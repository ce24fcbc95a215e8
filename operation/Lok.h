#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "interfaces/StationDriver.h"
#include "model/BlockNeighbours.h"
#include "model/LayoutNumbers.h"
#include "model/RelaxedAtomic.h"
#include "platform/Clock.h"
#include "platform/CriticalSection.h"
#include "platform/StagedRead.h"
#include "platform/Thread.h"

class BinaryReader;
class BinaryWriter;

enum DecoderType : uint8_t {
    DECODER_NONE = 0,  // the record is not in use
    DECODER_MM14 = 1,
    DECODER_MM27 = 2,
    DECODER_DCC14 = 3,
    DECODER_DCC27 = 4,
    DECODER_DCC28 = 5,
    DECODER_DCC128 = 6,
    DECODER_MFX = 7,
    DECODER_SELECTRIX = 8,
    DECODER_FUNCTION = 9,
    DECODER_SX2 = 10,
};
constexpr int DecoderTypeCount = 11;

// The speed-step names of command-station uploads, the CSV export and TLoks::AddLoco.
enum SpeedStepKind : uint8_t {
    STEPS_MM14 = 0,
    STEPS_MM27 = 1,
    STEPS_MM28 = 2,
    STEPS_DCC14 = 3,
    STEPS_DCC28 = 4,
    STEPS_DCC128 = 5,
    STEPS_SELECTRIX = 6,
    STEPS_MM_FUNCTION = 7,
    STEPS_MFX = 8,
    STEPS_SX127 = 9,
};
constexpr int SpeedStepKindCount = 10;
extern const std::array<const char*, SpeedStepKindCount> SpeedStepKindNames;

// What a command station needs to know of a decoder.
enum ProtocolClass : uint8_t {
    PROTOCOL_MOTOROLA = 0,  // also function decoders and none
    PROTOCOL_DCC = 1,
    PROTOCOL_SELECTRIX = 2,
    PROTOCOL_MFX = 3,
    PROTOCOL_SX2 = 4,
};

struct DecoderTypeInfo {
    const char* DialogText;
    uint8_t HighestStep;
    ProtocolClass Protocol;
    SpeedStepKind StepKind;
};
// By DecoderType, in the order the loco data dialog lists them.
extern const std::array<DecoderTypeInfo, DecoderTypeCount> DecoderTypes;

// The LocoRecord pending flags.
enum LocoPendingFlags : uint16_t {
    LOCO_SPEED_PENDING = 0x8000,
    LOCO_BEING_SENT = 0x4000,
    LOCO_FUNCTIONS_PENDING = 0x2000,
    LOCO_SECOND_ADDRESS_PENDING = 0x1000,
    // What the windows refresh once the command has gone out.
    LOCO_SHOW_SPEED = 0x0001,
    LOCO_SHOW_DIRECTION = 0x0002,
    LOCO_SHOW_FUNCTIONS = 0x0004,
    LOCO_SHOW_ALL = 0x0008,
};

enum class FunctionPicture : uint8_t {
    None,
    Light,
    Headlight,
    CabLight,
    Sound,
    Horn,
    Whistle,
    Bell,
    GuardWhistle,
    Smoke,
    Coupling,
    DirectControl,
    ShuntingGear,
};

struct LocoFunctionType {
    std::string Name;
    FunctionPicture Picture;
};
constexpr int LocoFunctionTypeCount = 53;
// Codes 0 to 19 are named functions, 20 + n is "F" followed by n.
extern const std::array<LocoFunctionType, LocoFunctionTypeCount> LocoFunctionTypes;
constexpr uint8_t FUNCTION_TYPE_NONE = 0;
constexpr uint8_t FUNCTION_TYPE_FRONT_LIGHT = 1;
constexpr uint8_t FUNCTION_TYPE_LIGHT = 6;
constexpr uint8_t FUNCTION_TYPE_SHUNTING_GEAR = 19;
constexpr uint8_t FUNCTION_TYPE_F0 = 20;

// One row of a loco's function table.
struct LocoFunctionSlot {
    static constexpr int16_t Latching = -1;  // "ein/aus"
    static constexpr int16_t Momentary = 0;  // "moment"; a positive duration is tenths of a second

    uint8_t Type = FUNCTION_TYPE_NONE;  // a code of LocoFunctionTypes
    int16_t Output = 0;                 // function output 0 to 31
    int16_t Duration = Latching;

    bool operator==(const LocoFunctionSlot&) const = default;
};
constexpr int FunctionSlotCount = 32;
using LocoFunctionSlots = std::array<LocoFunctionSlot, FunctionSlotCount>;

// Scale km/h by profile entry: entry k is step k, or step 4 k for 127-step decoders.
constexpr int ProfileEntryCount = 32;
using SpeedProfile = std::array<uint16_t, ProfileEntryCount>;

// A zero-terminated UTF-8 text in a fixed field; a longer text is cut at a character
// boundary so that the zero fits.
template <size_t N>
using TextField = std::array<char, N>;
size_t Utf8CutLength(std::string_view text, size_t maxBytes);
template <size_t N>
void StoreText(TextField<N>& field, std::string_view text) {
    const size_t length = Utf8CutLength(text, N - 1);
    field.fill('\0');
    text.copy(field.data(), length);
}

// The two parts of a speed byte.
constexpr uint8_t SpeedDirectionBit = 0x80;
constexpr uint8_t SpeedStepBits = 0x7F;

// One loco. A speed byte holds the direction in bit 7 and the step in bits 0 to 6; clock
// values are milliseconds of the store's clock (TLoks::SetClock). The speed bytes, function masks,
// pending flags and off times change under LocoLock and are read by any thread without it.
struct LocoRecord {
    static constexpr size_t NameSize = 27;  // at most 26 bytes and the zero
    static constexpr size_t FunctionNameSize = 8;
    static constexpr uint8_t NoLeader = 255;

    // Every field at its default, the address 0.
    LocoRecord();

    uint8_t Decoder = DECODER_NONE;
    TextField<NameSize> Name{};
    uint16_t Address = 0;  // the record index after a reset
    int16_t Station = -1;  // options slot 0 to 3; -1 the options' default loco station
    RelaxedAtomic<uint8_t> TargetSpeed = 0;
    RelaxedAtomic<uint8_t> CurrentSpeed = 0;
    RelaxedAtomic<uint8_t> RequestedSpeed = 0;
    uint8_t StartStep = 0;   // 0 to 14
    uint8_t SpeedSteps = 0;  // the decoder type's highest step, refreshed at every start
    TextField<FunctionNameSize> FunctionName{};
    uint8_t TractionLeader = NoLeader;
    RelaxedAtomic<uint16_t> PendingFlags = 0;
    uint8_t Mass = 0;  // 0 to 30; 0 sends speed changes at once
    int32_t NextSendTime = 0;
    int32_t LastRampStepTime = 0;
    int32_t SpeedChangeTime = 0;
    uint8_t RampInProgress = 0;
    uint8_t SecondAddressForF5toF8 = 0;
    int16_t RunStateWord = 0;
    uint32_t Identification = 0;  // how a train-number input recognises the loco
    uint16_t StationHandle = 0;
    uint32_t RunningTime = 0;              // seconds
    uint32_t RunningTimeLimit = 144000;    // seconds
    uint8_t Electric = 0;                  // "Elektrische Lok"
    uint8_t Favourite = 0;                 // "Hauptliste"
    uint16_t MaxSpeed = 140;               // km/h
    uint16_t CrawlSpeed = 20;              // km/h
    std::array<SpeedProfile, 2> Profiles;  // by direction bit; entry k is 5 k at first
    uint32_t MeasuredMask = 0;
    uint8_t AutomaticCalibration = 1;
    uint8_t Manual = 0;             // "Handbetrieb"
    float Acceleration = 0;         // cm/s², negative when slowing
    float BrakingDistanceLeft = 0;  // cm
    int16_t StopCorrection = 0;     // "Haltekorrektur", -30 to 30 cm
    uint16_t PreviousStep = 0;
    int16_t StopReportBlock = -1;
    LocoFunctionSlots FunctionSlots;
    RelaxedAtomic<uint32_t> FunctionMask = 0;  // bit n: output n is on
    RelaxedAtomic<uint32_t> ChangedFunctions = 0;
    RelaxedAtomic<uint32_t> MomentaryMask = 0;
    std::array<RelaxedAtomic<int32_t>, FunctionSlotCount> OffTimes{};

    bool InUse() const { return Decoder != DECODER_NONE; }
    bool operator==(const LocoRecord&) const = default;
};
static_assert(sizeof(LocoRecord) == 576);

// Guards the changes of a loco's speeds, functions and pending flags.
extern TCriticalSection LocoLock;

// The command-station slots as the loco list marks work for them. Any thread.
class LocoStationSlots {
  public:
    virtual ~LocoStationSlots() = default;
    // Whether a station is connected in options slot 0 to 3.
    virtual bool IsConnected(int station) const = 0;
    // One more loco waits for the station's thread.
    virtual void IncrementPendingLocos(int station) = 0;
    // A loco's work was dropped before it went out; never below 0.
    virtual void DecrementPendingLocos(int /*station*/) {}
    // Whether the station's functions travel with the speed command.
    virtual bool SendsFunctionsWithSpeed(int /*station*/) const { return false; }
};

// The command station whose thread sends a loco's work. Its thread.
class LocoSendingStation {
  public:
    virtual ~LocoSendingStation() = default;
    // 0 when the station took the command, else its refusal; may wait for the station.
    virtual int SendLocoCommand(const LocoCommand& command) = 0;
    // The loco it was sending has no work left; never below 0.
    virtual void DecrementPendingLocos() = 0;
};

// What a leader's change passes on to the locos that follow it.
enum class TractionChange { Direction, Speed };

// An entry of a command station's own loco list, matched to the locos by name.
struct StationLocoEntry {
    std::string Name;
    int Loco = -1;  // the loco that took the entry's index as its station handle
};

// The Selectrix bus's loco addresses, 0 to 111.
constexpr int SelectrixAddressCount = 112;

// The layout's 250 locos and the short train labels typed into blocks. GUI thread, or while
// the layout owner's worker is suspended; other threads only read the speed fields.
//
// The store's thread switches expired momentary functions off: once resumed it waits
// MomentaryFirstWaitMs, then makes a pass every MomentaryPassMs while the main window is in GO.
class TLoks : public Thread, public LocoFunctionsInterface, public LocoDrivingInterface {
  public:
    static constexpr size_t ShortNameLength = 5;
    // VeranderLokRichting's direction that turns the loco round.
    static constexpr int ToggleDirection = 99;

    static constexpr const char* FileHeaderPrefix = "Quorailix Loks 7.0-";
    static constexpr int FileVersion = 51;
    static constexpr size_t HeaderLength = 48;
    // The record count in the file's header; as many records follow as the list holds.
    static constexpr int FileRecordCount = 250;
    static_assert(FileRecordCount == LocoCount);
    static constexpr int FileRecordWidth = 24;  // written after the count, never read
    // ReadLocoFile's version that lets the file's header decide.
    static constexpr int ImportVersion = 999;
    // ReadLocoFile's codes besides 0 and the system error numbers.
    static constexpr int FileBadHeader = -1;
    static constexpr int FileDamaged = -2;

    TLoks();
    ~TLoks() override;
    TLoks(const TLoks&) = delete;
    TLoks& operator=(const TLoks&) = delete;

    // Slot n "F" n on output n, latching; slot 0 "Licht", slot 4 "Rangiergang".
    static LocoFunctionSlots DefaultFunctionSlots();

    // Whether a train number stands in any block; without it no number counts as in use.
    void SetTrainNumberInUse(std::function<bool(int trainNumber)> inUse) {
        trainNumberInUse_ = std::move(inUse);
    }
    // Told when the locos change in a way the user must save (the main window's loco flag).
    void SetModifiedListener(std::function<void()> modified) { modified_ = std::move(modified); }
    // Tells the modified listener; the editors call it when they store or delete a loco.
    void MarkModified() const {
        if (modified_) modified_();
    }
    // Told, outside LocoLock, when a loco's running direction changed.
    void SetDirectionListener(std::function<void(int loco)> reversed) {
        directionReversed_ = std::move(reversed);
    }
    // The stations that send the marked locos; without them no loco is marked.
    void SetStationSlots(LocoStationSlots* stations) { stations_ = stations; }

    void ClearAll();
    void ResetLocoRecord(int loco);
    // The first record not in use gets the name, the address and a decoder type for the
    // SpeedStepKind; the index, or NoLoco when every record is in use.
    int AddLoco(std::string_view name, int address, int speedStepKind);
    // The start of operation: every loco in use stands still and is sent again. With restore
    // the loaded run state stays, apart from the speeds; a first start without restore also
    // forgets what the locos carried over from before.
    void ResetForOperation(bool restore, bool firstStart);
    // The operating hours: every loco in use below the used count that is moving now has run
    // for `seconds` more. GUI thread, once a second in GO.
    void AddRunningTime(uint32_t seconds);

    // One past the highest record in use as of the last read or start of operation.
    int GetUsedCount() const { return table_->UsedCount; }
    // Null outside 0 to 249.
    LocoRecord* GetRecord(int loco);
    const LocoRecord* GetRecord(int loco) const;
    // "" outside 0 to 249.
    const char* GetLocoName(int loco) const;
    // Names longer than 26 bytes of UTF-8 are cut at a character boundary.
    void SetLocoName(int loco, std::string_view name);
    // Cut to 7 bytes the same way.
    void SetFunctionName(int loco, std::string_view name);
    const std::string& GetPicturePath(int loco) const;
    void SetPicturePath(int loco, std::string path);
    // The current speed byte; 0 outside 0 to 249.
    int GetLocoSpeed(int loco) const override;
    // The step the driver asked for, without the direction; 0 outside 0 to 249.
    int GetRequestedSpeed(int loco) const;
    // Bit n: output n is on; 0 outside 0 to 249.
    uint32_t GetLocoFunctionMask(int loco) const;
    // 1 for "Elektrische Lok"; 0 outside 0 to 249.
    int IsElectric(int loco) const override;
    // The highest step of the loco's decoder type; 0 outside 0 to 249.
    int MaxSpeedStep(int loco) const;
    // The options slot of the loco's command station; the options' default loco station for
    // -1 and outside 0 to 249.
    int GetLocoStation(int loco) const;

    // Commands. A loco outside 0 to 249, or one without a decoder type, is left alone. They
    // change the loco under LocoLock and mark it for its station; a loco whose station is not
    // connected is not marked and its change is announced at once, as nothing is sent.

    // The step (bits 0 to 6) becomes the target, with an acceleration from the loco's mass.
    // `alsoRequested` shows it as the driver's wish too; `immediate` skips the ramp.
    void SetLocoSpeed(int loco, int step, bool alsoRequested, bool immediate);
    // The setter behind SetLocoSpeed and computed braking: the ramp waits until `sendTime`.
    void SetTargetStep(int loco, int step, bool alsoRequested, bool immediate, int32_t sendTime,
                       float brakingDistanceLeft);
    // Direction 0 or 1 (any value but 99 counts as 1), 99 turns the loco round; the loco stops.
    void VeranderLokRichting(int loco, int direction) override;
    // Switches the output of the first slot with that function type code, or the output of that
    // index (0 to 31). `momentary` switches a momentary slot off again after 1.5 s.
    void SetFunction(int loco, bool on, int number, bool isOutputIndex, bool momentary) override;
    // ORs the bits into the pending flags when the loco's station is connected, counting the
    // loco for the station when it had no work yet; false when not marked. Under LocoLock.
    bool MarkLocoPending(int loco, uint16_t bits);
    // Posts the loco notification; nothing outside 0 to 249.
    void NotifyLocoChanged(int loco, int changeBits) const;

    // The lookups see the records in use below the used count; -1 for none.
    // Without a match, posts the new-loco question when the option asks for it.
    int FindLocoByAddress(int address, int block) override;
    // The first name beginning with the text, compared without regard to ASCII case.
    int FindLocoByName(const char* text) const override;
    // The first loco whose identification is `id` (how a train-number input knows it).
    int FindLocoById(uint32_t id) const;

    // The slot 0 to 9 for a label typed as a block's train number; NoShortLabel when none is
    // free.
    int RegisterShortName(const char* text) override;
    // "" outside 0 to 9.
    const char* GetShortTrainName(int slot) const;
    // Train number 2000 + n names label n; at most 5 characters each.
    std::array<std::string, ShortLabelCount> ShortTrainNames;

    // The loco file and the layout file's loco section. With a layout file, the placeholder of
    // layout version 50 on, or the loco block embedded in layouts below 48; otherwise the named
    // loco file. 0, a system error number, FileBadHeader or FileDamaged; a refused file
    // changes nothing. The operating hours are read once the locos are taken; a damaged
    // hours file gives FileDamaged and keeps the hours as they were. Every record starts from
    // its defaults, so without an hours file each loco's hours are 0, not a former layout's.
    int ReadLocoFile(BinaryReader* layoutFile, int version, const std::string& name);
    // The layout file's loco section from layout version 50 on: a placeholder that is read
    // past; its step has nothing to take.
    static CommitStep StageLayoutPlaceholder(BinaryReader& layoutFile);
    // With a layout file the placeholder; otherwise the named file, replaced only when
    // complete (false for an empty name). GetLastFileError tells why a save failed.
    bool WriteLocoFile(BinaryWriter* layoutFile, const std::string& name);
    int GetLastFileError() const { return lastFileError_; }

    // The loco file whose operating-hours file (".bst") goes with the locos; with none,
    // "Quorailix.bst" in the current folder.
    void SetLocoFileName(std::string name) { locoFileName_ = std::move(name); }
    std::string OperatingHoursFileName() const;
    // Staging reads the file; a missing one is no error and keeps the hours as they are.
    CommitStep StageOperatingHours();
    bool ReadOperatingHours() { return CommitStaged(StageOperatingHours()); }
    // A file that cannot be created or written is false, with a line in the messages window
    // naming the file and the error.
    bool WriteOperatingHours() const;

    // The run-state section, followed by the operating-hours file.
    CommitStep StageLocoRunState(BinaryReader& in, int version);
    bool ReadLocoRunState(BinaryReader& in, int version) {
        return CommitStaged(StageLocoRunState(in, version));
    }
    bool WriteLocoRunState(BinaryWriter& out) const;

    bool ExportLocoCsv(const std::string& name) const;

    // The speed profile: conversions through the table of the current speed's direction. A
    // loco outside 0 to 249 gives 0. Scale speeds are km/h, model speeds cm/s at the options'
    // scale; a step is bits 0 to 6 of the argument.
    int StepToKmh(int loco, int step) const;
    int KmhToStep(int loco, int kmh) const;
    double StepToCmPerSec(int loco, int step) const;
    int GetLocoSpeedKmh(int loco) const override;
    int GetLocoSpeedCmPerSec(int loco) const override;
    // The driver's wish in km/h, capped at the loco's maximum speed; the direction is kept. A
    // negative speed changes nothing.
    void SetRequestedSpeedKmh(int loco, int kmh) override;
    // The ramp, under LocoLock on the sending thread. The next step from `current` towards
    // `target`, kept between the lowest moving step and the target; true when it reached the
    // target. The previous step becomes `current`.
    bool BepaalNieuweSnelheid(int loco, int target, int& current, int lowestMovingStep,
                              int32_t elapsedMs);
    // The clock time at which the next ramp step is due; a computed braking is re-aimed on
    // the way. 0, or `now`, when it is due at once.
    int32_t NextRampStepTime(int loco, int32_t now);
    // A speed measured between two sensors becomes the profile entry of the current step,
    // with straight lines to the nearest measured entries, unless the speed changed after
    // `measurementStart` or the loco does not calibrate itself.
    void StoreMeasuredSpeed(int loco, int cmPerSecond, long long measurementStart) override;
    // Accessors; 0, an empty text or FunctionPicture::None outside 0 to 249.
    int GetLocoAddress(int loco) const;
    int GetDecoderType(int loco) const;
    int IsManual(int loco) const;
    int GetStationHandle(int loco) const;
    // The kind and the protocol class of the loco's decoder type.
    int GetSpeedStepKind(int loco) const;
    int GetProtocolClass(int loco) const;
    int GetLocoTargetSpeed(int loco) const;
    uint16_t GetPendingFlags(int loco) const;
    int GetSpeedSteps(int loco) const;
    const char* GetF0Name(int loco) const;
    // The slot's type code, plus MomentaryTypeFlag for a momentary slot; 0 also outside 0
    // to 31.
    static constexpr int MomentaryTypeFlag = 0x80;
    int GetFunctionType(int loco, int slot) const;
    int GetFunctionOutput(int loco, int slot) const;
    // Bit s of `defined`: slot s has a type; of `on`: it has and its output is on.
    void GetFunctionSlotStates(int loco, uint32_t& defined, uint32_t& on) const;
    // The name and the picture of the slot's type; "" and None for no known type.
    std::string GetFunctionSlotName(int loco, int slot) const;
    FunctionPicture GetFunctionSlotBitmap(int loco, int slot) const;
    bool HasMeasuredProfile(int loco) const;

    // "name (address)" for a loco below the used count; "" otherwise.
    std::string FormatLocoLabel(int loco) const;
    // The favourites ("Hauptliste") below the used count; GetFavourite gives the n-th from 0,
    // or 0 when there is none.
    int CountFavourites() const;
    int GetFavourite(int n) const;
    // The first four locos below the used count that follow the leader, the other places
    // NoLeader; their number, 0 outside 0 to 249.
    int GetTractionMembers(int leader, std::array<uint8_t, 4>& members) const;
    void SetTractionLeader(int leader, int member);
    void ClearTractionLeader(int loco);

    // Every loco's station handle becomes 0; then each entry, in order, becomes the handle of
    // the locos named exactly so that have none yet, and records the last of them. The number
    // of entries.
    int LinkStationLocoList(std::span<StationLocoEntry> entries);
    // Sets the byte of every Selectrix address (type "Selectrix dekoder" only) that a loco of
    // the station has; the used count.
    int MarkSelectrixAddresses(int station, std::array<uint8_t, SelectrixAddressCount>& used);

    // The loco data dialog, set by the windows: (loco, number editable, "Vorige"/"Nächste"
    // enabled) to the modal result. OpenLocoDialog gives 0 outside 0 to 249 and while no
    // dialog is set.
    using LocoDialog = std::function<int(int loco, bool numberEditable, bool browseEnabled)>;
    void SetLocoDialog(LocoDialog dialog) { locoDialog_ = std::move(dialog); }
    int OpenLocoDialog(int loco, bool numberEditable, bool browseEnabled) const;

    // The clock of off times, expiry and ramps; MillisecondClock by default. Set it before the
    // thread runs.
    void SetClock(std::function<int64_t()> clock) { clock_ = std::move(clock); }
    int32_t Now() const { return static_cast<int32_t>(clock_()); }
    // The lowest output of the loco whose off time has passed; -1 for none. Any thread.
    int FirstExpiredMomentary(int loco) const;
    // One pass of the thread: in GO, the first expired output of every loco in use goes off
    // through SetFunction, its timer cleared. The store's thread; a test may call it.
    void ExpireMomentaryFunctions();
    static constexpr int MomentaryFirstWaitMs = 1000;
    static constexpr int MomentaryPassMs = 100;

    // Sending and reports. The commands below change the loco under LocoLock like those
    // above; LocoLock is never held while a station is waited for.

    // Target, current and requested step at once (bits 0 to 6, not capped), without a ramp.
    void SetSpeedDirect(int loco, int step);
    // All 32 outputs at once; with the second address functions 5 to 8 go to it too.
    void SetFunctionMask(int loco, uint32_t mask);
    // Flips one output 0 to 31 of a loco in use.
    void ToggleFunction(int loco, int output);
    // The stop of operation: every loco in use below the used count stands, keeping its
    // direction; its pending work is dropped without sending and the stations' counts lowered.
    // GUI thread.
    void ClearAllSpeeds();
    // A state pushed by the network server; nothing is sent.
    void SetLocoStateRaw(int loco, uint8_t current, uint8_t target, uint32_t functionMask);
    // The leader's new direction or target step reaches the locos that follow it (not their
    // own followers). Called after the leader's change, outside LocoLock.
    void PassToTraction(int leader, TractionChange change);

    static constexpr int NoLocoToSend = 255;
    // SendLocoState's answer when the command was taken or none had to go out.
    static constexpr int LocoCommandDone = 769;
    // The station's thread: the next loco of the station with work due at `now`, looking
    // from the one after `last` round to `last` (from 0 for NoLocoToSend); function work at
    // once, speed work once its send time has passed. NoLocoToSend when nothing is due.
    int NextLocoToSend(int station, int32_t now, int last);
    // The station's thread: one command for the loco chosen by NextLocoToSend, the next ramp
    // step or its function work. 769 when it was taken or none had to go out, else the
    // station's refusal, which is not repeated.
    int SendLocoState(LocoSendingStation& station, int loco, int32_t now);

    // Reports of the station's thread. `scale` 1000 gives the speed as 0 to 1000; bit 30 of
    // the changed mask names a valid speed, bit 31 a valid direction, the low 28 bits the
    // functions reported.
    void Bijwerken(int station, int address, int speed, uint32_t functions, uint32_t changedMask,
                   int scale);
    // A report of an ECoS that names the loco; its speed runs 0 to 127.
    void EcosBijwerken(int station, int loco, int speedByte, uint32_t functions,
                       uint32_t changedMask);
    // Told of every reported address, on the reporting thread; the windows hand it to the
    // loco data dialog on the GUI thread while it is shown.
    void SetAddressCapture(std::function<void(int address)> capture) {
        addressCapture_ = std::move(capture);
    }
    // Block speed limits and computed braking, from the blocks (the layout owner's worker),
    // the timetable and the macros. They only prepare the target, its send time, the
    // acceleration and the distance left; the station's thread runs the ramp.

    // The blocks whose entry times the braking reads and which hear of a stop.
    void SetBlocks(LocoBlocksInterface* blocks) { blocks_ = blocks; }
    // The block the loco's train is in; its stop is reported there. Kept for the run only.
    void SetLocoBlock(int loco, int block) override;
    // -1 for none, and outside 0 to 249.
    int GetLocoBlock(int loco) const;
    // A block speed limit in km/h (CrawlSpeed, or RequestedSpeedAgain) in a BlockSpeedMode.
    // Without `force` it never exceeds the driver's requested speed; with it, it becomes that.
    // A loco in manual operation ignores acceleration and is never forced.
    void BaanvakSnelheid(int loco, int kmh, int mode, bool force, bool immediate) override;
    // Plans the braking to a stop, or to `kmh` (CrawlSpeed allowed), that ends `stopCm` from
    // the block's entry and begins `brakeCm` from it; true when planned. Only a loco with a
    // measured profile that is moving can be braked to a point. The train number is not used.
    bool BrakeToStop(int loco, int trainNumber, int stopCm, int brakeCm, int block) override;
    bool BrakeToSpeed(int loco, int trainNumber, int stopCm, int brakeCm, int kmh,
                      int block) override;
    bool LaatStoppenOfRemmenInBaanvak(int loco, int stopCm, int brakeCm, int kmh, int block);
    // The gentlest deceleration of a computed braking, cm/s²; a gentler one starts later.
    static constexpr double GentlestBrakingDeceleration = -1.5;

  protected:
    void Execute() override;

  private:
    struct LocoTable {
        std::array<LocoRecord, LocoCount> Records;
        std::array<std::string, LocoCount> PicturePaths;
        int32_t UsedCount = 0;
    };

    static bool Valid(int loco) { return loco >= 0 && loco < LocoCount; }
    // The record of a loco in use; null otherwise.
    LocoRecord* CommandedRecord(int loco);
    // Under LocoLock: marks the work for the loco's station and what to show once it is sent;
    // true when no station takes it, so that the change is to be announced at once.
    bool MarkForSending(int loco, uint16_t showBits, uint16_t workBits);
    // Switches one output at `now`; the output, or -1 when the number names none.
    static int SwitchFunctionOutput(LocoRecord& record, bool on, int number, bool isOutputIndex,
                                    bool momentary, int32_t now);
    static void ResetRecord(LocoTable& table, int loco);
    static void ResetFunctionTimers(LocoRecord& record, bool restore, bool firstStart);
    static bool ReadLocoBlock(BinaryReader& in, int version, LocoTable& table);
    bool SaveLocoFile(const std::string& name);

    std::unique_ptr<LocoTable> table_;
    std::string locoFileName_;
    int lastFileError_ = 0;
    std::function<bool(int)> trainNumberInUse_;
    std::function<void()> modified_;
    std::function<void(int)> directionReversed_;
    LocoStationSlots* stations_ = nullptr;
    // The row of the loco's decoder type; null outside 0 to 249 or for an unknown type.
    const DecoderTypeInfo* TypeInfo(int loco) const;
    // The slot of a loco; null outside 0 to 249 and 0 to 31.
    const LocoFunctionSlot* FunctionSlot(int loco, int slot) const;

    LocoDialog locoDialog_;
    std::function<int64_t()> clock_ = MillisecondClock;

    // Sending and reports.
    struct TakenCommand;
    // Under LocoLock: the command of the loco's most urgent work, taken out of the record.
    TakenCommand TakeCommand(int loco, int32_t now);
    // Under LocoLock: the station's answer applied to the record.
    void ApplySent(int loco, const TakenCommand& taken, bool accepted, int32_t now,
                   LocoSendingStation& station);
    // Under LocoLock: a reported step becomes current and requested, and the target unless a
    // pending speed command already aims at least as high.
    void TakeReportedStep(LocoRecord& record, int step);
    // A reported step above the loco's highest step is cut to it.
    int CutReportedStep(int loco, int step) const;
    std::function<void(int)> addressCapture_;
    LocoBlocksInterface* blocks_ = nullptr;
};

// The layout owner's loco list; null while no layout owner exists.
extern TLoks* Locos;
