#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "model/BlockNeighbours.h"
#include "model/LayoutNumbers.h"
#include "model/RelaxedAtomic.h"

class TAutoTrein;

// Why automatic operation drives a train, or why it does not; kept in TrainRecord::Status.
enum TrainStatus : int16_t {
    TRAIN_RUNNING = 0,
    TRAIN_WAITING_FOR_ROUTE = -1,
    TRAIN_NO_ROUTE = -2,
    TRAIN_NO_TRAIN_ROUTE = -3,
    TRAIN_NO_CATENARY = -4,
    TRAIN_TOO_LONG = -5,
    TRAIN_NO_ENTRY = -6,
    TRAIN_CANNOT_REVERSE = -7,
    TRAIN_NO_DIRECTION = -8,
};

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

    int GetStatus(int train) const;
    // 0 to 63 only.
    void SetStatus(int train, int status);
    // Stores the block and refreshes the train's row; 0 to 63 only.
    void SetTrainBlock(int train, int block);
    // -1 outside 0 to 63.
    int GetTrainBlock(int train) const;
    // The trains window's line for the train's status, with the block number in it.
    std::string GetStatusText(int train) const;

    // Where a named train is started: the automatic trains; absent, nothing starts.
    void SetAutoTrains(TAutoTrein* autoTrains) { autoTrains_ = autoTrains; }
    // A named train leaves automatic operation when it is in it, else joins it where it stands.
    void ToggleAutomatic(int train);
    // Every named train starts where it stands, in index order.
    void StartAutoTrains();

    // The trains window's row of the train changed (block, status, a received text). Called on
    // the thread that made the change; the window hands it over to the GUI thread.
    void SetRowListener(std::function<void(int train)> listener) {
        rowListener_ = std::move(listener);
    }
    // The train dialog, shown modally on the train; its modal result. Without one: 0.
    void SetTrainDialog(std::function<int(int train)> dialog) { dialog_ = std::move(dialog); }
    int EditTrain(int train) const;
    // The network client's request for every train; its 0 or failure code.
    void SetServerQuery(std::function<int()> query) { serverQuery_ = std::move(query); }
    // A network client with "Züge vom Server lesen" asks the server; otherwise 0.
    int FetchFromServer() const;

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
    // and the loco is 0 to 249 or 255 (a free train, whose "-" is the empty name); otherwise
    // changes nothing and gives false. The row of a train 0 to 63 is refreshed either way.
    bool ParseTrainText(int train, std::string_view text);

  private:
    static bool Valid(int train) { return train >= 0 && train < TrainCount; }
    static void Clear(TrainRecord& record);
    static bool StoreTrainText(TrainRecord& record, std::string_view text);
    void RefreshRow(int train) const;

    std::array<TrainRecord, TrainCount> trains_;
    TAutoTrein* autoTrains_ = nullptr;
    std::function<void(int train)> rowListener_;
    std::function<int(int train)> dialog_;
    std::function<int()> serverQuery_;
};

// The layout owner's trains; null while no layout owner exists.
extern TTreinen* Trains;
