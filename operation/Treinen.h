#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/BlockNeighbours.h"
#include "model/LayoutNumbers.h"
#include "model/RelaxedAtomic.h"

// A named loco with a length, a category and a maximum speed: what automatic operation drives.
// A train with an empty name is free.
struct TrainRecord {
    static constexpr size_t NameField = 32;  // bytes in the trains file, the last one zero

    std::string Name;
    int16_t Loco = NoLoco;    // 0 to 249
    uint16_t Length = 0;      // cm
    uint8_t Category = 0;     // of TrainCategories
    uint8_t CanReverse = 0;   // "Kann wenden"
    uint16_t MaxSpeed = 120;  // km/h
    RelaxedAtomic<uint8_t> Automatic = 0;
    // Written by automatic operation on the layout owner's worker.
    RelaxedAtomic<int16_t> Block = 0;
    RelaxedAtomic<int16_t> Status = 0;
    uint16_t StartTime = 0;  // minutes of the day, kept for the train dialog
    uint16_t StopTime = 0;

    bool operator==(const TrainRecord&) const = default;
};

// The 64 trains; the categories are TrainCategories. GUI thread; the worker writes a train's
// block and status, and a parsed network text is applied on the GUI thread.
class TTreinen : public TrainListInterface {
  public:
    static constexpr int TrainCount = 64;

    TTreinen();

    // The defaults of everything but the automatic flag, the block and the status.
    void ClearTrain(int train);
    // Null outside 0 to 63.
    TrainRecord* GetRecord(int train);
    const TrainRecord* GetRecord(int train) const;

    // "??" outside 0 to 63.
    const char* GetName(int train) const override;
    // NoLoco outside 0 to 63.
    int GetLoco(int train) const override;
    // 0 outside 0 to 63.
    int GetLength(int train) const override;
    int GetCategory(int train) const override;
    int GetMaxSpeed(int train) const override;
    int CanReverse(int train) const;
    bool IsAutomatic(int train) const;
    bool IsTrainAvailable(int) const override { return true; }
    bool IsPassengerCategory(int category) const override;

    // The first train whose name begins with the text, without regard to ASCII case; -1.
    int FindTrainByName(const char* text) const override;
    // With "Zugname im Lokfenster zeigen" on, the name of the first train of the loco.
    std::string GetTrainNameOfLoco(int loco) const;

    // The trains file (".zug"), replaced only when complete; names are cut to 31 characters.
    // False for an empty name and a file that cannot be written.
    bool WriteTrainFile(const std::string& name) const;
    // False for an empty name, a missing file and a damaged one, which changes nothing.
    // Trains beyond those the file holds are cleared.
    bool ReadTrainFile(const std::string& name);

    // The network text: "name, loco, length, category, can reverse, max speed, automatic",
    // "-" for an empty name.
    std::string FormatTrainText(int train) const;
    // Stores the text's train when the train is 0 to 63, every field is there and in range,
    // and the loco is 0 to 249; otherwise changes nothing and gives false.
    bool ParseTrainText(int train, std::string_view text);

  private:
    static bool Valid(int train) { return train >= 0 && train < TrainCount; }
    static void Clear(TrainRecord& record);

    std::array<TrainRecord, TrainCount> trains_;
};

// The layout owner's trains; null while no layout owner exists.
extern TTreinen* Trains;
