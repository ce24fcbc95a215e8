// The action lists of the blocks: sounds, loco functions and macros at a train's moments.

#include "model/BlokActies.h"

#include <mutex>

#include "model/BlockNeighbours.h"
#include "model/Blok.h"
#include "platform/BinaryFile.h"

// Turns a block's stored action list into calls on the sound, loco and macro stores, and moves
// such lists to and from a binary stream. RunBlockActions copies the list under BlockActionsLock
// and resolves the loco once; each entry of the wanted moment then passes through Applies, which
// matches the train, and Perform, which makes the call. Writer and reader share a marker before
// each entry and one after the last, so no count is stored.
const char* const BlockActionMomentNames[BlockActionMomentCount] = {
    "Vorblocken", "Einfahrt", "Bremsen", "Anhalten", "Wenden", "Abfahrt", "Verlassen"};
const char* const BlockActionWhoNames[5] = {"Alles", "Zuggattung", "Zug", "Loktyp", "Lok"};
const char* const BlockActionKindNames[6] = {"Geräusch spielen",   "Funktion EIN",
                                             "Funktion AUS",       "Direktfunktion EIN",
                                             "Direktfunktion AUS", "Makro starten"};
const char* const LocoKindNames[2] = {"Dampf / Diesel", "Elektrisch"};

// The helpers that append, clear, write and read take no lock themselves, so a caller that changes
// a block's live list must hold this one.
TCriticalSection BlockActionsLock;

namespace {

constexpr int16_t MarkerAction = 9999;
constexpr int16_t MarkerEnd = 0;

// Category and train are matched on the block's train number, the loco kinds on the loco already
// resolved. A missing store or an unknown kind matches nothing.
bool Applies(const TBLOKAKTIE& action, const BlockRecord& block, const BlockNeighbours& stores,
             int loco) {
    const int number = block.TrainNumber;
    switch (action.Who) {
        case BLAW_ALL:
            return true;
        case BLAW_CATEGORY:
            return IsListedTrain(number) && stores.trains != nullptr &&
                   stores.trains->GetCategory(number - FirstListedTrain) == action.WhoValue;
        // WhoValue counts from the first listed train: 3 matches number FirstListedTrain + 3.
        case BLAW_TRAIN:
            return number == FirstListedTrain + action.WhoValue;
        case BLAW_LOCO_TYPE:
            return loco >= 0 && loco <= LastLoco && stores.locos != nullptr &&
                   stores.locos->IsElectric(loco) == action.WhoValue;
        case BLAW_LOCO:
            return loco >= 0 && loco <= LastLoco && loco == action.WhoValue;
        default:
            return false;
    }
}

void Perform(const TBLOKAKTIE& action, const BlockNeighbours& stores, int loco) {
    const bool hasLoco = loco >= 0 && loco <= LastLoco && stores.locos != nullptr;
    switch (action.Action) {
        case BLAA_PLAY_SOUND:
            if (stores.sounds) stores.sounds->PlaySoundNumber(action.ActionValue);
            break;
        case BLAA_FUNCTION_ON:
        case BLAA_FUNCTION_OFF:
        case BLAA_OUTPUT_ON:
        case BLAA_OUTPUT_OFF: {
            if (!hasLoco) break;
            const bool on = action.Action == BLAA_FUNCTION_ON || action.Action == BLAA_OUTPUT_ON;
            // Two independent flags cover the four kinds: BLAA_OUTPUT_OFF, for example, gives on =
            // false and byOutput = true.
            const bool byOutput =
                action.Action == BLAA_OUTPUT_ON || action.Action == BLAA_OUTPUT_OFF;
            stores.locos->SetFunction(loco, on, action.ActionValue, byOutput, on);
            break;
        }
        case BLAA_START_MACRO:
            if (stores.macros) stores.macros->StartMacro(action.ActionValue, false);
            break;
        default:
            break;
    }
}

}  // namespace

void AppendBlockAction(BlockActionList& list, int moment, int who, int whoValue, int action,
                       int actionValue) {
    // The casts wrap values that do not fit: a moment of 256 would be stored as 0.
    list.push_back({static_cast<uint8_t>(moment), static_cast<uint8_t>(who),
                    static_cast<int16_t>(whoValue), static_cast<uint8_t>(action),
                    static_cast<int16_t>(actionValue)});
}

void FreeBlockActionList(BlockActionList& list) {
    list.clear();
}

void RunBlockActions(const BlockRecord& block, int moment, const BlockNeighbours& neighbours) {
    BlockActionList actions;
    {
        std::lock_guard guard(BlockActionsLock);
        if (block.Actions.empty()) return;
        // Working on a copy lets the lock go before the stores are called; a list replaced
        // meanwhile takes effect at the next run.
        actions = block.Actions;
    }
    const int loco = LocoOfBlock(block, neighbours);
    for (const TBLOKAKTIE& action : actions)
        if (action.Moment == moment && Applies(action, block, neighbours, loco))
            Perform(action, neighbours, loco);
}

void WriteBlockActionList(const BlockActionList& list, BinaryWriter& out) {
    for (const TBLOKAKTIE& action : list) {
        out.Write(MarkerAction);
        out.Write(action.Moment);
        out.Write(action.Who);
        out.Write(action.WhoValue);
        out.Write(action.Action);
        out.Write(action.ActionValue);
    }
    // An empty list is written as this marker alone.
    out.Write(MarkerEnd);
}

bool ReadBlockActionList(BlockActionList& list, BinaryReader& in) {
    int16_t marker = 0;
    if (!in.Read(marker)) return false;
    // Any positive marker announces an entry, not just 9999; zero or a negative value ends the
    // list.
    while (marker >= 1) {
        TBLOKAKTIE action;
        // The following marker is read along with the entry, so a short read there drops this
        // entry too. Earlier ones stay in the list when false is returned.
        if (!in.Read(action.Moment) || !in.Read(action.Who) || !in.Read(action.WhoValue) ||
            !in.Read(action.Action) || !in.Read(action.ActionValue) || !in.Read(marker))
            return false;
        list.push_back(action);
    }
    return true;
}
