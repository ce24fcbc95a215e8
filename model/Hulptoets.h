#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "model/LayoutNumbers.h"
#include "platform/StagedRead.h"

class BinaryReader;
class BinaryWriter;

// The kinds of auxiliary key, as the key dialog lists them.
enum AuxKeyKind : uint8_t {
    AUXKEY_NONE = 0,
    AUXKEY_TURNOUT_GROUP = 1,
    AUXKEY_TURNOUT_LOCK = 2,
    AUXKEY_ROUTE_AUX = 3,
    AUXKEY_SIGNAL_GROUP = 4,
    AUXKEY_AUTO_SIGNAL_ON = 5,
    AUXKEY_AUTO_SIGNAL_OFF = 6,
    AUXKEY_TURNOUT_AUX = 7,
    AUXKEY_ROUTE_RELEASE = 8,
    AUXKEY_STATION = 9,
    AUXKEY_SIGNAL_STOP_GROUP = 10,
    AUXKEY_OVERLAP_RELEASE_GROUP = 11,
    AUXKEY_PANEL_LIGHT = 12,
    AUXKEY_AXLE_COUNTER_AUX = 13,
    AUXKEY_MACRO_START = 14,
    AUXKEY_OCCUPIED_TRACK = 15,
    AUXKEY_SUBSTITUTE_SIGNAL_GROUP = 16,
    AUXKEY_MEMORY_CLEAR = 17,
    AUXKEY_CROSSING_ON = 18,
    AUXKEY_CROSSING_CLEAR = 19,
    AUXKEY_CROSSING_PERMANENT = 20,
    AUXKEY_CROSSING_AUX_OFF = 21,
    AUXKEY_TURNOUT_TRAILED = 22,
    AUXKEY_PERMISSION_GROUP = 23,
    AUXKEY_LINE_BLOCK = 24,
    AUXKEY_SLIP_SELECT = 25,
    AUXKEY_BLOCK_RESET = 26,
    AUXKEY_SIGNAL_CANCEL = 27,
    AUXKEY_OPERATOR_REQUEST = 28,
};
constexpr int AuxKeyKindCount = 29;

// The names of the kinds, by kind.
extern const std::array<const char*, AuxKeyKindCount> AuxKeyKindNames;

struct AuxKeyRecord {
    static constexpr int TargetCount = 32;
    static constexpr int16_t AnyTarget = -2;  // "*": every element

    uint8_t Defined = 0;
    uint8_t Kind = AUXKEY_NONE;
    // The elements the key applies to; the list ends at the first -1.
    std::array<int16_t, TargetCount> Targets = ClearedTargets();
    uint8_t Pressed = 0;
    int16_t UseCount = 0;

    bool operator==(const AuxKeyRecord&) const = default;
    static std::array<int16_t, TargetCount> ClearedTargets();
};

// The 128 auxiliary keys of the layout. GUI thread, and the two-click entry's timeout thread
// (ReleaseRouteKeys); an internal lock keeps the records whole, and nothing is posted or
// shown while it is held.
class HULPTOETSEN {
  public:
    HULPTOETSEN() { Clear(); }

    void Clear();
    // Cold start: every key released and its count cleared; a warm start keeps the saved state.
    void ResetRunState(bool restore);

    void SetKindFromSymbol(int k, int symbolCode);
    static bool IsKeySymbol(int symbolCode);
    int FindFreeKey() const;

    void TogglePressed(int k);
    void ReleaseRouteKeys();
    // Uses the first pressed key of that kind that applies to element n (-2: any element).
    // `releaseWhenUsed` is the "Hilfstasten autom. abschalten" choice.
    bool UseKey(int n, int kind, bool releaseWhenUsed);
    // UseKey with the options' release choice.
    bool UseKey(int n, int kind);

    bool UseTurnoutGroupKey(int n) { return UseKey(n, AUXKEY_TURNOUT_GROUP); }
    bool UseTurnoutLockKey(int n) { return UseKey(n, AUXKEY_TURNOUT_LOCK); }
    bool UseRouteAuxKey(int n) { return UseKey(n, AUXKEY_ROUTE_AUX); }
    bool UseSignalGroupKey(int n) { return UseKey(n, AUXKEY_SIGNAL_GROUP); }
    bool UseAutoSignalOnKey(int n) { return UseKey(n, AUXKEY_AUTO_SIGNAL_ON); }
    bool UseAutoSignalOffKey(int n) { return UseKey(n, AUXKEY_AUTO_SIGNAL_OFF); }
    bool UseTurnoutAuxKey(int n) { return UseKey(n, AUXKEY_TURNOUT_AUX); }
    bool UseRouteReleaseKey(int n) { return UseKey(n, AUXKEY_ROUTE_RELEASE); }
    bool UseSignalStopGroupKey(int n) { return UseKey(n, AUXKEY_SIGNAL_STOP_GROUP); }
    bool UseOverlapReleaseGroupKey(int n) { return UseKey(n, AUXKEY_OVERLAP_RELEASE_GROUP); }
    // The panel light stays on while it is drawn: the key is never released by its use.
    bool UsePanelLightKey(int n) { return UseKey(n, AUXKEY_PANEL_LIGHT, false); }
    bool UseAxleCounterAuxKey(int n) { return UseKey(n, AUXKEY_AXLE_COUNTER_AUX); }
    bool UseOccupiedTrackKey(int n) { return UseKey(n, AUXKEY_OCCUPIED_TRACK); }
    bool UseSubstituteSignalGroupKey(int n) { return UseKey(n, AUXKEY_SUBSTITUTE_SIGNAL_GROUP); }
    bool UseMemoryClearKey(int n) { return UseKey(n, AUXKEY_MEMORY_CLEAR); }
    bool UseCrossingOnKey(int n) { return UseKey(n, AUXKEY_CROSSING_ON); }
    bool UseCrossingPermanentKey(int n) { return UseKey(n, AUXKEY_CROSSING_PERMANENT); }
    bool UseCrossingAuxOffKey(int n) { return UseKey(n, AUXKEY_CROSSING_AUX_OFF); }
    bool UseTurnoutTrailedKey(int n) { return UseKey(n, AUXKEY_TURNOUT_TRAILED); }
    bool UsePermissionGroupKey(int n) { return UseKey(n, AUXKEY_PERMISSION_GROUP); }
    bool UseLineBlockKey(int n) { return UseKey(n, AUXKEY_LINE_BLOCK); }
    bool UseSlipSelectKey(int n) { return UseKey(n, AUXKEY_SLIP_SELECT); }
    bool UseBlockResetKey(int n) { return UseKey(n, AUXKEY_BLOCK_RESET); }
    bool UseSignalCancelKey(int n) { return UseKey(n, AUXKEY_SIGNAL_CANCEL); }

    bool IsPressed(int k) const;
    // Whether a pressed key of that kind applies to element n, as UseKey would find one;
    // neither counts nor releases it. For the drawing, which must not change the keys.
    bool IsKeyPressedFor(int n, int kind) const;
    int GetTarget(int k, int i) const;
    int GetFirstTarget(int k) const;
    int GetUseCount(int k) const;
    int GetKind(int k) const;
    bool IsDefined(int k) const;
    void Release(int k);  // without a redraw message

    // Bit i set when target i (0 to 2) is a signal with automatic route setting on, as
    // `isAutoSignalOn` tells; the first three targets are returned.
    int GetAutoSignalState(int k, std::array<int, 3>& targets,
                           const std::function<bool(int)>& isAutoSignalOn) const;
    void RedrawAutoSignalKeys(int signal);
    void AddTarget(int k, int element);

    // Layout section: the keys' kinds and targets. Reading clears pressed states and counts.
    void WriteLayout(BinaryWriter& out) const;
    CommitStep StageLayout(BinaryReader& in, int layoutVersion);
    bool ReadLayout(BinaryReader& in, int layoutVersion) {
        return CommitStaged(StageLayout(in, layoutVersion));
    }
    // Run-state section: each key's pressed flag and use count.
    void WriteState(BinaryWriter& out) const;
    CommitStep StageState(BinaryReader& in);
    bool ReadState(BinaryReader& in) { return CommitStaged(StageState(in)); }

    AuxKeyRecord GetRecord(int k) const;
    void SetRecord(int k, const AuxKeyRecord& record);
    // The key's definition (defined flag, kind, targets) from `record`; its pressed flag and
    // use count stay, so an edit while keys are in use keeps their run state.
    void SetDefinition(int k, const AuxKeyRecord& record);

  private:
    static bool Valid(int k) { return k >= 0 && k < AuxKeyCount; }
    static bool AppliesTo(const AuxKeyRecord& key, int n);

    mutable std::mutex lock_;
    std::array<AuxKeyRecord, AuxKeyCount> keys_;
};
