#pragma once

#include <string>

#include "model/Baan.h"
#include "model/Blok.h"
#include "model/Wissel.h"
#include "operation/Klok.h"
#include "operation/Lok.h"
#include "operation/Treinen.h"

// The layout that the network harness serves and a client mirrors. Both define its elements
// the same way, as two computers load the same layout file; the run state is the server's
// alone, and the client learns it from the server.
namespace HarnessLayout {

struct TurnoutPosition {
    int turnout;
    int position;
};
inline constexpr TurnoutPosition TurnoutPositions[] = {{5, 1}, {12, 0}, {30, 2}};

struct BlockTrain {
    int block;
    int trainNumber;
};
inline constexpr BlockTrain BlockTrains[] = {{2, 17}, {9, 41}, {640, 3}};

inline constexpr int Loco = 0;
inline constexpr int LocoSpeed = 40;
inline constexpr int Train = 3;
inline constexpr const char* TrainText = "IC 2000, 0, 300, 1, 0, 160, 1";
inline constexpr int ClockMinutes = 8 * 60 + 15;

// The elements, in the stores of the layout owner that exists.
inline void DefineElements() {
    for (const TurnoutPosition& entry : TurnoutPositions) {
        WISSELGEGEVENS record = Turnouts->GetRecord(entry.turnout);
        record.Defined = 1;
        record.Type = entry.position < 2 ? TURNOUT_SIMPLE : TURNOUT_THREE_WAY;
        record.PositionCount = entry.position < 2 ? 2 : 3;
        Turnouts->SetRecord(entry.turnout, record);
    }
    Locos->AddLoco("BR 218", 3, STEPS_DCC28);
}

// The server's run state: turnouts thrown, train numbers in blocks, a loco running, a train
// and the time of day.
inline void SetRunState() {
    for (const TurnoutPosition& entry : TurnoutPositions)
        Turnouts->SetStateWithoutCommand(entry.turnout, entry.position, 0);
    for (const BlockTrain& entry : BlockTrains)
        Blocks->ZetTreinNummer(entry.block, entry.trainNumber, "HarnessLayout");
    Locos->SetLocoSpeed(Loco, LocoSpeed, true, true);
    Trains->ParseTrainText(Train, TrainText);
    ModelClock->SetClockTime(ClockMinutes);
}

}  // namespace HarnessLayout
