/*
 * Drives the automatic trains as a state machine per block. ActivateBlock takes an idle block to
 * arrived, and StepBlock then moves it through halting, dwelling and choosing a route to
 * departing, often through several states in one call. Choosing goes through KiesRijweg, which
 * fills the block's planned list, sorts out the routes that suit the train, asks the interlocking
 * and draws one by weight. A refused choice returns the block to dwelling for a short delay, and
 * ReleaseBlock makes it idle again. The planned list survives such retries and is dropped when a
 * route is set, on release and on a reset.
 */
#include "operation/Autotrein.h"

#include <algorithm>

#include "model/Blok.h"
#include "model/Log.h"
#include "model/MainWindowInterface.h"
#include "model/Opties.h"
#include "model/WorkerTrace.h"
#include "operation/Treinen.h"
#include "platform/BinaryFile.h"

TAutoTrein* AutoTrains = nullptr;

namespace {

// The messages window's yellow.
constexpr int MessageLevel = 2;
constexpr int StopRules = RULE_MAY_STOP | RULE_MUST_STOP | RULE_MAY_REVERSE | RULE_MUST_REVERSE;
// The stop rules without RULE_MAY_STOP: any of these halts the train without a draw, so even a
// mere permission to reverse makes it stop.
constexpr int HaltRules = RULE_MUST_STOP | RULE_MAY_REVERSE | RULE_MUST_REVERSE;
constexpr int TrainRouteMarking = 6;

// Only the low seven bits count as speed: 0x80 stands just as 0x00 does, and 0x85 runs. Without a
// driving interface every loco counts as standing.
bool LocoStands(const LocoDrivingInterface* driving, int loco) {
    return driving == nullptr || (driving->GetLocoSpeed(loco) & 0x7F) == 0;
}

}  // namespace

TAutoTrein::TAutoTrein(std::function<int64_t()> clock, std::unique_ptr<RandomSource> random)
    : clock_(std::move(clock)),
      random_(random ? std::move(random) : std::make_unique<SeededRandom>()) {}

TAutoTrein::~TAutoTrein() = default;

// Block times are in seconds and the result in ms: with a minimum of 10 and a draw of 5 it is
// 15000. Without a block store both limits are 0.
int64_t TAutoTrein::DrawDwell(int block) {
    const AutoTrainBlocksInterface* blocks = neighbours_.blocks;
    const int minimum = blocks ? blocks->GetMinDwellTime(block) : 0;
    const int maximum = blocks ? blocks->GetMaxDwellTime(block) : 0;
    // A maximum below the minimum draws nothing: the dwell lasts the minimum.
    return int64_t{random_->Below(maximum - minimum) + minimum} * 1000;
}

void TAutoTrein::ResetBlocks(bool restore) {
    std::lock_guard guard(lock_);
    const int64_t now = clock_();
    for (int block = 0; block < BlockCount; ++block) {
        AutoTrainBlockRecord& record = records_[block];
        if (!restore) {
            record.State = AUTO_IDLE;
            record.ReverseAtHalfTime = 0;
        }
        // Departure times are drawn anew even on a restore, because the run state holds states and
        // reverse flags but no times.
        record.DueTime = now + DrawDwell(block);
        planned_[block].DeleteAll();
    }
    if (!restore) AutomaticMode = 0;
    ReverseChance = Options.ReversingProbability;
}

const AutoTrainBlockRecord* TAutoTrein::GetBlockRecord(int block) const {
    return Valid(block) ? &records_[block] : nullptr;
}

size_t TAutoTrein::PlannedRouteCount(int block) const {
    std::lock_guard guard(lock_);
    return Valid(block) ? planned_[block].Size() : 0;
}

void TAutoTrein::ActivateBlock(int block) {
    // Only an idle block starts, so a repeated arrival report cannot throw a dwelling or departing
    // train back to the beginning.
    if (!Valid(block) || records_[block].State != AUTO_IDLE) return;
    records_[block].State = AUTO_ARRIVED;
    Logger.LogPrint(LOG_AUTO, "AutoZug Block %3d startet Verarbeitung", block + 1);
}

void TAutoTrein::ReleaseBlock(int block) {
    if (!Valid(block)) return;
    std::lock_guard guard(lock_);
    records_[block].State = AUTO_IDLE;
    planned_[block].DeleteAll();
}

int TAutoTrein::GetRemainingWait(int block) const {
    if (!Valid(block)) return 0;
    // Division truncates toward zero: 4999 ms left gives 4, and both 500 ms left and 500 ms past
    // give 0.
    return static_cast<int>((records_[block].DueTime - clock_()) / 1000);
}

void TAutoTrein::StartTrain(int train) {
    AutoTrainBlocksInterface* blocks = neighbours_.blocks;
    if (blocks == nullptr || train < 0 || train >= TTreinen::TrainCount) return;
    std::lock_guard guard(lock_);
    // A second search, continuing after the first block found, starts a train that stands
    // in two blocks in both.
    for (int search = 0; search < 2; ++search) {
        const int block = blocks->FindNextBlockWithTrain(FirstListedTrain + train);
        if (!Valid(block)) continue;
        Logger.LogPrint(LOG_AUTO, "AutoZug startet Zug %3d in Block %3d", train + 1, block + 1);
        AutoTrainBlockRecord& record = records_[block];
        // A due time of 0 lies before any positive clock value, so the next Dwell goes straight on
        // to choosing a route. Clearing the reverse flag keeps the train from turning on the way.
        record.DueTime = 0;
        record.ReverseAtHalfTime = 0;
        if (neighbours_.trains) {
            neighbours_.trains->SetTrainBlock(train, block);
            neighbours_.trains->SetStatus(train, TRAIN_RUNNING);
        }
        record.State = AUTO_DWELLING;
        blocks->SetWaitingForSignal(block);
    }
}

bool TAutoTrein::StepBlock(int block, int trainNumber) {
    AutoTrainBlocksInterface* blocks = neighbours_.blocks;
    TTreinen* trains = neighbours_.trains;
    if (AutomaticMode == 0 || !Valid(block) || blocks == nullptr || trains == nullptr)
        return false;
    // An idle block still answers true while automatic operation is on, even before the train
    // number is looked at.
    if (records_[block].State == AUTO_IDLE) return true;
    if (!IsListedTrain(trainNumber)) return false;
    // With departure barred the block stays in automatic hands, but its state does not advance
    // until departure is allowed again.
    if (!blocks->AutoDepartureAllowed(block)) return true;
    const int train = trainNumber - FirstListedTrain;
    if (!trains->IsAutomatic(train)) return false;
    if (!IsRunningDirection(blocks->GetDirection(block))) {
        // Told once, when the train's status turns, not at every pass of the worker.
        if (trains->GetStatus(train) != TRAIN_NO_DIRECTION) {
            trains->SetStatus(train, TRAIN_NO_DIRECTION);
            const std::string text = "Autozug: keine Fahrtrichtung eingestellt in Block " +
                                     std::to_string(block + 1) + " für Zug " +
                                     trains->GetName(train);
            AddMessage(text);
            Logger.LogPrint(LOG_MGN, "%s", text.c_str());
        }
        return false;
    }

    // The state is read afresh under the lock, since another thread may have changed it after the
    // idle check above. A block that became idle meanwhile matches no step and gets false.
    std::lock_guard guard(lock_);
    const int64_t now = clock_();
    // Each test reads the state left by the step before it, so the order must follow the order of
    // the states. A step that returns a value ends the call; an empty answer lets the next state
    // run at once. An arriving train that need not stop thus passes from Arrive to Choose in one
    // call.
    std::optional<bool> answer;
    if (records_[block].State == AUTO_ARRIVED) answer = Arrive(block, train, now);
    if (!answer && records_[block].State == AUTO_HALTING) answer = Halt(block, train, now);
    if (!answer && records_[block].State == AUTO_DWELLING) answer = Dwell(block, train, now);
    if (!answer && records_[block].State == AUTO_CHOOSE_ROUTE) answer = Choose(block, train, now);
    // Reached without an answer only when no step handled the state: departing keeps automatic
    // control, while a block without a route gives control back to the block logic.
    if (!answer) answer = records_[block].State == AUTO_DEPARTING;
    return *answer;
}

std::optional<bool> TAutoTrein::Arrive(int block, int train, int64_t now) {
    WorkerTraceStep = 10;
    AutoTrainBlockRecord& record = records_[block];
    AutoTrainBlocksInterface& blocks = *neighbours_.blocks;
    TTreinen& trains = *neighbours_.trains;
    record.ReverseAtHalfTime = 0;
    const int rules =
        blocks.GetAutomaticRules(blocks.GetDirection(block), block, trains.GetCategory(train));
    const int length = blocks.GetBlockLength(block);
    // An unknown length, 0 or less, counts as long enough. A train longer than a block of known
    // length does not stop there, whatever the rules say.
    const bool longEnough = length <= 0 || length >= trains.GetLength(train);
    // The draw is made only when RULE_MAY_STOP stands alone. With a StopChance of 50, a draw of 49
    // halts the train and 50 lets it run through.
    if ((rules & StopRules) != 0 && longEnough &&
        ((rules & HaltRules) != 0 || random_->Below(100) < StopChance)) {
        WorkerTraceStep = 11;
        Logger.LogPrint(LOG_AUTO, "AutoZug Zug %3d hält in Block %3d", train + 1, block + 1);
        blocks.HoldTrain(block);
        // The rules or the draw only ask for a reversal; the flag is set only if the train can
        // reverse. The turn itself is left to Dwell.
        if ((rules & RULE_MUST_REVERSE) != 0 ||
            ((rules & RULE_MAY_REVERSE) != 0 && random_->Below(100) < ReverseChance))
            record.ReverseAtHalfTime = trains.CanReverse(train) != 0 ? 1 : 0;
        record.State = AUTO_HALTING;
        return true;
    }
    record.State = AUTO_CHOOSE_ROUTE;
    record.NextRefreshTime = now + RefreshIntervalMs;
    WorkerTraceStep = 12;
    trains.SetTrainBlock(train, block);
    return std::nullopt;
}

std::optional<bool> TAutoTrein::Halt(int block, int train, int64_t now) {
    WorkerTraceStep = 13;
    // The dwell is drawn only once the train stands at the signal, so the time spent rolling in
    // does not shorten it.
    if (!neighbours_.blocks->IsWaitingForSignal(block)) return true;
    AutoTrainBlockRecord& record = records_[block];
    const int64_t dwell = DrawDwell(block);
    record.DwellLength = static_cast<int32_t>(dwell);
    record.DueTime = now + dwell;
    record.State = AUTO_DWELLING;
    record.NextRefreshTime = now + RefreshIntervalMs;
    neighbours_.trains->SetTrainBlock(train, block);
    return std::nullopt;
}

std::optional<bool> TAutoTrein::Dwell(int block, int train, int64_t now) {
    WorkerTraceStep = 14;
    AutoTrainBlockRecord& record = records_[block];
    AutoTrainBlocksInterface& blocks = *neighbours_.blocks;
    // DwellLength is kept beside DueTime to find the middle of the wait. With a dwell of 20000 ms
    // ending at 120000, the train turns once the clock is past 110000, provided it waits at the
    // signal. Clearing the flag afterwards prevents a second turn.
    if (record.ReverseAtHalfTime != 0 && record.DueTime - record.DwellLength / 2 < now &&
        blocks.IsWaitingForSignal(block)) {
        Logger.LogPrint(LOG_AUTO, "AutoZug Zug %3d wendet in Block %3d", train + 1, block + 1);
        if (neighbours_.driving)
            neighbours_.driving->VeranderLokRichting(neighbours_.trains->GetLoco(train), 99);
        record.ReverseAtHalfTime = 0;
    }
    // The comparison is strict, so even a dwell of 0 drawn in this same call does not end before
    // the clock has moved on.
    if (record.DueTime < now) {
        record.State = AUTO_CHOOSE_ROUTE;
        blocks.AllowDeparture(block);
        RefreshRow(block, train, now);
        return std::nullopt;
    }
    if (record.NextRefreshTime < now) RefreshRow(block, train, now);
    return true;
}

// Turns the result of KiesRijweg into the block's next state and the train's status. The true
// answers keep the block under automatic control; the false ones leave the route request to the
// block logic.
bool TAutoTrein::Choose(int block, int train, int64_t now) {
    WorkerTraceStep = 15;
    AutoTrainBlockRecord& record = records_[block];
    TTreinen& trains = *neighbours_.trains;
    const int loco = trains.GetLoco(train);
    WorkerTraceStep = 16;
    const bool standing = LocoStands(neighbours_.driving, loco);
    WorkerTraceStep = 17;
    const int result = KiesRijweg(block, train, true, standing);
    switch (result) {
        case TRAIN_RUNNING:
            Logger.LogPrint(LOG_AUTO, "AutoZug Zug %3d Fahrstrasse gewählt aus Block %3d",
                            train + 1, block + 1);
            if (neighbours_.driving)
                neighbours_.driving->SetRequestedSpeedKmh(loco, trains.GetMaxSpeed(train));
            neighbours_.blocks->AllowDeparture(block);
            trains.SetStatus(train, TRAIN_RUNNING);
            record.State = AUTO_DEPARTING;
            return true;
        case TRAIN_WAITING_FOR_ROUTE:
            // A wait is a new short dwell. Since Dwell needs the due time to have passed, 4999 ms
            // makes the next attempt possible from 5000 ms on.
            record.DueTime = now + RetryDelayMs;
            record.State = AUTO_DWELLING;
            trains.SetStatus(train, TRAIN_WAITING_FOR_ROUTE);
            return true;
        // Nothing was planned for the block. The state stays at choosing, so the next step tries
        // again, without a message.
        case TRAIN_NO_ROUTE:
            trains.SetStatus(train, TRAIN_RUNNING);
            return false;
        default:
            // No planned route suits this train, so retrying would not help. The block stays in
            // this state, and ActivateBlock ignores it, until it is released, reset or its train
            // is started again.
            record.State = AUTO_NO_ROUTE;
            trains.SetStatus(train, result);
            RefreshRow(block, train, now);
            AddMessage("Autozug: keine Fahrstrasse möglich aus Block " + std::to_string(block + 1) +
                       " für Zug " + trains.GetName(train));
            return false;
    }
}

// The routes listed for the block go in first and generated ones after them. KiesRijweg walks the
// list in this order, so a listed route that is allowed wins over a generated one with the same
// goal.
void TAutoTrein::PlanRoutes(int block) {
    TRijweglijst& planned = planned_[block];
    AutoTrainBlocksInterface& blocks = *neighbours_.blocks;
    AutoTrainRoutesInterface* routes = neighbours_.routes;
    // A filled list is kept, so retries do not generate routes again.
    if (planned.Size() != 0 || routes == nullptr) return;
    WorkerTraceStep = 20;
    const int signal = blocks.GetExitSignalForDirection(block, blocks.GetDirection(block));
    // Without an exit signal nothing is planned, not even the listed routes.
    if (signal == -1) return;
    WorkerTraceStep = 21;
    for (const int16_t number : blocks.GetExitRoutes(block)) {
        // The list may end early with -1; the entries behind it are not routes.
        if (number == -1) break;
        WorkerTraceStep = 22;
        if (const RouteRecord* route = routes->GetRoute(number)) planned.Append(*route);
    }
    WorkerTraceStep = 23;
    if (Options.DynamicRoutes == 0) return;
    WorkerTraceStep = 24;
    TRijweglijst::Nodes generated = routes->GenerateRoutes(signal);
    WorkerTraceStep = 25;
    for (const RouteRecord& route : generated)
        planned.Append(route);
}

// Tests whether the route suits the train, regardless of whether it is free now. The first failed
// test gives the reason. The caller must have checked the block, route and train stores for null,
// as KiesRijweg does.
int TAutoTrein::Fits(const RouteRecord& route, int train) const {
    const AutoTrainBlocksInterface& blocks = *neighbours_.blocks;
    const TTreinen& trains = *neighbours_.trains;
    const int category = trains.GetCategory(train);
    const int goal = RIJWEGEN::GetGoalBlock(&route);
    const int direction = RIJWEGEN::GetGoalDirection(&route);
    if (RIJWEGEN::GetMarkingStatus(&route) != TrainRouteMarking) return TRAIN_NO_TRAIN_ROUTE;
    // Entry 0 is not tested; the entries from 1 on are, until a -1 or the end of the table.
    for (int i = 1; i < RouteRecord::BlockEntryCount; ++i) {
        const RouteBlockEntry& entry = route.Blocks[i];
        if (entry.Block == -1) break;
        if ((blocks.GetAutomaticRules(entry.Direction, entry.Block, category) & RULE_MAY_ENTER) ==
            0)
            return TRAIN_NO_ENTRY;
    }
    // The goal is tested with its own direction, and its rules are needed again for the reversing
    // test below.
    const int goalRules = blocks.GetAutomaticRules(direction, goal, category);
    if ((goalRules & RULE_MAY_ENTER) == 0) return TRAIN_NO_ENTRY;
    // Without a loco store the train counts as not electric, and the catenary is not tested.
    const bool electric =
        neighbours_.locos != nullptr && neighbours_.locos->IsElectric(trains.GetLoco(train)) != 0;
    if (electric && !neighbours_.routes->AllBlocksHaveCatenary(route)) return TRAIN_NO_CATENARY;
    // Overlong trains pass if the goal allows them, and an unknown length refuses nobody.
    const int length = blocks.GetBlockLength(goal);
    if (!blocks.AllowsOverlongTrain(direction, goal) && length > 0 &&
        length < trains.GetLength(train))
        return TRAIN_TOO_LONG;
    // A train that cannot reverse would be stuck in a goal where it must.
    if ((goalRules & RULE_MUST_REVERSE) != 0 && trains.CanReverse(train) == 0)
        return TRAIN_CANNOT_REVERSE;
    return TRAIN_RUNNING;
}

int TAutoTrein::KiesRijweg(int block, int train, bool set, bool standing) {
    AutoTrainBlocksInterface* blocks = neighbours_.blocks;
    AutoTrainRoutesInterface* routes = neighbours_.routes;
    if (!Valid(block) || blocks == nullptr || routes == nullptr || neighbours_.trains == nullptr)
        return TRAIN_NO_ROUTE;
    // Choose arrives here with the lock already held by StepBlock, so the lock must allow the same
    // thread to enter twice.
    std::lock_guard guard(lock_);
    PlanRoutes(block);
    TRijweglijst& planned = planned_[block];
    WorkerTraceStep = 26;
    if (planned.Size() == 0) return TRAIN_NO_ROUTE;

    // The candidates point into the planned list, which must therefore stay unchanged until the
    // chosen route has been used.
    std::array<RouteRecord*, MaxCandidates> candidates{};
    int candidateCount = 0;
    bool anyFitted = false;
    // Holds the reason of the last route that did not fit. The list is not empty here, so if no
    // route fits, this is no longer TRAIN_RUNNING.
    int error = TRAIN_RUNNING;
    for (RouteRecord& route : planned) {
        if (candidateCount == MaxCandidates) break;
        const int goal = RIJWEGEN::GetGoalBlock(&route);
        const auto sameGoal = [goal](const RouteRecord* candidate) {
            return RIJWEGEN::GetGoalBlock(candidate) == goal;
        };
        // One candidate per goal, so that a goal reached by several routes does not get its weight
        // several times. A route that was refused does not block a later one to the same goal.
        if (std::any_of(candidates.begin(), candidates.begin() + candidateCount, sameGoal))
            continue;
        const int fits = Fits(route, train);
        if (fits != TRAIN_RUNNING) {
            error = fits;
            continue;
        }
        anyFitted = true;
        // A route that fits but is refused now still counts in anyFitted: the train then waits
        // instead of being given up.
        const int check = routes->CheckRoute(route);
        if (check == ROUTE_SET || check == ROUTE_WITHOUT_OVERLAP)
            candidates[candidateCount++] = &route;
    }
    WorkerTraceStep = 27;
    // A mere query ends here: no route is drawn or set, and the planned list remains for the next
    // call.
    if (!set) return candidateCount > 0 ? TRAIN_RUNNING : anyFitted ? TRAIN_WAITING_FOR_ROUTE : error;
    if (candidateCount == 0) {
        if (anyFitted) return TRAIN_WAITING_FOR_ROUTE;
        Logger.LogPrint(LOG_AUTO, "AutoZug FEHLER Zug %3d keine Fahrstrasse in Block %3d, Fehler %d",
                        train + 1, block + 1, error);
        return error;
    }

    const int direction = blocks->GetDirection(block);
    const int category = neighbours_.trains->GetCategory(train);
    std::array<int, MaxCandidates> weights{};
    int total = 0;
    for (int i = 0; i < candidateCount; ++i) {
        weights[i] =
            blocks->GetRuleProbability(direction, RIJWEGEN::GetGoalBlock(candidates[i]), category);
        total += weights[i];
    }
    // Weights need not add up to 100. With 30, 50 and 20 and a draw of 45, the running sums are 30
    // and 80, so the second candidate is taken. If all weights are 0, no sum exceeds a draw of 0
    // and the last candidate stays chosen.
    const int drawn = random_->Below(total);
    int chosen = candidateCount - 1;
    for (int i = 0, sum = 0; i < candidateCount; ++i) {
        sum += weights[i];
        if (sum > drawn) {
            chosen = i;
            break;
        }
    }
    RouteRecord& route = *candidates[chosen];
    // If setting fails after all, the planned list is kept and the choice is repeated after the
    // retry delay.
    if (!routes->SetRoute(route, standing, RouteTag)) return TRAIN_WAITING_FOR_ROUTE;
    Logger.LogPrint(LOG_AUTO, "AutoZug Zug %3d wählt Fahrstrasse nach Block %3d aus Block %3d",
                    train + 1, RIJWEGEN::GetGoalBlock(&route) + 1, block + 1);
    // Comes after the log line, because `route` refers to a record in this list.
    planned.DeleteAll();
    return TRAIN_RUNNING;
}

// Also moves the next refresh on by the interval, so that a waiting train's row is not rewritten
// at every step.
void TAutoTrein::RefreshRow(int block, int train, int64_t now) {
    records_[block].NextRefreshTime = now + RefreshIntervalMs;
    neighbours_.trains->SetTrainBlock(train, block);
}

void TAutoTrein::AddMessage(const std::string& text) const {
    if (MainWindowInterface* window = MainWindow()) window->AddMessage(text, MessageLevel);
}

// Reads everything into local values first and returns a step that stores them. On a short or bad
// section the returned step is empty and no block has been touched. Before BlockStateVersion only
// the mode follows, and the block states stay as they are.
CommitStep TAutoTrein::StageRunState(BinaryReader& in, int version) {
    uint8_t mode = 0;
    if (!in.Read(mode)) return {};
    if (version < BlockStateVersion) return [this, mode] { AutomaticMode = mode; };
    std::array<std::array<uint8_t, 2>, BlockCount> read;
    for (int block = 0; block < BlockCount; ++block) {
        in.MarkRecord(block);
        auto& [state, reverse] = read[block];
        if (!in.Read(state) || !in.Read(reverse)) return {};
        // A state beyond the last enumerator would match no step in StepBlock, so the whole
        // section is refused: 6 is accepted, 7 is not.
        if (state >= AutoTrainStateCount) {
            in.Fail();
            return {};
        }
    }
    in.MarkRecord(-1);
    // The values are captured by copy, since the step may run after this function has returned.
    return [this, mode, read] {
        AutomaticMode = mode;
        for (int block = 0; block < BlockCount; ++block) {
            records_[block].State = read[block][0];
            records_[block].ReverseAtHalfTime = read[block][1];
        }
    };
}

// The order must match StageRunState: the mode, then state and reverse flag block by block. Due
// times and planned routes are not written.
void TAutoTrein::WriteRunState(BinaryWriter& out) const {
    out.Write(AutomaticMode.Load());
    for (const AutoTrainBlockRecord& record : records_) {
        out.Write(record.State.Load());
        out.Write(record.ReverseAtHalfTime.Load());
    }
}
