#pragma once

#include <cstdint>
#include <vector>

#include "platform/CriticalSection.h"

class BinaryReader;
class BinaryWriter;
struct BlockNeighbours;
struct BlockRecord;

// When an action runs.
enum BlockActionMoment : uint8_t {
    BLAM_VOORBLOKKEN = 0,  // "Vorblocken": the train is handed on, in the block it leaves
    BLAM_BINNENKOMST = 1,  // "Einfahrt": a train has been detected
    BLAM_REMMEN = 2,       // "Bremsen"
    BLAM_STOPPEN = 3,      // "Anhalten": stopped in front of the exit signal
    BLAM_KEREN = 4,        // "Wenden": the block's loco changed its running direction
    BLAM_VERTREKKEN = 5,   // "Abfahrt": the exit signal cleared for a standing train
    BLAM_VERLATEN = 6,     // "Verlassen": the block is released
};
constexpr int BlockActionMomentCount = 7;

// Which trains an action applies to.
enum BlockActionWho : uint8_t {
    BLAW_ALL = 0,        // "Alles"
    BLAW_CATEGORY = 1,   // "Zuggattung": a train of the train list of that category
    BLAW_TRAIN = 2,      // "Zug": train 1500 + value
    BLAW_LOCO_TYPE = 3,  // "Loktyp": the loco's electric flag equals the value
    BLAW_LOCO = 4,       // "Lok"
};

enum BlockActionKind : uint8_t {
    BLAA_PLAY_SOUND = 0,    // "Geräusch spielen"
    BLAA_FUNCTION_ON = 1,   // "Funktion EIN": by function type code, momentary
    BLAA_FUNCTION_OFF = 2,  // "Funktion AUS"
    BLAA_OUTPUT_ON = 3,     // "Direktfunktion EIN": by output index, momentary
    BLAA_OUTPUT_OFF = 4,    // "Direktfunktion AUS"
    BLAA_START_MACRO = 5,   // "Makro starten"
};

// The display texts of the block dialog, by value.
extern const char* const BlockActionMomentNames[BlockActionMomentCount];
extern const char* const BlockActionWhoNames[5];
extern const char* const BlockActionKindNames[6];
// The loco kinds an action's "Loktyp" names, by the locos' electric flag.
extern const char* const LocoKindNames[2];

// One action of a block's list.
struct TBLOKAKTIE {
    uint8_t Moment = BLAM_VOORBLOKKEN;
    uint8_t Who = BLAW_ALL;
    int16_t WhoValue = 0;
    uint8_t Action = BLAA_PLAY_SOUND;
    int16_t ActionValue = 0;

    bool operator==(const TBLOKAKTIE&) const = default;
};

// A block's actions in the order they were appended; the block record owns it.
using BlockActionList = std::vector<TBLOKAKTIE>;

// Guards the blocks' action lists: a list is read under it and replaced whole under it.
extern TCriticalSection BlockActionsLock;

void AppendBlockAction(BlockActionList& list, int moment, int who, int whoValue, int action,
                       int actionValue);
void FreeBlockActionList(BlockActionList& list);

// Runs, in list order, every action of the block with that moment whose filter matches the
// train in the block now. On the caller's thread; the actions run after the lock is left, so
// that no other store is called under it.
void RunBlockActions(const BlockRecord& block, int moment, const BlockNeighbours& neighbours);

// Inside the block section of the layout file: per action the marker 9999 and its fields,
// then the marker 0. A reader takes any marker of 1 or more as another action; a short read
// gives false with the actions read so far in the list.
void WriteBlockActionList(const BlockActionList& list, BinaryWriter& out);
bool ReadBlockActionList(BlockActionList& list, BinaryReader& in);
