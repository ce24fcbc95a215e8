/*
 * Keeps the auxiliary keys of the layout and decides whether an operation on an element is covered
 * by a pressed key. A key record joins a definition (kind and target list) with run state (pressed
 * flag and use count). TogglePressed presses a key, UseKey then finds it for an element, counts
 * the use and may release it, and messages ask for the redraw. Loading is done in two steps: the
 * Stage methods read into a local copy and return a step that puts it in place under the lock. The
 * layout must be committed before the run state, because committing it resets the pressed flags
 * and counts.
 */
#include "model/Hulptoets.h"

#include <algorithm>
#include <vector>

#include "model/MainWindowInterface.h"
#include "model/Notifications.h"
#include "model/Opties.h"
#include "platform/BinaryFile.h"

// Indexed by AuxKeyKind, so the order must follow the enumerators: entry 9 belongs to
// AUXKEY_STATION. A missing entry would still compile and leave a null pointer at the end.
const std::array<const char*, AuxKeyKindCount> AuxKeyKindNames = {
    "(keine)",
    "Weichengruppentaste",
    "Weichensperrtaste",
    "Fahrstrassenhilfstaste",
    "Signalgruppentaste",
    "Selbststellbetriebeinschalttaste",
    "Selbststellbetriebausschalttaste",
    "Weichenhilfstaste",
    "Fahrstrassenrückstelltaste",
    "Bahnhofstaste",
    "Signalhaltgruppentaste",
    "D-wegrückstellgruppentaste",
    "Stelltischausleuchtung",
    "Achszählerhilfstaste",
    "Makrostarttaste",
    "Besetztgleistaste",
    "Ersatzsignalgruppentaste",
    "Speicherlöschtaste",
    "Bü Einschalttaste",
    "Bü Freimeldetaste",
    "Bü Dauereinschalttaste",
    "Bü Hilfsausschalttaste",
    "Weichenauffarhttaste",
    "Erlaubnisabgabegruppentaste",
    "StreckenSperrTaste",
    "KreuzungsweicheWahltaste",
    "Blockgrundstellungstaste",
    "Signalbedienung lòschen",
    "Bedienanforderung",
};

namespace {

struct SymbolKind {
    int symbol;
    uint8_t kind;
};
// Pairs of panel symbol code and AuxKeyKind value. The codes have gaps, hence a search instead of
// an index, and two of them, 38 and 39, share kind 9.
constexpr SymbolKind SymbolKinds[] = {
    {25, 1},  {27, 2},  {26, 3},  {29, 4},  {31, 5},  {32, 6},  {34, 7},  {35, 8},
    {38, 9},  {39, 9},  {40, 10}, {41, 11}, {48, 12}, {50, 13}, {52, 14}, {75, 15},
    {54, 16}, {55, 17}, {57, 18}, {58, 19}, {59, 20}, {60, 21}, {68, 22}, {69, 23},
    {70, 24}, {72, 25}, {73, 26}, {81, 27}, {82, 28},
};

// The counted kinds write their prefix and the use count to the messages window.
const char* CounterPrefix(int kind) {
    switch (kind) {
        case AUXKEY_ROUTE_AUX:
            return "FHT ";
        case AUXKEY_TURNOUT_AUX:
            return "WHT ";
        case AUXKEY_AXLE_COUNTER_AUX:
            return "AGrT ";
        case AUXKEY_SUBSTITUTE_SIGNAL_GROUP:
            return "ErSgt ";
        case AUXKEY_CROSSING_AUX_OFF:
            return "BüHAT ";
        case AUXKEY_TURNOUT_TRAILED:
            return "WAT ";
        case AUXKEY_BLOCK_RESET:
            return "BlGrT ";
        // Null makes UseKey skip the message; the use count of such a key still rises.
        default:
            return nullptr;
    }
}

// Kinds whose targets are collected by dropping elements on the key.
bool TakesTargets(int kind) {
    // The numbers are AuxKeyKind values, so a change to that enum must be carried over here.
    switch (kind) {
        case 1:
        case 2:
        case 4:
        case 5:
        case 6:
        case 7:
        case 10:
        case 11:
        case 15:
        case 16:
        case 17:
        case 22:
        case 25:
        case 27:
        case 28:
            return true;
        // AddTarget ignores drops on these kinds. A route auxiliary key (3), for instance, keeps
        // its initial AnyTarget unless its record is set directly.
        default:
            return false;
    }
}

// Files before this layout version stored "no target" as 255.
constexpr int NegativeTargetsVersion = 96;

}  // namespace

std::array<int16_t, AuxKeyRecord::TargetCount> AuxKeyRecord::ClearedTargets() {
    std::array<int16_t, TargetCount> targets;
    targets.fill(-1);
    // A new key therefore applies to every element until a first target replaces this entry. The
    // -1 values behind it end the list.
    targets[0] = AnyTarget;
    return targets;
}

void HULPTOETSEN::Clear() {
    std::lock_guard lock(lock_);
    keys_.fill(AuxKeyRecord{});
}

void HULPTOETSEN::ResetRunState(bool restore) {
    if (restore) return;
    std::lock_guard lock(lock_);
    for (AuxKeyRecord& key : keys_) {
        key.Pressed = 0;
        key.UseCount = 0;
    }
}

void HULPTOETSEN::SetKindFromSymbol(int k, int symbolCode) {
    if (!Valid(k)) return;
    std::lock_guard lock(lock_);
    for (const SymbolKind& entry : SymbolKinds) {
        if (entry.symbol == symbolCode) keys_[k].Kind = entry.kind;
    }
    // Also set for a code that is not in the table, in which case the kind stays as it was.
    // IsKeySymbol tells beforehand whether a code is known.
    keys_[k].Defined = 1;
}

bool HULPTOETSEN::IsKeySymbol(int symbolCode) {
    return std::any_of(std::begin(SymbolKinds), std::end(SymbolKinds),
                       [symbolCode](const SymbolKind& e) { return e.symbol == symbolCode; });
}

// A key counts as free by its kind, not by its Defined flag. Nothing is reserved: the same index
// is returned until the key is given a kind.
int HULPTOETSEN::FindFreeKey() const {
    std::lock_guard lock(lock_);
    for (int k = 0; k < AuxKeyCount; ++k) {
        if (keys_[k].Kind == AUXKEY_NONE) return k;
    }
    return -1;
}

void HULPTOETSEN::TogglePressed(int k) {
    if (!Valid(k)) return;
    {
        std::lock_guard lock(lock_);
        keys_[k].Pressed = keys_[k].Pressed ? 0 : 1;
    }
    PostAuxKeyChanged(k);
}

void HULPTOETSEN::ReleaseRouteKeys() {
    std::vector<int> released;
    {
        std::lock_guard lock(lock_);
        for (int k = 0; k < AuxKeyCount; ++k) {
            AuxKeyRecord& key = keys_[k];
            if (key.Defined &&
                (key.Kind == AUXKEY_ROUTE_AUX || key.Kind == AUXKEY_OVERLAP_RELEASE_GROUP)) {
                key.Pressed = 0;
                // Keys that were not pressed are listed as well, so each defined key of the two
                // kinds gets a redraw message. The indexes are collected because posting has to
                // wait until the lock is gone.
                released.push_back(k);
            }
        }
    }
    for (int k : released)
        PostAuxKeyChanged(k);
}

// Decides whether a key covers element n. AnyTarget counts only in the first slot, or as n itself.
// With targets 7, 12, -1, element 12 is found, while element 9 ends at the -1 and is refused.
bool HULPTOETSEN::AppliesTo(const AuxKeyRecord& key, int n) {
    if (key.Targets[0] == AuxKeyRecord::AnyTarget || n == AuxKeyRecord::AnyTarget) return true;
    for (int16_t target : key.Targets) {
        if (target == -1) return false;
        if (target == n) return true;
    }
    // Reached only when all slots are filled and there is no -1 to end the list.
    return false;
}

bool HULPTOETSEN::UseKey(int n, int kind) {
    return UseKey(n, kind, Options.AuxKeysOff != 0);
}

// At most one key is used per call: if several match, the one with the lowest index is taken and
// the others stay untouched. A key that is not released stays pressed and can serve the next call
// too.
bool HULPTOETSEN::UseKey(int n, int kind, bool releaseWhenUsed) {
    int used = -1;
    int count = 0;
    {
        std::lock_guard lock(lock_);
        for (int k = 0; k < AuxKeyCount && used < 0; ++k) {
            AuxKeyRecord& key = keys_[k];
            if (!key.Defined || !key.Pressed || key.Kind != kind || !AppliesTo(key, n)) continue;
            // The slip selection stays chosen until the operator lets go of it.
            if (releaseWhenUsed && kind != AUXKEY_SLIP_SELECT) key.Pressed = 0;
            ++key.UseCount;
            used = k;
            // Copied under the lock, because the message is built after it has been given up and
            // the record may have changed by then.
            count = key.UseCount;
        }
    }
    if (used < 0) return false;
    PostAuxKeyChanged(used);
    if (const char* prefix = CounterPrefix(kind)) {
        // Without a main window the text is dropped, but the use still counts and the result is
        // true. The third use of a turnout auxiliary key writes "WHT 3".
        if (MainWindowInterface* window = MainWindow()) {
            window->AddMessage(prefix + std::to_string(count), 0);
        }
    }
    return true;
}

bool HULPTOETSEN::IsPressed(int k) const {
    if (!Valid(k)) return false;
    std::lock_guard lock(lock_);
    return keys_[k].Pressed != 0;
}

bool HULPTOETSEN::IsKeyPressedFor(int n, int kind) const {
    std::lock_guard lock(lock_);
    // The condition must stay equal to the one in UseKey, otherwise the drawing would show a key
    // as effective that UseKey does not accept.
    return std::any_of(keys_.begin(), keys_.end(), [n, kind](const AuxKeyRecord& key) {
        return key.Defined && key.Pressed && key.Kind == kind && AppliesTo(key, n);
    });
}

// An index out of range gives -1, the same value that ends a target list, so a caller can simply
// read until -1.
int HULPTOETSEN::GetTarget(int k, int i) const {
    if (!Valid(k) || i < 0 || i >= AuxKeyRecord::TargetCount) return -1;
    std::lock_guard lock(lock_);
    return keys_[k].Targets[i];
}

int HULPTOETSEN::GetFirstTarget(int k) const {
    if (!Valid(k)) return 0;
    std::lock_guard lock(lock_);
    return keys_[k].Targets[0];
}

int HULPTOETSEN::GetUseCount(int k) const {
    if (!Valid(k)) return 0;
    std::lock_guard lock(lock_);
    return keys_[k].UseCount;
}

int HULPTOETSEN::GetKind(int k) const {
    if (!Valid(k)) return AUXKEY_NONE;
    std::lock_guard lock(lock_);
    return keys_[k].Kind;
}

bool HULPTOETSEN::IsDefined(int k) const {
    if (!Valid(k)) return false;
    std::lock_guard lock(lock_);
    return keys_[k].Defined != 0;
}

void HULPTOETSEN::Release(int k) {
    if (!Valid(k)) return;
    std::lock_guard lock(lock_);
    keys_[k].Pressed = 0;
}

int HULPTOETSEN::GetAutoSignalState(int k, std::array<int, 3>& targets,
                                    const std::function<bool(int)>& isAutoSignalOn) const {
    if (!Valid(k)) return 0;
    {
        std::lock_guard lock(lock_);
        for (int i = 0; i < 3; ++i)
            targets[i] = keys_[k].Targets[i];
    }
    // The signals are asked outside the lock, on the copied targets, so the callback may itself
    // call into this class without a deadlock.
    int state = 0;
    for (int i = 0; i < 3; ++i) {
        // Negative entries, -1 and AnyTarget, are not signals and leave their bit clear. With
        // targets 4, 9, -1 and only signal 9 on, the state is 2; with both on it is 3.
        if (targets[i] >= 0 && isAutoSignalOn(targets[i])) state |= 1 << i;
    }
    return state;
}

void HULPTOETSEN::RedrawAutoSignalKeys(int signal) {
    std::vector<int> redraw;
    {
        std::lock_guard lock(lock_);
        for (int k = 0; k < AuxKeyCount; ++k) {
            const AuxKeyRecord& key = keys_[k];
            if (!key.Defined || key.Kind != AUXKEY_AUTO_SIGNAL_ON) continue;
            for (int16_t target : key.Targets) {
                // Only an exact match counts. An AnyTarget entry is not matched by a signal
                // number, in keeping with GetAutoSignalState, where it gives no bit.
                if (target == signal) redraw.push_back(k);
            }
        }
    }
    for (int k : redraw)
        PostAuxKeyChanged(k);
}

void HULPTOETSEN::AddTarget(int k, int element) {
    if (!Valid(k)) return;
    std::lock_guard lock(lock_);
    AuxKeyRecord& key = keys_[k];
    if (!TakesTargets(key.Kind)) return;
    // The first drop replaces AnyTarget and so narrows the key from every element to one: -2, -1
    // becomes 7, -1 and, after a second drop, 7, 12, -1. When all 32 slots are taken, the drop has
    // no effect.
    for (int16_t& target : key.Targets) {
        if (target == -1 || target == AuxKeyRecord::AnyTarget) {
            target = static_cast<int16_t>(element);
            break;
        }
    }
    key.Defined = key.Targets[0] != -1 ? 1 : 0;
}

// Order and width of the fields must match what StageLayout reads. The leading count lets the
// reader accept a section with fewer keys.
void HULPTOETSEN::WriteLayout(BinaryWriter& out) const {
    std::lock_guard lock(lock_);
    out.Write(static_cast<int16_t>(AuxKeyCount));
    for (const AuxKeyRecord& key : keys_) {
        out.Write(key.Defined);
        out.Write(key.Kind);
        for (int16_t target : key.Targets)
            out.Write(target);
    }
}

CommitStep HULPTOETSEN::StageLayout(BinaryReader& in, int layoutVersion) {
    int16_t count = 0;
    if (!in.Read(count)) return {};
    // Checked before the loop uses it as a bound for the array. A smaller count is accepted, and
    // the remaining keys keep their default, undefined record.
    if (count < 0 || count > AuxKeyCount) {
        in.Fail();
        return {};
    }
    std::array<AuxKeyRecord, AuxKeyCount> read;
    for (int k = 0; k < count; ++k) {
        in.MarkRecord(k);
        AuxKeyRecord& key = read[k];
        // A kind this store does not know is kept and acts as none.
        if (!in.Read(key.Defined) || !in.Read(key.Kind)) return {};
        for (int16_t& target : key.Targets) {
            if (!in.Read(target)) return {};
            // In version 95 a stored 255 means no target; from version 96 on it is element 255.
            if (layoutVersion < NegativeTargetsVersion && target == 255) target = -1;
        }
    }
    in.MarkRecord(-1);
    // The array is captured by value because it is local and the step runs later. Until then the
    // keys in use are unchanged, so a failed read leaves them as they were. The store itself must
    // outlive the step.
    return [this, read] {
        std::lock_guard lock(lock_);
        keys_ = read;
    };
}

// No count is written here: the section is exactly AuxKeyCount pairs, and StageState expects that
// many. Changing the number of keys changes the length of the section.
void HULPTOETSEN::WriteState(BinaryWriter& out) const {
    std::lock_guard lock(lock_);
    for (const AuxKeyRecord& key : keys_) {
        out.Write(key.Pressed);
        out.Write(key.UseCount);
    }
}

CommitStep HULPTOETSEN::StageState(BinaryReader& in) {
    std::array<std::pair<uint8_t, int16_t>, AuxKeyCount> read;
    for (auto& [pressed, count] : read) {
        if (!in.Read(pressed) || !in.Read(count)) return {};
    }
    return [this, read] {
        std::lock_guard lock(lock_);
        for (int k = 0; k < AuxKeyCount; ++k) {
            // Only the run state is replaced; kinds and targets remain those of the current
            // layout.
            keys_[k].Pressed = read[k].first;
            keys_[k].UseCount = read[k].second;
        }
    };
}

// Returns a copy, so changes to it take effect only through SetRecord or SetDefinition. An invalid
// index gives a default record.
AuxKeyRecord HULPTOETSEN::GetRecord(int k) const {
    if (!Valid(k)) return {};
    std::lock_guard lock(lock_);
    return keys_[k];
}

// Replaces the run state too. A record fetched earlier with GetRecord would undo a press or a
// count made in between, which SetDefinition avoids.
void HULPTOETSEN::SetRecord(int k, const AuxKeyRecord& record) {
    if (!Valid(k)) return;
    std::lock_guard lock(lock_);
    keys_[k] = record;
}

void HULPTOETSEN::SetDefinition(int k, const AuxKeyRecord& record) {
    if (!Valid(k)) return;
    std::lock_guard lock(lock_);
    AuxKeyRecord& key = keys_[k];
    key.Defined = record.Defined;
    key.Kind = record.Kind;
    key.Targets = record.Targets;
}
