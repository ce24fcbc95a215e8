// The sensor side of the block state machine: sensor changes, raising and lowering the
// occupancy, detector reports and track faults. Any thread, without a lock.

#include "model/Blok.h"
#include "model/Log.h"
#include "model/Notifications.h"
#include "model/Opties.h"

namespace {

// The number sits in the low five bits and the bits above are masked off: 0x25 gives detector 5. A
// result of 0 is never queried.
constexpr uint16_t DetectorNumberMask = 0x1F;

// A set bit means the sensor acts when it turns on, a clear bit when it turns off.
bool PolarityOn(const BlockRecord& block, uint16_t bit) {
    return (block.SensorPolarity & bit) != 0;
}

// A sensor acts when it turns on with polarity "Melder ein", or off with "Melder aus".
bool Acts(const BlockRecord& block, int changed, int sensor, uint16_t polarityBit, bool on) {
    // With a clear polarity bit, turning off compares false with false and so acts. The test for
    // -1 keeps an end without a sensor from ever matching.
    return sensor != -1 && changed == sensor && PolarityOn(block, polarityBit) == on;
}

// Overwrites the direction unconditionally; the callers decide whether it may be learned. The
// cause is only logged.
void LearnDirection(BlockRecord& block, int direction, const char* cause) {
    block.CurrentDirection = static_cast<uint8_t>(direction);
    Logger.LogPrint(LOG_BLK, "Block %3d Fahrtrichtung %s (durch Melder %s)", block.Number + 1,
                    direction == DIR_LEFT ? "links" : "rechts", cause);
}

}  // namespace

// Tells whether some sensor still holds the block occupied. Occupancy sensors count whatever their
// polarity; stop and brake sensors count only with polarity "Melder ein", since an inverted one is
// on while nothing has acted. Release sensors are not asked, and without a sensor store the answer
// is false.
bool TBLOKKEN::AnySensorOn(const BlockRecord& block) const {
    const SensorStatesInterface* sensors = neighbours_.sensors;
    if (sensors == nullptr) return false;
    const auto on = [sensors](int sensor) { return sensor != -1 && sensors->IsOccupied(sensor); };
    for (int side = 0; side < 2; ++side) {
        if (on(block.OccupancySensor[side])) return true;
        if (PolarityOn(block, POLARITY_STOP[side]) && on(block.StopSensor(side))) return true;
        if (PolarityOn(block, POLARITY_BRAKE[side]) && on(block.BrakeSensor(side))) return true;
    }
    return false;
}

// Handles one change in a fixed order: learn the direction, raise or lower the occupancy, then set
// the stop and brake triggers. The direction comes first because its tests depend on whether the
// block was occupied before this change.
void BlockRecord::SensorChanged(TBLOKKEN& blocks, int s, bool on, int64_t now) {
    const SensorStatesInterface* sensors = blocks.Neighbours().sensors;
    const auto occupied = [sensors](int sensor) {
        return sensor != -1 && sensors != nullptr && sensors->IsOccupied(sensor);
    };
    const auto occupancyActs = [&](int side) {
        return Acts(*this, s, OccupancySensor[side], POLARITY_OCCUPANCY[side], on);
    };
    const auto releaseActs = [&](int side) {
        return Acts(*this, s, ReleaseSensor[side], POLARITY_RELEASE[side], on);
    };
    const auto stopActs = [&](int side) {
        return Acts(*this, s, StopSensor(side), POLARITY_STOP[side], on);
    };
    const auto brakeActs = [&](int side) {
        return Acts(*this, s, BrakeSensor(side), POLARITY_BRAKE[side], on);
    };
    // Ignores the polarity, unlike the helpers above; section contacts count both edges of these
    // sensors.
    const auto isOccupancySensor = [&] {
        return s == OccupancySensor[0] || s == OccupancySensor[1];
    };

    if (on) {
        // Learned here only if the direction is neither configured nor known already, so a later
        // sensor of the same train does not turn it round.
        if (ConfiguredDirection == DIR_UNKNOWN && CurrentDirection == DIR_UNKNOWN) {
            if (!IsSensorOccupied()) {
                const auto unreached = [&](int sensor) { return !occupied(sensor); };
                // With one sensor shared by both ends, a change could not tell the ends apart.
                if (OccupancySensor[0] != OccupancySensor[1] && StopPoint[0] != StopPoint[1]) {
                    // A train that touches an occupancy sensor before that side's brake and stop
                    // sensors runs towards that side. If this was missed, a stop sensor still
                    // tells it, provided its brake sensor is occupied and the opposite stop sensor
                    // is not.
                    if (occupancyActs(0) && unreached(BrakeSensor(0)) && unreached(StopSensor(0)))
                        LearnDirection(*this, DIR_LEFT, "Besetzt[l] ein");
                    else if (occupancyActs(1) && unreached(BrakeSensor(1)) &&
                             unreached(StopSensor(1)))
                        LearnDirection(*this, DIR_RIGHT, "Besetzt[r] ein");
                    else if (stopActs(0) && occupied(BrakeSensor(0)) && unreached(StopSensor(1)))
                        LearnDirection(*this, DIR_LEFT, "Halt[l] ein");
                    else if (stopActs(1) && occupied(BrakeSensor(1)) && unreached(StopSensor(0)))
                        LearnDirection(*this, DIR_RIGHT, "Halt[r] ein");
                }
            } else if (ContactType == CONTACTS_SINGLE) {
                // The train is already inside, so the release sensor it reaches shows the end it
                // leaves by.
                if (releaseActs(0))
                    LearnDirection(*this, DIR_LEFT, "VerlL ein");
                else if (releaseActs(1))
                    LearnDirection(*this, DIR_RIGHT, "VerlR ein");
            }
        }
        // With section contacts each of these sensors lies under the train, so any one raises the
        // occupancy. It is lowered in the branch for turning off, not by a release sensor.
        if (ContactType == CONTACTS_SECTION) {
            if (isOccupancySensor() || stopActs(0) || stopActs(1) || brakeActs(0) || brakeActs(1))
                blocks.VerhoogMeld(*this, false);
        } else if (occupancyActs(0) || occupancyActs(1)) {
            // Occupancy is tested before release: a sensor used for both raises the block and does
            // not lower it in the same change.
            blocks.VerhoogMeld(*this, false);
        } else if (releaseActs(0) || releaseActs(1)) {
            blocks.VerlaagMeld(*this, false);
        }
        // A new run clears the old speed, so it cannot be taken for the result of this run.
        if (s == MeasuringStartSensor) {
            MeasurementStart = now;
            MeasuredSpeed = 0;
        }
        if (s == MeasuringEndSensor) blocks.Snelheidsmeting(*this, now);
    } else {
        // Must come before the lowering below, which clears the flag tested here. Unlike when
        // turning on, a known direction is replaced.
        if (IsSensorOccupied()) {
            if (releaseActs(0))
                LearnDirection(*this, DIR_LEFT, "VerlL aus");
            else if (releaseActs(1))
                LearnDirection(*this, DIR_RIGHT, "VerlR aus");
        }
        if (ContactType == CONTACTS_SECTION) {
            // The polarity bits are tested directly because stopActs and brakeActs are false when
            // a sensor of polarity "Melder ein" turns off, the very case that matters here.
            bool mine = isOccupancySensor();
            for (int side = 0; side < 2; ++side) {
                mine = mine || (s == StopSensor(side) && PolarityOn(*this, POLARITY_STOP[side])) ||
                       (s == BrakeSensor(side) && PolarityOn(*this, POLARITY_BRAKE[side]));
            }
            // Lowered by the last sensor only: with an occupancy and a stop sensor on, the first
            // to go off changes nothing. This relies on the sensor store already showing the new
            // state.
            if (mine && !blocks.AnySensorOn(*this)) blocks.VerlaagMeld(*this, false);
        } else if (occupancyActs(0) || occupancyActs(1)) {
            blocks.VerhoogMeld(*this, false);
        } else if (releaseActs(0) || releaseActs(1)) {
            blocks.VerlaagMeld(*this, false);
        }
    }
    // A stop or brake sensor of polarity "Melder aus" triggers as it goes free.
    for (int side = 0; side < 2; ++side) {
        // Set after the raise above, because VerhoogMeld can clear StopTriggered. The triggers are
        // only ever set here, not cleared.
        if (stopActs(side)) StopTriggered[side] = 1;
        if (brakeActs(side)) BrakeTriggered[side] = 1;
    }
}

// Returns true only if the block was not yet reported occupied. It sets two flags, of which
// VerlaagMeld clears just the sensor one; RUN_OCCUPIED outlives the sensor report.
bool TBLOKKEN::VerhoogMeld(BlockRecord& block, bool withoutQuery) {
    if (block.IsSensorOccupied()) return false;
    block.RunFlags = uint16_t(block.RunFlags | RUN_SENSOR_OCCUPIED | RUN_OCCUPIED);
    Logger.LogPrint(LOG_BLK, "[VerhoogMeld]: Block %3d besetzt, State %s", block.Number + 1,
                    BlockStateNames[block.State % BlockStateCount]);
    const SensorStatesInterface* sensors = neighbours_.sensors;
    for (int side = 0; side < 2; ++side) {
        const int stop = block.StopSensor(side);
        // A stop sensor of polarity "Melder aus" that is still occupied has not been passed.
        if (stop != -1 && !PolarityOn(block, POLARITY_STOP[side]) && sensors != nullptr &&
            sensors->IsOccupied(stop))
            block.StopTriggered[side] = 0;
    }
    block.LastLoggedState = 255;
    // A machine that is already running keeps its state; only the flags above have changed.
    if (block.State != AST_IDLE) return true;
    const int detector = block.Detector & DetectorNumberMask;
    // A detector's own report passes withoutQuery, so it does not lead to another query of the
    // same detector.
    if (!withoutQuery && block.Detector != DetectorNone && detector != 0 && neighbours_.railCom)
        neighbours_.railCom->VraagOp(detector);
    PostBlockChanged(block.Number);
    // Leaving AST_IDLE is what starts the state machine for this block.
    block.State = AST_BEZET;
    Logger.LogPrint(LOG_BLK, "[VerhoogMeld]: Block %3d State Machine gestartet", block.Number + 1);
    return true;
}

// Ends the sensor report. Without force, a block that is not reported occupied is left alone and
// false is returned; with force the release goes ahead regardless.
bool TBLOKKEN::VerlaagMeld(BlockRecord& block, bool force) {
    if (!block.IsSensorOccupied() && !force) return false;
    block.RunFlags = uint16_t(block.RunFlags & ~RUN_SENSOR_OCCUPIED);
    // The deadline of 0 leaves no waiting time, and the current state must be saved before
    // AST_MELD_AF overwrites it.
    if (force) {
        block.ReleaseDeadline = 0;
        block.StateBeforeRelease = block.State.Load();
        block.State = AST_MELD_AF;
    } else {
        // With train following on, a block that has an exit signal or is a stub keeps its state;
        // one with neither goes to AST_BEZET. With it off, every block does.
        const bool hasExit = block.ExitSignal[0] != -1 || block.ExitSignal[1] != -1;
        // Nothing waits for such a block's train: wake the machine so that it releases it.
        if (!Options.TrainFollowing || (!hasExit && !block.Stub)) block.State = AST_BEZET;
    }
    Logger.LogPrint(LOG_BLK, "[VerlaagMeld]: Block %d frei über std, Zeit %ld (%d)",
                    block.Number + 1, static_cast<long>(block.ReleaseDeadline.Load()), force);
    return true;
}

void TBLOKKEN::VerhoogMeld(int n) {
    if (Valid(n)) VerhoogMeld((*blocks_)[n], false);
}

void TBLOKKEN::VerlaagMeld(int n, bool force) {
    if (Valid(n)) VerlaagMeld((*blocks_)[n], force);
}

// Applies only to blocks whose detector also serves as an occupancy sensor. A number of -1 reports
// that nothing is detected.
void TBLOKKEN::ReportDetectorOccupancy(int n, int number) {
    BlockRecord* block = GetBlock(n);
    if (block == nullptr || block->Detector == DetectorNone ||
        (block->Detector & DetectorAlsoOccupancy) == 0)
        return;
    if (number != -1) {
        VerhoogMeld(*block, true);
    } else if (!AnySensorOn(*block)) {
        // An empty detector report does not free the block while one of its ordinary sensors is
        // still on.
        VerlaagMeld(*block, false);
    }
}

// Setting a fault also releases the routes starting here and puts both entry signals to halt.
// Clearing it only removes the mark; signals and routes are not restored.
void TBLOKKEN::SetTrackFault(int n, bool on) {
    BlockRecord* block = GetBlock(n);
    if (block == nullptr) return;
    block->TrackFault = on;
    if (on) {
        ReleaseRoutes(n, ROUTE_RELEASE_START_SIGNAL);
        for (int signal : block->EntrySignal)
            SetSignal(signal, 0, true);
    }
    PostBlockChanged(n);
}
