// The block store: records, defaults, the sensor index, reset and the plain queries.

#include "model/Blok.h"

#include <algorithm>
#include <mutex>

#include "model/Log.h"
#include "model/Notifications.h"
#include "model/Opties.h"
#include "model/TrackPlan.h"

// Holds the block records in a fixed table and answers questions about them by block number, with
// a harmless default for a number outside the table. Configuration arrives through
// ApplyConfiguration, while Reset derives the rest from it: run state, exit route lists, the
// sensor index, the plan's symbol orientation and the margins. SensorChanged later uses that index
// to pass a sensor event to the blocks concerned. Signals, routes, trains and locos are reached
// through neighbours_, whose pointers are tested before use. Block numbers count from 0 in the
// code, but from 1 in texts and log lines.
TCriticalSection BlockLock;

namespace {

// The glyph of straight west-east track.
constexpr int GlyphHorizontal = 4;

// Divided by the model scale in Reset with integer arithmetic: at scale 87, 2600 / 87 gives a
// signal margin of 29.
constexpr int SignalMarginAtFullScale = 2600;
constexpr int DefaultTrainMargin = 10;

// Reading order on the plan: the upper row comes first, and within one row the column further
// left. Equal positions give false.
bool ComesBefore(int rowA, int columnA, int rowB, int columnB) {
    return rowA < rowB || (rowA == rowB && columnA < columnB);
}

}  // namespace

// A train number left in a block that is not logically occupied is ignored, so such a block yields
// NoLoco.
int LocoOfBlock(const BlockRecord& block, const BlockNeighbours& neighbours) {
    return block.IsLogicallyOccupied() ? LocoOfTrainNumber(block.TrainNumber, neighbours) : NoLoco;
}

// The number's range decides its meaning: a loco itself, a timetable slot or an entry of the train
// list. The latter two are made relative to the start of their range, so FirstTimetableTrain asks
// for slot 0. A negative number, one outside these ranges, or one whose store is absent ends at
// NoLoco.
int LocoOfTrainNumber(int number, const BlockNeighbours& neighbours) {
    if (number >= 0 && number <= LastLoco) return number;
    if (number >= FirstTimetableTrain && number <= LastTimetableTrain && neighbours.timetable)
        return neighbours.timetable->GetTableLoco(number - FirstTimetableTrain);
    if (IsListedTrain(number) && neighbours.trains)
        return neighbours.trains->GetLoco(number - FirstListedTrain);
    return NoLoco;
}

// An unset scale of 0 becomes 87, which also keeps the division in Reset from dividing by zero.
int ModelScale() {
    return Options.Scale != 0 ? Options.Scale : 87;
}

std::array<int16_t, 8> BlockRecord::DefaultLegacySounds() {
    std::array<int16_t, 8> sounds{};
    sounds.fill(LegacySoundNone);
    return sounds;
}

std::array<std::array<int16_t, TrainCategoryCount>, 2> BlockRecord::FilledRules(int16_t value) {
    std::array<std::array<int16_t, TrainCategoryCount>, 2> rules{};
    for (auto& side : rules)
        side.fill(value);
    return rules;
}

// The lists must be filled explicitly: value-initialised entries would be 0, which is a valid
// route number, whereas -1 marks an unused place.
std::array<ExitRouteList, 2> BlockRecord::EmptyExitRoutes() {
    std::array<ExitRouteList, 2> routes{};
    for (auto& side : routes)
        side.fill(-1);
    return routes;
}

TBLOKKEN::TBLOKKEN()
    : blocks_(std::make_unique<Records>()), sensorBlocks_(std::make_unique<SensorIndex>()) {
    // A freshly made index holds zeros, and 0 is a valid block, so the slots are set to -1 before
    // anything can look a sensor up.
    for (auto& slots : *sensorBlocks_)
        slots.fill(-1);
    ClearAll();
}

TBLOKKEN::~TBLOKKEN() = default;

void TBLOKKEN::ClearAll() {
    for (int n = 0; n < BlockCount; ++n)
        ClearBlock(n);
    savedTrainNumbers_.fill(-1);
    highlightBlock_ = -1;
}

// Assigning a new record drops configuration and run state together. The number has to be written
// back because ResetRecord and FillExitRoutes identify the block by its Number field.
void TBLOKKEN::ClearBlock(int n) {
    if (!Valid(n)) return;
    (*blocks_)[n] = BlockRecord();
    (*blocks_)[n].Number = static_cast<int16_t>(n);
}

// Copies the configuration field by field instead of assigning the record, so that the train
// number, state, route marking and current direction survive an edit while trains are running. A
// new configuration field must be added here or edits to it are lost. The sensor index and the
// exit route lists keep their former contents until they are rebuilt, as Reset does.
void TBLOKKEN::ApplyConfiguration(int n, const BlockRecord& edited) {
    if (!Valid(n)) return;
    BlockRecord& block = (*blocks_)[n];
    block.Number = static_cast<int16_t>(n);
    block.Type = edited.Type;
    block.Name = edited.Name;
    block.ConfiguredDirection = edited.ConfiguredDirection;
    block.Stub = edited.Stub;
    block.DefaultDirection = edited.DefaultDirection;
    block.ShowDirectionSymbol = edited.ShowDirectionSymbol;
    block.ContactType = edited.ContactType;
    block.OccupancySensor = edited.OccupancySensor;
    block.ReleaseSensor = edited.ReleaseSensor;
    block.ReleasePause = edited.ReleasePause;
    block.Detector = edited.Detector;
    block.SignalDropsAfterLeaving = edited.SignalDropsAfterLeaving;
    block.DeparturePause = edited.DeparturePause;
    block.NoBraking = edited.NoBraking;
    block.DirectStop = edited.DirectStop;
    block.SensorPolarity = edited.SensorPolarity;
    block.IlluminationTurnout = edited.IlluminationTurnout;
    block.IlluminationPosition = edited.IlluminationPosition;
    block.EntrySignal = edited.EntrySignal;
    block.ExitSignal = edited.ExitSignal;
    block.StopPoint = edited.StopPoint;
    block.StopByDistance = edited.StopByDistance;
    block.BrakePoint = edited.BrakePoint;
    block.BrakeByDistance = edited.BrakeByDistance;
    block.Automatic = edited.Automatic;
    block.Catenary = edited.Catenary;
    block.Length = edited.Length;
    block.StopAlignment = edited.StopAlignment;
    block.MaximumSpeed = edited.MaximumSpeed;
    block.MinimumDwell = edited.MinimumDwell;
    block.MaximumDwell = edited.MaximumDwell;
    block.LongTrainAllowed = edited.LongTrainAllowed;
    block.DepartureRule = edited.DepartureRule;
    block.RuleFlags = edited.RuleFlags;
    block.RuleProbability = edited.RuleProbability;
    block.SpeedometerType = edited.SpeedometerType;
    block.MeasuringStartSensor = edited.MeasuringStartSensor;
    block.MeasuringEndSensor = edited.MeasuringEndSensor;
    block.MeasuringDistance = edited.MeasuringDistance;
    // The new list is built and the old one freed outside the lock; under it they only swap.
    BlockActionList actions = edited.Actions;
    {
        // The action list is guarded by its own lock, BlockActionsLock, and not by BlockLock.
        std::lock_guard guard(BlockActionsLock);
        block.Actions.swap(actions);
    }
    NotifyBlockChanged(n);
}

// With keepRunState the trains and markings stay and only the derived data is refreshed;
// keepTrackFaults matters only in that case, since a full reset clears the faults anyway. The
// sensor index and symbols are rebuilt after the loop from the configuration and the plan.
void TBLOKKEN::Reset(bool keepRunState, bool keepTrackFaults) {
    followedTrain_ = -1;
    highlightBlock_ = -1;
    for (int n = 0; n < BlockCount; ++n) {
        BlockRecord& block = (*blocks_)[n];
        ResetRecord(block, keepRunState, keepTrackFaults);
        block.Number = static_cast<int16_t>(n);
    }
    BuildSensorIndex();
    OrientBlockSymbols();
    signalMargin_ = static_cast<int16_t>(SignalMarginAtFullScale / ModelScale());
    trainMargin_ = DefaultTrainMargin;
}

void TBLOKKEN::ResetBlockState(int n) {
    if (!Valid(n)) return;
    ResetRecord((*blocks_)[n], false, false);
    PostBlockChanged(n);
}

// The timers and the departure permission are cleared in either mode. The rest depends on
// keepRunState, including an early return before the signals are touched, so that a reset which
// keeps the trains does not move signals in front of them.
void TBLOKKEN::ResetRecord(BlockRecord& block, bool keepRunState, bool keepTrackFaults) {
    block.DepartureTime = 0;
    block.ReleaseDeadline = 0;
    block.MeasurementArmed = 1;
    block.DepartureAllowed = 0;
    if (!keepRunState) {
        block.RunFlags = 0;
        block.TrainNumber = -1;
        block.State = AST_IDLE;
        block.StopTriggered = {0, 0};
        block.BrakeTriggered = {0, 0};
        block.StopRequest = 0;
        // A one-way block starts in its configured direction; a block open to both starts in its
        // default direction.
        block.CurrentDirection = IsRunningDirection(block.ConfiguredDirection)
                                     ? block.ConfiguredDirection
                                     : block.DefaultDirection;
        block.RouteStatus = BRS_NONE;
        if (neighbours_.autoTrains) neighbours_.autoTrains->ReleaseBlock(block.Number);
        block.TrackFault = 0;
    } else {
        // Even when run state is kept, a one-way block is put back to its configured direction. A
        // stub is left out, because its train reverses there and its current direction may rightly
        // differ.
        if (IsRunningDirection(block.ConfiguredDirection) && !block.Stub)
            block.CurrentDirection = block.ConfiguredDirection;
        if (!keepTrackFaults) block.TrackFault = 0;
    }
    // Taken after the train number has been settled, so that both fields agree and the reset
    // itself does not look like a change of train.
    block.PreviousTrainNumber = block.TrainNumber;
    FillExitRoutes(block);
    if (keepRunState) return;
    // A central block's entry signals go to position 0 and lose their route marking, while those
    // of a line block go to position 1. Other block types leave their signals as they are.
    if (block.Type == BLOCK_CENTRAL) {
        for (int signal : block.EntrySignal) {
            SetSignal(signal, 0, true);
            SetSignalMarking(signal, BRS_NONE);
        }
    } else if (block.Type == BLOCK_LINE) {
        for (int signal : block.EntrySignal)
            SetSignal(signal, 1, true);
    }
}

// Rebuilds both sides' lists from the route table, in ascending route number. Without a route
// store the lists stay empty, that is, filled with -1.
void TBLOKKEN::FillExitRoutes(BlockRecord& block) const {
    block.ExitRoutes = BlockRecord::EmptyExitRoutes();
    if (neighbours_.routes == nullptr) return;
    std::array<int, 2> used{0, 0};
    const auto append = [&](int side, int route) {
        // Once a side holds ExitRouteCount routes, later ones are dropped, so lower route numbers
        // take precedence.
        if (used[side] < ExitRouteCount) block.ExitRoutes[side][used[side]++] = int16_t(route);
    };
    for (int r = 0; r < RouteCount; ++r) {
        int startSignal = -1;
        int startBlock = -1;
        // A number without a record is skipped rather than ending the loop, since the table may
        // have gaps.
        if (!neighbours_.routes->GetRoute(r, startSignal, startBlock)) continue;
        // A route with a start signal belongs to the side whose exit signal it is, whatever its
        // start block. Testing for -1 first keeps a route without a signal from matching a side
        // without one. Such a route is matched by its start block instead, and then only for a
        // one-way block, whose direction tells the side.
        if (startSignal != -1) {
            for (int side = 0; side < 2; ++side)
                if (startSignal == block.ExitSignal[side]) append(side, r);
        } else if (startBlock == block.Number && IsRunningDirection(block.ConfiguredDirection)) {
            append(block.ConfiguredDirection, r);
        }
    }
}

// Turns the records' sensor fields round into a list of blocks for each sensor. The passes run by
// role, occupancy first, then release, stop and brake, so when a sensor's slots run out the
// occupancy uses have already found their place. A block that uses one sensor in two roles is
// entered for each.
void TBLOKKEN::BuildSensorIndex() {
    for (auto& slots : *sensorBlocks_)
        slots.fill(-1);
    const auto enter = [this](int sensor, int block) {
        if (sensor < 0 || sensor >= SensorCount) return;
        auto& slots = (*sensorBlocks_)[sensor];
        // Taking the first free slot keeps the entries together at the front, which lets
        // SensorChanged stop at the first -1. When no slot is free the entry is dropped.
        const auto free = std::find(slots.begin(), slots.end(), -1);
        if (free != slots.end()) *free = static_cast<int16_t>(block);
    };
    for (int n = 0; n < BlockCount; ++n) {
        const BlockRecord& block = (*blocks_)[n];
        for (int side = 0; side < 2; ++side)
            enter(block.OccupancySensor[side], n);
        for (int side = 0; side < 2; ++side)
            enter(block.ReleaseSensor[side], n);
        for (int side = 0; side < 2; ++side)
            enter(block.StopSensor(side), n);
        for (int side = 0; side < 2; ++side)
            enter(block.BrakeSensor(side), n);
    }
}

// For each block label and direction arrow, finds the two ends of its block on the plan and stores
// in Element which end comes first in reading order. With the back end at row 5 and the end ahead
// at row 3, the end ahead comes first and Element becomes 1.
void TBLOKKEN::OrientBlockSymbols() {
    if (plan_ == nullptr) return;
    RAILPLAN& plan = *plan_;
    for (int row = 0; row < plan.Height(); ++row) {
        for (int column = 0; column < plan.Width(); ++column) {
            TrackCell& cell = plan.At(row, column);
            if (cell.Kind != KindBlockLabel && cell.Kind != KindDirectionArrow) continue;
            // A glyph other than the horizontal one is treated as north-south track.
            const bool horizontal = cell.Glyph == GlyphHorizontal;
            int backColumn = 0, backRow = 0, aheadColumn = 0, aheadRow = 0;
            plan.FindBlockEndFrom(horizontal ? DirWest : DirNorth, column, row, backColumn,
                                  backRow);
            plan.FindBlockEndFrom(horizontal ? DirEast : DirSouth, column, row, aheadColumn,
                                  aheadRow);
            cell.Element = ComesBefore(aheadRow, aheadColumn, backRow, backColumn) ? 1 : 0;
        }
    }
}

// Clears markings, run flags and directions but leaves the train numbers in the records. No change
// is posted.
void TBLOKKEN::ClearRunStateForEdit() {
    for (BlockRecord& block : *blocks_) {
        block.RouteStatus = BRS_NONE;
        block.RunFlags = 0;
        block.CurrentDirection = DIR_UNKNOWN;
    }
}

// Fetches the blocks one by one from the server and stops at the first failure, whose code it
// returns; the blocks read before that keep their new state. Outside network-client mode nothing
// is asked and the result is 0, whereas a missing client in that mode gives -1.
int TBLOKKEN::LeesStandenOpServer() {
    if (!Options.NetworkClient) return 0;
    int result = 0;
    for (int n = 0; n < BlockCount && result == 0; ++n) {
        if (neighbours_.networkClient == nullptr) return -1;
        int routeStatus = 0, occupied = 0, trainNumber = -1, direction = DIR_UNKNOWN;
        result =
            neighbours_.networkClient->QueryTrack(n, routeStatus, occupied, trainNumber, direction);
        if (result != 0) break;
        // The server's marking is taken over as it stands, without the precedence rules of
        // SetRouteStatus.
        SetRemoteState(n, routeStatus, occupied != 0);
        ZetTreinNummer(n, trainNumber, "LeesStandenOpServer");
        SetDirection(n, direction);
        PostBlockChanged(n);
    }
    return result;
}

// Queries.

BlockRecord* TBLOKKEN::GetBlock(int n) {
    return Valid(n) ? &(*blocks_)[n] : nullptr;
}

const BlockRecord* TBLOKKEN::GetBlock(int n) const {
    return Valid(n) ? &(*blocks_)[n] : nullptr;
}

const std::array<int16_t, TBLOKKEN::BlocksPerSensor>* TBLOKKEN::GetSensorBlocks(int sensor) const {
    return sensor >= 0 && sensor < SensorCount ? &(*sensorBlocks_)[sensor] : nullptr;
}

int16_t TBLOKKEN::GetSavedTrainNumber(int n) const {
    return Valid(n) ? savedTrainNumbers_[n] : int16_t(-1);
}

// A track fault counts as occupied even without a train. With withCondition, a block tied to a
// turnout is reported only while that turnout shows the configured position; without a turnout
// store the condition counts as met.
bool TBLOKKEN::IsOccupied(int n, bool withCondition) const {
    const BlockRecord* block = GetBlock(n);
    if (block == nullptr) return false;
    const bool occupied = block->IsLogicallyOccupied() || block->TrackFault;
    if (!withCondition || block->IlluminationTurnout == -1) return occupied;
    const BlockTurnoutsInterface* turnouts = neighbours_.turnouts;
    const bool shown =
        turnouts == nullptr ||
        turnouts->GetShownPosition(block->IlluminationTurnout) == block->IlluminationPosition;
    return occupied && shown;
}

bool TBLOKKEN::IsWaitingForSignal(int n) const {
    return Valid(n) && (*blocks_)[n].State == AST_WACHT_GROEN;
}

bool TBLOKKEN::IsTrackLocked(int n) const {
    return Valid(n) && (*blocks_)[n].IsTrackLocked();
}

bool TBLOKKEN::IsCentralBlock(int n) const {
    return Valid(n) && (*blocks_)[n].Type == BLOCK_CENTRAL;
}

bool TBLOKKEN::IsStationBlock(int n) const {
    return Valid(n) && (*blocks_)[n].Type == BLOCK_STATION;
}

bool TBLOKKEN::AllowsBothDirections(int n) const {
    return Valid(n) && (*blocks_)[n].ConfiguredDirection == DIR_UNKNOWN;
}

bool TBLOKKEN::HasTrackFault(int n) const {
    return Valid(n) && (*blocks_)[n].TrackFault;
}

bool TBLOKKEN::HasCatenary(int n) const {
    return Valid(n) && (*blocks_)[n].Catenary;
}

bool TBLOKKEN::SignalDropsAfterLeaving(int n) const {
    return Valid(n) && (*blocks_)[n].SignalDropsAfterLeaving;
}

int TBLOKKEN::GetRouteStatus(int n) const {
    return Valid(n) ? (*blocks_)[n].RouteStatus.Load() : 0;
}

int TBLOKKEN::GetDirection(int n) const {
    return Valid(n) ? (*blocks_)[n].CurrentDirection.Load() : DIR_UNKNOWN;
}

// A block without an exit signal on either side answers DIR_UNKNOWN even if it is configured
// one-way. AllowsBothDirections reads the configured field directly and can therefore disagree
// with this.
int TBLOKKEN::GetConfiguredDirection(int n) const {
    if (!Valid(n)) return DIR_UNKNOWN;
    const BlockRecord& block = (*blocks_)[n];
    if (block.ExitSignal[0] == -1 && block.ExitSignal[1] == -1) return DIR_UNKNOWN;
    return block.ConfiguredDirection;
}

bool TBLOKKEN::ShowsDirectionSymbol(int n) const {
    return !Valid(n) || (*blocks_)[n].ShowDirectionSymbol;
}

std::string TBLOKKEN::GetBlockName(int n) const {
    return Valid(n) ? (*blocks_)[n].Name : std::string("Block");
}

int TBLOKKEN::GetMinDwellTime(int n) const {
    if (!Valid(n) || !IsRunningDirection((*blocks_)[n].CurrentDirection)) return -1;
    return (*blocks_)[n].MinimumDwell[(*blocks_)[n].CurrentDirection];
}

int TBLOKKEN::GetMaxDwellTime(int n) const {
    if (!Valid(n) || !IsRunningDirection((*blocks_)[n].CurrentDirection)) return -1;
    return (*blocks_)[n].MaximumDwell[(*blocks_)[n].CurrentDirection];
}

int TBLOKKEN::AllowsOverlongTrain(int direction, int n) const {
    if (!Valid(n) || !IsRunningDirection(direction)) return 0;
    return (*blocks_)[n].LongTrainAllowed[direction];
}

// The order of the tests matters. A one-way stub uses the rules of its configured side, whatever
// direction is asked, and adds RULE_MUST_REVERSE. Otherwise the asked direction decides, then the
// configured one. If neither is a running direction, the train may simply enter. An invalid block
// or category gives 0, so no rule flag is set.
int TBLOKKEN::GetAutomaticRules(int direction, int n, int category) const {
    if (!Valid(n) || category < 0 || category >= TrainCategoryCount) return 0;
    const BlockRecord& block = (*blocks_)[n];
    const int configured = block.ConfiguredDirection;
    if (block.Stub && IsRunningDirection(configured))
        return block.RuleFlags[configured][category] | RULE_MUST_REVERSE;
    if (IsRunningDirection(direction)) return block.RuleFlags[direction][category];
    if (!IsRunningDirection(configured)) return RULE_MAY_ENTER;
    return block.RuleFlags[configured][category];
}

int TBLOKKEN::GetRuleProbability(int direction, int n, int category) const {
    if (!Valid(n) || !IsRunningDirection(direction) || category < 0 ||
        category >= TrainCategoryCount)
        return 0;
    return (*blocks_)[n].RuleProbability[direction][category];
}

// The signal's automatic switch can hold a departure back only if the signal has an automatic
// target. A block without an exit signal passes -1, for which the turnout store answers false, so
// departure is allowed.
bool TBLOKKEN::AutoDepartureAllowed(int n) const {
    if (!Valid(n)) return false;
    if (Options.AutoTrainAlwaysAtSsb) return true;
    const BlockTurnoutsInterface* turnouts = neighbours_.turnouts;
    const int signal = GetExitSignal(n);
    if (turnouts == nullptr || !turnouts->HasAutoSignalTarget(signal)) return true;
    return turnouts->IsAutoSignalOn(signal);
}

bool TBLOKKEN::HasSensors(int n) const {
    if (!Valid(n)) return false;
    const BlockRecord& block = (*blocks_)[n];
    // A stop point counts here even when it is a distance instead of a sensor. Release sensors and
    // brake points are not looked at.
    for (int side = 0; side < 2; ++side)
        if (block.OccupancySensor[side] != -1 || block.StopPoint[side] != -1) return true;
    return false;
}

bool TBLOKKEN::IsNumberInUse(int n) const {
    return HasSensors(n) || (Valid(n) && plan_ != nullptr && plan_->ContainsBlock(n));
}

// Searches upwards from n, or from 0 when n is negative. BlockCount means that no number is free,
// so the caller must test for it before using the result as an index.
int TBLOKKEN::FindFreeBlockNumber(int n) const {
    for (int candidate = std::max(n, 0); candidate < BlockCount; ++candidate)
        if (!IsNumberInUse(candidate)) return candidate;
    return BlockCount;
}

// The configured direction takes precedence over the current one, for a stub too. In a block open
// to both directions the answer changes with the train's direction, and it is -1 while that is
// unknown.
int TBLOKKEN::GetExitSignal(int n) const {
    if (!Valid(n)) return -1;
    const BlockRecord& block = (*blocks_)[n];
    const int direction = IsRunningDirection(block.ConfiguredDirection)
                              ? block.ConfiguredDirection
                              : block.CurrentDirection.Load();
    return IsRunningDirection(direction) ? block.ExitSignal[direction] : -1;
}

int TBLOKKEN::GetExitSignalForDirection(int n, int direction) const {
    return Valid(n) && IsRunningDirection(direction) ? (*blocks_)[n].ExitSignal[direction] : -1;
}

// Unlike GetExitSignal, a stub follows its current direction here, because its train may leave by
// the side it came from. If the current direction is unknown, the configured one is used. The
// pointer leads into the record, so a later FillExitRoutes changes what it shows.
const ExitRouteList* TBLOKKEN::GetExitRoutes(int n) const {
    if (!Valid(n)) return nullptr;
    const BlockRecord& block = (*blocks_)[n];
    const bool followsCurrent = block.ConfiguredDirection == DIR_UNKNOWN || block.Stub;
    if (followsCurrent && IsRunningDirection(block.CurrentDirection))
        return &block.ExitRoutes[block.CurrentDirection];
    if (IsRunningDirection(block.ConfiguredDirection))
        return &block.ExitRoutes[block.ConfiguredDirection];
    return nullptr;
}

// Looks for the signal as an exit signal first. Only if that fails is a shunting signal replaced
// by the main signal it stands at and the search repeated, so a shunting signal entered as an exit
// signal itself keeps its own block. When blocks share a signal, the lowest number wins.
int TBLOKKEN::FindBlockOfSignal(int signal) const {
    if (signal == -1) return -1;
    for (int n = 0; n < BlockCount; ++n) {
        const DirectionPair& exits = (*blocks_)[n].ExitSignal;
        if (exits[0] == signal || exits[1] == signal) return n;
    }
    const BlockTurnoutsInterface* turnouts = neighbours_.turnouts;
    if (turnouts == nullptr || !turnouts->IsShuntSignal(signal)) return -1;
    const int main = turnouts->GetStandsAtSignal(signal);
    // A result of -1 must not reach the second search, where it would match the first block that
    // lacks an exit signal. A signal that stands at itself has already been searched for.
    if (main == -1 || main == signal) return -1;
    for (int n = 0; n < BlockCount; ++n) {
        const DirectionPair& exits = (*blocks_)[n].ExitSignal;
        if (exits[0] == main || exits[1] == main) return n;
    }
    return -1;
}

int TBLOKKEN::FindBlockOfEntrySignal(int signal) const {
    if (signal == -1) return -1;
    for (int n = 0; n < BlockCount; ++n) {
        const DirectionPair& entries = (*blocks_)[n].EntrySignal;
        if (entries[0] == signal || entries[1] == signal) return n;
    }
    return -1;
}

int TBLOKKEN::FindBlockOfSensor(int sensor) const {
    if (sensor == -1) return -1;
    for (int n = 0; n < BlockCount; ++n) {
        const BlockRecord& block = (*blocks_)[n];
        for (int side = 0; side < 2; ++side) {
            if (block.OccupancySensor[side] == sensor || block.StopSensor(side) == sensor ||
                block.BrakeSensor(side) == sensor)
                return n;
        }
    }
    return -1;
}

bool TBLOKKEN::GetDetector(int n, int& number, bool& alsoOccupancy) const {
    if (!Valid(n)) return false;
    const uint16_t detector = (*blocks_)[n].Detector;
    number = detector & ~DetectorAlsoOccupancy;
    alsoOccupancy = (detector & DetectorAlsoOccupancy) != 0;
    return true;
}

// Converts cm/s on the model to km/h at full size and drops the fraction: 20 cm/s at scale 87 is
// 20 * 0.01 * 3.6 * 87 = 62.64, so 62.
int TBLOKKEN::GetMeasuredSpeedKmh(int n) const {
    if (!Valid(n)) return 0;
    return static_cast<int>((*blocks_)[n].MeasuredSpeed * 0.01 * 3.6 * ModelScale());
}

bool TBLOKKEN::MayRequestRoutes(int n) const {
    return Valid(n) && (*blocks_)[n].MayRequestRoutes;
}

int TBLOKKEN::GetTrainNumber(int n) const {
    return Valid(n) ? (*blocks_)[n].TrainNumber.Load() : -1;
}

int TBLOKKEN::GetLoco(int n) const {
    return Valid(n) ? LocoOfBlock((*blocks_)[n], neighbours_) : NoLoco;
}

// Commands.

void TBLOKKEN::SetOccupiedMark(int n, bool on) {
    if (!Valid(n)) return;
    BlockRecord& block = (*blocks_)[n];
    // Only the RUN_OCCUPIED bit changes; the other run flags stay. Nothing is posted, so the
    // caller announces the change.
    block.RunFlags =
        on ? uint16_t(block.RunFlags | RUN_OCCUPIED) : uint16_t(block.RunFlags & ~RUN_OCCUPIED);
}

// Guards stronger markings against weaker requests. BRS_CLEAR is never stored: it wipes BRS_FLANK
// (4) but leaves BRS_TRAIN (6) alone. The two setting states are accepted only on an unmarked
// block. Other values from 0 to 255 overwrite what is there, and values outside that range are
// ignored. The change is posted even when the marking stayed the same.
void TBLOKKEN::SetRouteStatus(int n, int status) {
    if (!Valid(n)) return;
    RelaxedAtomic<uint8_t>& stored = (*blocks_)[n].RouteStatus;
    if (status == BRS_CLEAR) {
        if (stored < BRS_SHUNTING) stored = BRS_NONE;
    } else if (status == BRS_SETTING || status == BRS_SETTING_LOCKED) {
        if (stored == BRS_NONE) stored = static_cast<uint8_t>(status);
    } else if (status >= 0 && status <= 255) {
        stored = static_cast<uint8_t>(status);
    }
    PostBlockChanged(n);
}

// Removes the marking unconditionally, including the shunting, train and central ones that a
// BRS_CLEAR request would leave.
void TBLOKKEN::ClearRouteStatus(int n) {
    if (!Valid(n)) return;
    (*blocks_)[n].RouteStatus = BRS_NONE;
    PostBlockChanged(n);
}

void TBLOKKEN::SetRemoteState(int n, int routeStatus, bool occupied) {
    if (!Valid(n)) return;
    (*blocks_)[n].RouteStatus = static_cast<uint8_t>(routeStatus);
    SetOccupiedMark(n, occupied);
}

// Packs the number and the occupancy flag into one field. A flag bit inside number is masked out
// first, so only alsoOccupancy decides it; GetDetector splits the field again.
void TBLOKKEN::SetDetector(int n, int number, bool alsoOccupancy) {
    if (!Valid(n)) return;
    (*blocks_)[n].Detector = static_cast<uint16_t>((number & ~DetectorAlsoOccupancy) |
                                                   (alsoOccupancy ? DetectorAlsoOccupancy : 0));
}

void TBLOKKEN::ClearDetector(int n) {
    if (Valid(n)) (*blocks_)[n].Detector = DetectorNone;
}

void TBLOKKEN::MarkDetectorAddresses(std::span<uint8_t> kinds) const {
    // Detector numbers are compared without the flag bit, so the mark for no detector has to lose
    // that bit as well.
    constexpr uint16_t NoNumber = DetectorNone & ~DetectorAlsoOccupancy;
    for (const BlockRecord& block : *blocks_) {
        const int number = block.Detector & ~DetectorAlsoOccupancy;
        if (number == NoNumber) continue;
        // The low nine bits give the address, 0 to 511, and the two entries after it are marked:
        // address 8 sets kinds[9] to 4 and kinds[10] to 5. Each index is checked separately, so a
        // short span may take only the first.
        const size_t address = static_cast<size_t>(number & 0x1FF);
        if (address + 1 < kinds.size()) kinds[address + 1] = 4;
        if (address + 2 < kinds.size()) kinds[address + 2] = 5;
    }
}

// Counts a block once however many of its five references name the turnout. With remove, those
// references become -1 in the same pass, and the text still names the blocks that used it.
std::string TBLOKKEN::ListBlocksUsingTurnout(int t, bool remove) {
    std::string text = "Blöcke: ";
    bool first = true;
    for (int n = 0; n < BlockCount; ++n) {
        BlockRecord& block = (*blocks_)[n];
        std::array<int16_t*, 5> references{&block.IlluminationTurnout, &block.EntrySignal[0],
                                           &block.EntrySignal[1], &block.ExitSignal[0],
                                           &block.ExitSignal[1]};
        bool uses = false;
        for (int16_t* reference : references) {
            if (*reference != t) continue;
            uses = true;
            if (remove) *reference = -1;
        }
        if (!uses) continue;
        if (!first) text += ", ";
        text += std::to_string(n + 1);
        first = false;
    }
    return text;
}

void TBLOKKEN::ZetTreinNummer(int n, int number, const char* tag) {
    if (!Valid(n)) return;
    (*blocks_)[n].TrainNumber = static_cast<int16_t>(number);
    PostTrainNumberChanged(n);
    // Both numbers are printed from 1, so a cleared train number of -1 appears as 0.
    Logger.LogPrint(LOG_BLK, "[ZetTreinNummer]: Block %3d Zug %4d durch [%s]", n + 1, number + 1,
                    tag != nullptr ? tag : "");
}

void TBLOKKEN::NotifyBlockChanged(int n) const {
    PostBlockChanged(n);
}
void TBLOKKEN::NotifyTrainNumberChanged(int n) const {
    PostTrainNumberChanged(n);
}
void TBLOKKEN::NotifySpeedChanged(int n) const {
    PostBlockSpeedChanged(n);
}

// Moves the sensor numbers in the records after sensors were inserted or removed. The index is not
// touched, so BuildSensorIndex has to run before SensorChanged can find blocks under the new
// numbers.
void TBLOKKEN::RenumberSensors(int at, int count, bool inserted) {
    const std::lock_guard lock(BlockLock);
    for (BlockRecord& block : *blocks_) {
        for (int side = 0; side < 2; ++side) {
            RenumberSensor(block.ReleaseSensor[side], at, count, inserted);
            RenumberSensor(block.OccupancySensor[side], at, count, inserted);
            // A stop or brake point given by distance holds a length in the same field, and
            // renumbering would corrupt it.
            if (!block.StopByDistance[side]) RenumberSensor(block.StopPoint[side], at, count, inserted);
            if (!block.BrakeByDistance[side])
                RenumberSensor(block.BrakePoint[side], at, count, inserted);
        }
    }
}

void TBLOKKEN::ListSensorReferences(std::vector<SensorReference>& references) const {
    for (size_t n = 0; n < blocks_->size(); ++n) {
        const BlockRecord& block = (*blocks_)[n];
        const std::string place = "Block " + std::to_string(n + 1);
        for (int side = 0; side < 2; ++side) {
            // StopSensor and BrakeSensor are used instead of the raw points, which may hold a
            // distance. A sensor with several roles in the block is listed once for each.
            for (int sensor : {int{block.ReleaseSensor[side]}, int{block.OccupancySensor[side]},
                               block.StopSensor(side), block.BrakeSensor(side)}) {
                if (sensor >= 0) references.push_back({place, sensor});
            }
        }
    }
}

void TBLOKKEN::SensorChanged(int sensor, bool on) {
    const auto* slots = GetSensorBlocks(sensor);
    if (slots == nullptr) return;
    // The time is read once, so the blocks that share the sensor record the event at the same
    // instant.
    const int64_t now = Now();
    for (int16_t n : *slots) {
        if (n == -1) break;
        (*blocks_)[n].SensorChanged(*this, sensor, on, now);
    }
}

// The position is requested without the turnout lock. An unset signal of -1 is skipped here, which
// lets callers pass a record's signal fields unchecked.
void TBLOKKEN::SetSignal(int signal, int position, bool force) const {
    if (signal != -1 && neighbours_.turnouts)
        neighbours_.turnouts->SetTurnoutPosition(signal, position, false, force);
}

void TBLOKKEN::SetSignalMarking(int signal, int status) const {
    if (signal != -1 && neighbours_.turnouts) neighbours_.turnouts->SetRouteStatus(signal, status);
}
