#pragma once

#include <array>
#include <string>

#include "editors/Refusal.h"
#include "operation/Lok.h"

// One row of the loco data dialog's function grid, as typed.
struct LocoFunctionRow {
    std::string type;      // a name of LocoFunctionTypes
    std::string output;    // 0 to 31
    std::string duration;  // "ein/aus", "moment" or tenths of a second
    bool operator==(const LocoFunctionRow&) const = default;
};

// What the loco data dialog shows of one loco and reads back: the texts as typed, the choices
// as list indexes.
struct LocoFields {
    int decoder = DECODER_NONE;  // index of DecoderTypes
    std::string address;
    std::string name;
    int station = 0;  // "Standard", "1" .. "4"
    std::string functionName;
    std::string picture;
    std::string identification;
    bool electric = false;
    bool favourite = false;
    bool secondAddress = false;
    std::string maxSpeed;
    int startStep = 0;
    int mass = 0;
    int stopCorrection = 0;
    std::string crawlSpeed;
    std::string hours;  // shown only
    std::string limit;  // whole hours
    std::array<LocoFunctionRow, FunctionSlotCount> functions;
    bool operator==(const LocoFields&) const = default;
};

// The loco data dialog's work, without the dialog: a loco's record and picture path as fields,
// checked and stored in one step. GUI thread.
class LokEditModel {
  public:
    static constexpr const char* Latching = "ein/aus";
    static constexpr const char* Momentary = "moment";
    static constexpr size_t NameLength = LocoRecord::NameSize - 1;
    static constexpr size_t FunctionNameLength = LocoRecord::FunctionNameSize - 1;
    static constexpr int MaxSpeedKmh = 400;
    static constexpr int MaxLimitHours = 100000;
    static constexpr int MaxDurationTenths = 32767;

    explicit LokEditModel(TLoks& locos) : locos_(locos) {}

    // The record's fields; a reset of the hours not stored yet shows 0.
    LocoFields Load(int loco);
    // The highest address the decoder type takes.
    static int HighestAddress(int decoder);
    // Why the fields cannot be stored in the loco; std::nullopt when they can.
    Validation Check(int loco, const LocoFields& fields) const;
    // Checks and stores the fields under LocoLock in one step, keeping the loco's running
    // state, and marks the locos modified; a reset of the hours writes the hours file now.
    Validation Apply(int loco, const LocoFields& fields);
    // Forgets whatever was not stored (Load does too when it moves to another loco).
    void Discard() { hoursReset_ = false; }
    // The hours start again from 0 once the loco is stored.
    void ResetHours() { hoursReset_ = true; }
    // The loco becomes a free record again.
    void Delete(int loco);

  private:
    TLoks& locos_;
    int loaded_ = -1;
    bool hoursReset_ = false;
};
