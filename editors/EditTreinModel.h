#pragma once

#include <string>

#include "editors/Refusal.h"

class TLoks;
class TTreinen;

// What the train dialog shows of a train and reads back.
struct TrainFields {
    std::string name;
    std::string loco;  // the loco number, empty for none
    std::string length;
    int category = 0;
    std::string maxSpeed;
    bool canReverse = false;
    bool operator==(const TrainFields&) const = default;
};

// The train dialog's work, without the dialog: a train as fields, checked and stored in one
// step that keeps what automatic operation writes (the automatic flag, block and status) and
// the train's times. GUI thread.
class EditTreinModel {
  public:
    static constexpr int MaxLengthCm = 10000;
    static constexpr int MaxSpeedKmh = 400;
    static constexpr size_t NameLength = 31;

    EditTreinModel(TTreinen& trains, TLoks& locos) : trains_(trains), locos_(locos) {}

    TrainFields Load(int train) const;
    // The name of the loco a number field names; "" for none.
    std::string LocoName(const std::string& locoNumber) const;
    Validation Check(const TrainFields& fields) const;
    Validation Apply(int train, const TrainFields& fields);

  private:
    TTreinen& trains_;
    TLoks& locos_;
};
