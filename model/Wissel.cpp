/*
 * Keeps the accessories, turnouts and signals alike, in one array of records and answers questions
 * about their positions, locks, faults, aspects and cells. Records come in through SetRecord or
 * StoreConfiguration, and RecordsChanged then renews the used count and drops the cached signal
 * searches. Reset turns the stored records into a starting state and queues the commands for it.
 * Cells have to be registered after the records are in place, because AddCell asks
 * FindDistantSignal which other accessory shares a cell. The queries read without taking the lock
 * and answer a number out of range with a neutral value.
 */
#include "model/Wissel.h"

#include <algorithm>
#include <mutex>

#include "model/Hulptoets.h"
#include "model/Notifications.h"
#include "model/Opties.h"
#include "model/TrackCell.h"

namespace {

// The targets of an operator-request key whose cells list the key's cell.
constexpr int AuxKeyCellTargets = 3;

// Signal symbols (bits 2 to 6 of the cell state) that also show the distant signal.
constexpr bool ShowsDistantSignal(int state) {
    const int symbol = (state >> 2) & 0x1F;
    return symbol >= 11 && symbol <= 13;
}

constexpr int FirstProceedPosition = 1;
constexpr int LastProceedPosition = 5;
constexpr int DefaultShuntingSpeed = 30;
constexpr int ClearTrackSpeed = 200;

}  // namespace

std::array<int16_t, WISSELGEGEVENS::SlotCount> WISSELGEGEVENS::ClearedOutputs() {
    // Slots 0 and 2 start with 1, the others with 0, which GetPositionAddress reports as inverted;
    // a new record thus has slot 0 plain and slot 1 inverted.
    std::array<int16_t, SlotCount> outputs{};
    outputs[0] = 1;
    outputs[2] = 1;
    return outputs;
}

WISSELS::WISSELS(std::function<int64_t()> clock)
    : clock_(std::move(clock)),
      records_(TurnoutCount),
      monitorSensorIndex_(SensorCount, -1),
      cellLists_(TurnoutCount),
      pictures_(TurnoutCount) {
    ClearCellLists();
    ClearAll();
}

WISSELS::~WISSELS() = default;

void WISSELS::SetCommandStation(int slot, TurnoutCommandStation* station) {
    if (slot >= 0 && slot < StationSlotCount) stations_[slot] = station;
}

// --- Lifecycle ---

void WISSELS::ClearAll() {
    for (int n = 0; n < TurnoutCount; ++n)
        ClearRecord(n);
    RecordsChanged();
}

void WISSELS::ClearTurnout(int n) {
    if (!Valid(n)) return;
    ClearRecord(n);
    RecordsChanged();
}

void WISSELS::ClearRecord(int n) {
    WISSELGEGEVENS cleared;
    cleared.Interface = Record(n).Interface;
    cleared.Protocol = Record(n).Protocol;
    Record(n) = cleared;
    FreePicture(n);
}

void WISSELS::ClearRunFlags() {
    std::lock_guard guard(lock_);
    for (int n = 0; n < GetUsedCount(); ++n) {
        WISSELGEGEVENS& record = Record(n);
        record.RouteLockCount = 0;
        record.RouteStatus = 0;
        record.IndividualLock = 0;
    }
}

// Replaces the record whole, run state included, and posts no notification; StoreConfiguration is
// the one that keeps the run state.
void WISSELS::SetRecord(int n, const WISSELGEGEVENS& record) {
    if (!Valid(n)) return;
    Record(n) = record;
    RecordsChanged();
}

// Copies the configuration fields one by one, so that requested and actual position, locks, route
// state and faults stay as they are when an accessory is edited. A configuration field added to
// the record needs a line here, or its edit is lost.
void WISSELS::StoreConfiguration(int n, const WISSELGEGEVENS& edited) {
    if (!Valid(n)) return;
    {
        std::lock_guard guard(lock_);
        WISSELGEGEVENS& record = Record(n);
        record.Defined = edited.Defined;
        record.Type = edited.Type;
        record.Addresses = edited.Addresses;
        record.Outputs = edited.Outputs;
        record.Interface = edited.Interface;
        record.Protocol = edited.Protocol;
        record.BasicPosition = edited.BasicPosition;
        record.Coupled = edited.Coupled;
        record.InvertCoupling = edited.InvertCoupling;
        record.Dependency = edited.Dependency;
        record.PulseTime = edited.PulseTime;
        record.OccupancySensor = edited.OccupancySensor;
        record.OccupancyLevel = edited.OccupancyLevel;
        record.SwitchWithoutGroupKey = edited.SwitchWithoutGroupKey;
        record.Name = edited.Name;
        record.PositionCount = edited.PositionCount;
        record.AlwaysSwitch = edited.AlwaysSwitch;
        record.MonitorMode = edited.MonitorMode;
        record.MonitorInputs = edited.MonitorInputs;
        record.MonitorLevels = edited.MonitorLevels;
        record.PictureFile = edited.PictureFile;
        record.SsbGoal = edited.SsbGoal;
        record.SsbGoalIsKey = edited.SsbGoalIsKey;
        RecordsChanged();
    }
    // From here on the lock is released, so the notification goes out without it.
    FreePicture(n);
    if (edited.Type == TURNOUT_OWN_DEFINITION) LoadPicture(n);
    NotifyChanged(n);
}

void WISSELS::RecordsChanged() {
    int used = 0;
    for (int n = 0; n < TurnoutCount; ++n) {
        WISSELGEGEVENS& record = Record(n);
        // -2 means not searched yet, -1 searched without success. One changed record can alter the
        // answer of another, so both caches are dropped in all records.
        record.ShuntSignalCache = -2;
        record.DistantSignalCache = -2;
        // One past the highest defined number, not the number of defined records: with 0 and 7
        // defined it is 8.
        if (record.Defined) used = n + 1;
    }
    usedCount_ = static_cast<int16_t>(used);
}

// Puts each defined accessory into its starting state: without `restore` from its basic position,
// with it from the saved run state. Either a command is queued for the position or the position is
// taken as reached.
void WISSELS::Reset(bool restore, bool firstStart, bool keepFaults) {
    // 0 sends restored positions again at each reset, 1 only at the first start, other values not
    // at all; without `restore` the commands go out whatever is set.
    const bool resendRestored =
        Options.TurnoutInitialisation == 0 || (Options.TurnoutInitialisation == 1 && firstStart);
    const int64_t now = clock_();
    std::lock_guard guard(lock_);
    blinkPhase_ = 0;
    usedCount_ = 0;
    std::fill(monitorSensorIndex_.begin(), monitorSensorIndex_.end(), -1);
    for (int n = 0; n < TurnoutCount; ++n) {
        WISSELGEGEVENS& record = Record(n);
        if (!record.Defined) continue;
        usedCount_ = static_cast<int16_t>(n + 1);
        if (record.Type == TURNOUT_UNCOUPLER) {
            record.ActualPosition = record.RequestedPosition.Load();
            record.InPosition = 1;
            continue;
        }
        record.SendErrors = 0;
        if (!restore) {
            // The low seven bits hold the position, the top bit the individual lock: 0x81 starts
            // in position 1 and locked.
            record.RequestedPosition = record.BasicPosition & 0x7F;
            record.ReservedPosition = record.BasicPosition & 0x7F;
            record.RouteStatus = 0;
            record.RouteLockCount = 0;
            record.IndividualLock = (record.BasicPosition & 0x80) ? 1 : 0;
            record.AutomaticOrClosed = 0;
            record.TrackFault = 0;
            record.StraightFault = 0;
            record.DivergingFault = 0;
            record.Trailed = 0;
            record.RouteRequest = 0;
        } else if (!keepFaults) {
            // The trailed flag is not among these, so a restored trailed turnout stays trailed.
            record.TrackFault = 0;
            record.StraightFault = 0;
            record.DivergingFault = 0;
        }
        // For a four-coil slip requested at 1 the start is 1 ^ 3 = 2; the other kinds start at 7,
        // unknown.
        if (!restore || resendRestored) {
            // A four-coil slip starts from the opposite of both halves, so both are commanded.
            record.ActualPosition = record.Type == TURNOUT_SLIP_FOUR_COILS
                                        ? record.RequestedPosition ^ 3
                                        : PositionUnknown;
            record.CommandPending = 1;
            record.InPosition = 0;
            record.Marking = record.Marking + 1;
            QueueCommand(n);
        } else if (record.Trailed) {
            record.ActualPosition = PositionTrailed;
            record.InPosition = 0;
            record.CommandPending = 0;
        } else {
            record.ActualPosition = record.RequestedPosition.Load();
            record.InPosition = 1;
            record.CommandPending = 0;
        }
        if (record.RequestedPosition == PositionSubstitute) record.SubstituteSince = now;
        record.Hp2Speed = DefaultSignalSpeed;
        record.StartTrainOnClear = 0;
        record.SecondStep = -1;
        record.ShuntSignalCache = -2;
        record.DistantSignalCache = -2;
        for (int j = 0; j < WISSELGEGEVENS::MonitorInputCount; ++j) {
            const int input = record.MonitorInputs[j];
            // A level crossing has its inputs entered whatever its monitor mode. If two
            // accessories name the same sensor, the higher number wins, because it is written
            // last.
            if ((record.MonitorMode == 1 || record.Type == TURNOUT_LEVEL_CROSSING) &&
                ValidSensor(input)) {
                monitorSensorIndex_[input] = static_cast<int16_t>(n);
            }
        }
    }
}

int WISSELS::MonitorSensorIndex(int sensor) const {
    return ValidSensor(sensor) ? monitorSensorIndex_[sensor] : -1;
}

// --- Cells ---

void WISSELS::ClearCellLists() {
    for (CellList& list : cellLists_) {
        list.cells.fill({-1, -1});
        list.count = 0;
    }
}

void WISSELS::AppendCell(int n, int column, int row) {
    // A number out of range is skipped, which lets AddCell pass on the -1 of a search that found
    // nothing. Cells beyond the list's size are dropped.
    if (!Valid(n)) return;
    CellList& list = cellLists_[n];
    if (list.count < CellsPerTurnout) list.cells[list.count++] = {column, row};
}

void WISSELS::AddCell(int column, int row, int element, int kind, int state) {
    if (!Valid(element)) return;
    if (IsAccessoryKind(kind)) {
        AppendCell(element, column, row);
        // The symbol also shows the distant signal standing here, so a change of that signal has
        // to reach this cell as well.
        if (ShowsDistantSignal(state)) AppendCell(FindDistantSignal(element), column, row);
    } else if (kind == KindOperatorRequestKey && neighbours_.auxKeys) {
        for (int i = 0; i < AuxKeyCellTargets; ++i)
            AppendCell(neighbours_.auxKeys->GetTarget(element, i), column, row);
    }
}

int WISSELS::GetCellCount(int n) const {
    return Valid(n) ? cellLists_[n].count : 0;
}

bool WISSELS::GetCell(int n, int i, int& column, int& row) const {
    if (!Valid(n) || i < 0 || i >= cellLists_[n].count) return false;
    column = cellLists_[n].cells[i].first;
    row = cellLists_[n].cells[i].second;
    return true;
}

// --- Queries ---

bool WISSELS::IsDefined(int n) const {
    return Valid(n) && Record(n).Defined;
}

int WISSELS::GetType(int n) const {
    return IsDefined(n) ? Record(n).Type : 0;
}

std::string WISSELS::GetTypeName(int n) const {
    const TurnoutTypeRow* row = IsDefined(n) ? TurnoutTypeTable::FindRow(GetType(n)) : nullptr;
    return row ? row->Name : "?";
}

int WISSELS::GetPositionCount(int n) const {
    return IsDefined(n) ? Record(n).PositionCount : 0;
}

std::string WISSELS::GetPositionName(int n, int p) const {
    const int type = GetType(n);
    if (type == TURNOUT_OWN_DEFINITION) return "Stellung " + std::to_string(p + 1);
    const TurnoutTypeRow* row = TurnoutTypeTable::FindRow(type);
    if (!row || p < 0 || p >= TurnoutTypeRow::LabelSlots) return "?";
    const int label = row->Labels[p];
    return label < PositionLabelCount ? PositionLabel[label] : "?";
}

std::string WISSELS::GetLabelText(int kind, int n) const {
    if (!IsDefined(n)) return "";
    switch (kind) {
        case 0:
        case 1:
            return std::to_string(n + 1);
        case 2:
            return std::to_string(Record(n).Addresses[0]);
        case 3:
            return Record(n).Name;
        default:
            return "";
    }
}

int WISSELS::GetPosition(int n) const {
    return IsDefined(n) ? Record(n).RequestedPosition.Load() : 0;
}

int WISSELS::GetShownPosition(int n) const {
    if (!IsDefined(n)) return 0;
    const int actual = Record(n).ActualPosition;
    // Until something is reported the requested position stands in; a trailed turnout gives 240.
    return actual == PositionUnknown ? Record(n).RequestedPosition.Load() : actual;
}

int WISSELS::GetReservedPosition(int n) const {
    return IsDefined(n) ? Record(n).ReservedPosition.Load() : 0;
}

int WISSELS::GetDependencyPosition(int n) const {
    if (!IsDefined(n)) return 255;
    const int dependency = Record(n).Dependency;
    return IsDefined(dependency) ? Record(dependency).RequestedPosition.Load() : 255;
}

int WISSELS::GetStandsAtSignal(int n) const {
    return Valid(n) ? Record(n).Dependency : -1;
}

int WISSELS::GetFirstAddress(int n) const {
    return IsDefined(n) ? Record(n).Addresses[0] : 0;
}

std::string WISSELS::GetName(int n) const {
    return IsDefined(n) ? Record(n).Name : "";
}

int WISSELS::GetInterface(int n) const {
    // A negative station means the one set in the options, which an undefined accessory gets too.
    if (IsDefined(n) && Record(n).Interface >= 0) return Record(n).Interface;
    return Options.TurnoutStation;
}

int WISSELS::GetRouteStatus(int n) const {
    return IsDefined(n) ? Record(n).RouteStatus.Load() : 0;
}

bool WISSELS::IsRouteLocked(int n) const {
    return IsDefined(n) && Record(n).RouteLockCount > 0;
}

bool WISSELS::IsLocked(int n) const {
    return IsDefined(n) && Record(n).IndividualLock;
}

bool WISSELS::IsSwitchableWithoutGroupKey(int n) const {
    return IsDefined(n) && Record(n).SwitchWithoutGroupKey;
}

const TurnoutPicture* WISSELS::GetPicture(int n) const {
    return IsDefined(n) ? pictures_[n].get() : nullptr;
}

int WISSELS::GetOccupancySensor(int n) const {
    return Valid(n) ? Record(n).OccupancySensor : 0;
}

bool WISSELS::IsInEndPosition(int n) const {
    return Valid(n) && Record(n).InPosition;
}

bool WISSELS::HasOperatorRequest(int n) const {
    return Valid(n) && Record(n).RouteRequest;
}

bool WISSELS::IsRequestFlagSet(int n) const {
    return Valid(n) && Record(n).AutomaticOrClosed;
}

bool WISSELS::HasTrackFault(int n) const {
    return Valid(n) && Record(n).TrackFault;
}

bool WISSELS::HasStraightPositionFault(int n) const {
    return Valid(n) && Record(n).StraightFault;
}

bool WISSELS::HasDivergingPositionFault(int n) const {
    return Valid(n) && Record(n).DivergingFault;
}

bool WISSELS::IsTrailed(int n) const {
    return Valid(n) && Record(n).Trailed;
}

bool WISSELS::IsPending(int n) const {
    return Valid(n) && Record(n).CommandPending;
}

int WISSELS::GetFaultFlags(int n) const {
    // One bit per fault, so they add up: a trailed turnout with a track fault gives 9.
    return (HasTrackFault(n) ? 1 : 0) | (HasStraightPositionFault(n) ? 2 : 0) |
           (HasDivergingPositionFault(n) ? 4 : 0) | (IsTrailed(n) ? 8 : 0);
}

bool WISSELS::HasAutoSignalTarget(int n) const {
    return IsDefined(n) && Record(n).SsbGoal != -1;
}

bool WISSELS::IsAutoSignalOn(int n) const {
    return HasAutoSignalTarget(n) && Record(n).AutomaticOrClosed;
}

// Searches for the signal whose Dependency is n and keeps the answer in n's record, also a -1, so
// that repeated calls cost no search. The lowest number wins when several stand there.
// RecordsChanged sets the cache back to -2.
int WISSELS::FindSignalStandingAt(int n, bool distant) const {
    if (!IsDefined(n)) return -1;
    RelaxedAtomic<int16_t>& cache =
        distant ? Record(n).DistantSignalCache : Record(n).ShuntSignalCache;
    if (cache == -2) {
        int found = -1;
        for (int m = 0; m < GetUsedCount() && found == -1; ++m) {
            const WISSELGEGEVENS& record = Record(m);
            // The kind has to be checked, as other kinds use the same field differently: a turnout
            // with a diverging speed of 60 is no signal standing at 60.
            const bool kindMatches =
                distant ? IsDistantSignalKind(record.Type) : IsShuntSignalKind(record.Type);
            if (record.Defined && record.Dependency == n && kindMatches) found = m;
        }
        cache = static_cast<int16_t>(found);
    }
    return cache;
}

int WISSELS::FindShuntSignal(int n) const {
    return FindSignalStandingAt(n, false);
}

int WISSELS::FindDistantSignal(int n) const {
    return FindSignalStandingAt(n, true);
}

bool WISSELS::HasRunningRoute(int n) const {
    return IsDefined(n) && neighbours_.routes && neighbours_.routes->FindActiveByOverlap(n);
}

bool WISSELS::GetPositionAddress(int n, int p, int& address, bool& inverted) const {
    // Position 0 has an address in any defined record; 1 to 3 have one only below the accessory's
    // position count.
    if (!IsDefined(n) || p < 0 || p > 3 || (p > 0 && Record(n).PositionCount <= p)) return false;
    address = Record(n).Addresses[p];
    inverted = Record(n).Outputs[p] == 0;
    return true;
}

int WISSELS::FindFreeNumber(int start) const {
    for (int n = std::max(start, 0); n < TurnoutCount; ++n) {
        if (!Record(n).Defined) return n;
    }
    return -1;
}

void WISSELS::MarkStartOnClear(int n) {
    if (Valid(n)) Record(n).StartTrainOnClear = 1;
}

void WISSELS::SetSignalSpeed(int n, int kmh) {
    if (Valid(n)) Record(n).Hp2Speed = static_cast<int16_t>(kmh);
}

void WISSELS::SetOperatorRequest(int n) {
    if (!Valid(n)) return;
    Record(n).RouteRequest = 1;
    NotifyChanged(n);
}

void WISSELS::ClearRouteRequest(int n) {
    if (!Valid(n)) return;
    Record(n).RouteRequest = 0;
    NotifyChanged(n);
}

// --- Signal aspects and speeds ---

bool WISSELS::CheckSignalAspect(int n, int* speed, int w, bool negativeShunting) const {
    // Tests the signal together with the shunting signal standing at it, and gives the permitted
    // speed with a true answer. `speed` may be null and stays 0 on false.
    if (speed) *speed = 0;
    if (!IsDefined(n)) return false;
    // A shunting speed of -1 can only come from the signal's own aspect; a clearance by the
    // separate shunting signal gives 30 regardless.
    const int shuntingSpeed = negativeShunting ? -1 : DefaultShuntingSpeed;
    const int type = GetType(n);
    const int p = GetPosition(n);
    const int shunt = FindShuntSignal(n);
    const int shuntPosition = shunt == -1 ? -1 : GetPosition(shunt);
    const bool shuntCleared = shunt != -1 && shuntPosition != 0;
    const bool showsSh1 = type == TURNOUT_EXIT_SIGNAL_SH1 && p == 3;
    // Position 1 is taken as clear track at 200 before GetAspectSpeed is asked; an entry signal at
    // position 2 gives its Hp2Speed.
    const int ownSpeed = IsShuntSignal(n) || showsSh1 ? shuntingSpeed
                         : p == 1                     ? ClearTrackSpeed
                                                      : GetAspectSpeed(n);
    auto shows = [speed](int kmh) {
        if (speed) *speed = kmh;
        return true;
    };
    switch (w) {
        case AspectStop:
            // Both have to show stop: a main signal at 0 with its shunting signal cleared is not
            // at stop.
            if (p == 0 && (shunt == -1 || shuntPosition == 0)) return shows(0);
            return false;
        case AspectAnyProceed:
            // Positions 1 to 5 count, so Zs1 at 7 is no proceed aspect by itself.
            if (p >= FirstProceedPosition && p <= LastProceedPosition) return shows(ownSpeed);
            if (shuntCleared) return shows(DefaultShuntingSpeed);
            return false;
        case AspectRestricted:
            if (p >= 2 && p <= LastProceedPosition) {
                return shows(IsShuntSignal(n) ? shuntingSpeed : GetAspectSpeed(n));
            }
            return false;
        case AspectShunting:
            if ((IsShuntSignal(n) && (p == 1 || p == 2)) || showsSh1) {
                return shows(DefaultShuntingSpeed);
            }
            // The separate shunting signal counts here only while the main signal is at 0;
            // otherwise the main aspect rules.
            if (shuntCleared && p == 0) return shows(DefaultShuntingSpeed);
            return false;
        default:
            if (p == w) return shows(ownSpeed);
            if (shunt != -1 && shuntPosition == w) return shows(DefaultShuntingSpeed);
            return false;
    }
}

int WISSELS::GetAspectSpeed(int n) const {
    if (!IsSignal(n)) return DefaultSignalSpeed;
    const int type = GetType(n);
    if (type == TURNOUT_SBB_MAIN) {
        const int p = GetPosition(n);
        return p == 4 ? 90 : p == 3 ? 60 : DefaultSignalSpeed;
    }
    if (IsMainSignalKind(type)) return Record(n).Hp2Speed;
    return DefaultSignalSpeed;
}

int WISSELS::GetDivergingSpeed(int n) const {
    if (!Valid(n)) return 0;
    // For a turnout this field holds a speed in km/h instead of a signal number.
    const int kmh = Record(n).Dependency;
    return kmh == -1 ? DefaultSignalSpeed : kmh;
}

int WISSELS::GetAspectForSpeed(int n, int kmh) const {
    if (!IsMainSignal(n)) return 0;
    // The speed is rounded down to a step: 75 gives aspect 3, meant for 60, on an SBB signal and 2
    // on the others. From 80 on the others show 1, while an SBB signal does not get 1 here.
    if (GetType(n) == TURNOUT_SBB_MAIN) return kmh >= 90 ? 4 : kmh >= 60 ? 3 : 2;
    return kmh >= 80 ? 1 : 2;
}

// --- References and renumbering ---

std::string WISSELS::GetReferencesText(int n, bool remove) {
    std::string text = "Magnetartikel: ";
    bool first = true;
    for (int m = 0; m < TurnoutCount; ++m) {
        WISSELGEGEVENS& record = Record(m);
        const bool coupled = record.Coupled == n;
        const bool dependent = record.Dependency == n;
        // A goal that is a key carries a key number, so an equal value is no reference to
        // accessory n.
        const bool goal = record.SsbGoal == n && !record.SsbGoalIsKey;
        if (!coupled && !dependent && !goal) continue;
        // An accessory that refers to n in several ways is listed once, but all its references are
        // cleared.
        text += (first ? "" : ", ") + std::to_string(m + 1);
        first = false;
        if (!remove) continue;
        if (coupled) record.Coupled = -1;
        if (dependent) record.Dependency = -1;
        if (goal) record.SsbGoal = -1;
    }
    return text;
}

void WISSELS::ShiftSensorNumbers(int first, int count, bool inserted) {
    const std::lock_guard lock(lock_);
    for (WISSELGEGEVENS& record : records_) {
        if (!record.Defined) continue;
        RenumberSensor(record.OccupancySensor, first, count, inserted);
        for (int16_t& input : record.MonitorInputs)
            RenumberSensor(input, first, count, inserted);
    }
}

void WISSELS::ListSensorReferences(std::vector<SensorReference>& references) const {
    for (int n = 0; n < TurnoutCount; ++n) {
        const WISSELGEGEVENS& record = records_[n];
        if (!record.Defined) continue;
        const std::string place = "Weiche " + std::to_string(n + 1);
        if (record.OccupancySensor >= 0) references.push_back({place, record.OccupancySensor});
        for (int16_t input : record.MonitorInputs) {
            if (input >= 0) references.push_back({place, input});
        }
    }
}

void WISSELS::AssignAccessoryIds(std::span<const AccessoryObjectId> ids) {
    for (const AccessoryObjectId& id : ids) {
        for (WISSELGEGEVENS& record : records_) {
            // All records sharing the first address get the id; without a match the old id stays,
            // and of two entries for one address the later wins.
            if (record.Defined && record.Addresses[0] == id.Address) {
                record.ObjectId = static_cast<int16_t>(id.ObjectId);
            }
        }
    }
}

void WISSELS::MarkSelectrixAddresses(int slot, std::span<uint8_t> addressKinds) const {
    constexpr uint8_t AccessoryAddress = 2;
    for (int n = 0; n < TurnoutCount; ++n) {
        if (!IsDefined(n) || GetInterface(n) != slot) continue;
        const int address = Record(n).Addresses[0];
        const bool selectrix =
            (address > 0 && address < 896) || (address >= 2056 && address <= 2943);
        // One byte stands for eight addresses: address 100 marks entry 12, 2056 marks entry 257.
        // Entries past the end of the span are passed over.
        if (selectrix && static_cast<size_t>(address / 8) < addressKinds.size()) {
            addressKinds[address / 8] = AccessoryAddress;
        }
    }
}

// --- Helpers of the switching and command parts ---

void WISSELS::NotifyChanged(int n, int painterFlags, bool localOnly) const {
    if (!Valid(n)) return;
    PostTurnoutChanged(n, false, painterFlags, localOnly);
    // The distant signal is posted directly and not through this method, so the chain ends after
    // one step even if two signals refer to each other.
    if (IsSignal(n)) {
        const int distant = FindDistantSignal(n);
        if (distant != -1) PostTurnoutChanged(distant, false, 0, false);
    }
}

bool WISSELS::SensorOn(int sensor) const {
    return ValidSensor(sensor) && neighbours_.sensors && neighbours_.sensors->IsOccupied(sensor);
}

int WISSELS::CoupledPartner(int n) const {
    if (!IsDefined(n)) return -1;
    const int coupled = Record(n).Coupled;
    // One side's entry is enough: with record 4 coupled to 9, 9 finds 4 by the search. An own
    // entry comes first, and if it names an undefined accessory the search is not made. Of several
    // records coupled to n the highest number is found.
    if (coupled != -1) return IsDefined(coupled) ? coupled : -1;
    for (int m = GetUsedCount() - 1; m >= 0; --m) {
        if (Record(m).Defined && Record(m).Coupled == n) return m;
    }
    return -1;
}

bool WISSELS::CountsAsShunting(int n) const {
    const int type = GetType(n);
    const int p = GetPosition(n);
    // Looks at the signal's own aspect alone, unlike CheckSignalAspect: Sh1 is position 3 of the
    // exit signal and 1 of the Sperrsignal, and the dwarf signal shunts at both its proceed
    // positions.
    return (type == TURNOUT_EXIT_SIGNAL_SH1 && p == 3) || (type == TURNOUT_SPERRSIGNAL && p == 1) ||
           (type == TURNOUT_SBB_DWARF && (p == 1 || p == 2));
}
