// The block state machine: one step per pass of the layout owner's thread follows the train
// through the block, brakes and stops it at the exit signal, lets it depart and releases the
// block.

#include <algorithm>

#include "model/Blok.h"
#include "model/Log.h"
#include "model/MainWindowInterface.h"
#include "model/MessageBoxes.h"
#include "model/MessageTable.h"
#include "model/Notifications.h"
#include "model/Opties.h"
#include "model/TurnoutKinds.h"
#include "model/WorkerTrace.h"

// Indexed by the state's value, so the order here must follow the AST_ constants, and a new state
// needs its name in the same place.
const char* const BlockStateNames[BlockStateCount] = {
    "AST_IDLE",       "AST_BEZET",        "AST_WACHT_RICHTING", "AST_WACHT_TREIN", "AST_WACHT_REM",
    "AST_WACHT_STOP", "AST_WACHT_GROEN",  "AST_WACHT_RIJDEN",   "AST_WACHT_ROOD",  "AST_MELD_AF",
    "AST_WACHT_VRIJ", "AST_VERWERK_SEIN", "AST_WACHT_VERSNEL"};

namespace {

// In milliseconds, like now_.
constexpr int64_t RouteRequestInterval = 5000;
constexpr int MessageGhostTrain = 110;
// The logged index of a step whose direction is unknown.
constexpr int IndexWaitingForDirection = 98;
// Both index values serve the log line only and must not be used to index the arrays kept per
// direction.
constexpr int IndexDirectionUnknown = 99;

const char* StateName(int state) {
    return state >= 0 && state < BlockStateCount ? BlockStateNames[state] : "?";
}

}  // namespace

// One step of one block, with what the states share.
class BlockStep {
  public:
    BlockStep(TBLOKKEN& blocks, BlockRecord& block, int64_t now)
        : blocks_(blocks),
          block_(block),
          neighbours_(blocks.Neighbours()),
          now_(now),
          n_(block.Number) {}

    int Run();

  private:
    void Bezet();
    void WachtRichting();
    void WachtTrein();
    void VerwerkSein();
    void WachtRem();
    void WachtStop();
    void WachtGroen();
    void WachtRijden();
    void WachtRood();
    void WachtVersnel();
    void WachtVrij();
    int MeldAfStep();

    // Run dispatches once per step, so a state entered from a handler is first acted on at the
    // next pass.
    void Enter(int state) { block_.State = static_cast<uint8_t>(state); }
    bool Shows(int wanted, int* speed = nullptr) const {
        return blocks_.Shows(block_, Exit(), wanted, speed);
    }
    int Exit() const { return block_.ExitSignalOf(direction_); }
    bool StopTriggered() const { return known_ && block_.StopTriggered[direction_]; }
    bool BrakeTriggered() const { return known_ && block_.BrakeTriggered[direction_]; }
    bool StopByDistance() const { return known_ && block_.StopByDistance[direction_]; }
    int Train() const { return block_.TrainNumber; }
    int Loco() const { return LocoOfBlock(block_, neighbours_); }
    bool Stands() const { return blocks_.LocoStands(Loco()); }
    // The exit signal at stop, a stop request, or a stub's end ahead.
    bool MustStop() const {
        return Shows(AspectStop) || block_.StopRequest ||
               (block_.Stub && direction_ == block_.ConfiguredDirection);
    }
    // Returns 0 when the block has no braking point given as a distance, or when the direction is
    // unknown.
    int BrakeDistance() const {
        return known_ && block_.BrakeByDistance[direction_] ? block_.BrakePoint[direction_] : 0;
    }
    // Used when neither an aligned stop nor a stop by distance exists: a block of 200 with a
    // margin of 15 gives 185.
    int DefaultStopDistance() const { return block_.Length - blocks_.GetSignalMargin(); }
    // Sends the speed as given, without the caps of BlockSpeedLimit that ApplySignalSpeed applies.
    void BlockSpeed(int kmh, int mode, bool immediate) const {
        if (neighbours_.driving)
            neighbours_.driving->BaanvakSnelheid(Loco(), kmh, mode, false, immediate);
    }
    // The result tells whether the loco store took on the calculated braking; without a store it
    // is false, and callers fall back on other means.
    bool BrakeToSpeed(int stopCm, int kmh) const {
        return neighbours_.driving &&
               neighbours_.driving->BrakeToSpeed(Loco(), Train(), stopCm, BrakeDistance(), kmh, n_);
    }
    void BrakeToCrawl() {
        Logger.LogPrint(LOG_BLK, "[Verwerk STD] Block %3d Blockgeschwindigkeit einstellen: 30kmh",
                        n_ + 1);
        BlockSpeed(CrawlSpeed, SPEED_BRAKE, false);
        Enter(AST_WACHT_STOP);
        RunBlockActions(block_, BLAM_REMMEN, neighbours_);
    }
    // The approach speed handed on, limited by the aspect's speed.
    int ApproachLimitedTo(int aspectSpeed) {
        // A negative approach speed means no restriction ahead. With an aspect speed of 40,
        // approach values of -1 and 60 both give 40, while 30 stays 30.
        int approach = blocks_.Voorblokken(block_, direction_);
        if (approach < 0 || approach > aspectSpeed) approach = aspectSpeed;
        return approach;
    }
    void TakePassTime() {
        // An unlisted train leaves the old value in place, which does no harm because WachtVersnel
        // checks for a listed train before it reads PassTime.
        if (IsListedTrain(Train())) block_.PassTime = blocks_.PassTime(block_);
    }
    void ReleaseReachedRoutes() {
        // A train longer than the block still reaches into the route behind it. Its route then
        // stays locked, with RouteReleased unset, until MeldAf releases it.
        if (blocks_.TrainLongerThanBlock(block_)) return;
        blocks_.ReleaseRoutes(n_, ROUTE_RELEASE_BLOCK_REACHED);
        block_.RouteReleased = 1;
    }
    void WaitUntilFree() {
        block_.ReleaseDeadline = now_ + block_.ReleasePause;
        Enter(AST_WACHT_VRIJ);
    }
    void RequestRoute(bool request) {
        blocks_.RequestAutoRoute(Exit(), request);
        block_.NextRouteRequest = now_ + RouteRequestInterval;
    }
    void LogMaxSpeed() const {
        Logger.LogPrint(LOG_BLK, "[Verwerk STD] Block %3d Blockgeschwindigkeit einstellen: max",
                        n_ + 1);
    }

    TBLOKKEN& blocks_;
    BlockRecord& block_;
    const BlockNeighbours& neighbours_;
    const int64_t now_;
    const int n_;
    // Run sets both fields before it dispatches. In the states other than AST_BEZET and
    // AST_MELD_AF the direction is known, and handlers may index with it directly; elsewhere
    // known_ has to be checked first.
    int direction_ = DIR_UNKNOWN;
    bool known_ = false;
};

// Settles sensor loss, a changed train and a missing direction, in that order, before it runs the
// handler, since each of these can replace the state. Returns 0 when the step released the block
// and 1 otherwise.
int BlockStep::Run() {
    WorkerTraceStep = 0;
    if (!block_.IsSensorOccupied()) {
        // Done on the first step off the sensors only; repeating it would push the deadline ahead
        // on every pass and lose the saved state. With a pause of 2000 at time 10000 the deadline
        // stays at 12000.
        if (block_.State != AST_MELD_AF) {
            block_.ReleaseDeadline = now_ + block_.ReleasePause;
            block_.StateBeforeRelease = block_.State.Load();
            Enter(AST_MELD_AF);
        }
        Logger.LogPrint(LOG_BLK, "[Verwerk STD]: Block %d Kontakte frei", n_ + 1);
    }
    const int previous = block_.PreviousTrainNumber;
    const int train = Train();
    // Another train number in a block past AST_WACHT_TREIN sends the machine back there, so that
    // loco, routes and braking are set up anew. The comparison relies on the numeric order of the
    // states. A pending release is left alone.
    if (train != -1 && previous != -1 && train != previous && block_.State > AST_WACHT_TREIN &&
        block_.State != AST_MELD_AF) {
        Logger.LogPrint(LOG_BLK, "[Verwerk STD] Block %3d Neue Lok (%d =>%d)", n_ + 1, previous,
                        train);
        Enter(AST_WACHT_TREIN);
        // Without this the change would be found again as soon as the state moved on, and the
        // machine would keep returning to AST_WACHT_TREIN.
        block_.PreviousTrainNumber = static_cast<int16_t>(train);
    }
    WorkerTraceStep = 1;
    // Read once, so that the whole step works with one direction even if the block's value changes
    // meanwhile.
    direction_ = block_.CurrentDirection;
    known_ = IsRunningDirection(direction_);
    int index = direction_;
    if (!known_) {
        // These two handlers can cope with an unknown direction. The others index arrays by it, so
        // they are replaced by AST_WACHT_RICHTING until a direction is set.
        const bool keeps = block_.State == AST_BEZET || block_.State == AST_MELD_AF;
        if (!keeps) Enter(AST_WACHT_RICHTING);
        index = keeps ? IndexDirectionUnknown : IndexWaitingForDirection;
    }
    // Logged on a change only, because a block passes here on every pass while it is active.
    if (block_.State != block_.LastLoggedState) {
        Logger.LogPrint(LOG_BLK,
                        "[Verwerk STD] Block %3d State %s, HaltMelder[%d,%d], "
                        "BremsMelder[%d,%d] index=%d)",
                        n_ + 1, StateName(block_.State), int(block_.StopTriggered[0]),
                        int(block_.StopTriggered[1]), int(block_.BrakeTriggered[0]),
                        int(block_.BrakeTriggered[1]), index);
        block_.LastLoggedState = block_.State.Load();
    }
    switch (block_.State) {
        case AST_BEZET:
            Bezet();
            break;
        case AST_WACHT_RICHTING:
            WachtRichting();
            break;
        case AST_WACHT_TREIN:
            WachtTrein();
            break;
        case AST_VERWERK_SEIN:
            VerwerkSein();
            break;
        case AST_WACHT_REM:
            WachtRem();
            break;
        case AST_WACHT_STOP:
            WachtStop();
            break;
        case AST_WACHT_GROEN:
            WachtGroen();
            break;
        case AST_WACHT_RIJDEN:
            WachtRijden();
            break;
        case AST_WACHT_ROOD:
            WachtRood();
            break;
        case AST_WACHT_VERSNEL:
            WachtVersnel();
            break;
        case AST_WACHT_VRIJ:
            WachtVrij();
            break;
        case AST_MELD_AF:
            return MeldAfStep();
        default:
            break;
    }
    return 1;
}

// Clears what the previous train left and records how this one came in, then either starts
// following the train or parks the block in AST_IDLE. It may run before the direction is known.
void BlockStep::Bezet() {
    block_.EntryTime = now_;
    block_.StopReached = 0;
    block_.BrakingToStop = 0;
    block_.BrakingToSpeed = 0;
    block_.RouteReleased = 0;
    block_.DepartureAllowed = 0;
    block_.NextRouteRequest = 0;
    block_.FirstRouteRequest = 1;
    // The three flags are taken before ReleaseRoutes is called, so they describe the route on
    // which the train entered. EnteredOnTrainRoute later goes into each aspect check made by
    // Shows.
    block_.MayRequestRoutes = block_.RouteStatus != BRS_SHUNTING;
    block_.EnteredOnShuntingRoute = block_.RouteStatus == BRS_SHUNTING;
    block_.EnteredOnTrainRoute = block_.RouteStatus == BRS_TRAIN;
    blocks_.ReleaseRoutes(n_, ROUTE_RELEASE_START_SIGNAL);
    // Both entry sides are put back to position 0, which needs no direction.
    for (int signal : block_.EntrySignal) {
        blocks_.SetSignal(signal, 0, true);
        blocks_.SetSignalMarking(signal, BRS_NONE);
    }
    const bool hasExit = block_.ExitSignal[0] != -1 || block_.ExitSignal[1] != -1;
    // Following a train makes sense only if there is an exit signal or a stub's end to stop at.
    if (Options.TrainFollowing && (hasExit || block_.Stub)) {
        const SensorStatesInterface* sensors = neighbours_.sensors;
        for (int side = 0; side < 2; ++side) {
            const int stop = block_.StopSensor(side);
            // Remembered for WachtTrein: a stop sensor already occupied at entry is no sign of a
            // ghost train.
            block_.StopSensorOccupiedAtEntry[side] =
                stop != -1 && sensors != nullptr && sensors->IsOccupied(stop);
        }
        Enter(AST_WACHT_RICHTING);
    } else {
        // The machine has nothing to wait for; it wakes again when the sensors go free.
        if (known_) {
            // Stations are notified only when the route request was not accepted; a block that may
            // not request routes does neither.
            if (block_.MayRequestRoutes && !blocks_.RequestAutoRoute(Exit(), false))
                blocks_.NotifyStations(n_);
            if (Options.TrainFollowing && (Exit() == -1 || !Shows(AspectStop)))
                blocks_.Voorblokken(block_, direction_);
        }
        Enter(AST_IDLE);
    }
    RunBlockActions(block_, BLAM_BINNENKOMST, neighbours_);
}

void BlockStep::WachtRichting() {
    // A known direction is not enough: without an exit signal on that side, and without a stub,
    // the block goes on waiting here.
    if (known_ && (Exit() != -1 || block_.Stub)) {
        Enter(AST_WACHT_TREIN);
        // Zero lets the next route request go out at once instead of after the interval.
        block_.NextRouteRequest = 0;
    }
}

// Waits for a train number. Once there is one, it registers the loco with the block, asks for the
// onward route and picks the next state. A stop sensor that triggers while the number is still
// missing counts as a ghost train, if that option is on.
void BlockStep::WachtTrein() {
    if (Train() == -1) {
        const bool ghost = StopTriggered() && Options.GhostTrainDetection &&
                           !block_.StopSensorOccupiedAtEntry[direction_];
        if (!ghost) return;
        // A second ghost train must not switch the halt off again.
        MainWindowInterface* window = MainWindow();
        if (window != nullptr && !window->IsHalted()) window->ToggleHalt();
        block_.StateBeforeRelease = AST_MELD_AF;
        // The state is left before the message is shown, so later steps do not report the same
        // ghost train again.
        Enter(AST_WACHT_VRIJ);
        ShowErrorFmt("%s%d", GetMessageText(MessageGhostTrain).c_str(), n_ + 1);
        return;
    }
    // StopPoint holds a sensor or, with StopByDistance, a distance. With neither there is nothing
    // to wait for, so the stop point counts as reached at once.
    if (block_.StopPoint[direction_] == -1 && !block_.StopByDistance[direction_])
        block_.StopTriggered[direction_] = 1;
    Logger.LogPrint(LOG_BLK,
                    "[Verwerk STD] Block %3d Zug bekannt: %d HaltMelder[%d,%d], "
                    "BremsMelder[%d,%d] index=%d",
                    n_ + 1, Train() + 1, int(block_.StopTriggered[0]), int(block_.StopTriggered[1]),
                    int(block_.BrakeTriggered[0]), int(block_.BrakeTriggered[1]), direction_);
    const int loco = Loco();
    if (neighbours_.driving) neighbours_.driving->SetLocoBlock(loco, n_);
    const bool stands = Stands();
    // Shunting moves and trains already standing here do not request the onward route by
    // themselves.
    if (block_.RouteStatus == BRS_SHUNTING || stands) block_.MayRequestRoutes = 0;
    bool handled = false;
    if (block_.Automatic && neighbours_.autoTrains) {
        WorkerTraceStep = 2;
        neighbours_.autoTrains->ActivateBlock(n_);
        // A true result means the automatic train control has dealt with this block, and the
        // block's own route request is then left out.
        handled = neighbours_.autoTrains->StepBlock(n_, Train());
        WorkerTraceStep = 3;
    }
    if (!handled && block_.MayRequestRoutes && !blocks_.RequestAutoRoute(Exit(), true))
        blocks_.NotifyStations(n_);
    // A standing train needs no braking, so it goes straight to waiting for a proceed aspect.
    Enter(stands ? AST_WACHT_GROEN : AST_VERWERK_SEIN);
}

// Picks one of three ways by the exit signal: stop with the best braking available, proceed at Hp1
// with regard to the speed ahead, or slow down for any other aspect. A stop request puts a proceed
// aspect on the stopping path.
void BlockStep::VerwerkSein() {
    LocoDrivingInterface* driving = neighbours_.driving;
    if (MustStop()) {
        const int alignedStop = blocks_.StopPoint(block_);
        const bool byDistance = StopByDistance();
        int stopCm = alignedStop;
        // The aligned stop comes first, then the block's own stop distance, then the default. With
        // no alignment and a stop distance of 150 the train aims for 150.
        if (stopCm == -1)
            stopCm = byDistance ? block_.StopPoint[direction_] : DefaultStopDistance();
        if (driving == nullptr) {
            block_.BrakingToStop = 0;
        } else if (byDistance || alignedStop != -1) {
            // Braking to a standstill is calculated only when the exact stopping place is known.
            block_.BrakingToStop =
                driving->BrakeToStop(Loco(), Train(), stopCm, BrakeDistance(), n_);
        } else {
            // With only a default distance the train is slowed to crawl speed, and the stop sensor
            // ends the run.
            block_.BrakingToStop = BrakeToSpeed(stopCm, CrawlSpeed);
        }
        if (block_.BrakingToStop) {
            Logger.LogPrint(LOG_BLK, "[Verwerk STD] Block %3d Zug bremst berechnet", n_ + 1);
            Enter(AST_WACHT_STOP);
        } else if (byDistance) {
            // The distance cannot be kept without calculated braking and no stop sensor will
            // report, so speed 0 is ordered right here.
            BlockSpeed(0, SPEED_BOTH, block_.DirectStop);
            Enter(AST_WACHT_STOP);
        } else if (block_.NoBraking) {
            // The train runs on unbraked; WachtStop halts it at the stop sensor.
            Enter(AST_WACHT_STOP);
        } else if (block_.BrakeSensor(direction_) == -1) {
            // With no brake sensor to wait for, crawl speed is ordered immediately.
            BrakeToCrawl();
        } else {
            Enter(AST_WACHT_REM);
        }
    } else if (Shows(AspectHp1) && !block_.StopRequest) {
        const int approach = blocks_.Voorblokken(block_, direction_);
        block_.ApproachSpeed = static_cast<int16_t>(approach);
        // A loco at 80 with an approach speed of 60 has to brake. One at 40, or with no
        // restriction ahead (-1), goes to WachtVersnel to be brought up to speed.
        if (approach >= 0 && blocks_.LocoSpeedKmh(Loco()) >= approach) {
            block_.BrakingToSpeed =
                BrakeToSpeed(DefaultStopDistance(), blocks_.BlockSpeedLimit(block_, approach));
            Enter(AST_WACHT_ROOD);
        } else {
            TakePassTime();
            Enter(AST_WACHT_VERSNEL);
        }
    } else {
        blocks_.Voorblokken(block_, direction_);
        int speed = 0;
        if (!Shows(AspectRestricted, &speed)) speed = 0;
        if (speed >= 0)
            block_.BrakingToSpeed =
                BrakeToSpeed(DefaultStopDistance(), blocks_.BlockSpeedLimit(block_, speed));
        Enter(AST_WACHT_STOP);
    }
}

// Waits for the brake sensor and then reads the signal again, since it may have changed after
// VerwerkSein looked at it. If the stop sensor comes first, or the train stands, the matching
// state takes over without braking here.
void BlockStep::WachtRem() {
    if (BrakeTriggered()) {
        if (MustStop()) {
            BrakeToCrawl();
            Logger.LogPrint(LOG_BLK, "[Verwerk STD] Block %3d Zug %4d bremst vor Hp0", n_ + 1,
                            Train() + 1);
        } else if (Shows(AspectHp1)) {
            block_.ApproachSpeed = static_cast<int16_t>(blocks_.Voorblokken(block_, direction_));
            TakePassTime();
            Enter(AST_WACHT_VERSNEL);
        } else if (Shows(AspectRestricted)) {
            Enter(AST_WACHT_STOP);
        }
    } else if (StopTriggered()) {
        Enter(AST_WACHT_STOP);
    } else if (Stands()) {
        Enter(AST_WACHT_GROEN);
    }
}

// Watches the signal while the train approaches its stop point. Hp1 leads on to departure, a
// restricted aspect lets the train roll on slowly, and otherwise it is halted at the stop point.
// Until then the onward route is requested at intervals.
void BlockStep::WachtStop() {
    int speed = 0;
    const bool restricted = Shows(AspectRestricted, &speed) && !block_.StopRequest;
    // Uses the speed that Shows filled in for the restricted aspect. An approach speed of 0 sends
    // no order, but the state still moves on.
    const auto onAtApproachSpeed = [&] {
        block_.ApproachSpeed = static_cast<int16_t>(ApproachLimitedTo(speed));
        if (block_.ApproachSpeed > 0)
            blocks_.ApplySignalSpeed(block_, Exit(), Train(), block_.ApproachSpeed, SPEED_BRAKE);
        Enter(AST_WACHT_ROOD);
    };
    if (Shows(AspectHp1) && !block_.StopRequest) {
        Enter(AST_WACHT_GROEN);
    } else if (restricted && StopByDistance()) {
        // A stop by distance has no sensor to mark the moment, so the lower speed is ordered as
        // soon as the aspect shows.
        onAtApproachSpeed();
        Logger.LogPrint(
            LOG_BLK, "[Verwerk STD] Block %3d Blockgeschwindigkeit einstellen(1): 30kmh", n_ + 1);
    } else if ((StopTriggered() && !StopByDistance()) || block_.StopReached) {
        if (restricted) {
            onAtApproachSpeed();
            Logger.LogPrint(LOG_BLK,
                            "[Verwerk STD] Block %3d Blockgeschwindigkeit einstellen(2): 30kmh",
                            n_ + 1);
            RunBlockActions(block_, BLAM_REMMEN, neighbours_);
            const int sound = block_.LegacySounds[1];
            if (sound != LegacySoundNone && neighbours_.sounds)
                neighbours_.sounds->PlaySoundNumber(sound);
            Logger.LogPrint(LOG_BLK, "[Verwerk STD] Block %3d Zug %4d bremst vor Hp2", n_ + 1,
                            Train() + 1);
        } else {
            Logger.LogPrint(LOG_BLK, "[Verwerk STD] Block %3d Geschwindigkeit: STOP", n_ + 1);
            // With StopReached set the train has already been reported as halted, so another stop
            // order is not sent.
            if (!block_.StopReached) BlockSpeed(0, SPEED_BOTH, block_.DirectStop);
            Enter(AST_WACHT_GROEN);
            Logger.LogPrint(LOG_BLK, "[Verwerk STD] Block %3d Zug %4d angehalten", n_ + 1,
                            Train() + 1);
            RunBlockActions(block_, BLAM_STOPPEN, neighbours_);
        }
        // In both cases the train is at its stop point, so the route behind it can be released if
        // the train fits in the block.
        ReleaseReachedRoutes();
    } else if (Stands() && !block_.BrakingToStop) {
        // A loco under calculated braking is excluded above, since StopReached announces the end
        // of its run.
        Enter(AST_WACHT_GROEN);
    } else if (!blocks_.AutoTrainHandles(block_) && block_.MayRequestRoutes &&
               now_ > block_.NextRouteRequest) {
        RequestRoute(true);
    }
}

void BlockStep::WachtGroen() {
    // AutoTrainHandles comes first on purpose of effect: it also steps the automatic train, which
    // therefore happens on each pass even when no request is due.
    if (!blocks_.AutoTrainHandles(block_) && now_ > block_.NextRouteRequest) {
        if (block_.RouteStatus == BRS_SHUNTING) block_.MayRequestRoutes = 0;
        if (block_.MayRequestRoutes) {
            // The first request passes true and the repeats pass false.
            RequestRoute(block_.FirstRouteRequest);
            block_.FirstRouteRequest = 0;
        }
    }
    if (Exit() == -1 || block_.StopRequest || !Shows(AspectAnyProceed)) return;
    // Both pauses are in seconds and are added: 5 for the block and 10 in the options at 100000 ms
    // give a departure time of 115. A train that is still rolling and has not reached its stop
    // point gets no pause.
    const int pause = block_.DeparturePause + Options.DeparturePause;
    if ((StopTriggered() || block_.StopReached || Stands()) && pause > 0) {
        block_.DepartureTime = now_ / 1000 + pause;
        Logger.LogPrint(LOG_BLK, "[Verwerk STD] Block %3d Zug %4d pause", n_ + 1, Train() + 1);
    } else {
        block_.DepartureTime = 0;
    }
    Enter(AST_WACHT_RIJDEN);
    RunBlockActions(block_, BLAM_VERTREKKEN, neighbours_);
}

void BlockStep::WachtRijden() {
    // The comparison is in whole seconds, so with a departure time of 115 the train starts once
    // the clock reads 116. Zero lets it pass at once.
    if (now_ / 1000 <= block_.DepartureTime) return;
    const TrainListInterface* trains = neighbours_.trains;
    if (IsListedTrain(Train()) && trains != nullptr &&
        !trains->IsTrainAvailable(Train() - FirstListedTrain))
        return;
    int speed = 0;
    if (Exit() != -1 && Shows(AspectAnyProceed, &speed)) {
        int approach = blocks_.Voorblokken(block_, direction_);
        // The lower speed counts: approach 60 with aspect speed 40 gives 40, and -1 means no
        // restriction ahead, so 40 as well.
        if (approach == -1 || approach > speed) approach = speed;
        block_.ApproachSpeed = static_cast<int16_t>(approach);
        // A station block's train leaves only on a departure order or when it is moving.
        if (block_.DepartureAllowed || !Stands() || block_.Type != BLOCK_STATION) {
            if (approach > 0)
                blocks_.ApplySignalSpeed(block_, Exit(), Train(), approach, SPEED_ACCELERATE);
            Logger.LogPrint(LOG_BLK, "[Verwerk STD] Block %3d Zug %4d startet", n_ + 1,
                            Train() + 1);
        }
    }
    // Reached even if no start was ordered. Should the signal return to stop while the train still
    // stands, WachtVrij brings it back to AST_WACHT_GROEN.
    WaitUntilFree();
}

// Follows a train that is passing the exit signal. Reaching the stop point leads to the release; a
// stop by distance has no sensor to wait for, so it moves on directly. If Hp1 is lost or a stop is
// requested before that, the aspect is worked out afresh in VerwerkSein.
void BlockStep::WachtRood() {
    if (StopTriggered() || block_.StopReached) {
        ReleaseReachedRoutes();
        WaitUntilFree();
    } else if (StopByDistance()) {
        WaitUntilFree();
    } else if (!Shows(AspectHp1) || block_.StopRequest) {
        Enter(AST_VERWERK_SEIN);
    }
}

void BlockStep::WachtVersnel() {
    // A listed train on a train route speeds up only after PassTime, when it has run its own
    // length. Others are accelerated at once and then watched by WachtStop.
    const bool passes = block_.RouteStatus == BRS_TRAIN && IsListedTrain(Train());
    if (passes && now_ <= block_.PassTime) return;
    // An ApproachSpeed of -1 acts as no cap in ApplySignalSpeed.
    blocks_.ApplySignalSpeed(block_, Exit(), Train(), block_.ApproachSpeed, SPEED_ACCELERATE);
    Enter(passes ? AST_WACHT_ROOD : AST_WACHT_STOP);
    LogMaxSpeed();
}

// While the exit signal stays off stop there is nothing to do. Once it shows stop, a train that
// still stands has not left and must wait for a proceed aspect again.
void BlockStep::WachtVrij() {
    if (!Shows(AspectStop)) return;
    if (Stands()) {
        Enter(AST_WACHT_GROEN);
        return;
    }
    const int style = Options.DefaultAppearance.Style;
    // With these two panel styles the train number goes out when the signal returns to stop behind
    // the train; with other styles it stays until MeldAf.
    if (style == static_cast<int>(PanelStyle::Domino) ||
        style == static_cast<int>(PanelStyle::Iltis)) {
        block_.TrainNumber = -1;
        PostBlockChanged(n_);
    }
}

// Completes a release once the block has stayed off its sensors past the deadline, and returns 0
// only then. If the sensors come back first, the interrupted state is resumed.
int BlockStep::MeldAfStep() {
    if (block_.IsSensorOccupied()) {
        // Back on the sensors: a train running on at Hp1 keeps the release pending.
        if (!Shows(AspectHp1) || block_.StopRequest) Enter(block_.StateBeforeRelease);
        return 1;
    }
    const int64_t deadline = block_.ReleaseDeadline;
    // A deadline of 0 means no pause; otherwise the time must be past it, so 12000 still waits and
    // 12001 does not.
    if (deadline != 0 && now_ <= deadline) return 1;
    const bool stopSensor = known_ && block_.StopSensor(direction_) != -1;
    // With the forced order a block that has a stop sensor is not released until that sensor has
    // triggered. Blocks without one, or without a known direction, are exempt.
    if (Options.ForcedBlockReleaseOrder && stopSensor && !StopTriggered()) return 1;
    Logger.LogPrint(LOG_BLK,
                    "[Verwerk STD] AST_MELD_AF Block %3d Zeit %ld Zähler %ld Zustand "
                    "%1d%1d%1d%1d%1d",
                    n_ + 1, static_cast<long>(now_), static_cast<long>(deadline),
                    !Options.ForcedBlockReleaseOrder, !known_, StopByDistance(),
                    known_ && block_.StopPoint[direction_] == -1, StopTriggered());
    Enter(AST_IDLE);
    blocks_.MeldAf(block_, direction_);
    return 0;
}

int BlockRecord::Step(TBLOKKEN& blocks, int64_t now) {
    return BlockStep(blocks, *this, now).Run();
}

void TBLOKKEN::Tick(int64_t now) {
    // Idle blocks are skipped, so a block takes part only after something has set another state.
    for (BlockRecord& block : *blocks_)
        if (block.State != AST_IDLE) block.Step(*this, now);
}

bool TBLOKKEN::AnyActive() const {
    return std::any_of(blocks_->begin(), blocks_->end(),
                       [](const BlockRecord& block) { return block.State != AST_IDLE; });
}

// Frees the block after its train has left. The leaving actions run first, while the train number
// is still set; signals and routes follow, then the fields are reset, and the display and the
// automatic trains hear of it last.
void TBLOKKEN::MeldAf(BlockRecord& block, int direction) {
    const int n = block.Number;
    Logger.LogPrint(LOG_BLK, "[MeldAf] Block %3d", n + 1);
    RunBlockActions(block, BLAM_VERLATEN, neighbours_);
    block.RunFlags = uint16_t(block.RunFlags & ~RUN_OCCUPIED);
    if (block.SignalDropsAfterLeaving)
        for (int signal : block.ExitSignal)
            SetSignal(signal, 0, false);
    // Cleared before the entry signal is handled, because that part may set BRS_CENTRAL again for
    // the next train.
    if (block.RouteStatus == BRS_CENTRAL) block.RouteStatus = BRS_NONE;
    // DIR_LEFT uses side 0; every other value, an unknown direction included, uses side 1.
    const int entry = block.EntrySignal[direction == DIR_LEFT ? 0 : 1];
    BlockTurnoutsInterface* turnouts = neighbours_.turnouts;
    if (entry != -1 && turnouts != nullptr) {
        // The line behind is free again: the signal into this block may clear for the train
        // waiting at it.
        const auto startOnClear = [&] {
            // The mark is set before the signal is moved, so that it is in place when the signal
            // clears.
            turnouts->MarkStartOnClear(entry);
            turnouts->SetTurnoutPosition(entry, PositionAnyProceed, false, false);
        };
        // A line block clears its entry signal without further conditions. Other types do so only
        // if the block behind is a central block that is occupied or has central status itself,
        // which passes that status on from block to block.
        if (block.Type == BLOCK_LINE) {
            startOnClear();
        } else {
            const BlockRecord* behind = GetBlock(FindBlockOfSignal(entry));
            if (behind != nullptr && behind->Type == BLOCK_CENTRAL &&
                (behind->RouteStatus == BRS_CENTRAL || IsOccupied(behind->Number))) {
                startOnClear();
                turnouts->SetRouteStatus(entry, BRS_CENTRAL);
                block.RouteStatus = BRS_CENTRAL;
            }
        }
    }
    // Still outstanding when the train was longer than the block or never reached the stop point,
    // as in a block that was parked idle.
    if (!block.RouteReleased) ReleaseRoutes(n, ROUTE_RELEASE_BLOCK_REACHED);
    ReleaseRoutes(n, ROUTE_RELEASE_BLOCKS_FREE);
    block.RouteReleased = 1;
    if (turnouts != nullptr)
        for (int signal : block.ExitSignal)
            if (signal != -1) turnouts->ClearRouteRequest(signal);
    // Snelheidsmeting clears this flag when it has a result, so it has to be set again here.
    block.MeasurementArmed = 1;
    block.TrainNumber = -1;
    block.StopTriggered = {0, 0};
    block.BrakeTriggered = {0, 0};
    block.StopRequest = 0;
    block.State = AST_IDLE;
    block.MayRequestRoutes = 1;
    // A block with a fixed direction returns to it; others keep the direction of the last train.
    if (IsRunningDirection(block.ConfiguredDirection))
        block.CurrentDirection = block.ConfiguredDirection;
    PostBlockChanged(n);
    WorkerTraceStep = 5;
    // Told last, when the block is already idle and without a train.
    if (neighbours_.autoTrains) neighbours_.autoTrains->ReleaseBlock(n);
    Logger.LogPrint(LOG_BLK, "[MeldAf]: Block %d logisch abgemeldet", n + 1);
}

// What the steps and the speed rules share.

bool TBLOKKEN::Shows(const BlockRecord& block, int signal, int wanted, int* speed) const {
    // Zeroed first, so that a failed check cannot leave an old speed with the caller. An unset
    // signal fails for every aspect and so counts neither as stop nor as proceed.
    if (speed != nullptr) *speed = 0;
    return signal != -1 && neighbours_.turnouts != nullptr &&
           neighbours_.turnouts->CheckSignalAspect(signal, speed, wanted,
                                                   block.EnteredOnTrainRoute);
}

// Only the low seven bits are compared: 0x80 counts as standing and 0x85 as moving. An unknown
// loco or a missing loco store gives false, so such a train is taken as not standing.
bool TBLOKKEN::LocoStands(int loco) const {
    return loco >= 0 && loco <= LastLoco && neighbours_.driving != nullptr &&
           (neighbours_.driving->GetLocoSpeed(loco) & 0x7F) == 0;
}

int TBLOKKEN::LocoSpeedKmh(int loco) const {
    return neighbours_.driving ? neighbours_.driving->GetLocoSpeedKmh(loco) : 0;
}

// Not a plain query: for an automatic block it runs the automatic train's step, so calling it more
// or less often changes how often that happens.
bool TBLOKKEN::AutoTrainHandles(const BlockRecord& block) {
    WorkerTraceStep = 4;
    return block.Automatic && neighbours_.autoTrains &&
           neighbours_.autoTrains->StepBlock(block.Number, block.TrainNumber);
}

// An unset signal gives false, just like a refused request, and Bezet and WachtTrein then notify
// the stations.
bool TBLOKKEN::RequestAutoRoute(int signal, bool request) const {
    return signal != -1 && neighbours_.turnouts != nullptr &&
           neighbours_.turnouts->RequestAutoRoute(signal, request);
}

void TBLOKKEN::NotifyStations(int n) const {
    if (neighbours_.stations) neighbours_.stations->NotifyEntryOccupied(n);
}

void TBLOKKEN::ReleaseRoutes(int n, int kind) const {
    if (neighbours_.routes) neighbours_.routes->ReleaseByBlock(n, kind);
}

// Returns 0 for bare locos, which makes PassTime return the current time.
int TBLOKKEN::TrainLength(int number) const {
    return IsListedTrain(number) && neighbours_.trains
               ? neighbours_.trains->GetLength(number - FirstListedTrain)
               : 0;
}

// A block without a length does not count as too short, so its routes are released at the stop
// point.
bool TBLOKKEN::TrainLongerThanBlock(const BlockRecord& block) const {
    return block.Length > 0 && IsListedTrain(block.TrainNumber) &&
           TrainLength(block.TrainNumber) > block.Length;
}
