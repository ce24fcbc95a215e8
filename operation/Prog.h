#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "model/BlockNeighbours.h"
#include "model/SensorListeners.h"
#include "operation/ProgNeighbours.h"
#include "platform/Clock.h"
#include "platform/StagedRead.h"

class BinaryReader;
class BinaryWriter;

// Macro opcodes: the index of the mnemonic in MacroVocabulary; the call-form keyword of
// opcode k is entry k + 51.
enum MacroOpcode : int16_t {
    MACRO_EMPTY = 0,
    MACRO_WSL = 1,    // switch
    MACRO_LOK = 2,    // lok
    MACRO_STR = 3,    // route
    MACRO_PMA = 4,    // contact(n, on): wait for the sensor to be occupied
    MACRO_PMU = 5,    // contact(n, off): wait for it to be free
    MACRO_PSE = 6,    // pause, seconds
    MACRO_JMP = 7,    // ifcontact
    MACRO_GTO = 8,    // goto
    MACRO_BEL = 9,    // bel
    MACRO_STP = 10,   // stop
    MACRO_LET = 11,   // let
    MACRO_INC = 12,   // inc
    MACRO_DEC = 13,   // dec
    MACRO_IFV = 14,   // ifvar
    MACRO_IFG = 15,   // ifvarg
    MACRO_IFW = 16,   // ifswitch
    MACRO_IFS = 17,   // ifroute
    MACRO_IFK = 18,   // ifbutton
    MACRO_KNP = 19,   // button
    MACRO_PRG = 20,   // start
    MACRO_END = 21,   // end
    MACRO_BVK = 22,   // block
    MACRO_LBV = 23,   // blockspeed
    MACRO_LBS = 24,   // blockspeedprev
    MACRO_IFB = 25,   // iflok
    MACRO_VPL = 26,   // blockmove
    MACRO_LBL = 27,   // blockspeedslow
    MACRO_LBH = 28,   // blockspeedfast
    MACRO_LLS = 29,   // lokspeedslow
    MACRO_LHS = 30,   // lokspeedfast
    MACRO_IFT = 31,   // ifblock
    MACRO_VPA = 32,   // blockmoveauto
    MACRO_CMD1 = 33,  // command with one number
    MACRO_CMD2 = 34,  // with two
    MACRO_CMD3 = 35,  // with three
    MACRO_REG = 36,   // controller
    MACRO_STRC = 37,  // checkroute
    MACRO_LOKD = 38,  // lokdirect
    MACRO_PLAY = 39,  // play
    MACRO_KER = 40,   // dir
    MACRO_FCN = 41,   // function(loco, mask)
    MACRO_FCND = 42,  // function(loco, function, on/off)
    MACRO_BFCN = 43,  // blockfunction
    MACRO_SMLD = 44,  // setcontact
    MACRO_PSEM = 45,  // pausem, milliseconds
    MACRO_IFZ = 46,   // iftrain
    MACRO_LOKK = 47,  // lokkmh
    MACRO_LBVK = 48,  // blockspeedkmh
    MACRO_LBR = 49,   // blockdir
    MACRO_SSB = 50,   // signalssb
};
constexpr int MacroOpcodeCount = 51;

// Mnemonics 0..50, keywords 51..101, the turnout position words 102..117, "free", the empty
// text, "lock", "unlock", "off", "on", "L", "R".
constexpr int MacroVocabularySize = 126;
extern const std::array<const char*, MacroVocabularySize> MacroVocabulary;

// One macro line. User numbers (turnouts, locos, sensors, lines ...) are kept 1-based as
// written; the interpreter subtracts 1.
struct MacroInstruction {
    int16_t Opcode = MACRO_EMPTY;
    int16_t A1 = 0;
    int16_t A2 = 0;
    int16_t A3 = 0;
    bool operator==(const MacroInstruction&) const = default;
};

struct MacroRecord {
    static constexpr int LineCount = 30;

    uint8_t Running = 0;
    int16_t CurrentLine = 0;   // 0-based
    int32_t WaitDeadline = 0;  // layout ms at which a pause ends; 0: no wait
    std::array<MacroInstruction, LineCount> Lines{};
    uint8_t StartBySensor = 0;  // the sensor with the macro's number may start it

    bool operator==(const MacroRecord&) const = default;
};

// The 200 macros of the layout and their 26 shared variables A to Z. Macro n (1-based) lives
// in slot n - 1 and is started by sensor n. Starting a macro writes its running byte from any
// thread without a lock. The slots hold their records by value: storing, freeing, reading a
// file and renumbering wait for the tick's lock, so a record never changes under a running
// tick.
class PROG : public MacroStarterInterface, public SensorListener, public SensorRenumbering {
  public:
    static constexpr int MacroCount = 200;
    static constexpr int VariableCount = 26;
    static constexpr size_t RunStateRecordSize = 7;
    static constexpr size_t RunStateSize = MacroCount * RunStateRecordSize + VariableCount * 2;
    static constexpr int MessageWriteFailed = 52;
    static constexpr int MessageSyntax = 53;
    static constexpr int MessageCaption = 54;
    // Macros run per tick, and instructions per macro and tick.
    static constexpr int MacrosPerTick = 100;
    static constexpr int InstructionsPerRun = 31;
    static constexpr const char* RouteTag = "PROG::VoerProgrammaUit";

    // Every slot holds an empty macro.
    PROG();

    void SetNeighbours(MacroNeighbours neighbours) { neighbours_ = std::move(neighbours); }

    // New layout: every slot empty.
    void FreeAll();
    // Start of operation; `keep`: the run state was restored.
    void Reset(bool keep);
    // The layout owner's step while macro processing is on: the running macros round robin,
    // from where the last tick stopped, at most MacrosPerTick of them. `now`: layout ms.
    void Tick(int64_t now);
    // Whether Tick has a running macro to step. Any thread.
    bool AnyRunning() const;
    // Runs one macro until it waits, ends or has run InstructionsPerRun instructions.
    void VoerProgrammaUit(int macro, int64_t now);
    // Stop of operation: every running wait keeps its remaining time instead of its end.
    void SuspendWaits(int64_t now = MillisecondClock());
    // Slot 0..199; asked by a sensor, only a macro that allows it starts.
    void StartMacro(int macro, bool bySensor) override;
    void OnSensorChanged(int sensor, bool on) override;
    // Macro slots and the sensor and macro operands follow inserted or removed sensors.
    void RenumberSensors(int first, int count, bool inserted) override;
    void ListSensorReferences(std::vector<SensorReference>& references) const override;

    // Slot 0..199; null, false or nothing outside.
    bool HasMacro(int macro) const;
    const MacroRecord* GetMacro(int macro) const;
    MacroRecord* GetMacro(int macro);
    void SetMacro(int macro, const MacroRecord& record);
    // The editor's store: the lines and the start-by-sensor flag replace those of the macro,
    // which keeps whether it runs, its line and its wait; an empty slot gets a new, idle
    // record. Lines that are all empty free the slot instead.
    void StoreProgram(int macro, const std::array<MacroInstruction, MacroRecord::LineCount>& lines,
                      bool startBySensor);
    void FreeMacro(int macro);
    // Variable 0..25; 0 outside.
    int16_t GetVariable(int v) const;
    void SetVariable(int v, int16_t value);
    int SteppingBound() const { return steppingBound_; }

    // The call form of a line; "(unknown command)" for an opcode outside 0..50.
    static std::string FormatInstruction(const MacroInstruction& instruction);
    // Mnemonic or keyword and its arguments; false on a syntax error (opcode 0 then).
    static bool ParseInstruction(const std::string& text, MacroInstruction& instruction);
    // The tokenizer: from `pos`, separators (blanks, parentheses, commas) skipped.
    // A whole number that fits 16 bits; false when there is none.
    static bool NextNumber(const std::string& text, size_t& pos, int16_t& value);
    // A word of at most 256 characters; empty at the end of the line.
    static std::string NextWord(const std::string& text, size_t& pos);

    // The macro file, text "<!Quorailix Macros>" or the older binary form. A file that cannot
    // be read or has an error changes nothing; a syntax error shows messages 53 and 54, a
    // failed write message 52.
    bool ReadFile(const std::string& name);
    bool WriteFile(const std::string& name) const;
    bool ReadFileBytes(const std::string& bytes);
    std::string WriteFileText() const;

    // Run-state section: each slot's running byte, line and deadline, then the variables.
    CommitStep StageRunState(BinaryReader& in);
    bool ReadRunState(BinaryReader& in) { return CommitStaged(StageRunState(in)); }
    void WriteRunState(BinaryWriter& out) const;

  private:
    // The instructions whose first operand is a sensor, or a macro, which follows its sensor.
    static bool NamesSensor(const MacroInstruction& line);
    using Slots = std::array<std::optional<MacroRecord>, MacroCount>;
    // How an instruction leaves its macro.
    enum class Outcome { Next, Jumped, Repeat, Wait, End };

    static bool Valid(int macro) { return macro >= 0 && macro < MacroCount; }
    Outcome Execute(MacroRecord& macro, const MacroInstruction& line, int64_t now);
    Outcome Pause(MacroRecord& macro, int64_t duration, int64_t now);
    // The loco of a 1-based block; 255 without a block store.
    int LocoInBlock(int block) const;
    static bool ReadText(const std::string& text, Slots& read);
    static bool ReadBinary(BinaryReader& in, Slots& read);

    Slots macros_;
    mutable std::mutex tickLock_;  // held by a tick and by every change of the slots
    MacroNeighbours neighbours_;
    std::array<int16_t, VariableCount> variables_{};
    int32_t roundRobin_ = 0;     // the slot the next tick starts at
    int32_t steppingBound_ = 0;  // highest occupied slot + 1 at the last reset
};
