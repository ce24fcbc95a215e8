/*
 * Translates one block record into the texts and choices of a form and back again, on a working
 * copy. Load fills the copy from the block store, Fields renders it, and Take parses and checks
 * the form's answer and replaces the copy once everything has passed. Edits to the rule grid
 * bypass that route: ToggleRule and SetProbability change the copy at once, and Take carries them
 * along because it starts from the copy. Numbers shown to the user count from 1 with "0" for none,
 * while the record counts from 0 with -1 for none.
 */
#include "editors/BlokgegevensModel.h"

#include <QString>
#include <climits>
#include <utility>

#include "model/LayoutNumbers.h"
#include "platform/Cp1252.h"

namespace {

constexpr int LargestDistance = 32767;  // cm, and the other 16-bit counts
constexpr int LargestSpeed = 999;       // km/h
constexpr int LargestDetector = 32766;  // one below the word that means none
// These defaults stand in for an empty box in Take and for unreadable text in TakeDirectionPages,
// so both paths agree on what a blank means.
constexpr int DefaultSpeed = 120;
constexpr int DefaultMinimumDwell = 15;
constexpr int DefaultMaximumDwell = 60;
constexpr int DefaultProbability = 100;

// Index 0 is the direction right to left and index 1 left to right, as in the record's arrays.
// EndNames counts by end of the block instead, 0 left and 1 right.
const std::array<std::string, 2> DirectionNames = {" (Rechts nach Links)", " (Links nach Rechts)"};
const std::array<std::string, 2> EndNames = {" (links)", " (rechts)"};
// Appended to a base name to give the control a refusal points at: direction 1 of "edRem" becomes
// "edRem2".
const std::array<std::string, 2> PageSuffix = {"1", "2"};

// Inverse of FieldReader::Index: a stored 4 is shown as "5", and a negative index as "0".
std::string ShowIndex(int index) {
    return std::to_string(index < 0 ? 0 : index + 1);
}

// Surrounding blanks are accepted, but "", "12a", "1.5" and numbers too large for an int fail. On
// failure value is overwritten with 0, so callers must apply their fallback after the call, not
// before it.
bool WholeNumber(const std::string& text, int& value) {
    bool ok = false;
    value = QString::fromStdString(text).trimmed().toInt(&ok);
    return ok;
}

std::string Between(int low, int high) {
    return std::to_string(low) + " bis " + std::to_string(high);
}

// Reads the fields one by one; the first refusal is kept and the rest is skipped.
class FieldReader {
  public:
    // A number box: empty and "0" none (-1), 1..largest as its index.
    int16_t Index(const std::string& text, int largest, const std::string& control,
                  const std::string& caption) {
        // The value returned after a refusal has no meaning. That is harmless because Take gives
        // up its local record when a refusal is set.
        int value = 0;
        // None is settled before the range check, so the check can demand at least 1. "5" gives
        // index 4; "abc" also parses to 0 but fails WholeNumber, so it is refused instead of
        // passing as none.
        if (IsEmpty(text) || (WholeNumber(text, value) && value == 0)) return -1;
        if (!WholeNumber(text, value) || value < 1 || value > largest)
            Refuse(control, caption, Between(1, largest) + ", 0 für keinen");
        return static_cast<int16_t>(value - 1);
    }
    // A count: empty is the field's default.
    int Count(const std::string& text, int low, int high, int fallback, const std::string& control,
              const std::string& caption) {
        // The fallback is returned without a range check, which lets a caller use a value outside
        // low..high to mean "not given", as the block length does with -1.
        int value = 0;
        if (IsEmpty(text)) return fallback;
        if (!WholeNumber(text, value) || value < low || value > high)
            Refuse(control, caption, Between(low, high));
        return value;
    }
    void Refuse(const std::string& control, const std::string& caption,
                const std::string& allowed) {
        // Later refusals are dropped, so the order of the reads in Take decides which control is
        // reported when several are wrong.
        if (!refusal) refusal = Refusal{control, caption, allowed};
    }

    Validation refusal;

  private:
    static bool IsEmpty(const std::string& text) {
        return QString::fromStdString(text).trimmed().isEmpty();
    }
};

// Distance takes precedence: a point measured in cm has no contact level, so its polarity bit is
// ignored.
int LevelOf(const BlockRecord& block, uint16_t bit, bool byDistance) {
    if (byDistance) return BlockFields::LevelCm;
    return (block.SensorPolarity & bit) != 0 ? BlockFields::LevelOn : BlockFields::LevelOff;
}

}  // namespace

// Tells which directions need entry settings and which ends need an exit signal. On a one-way
// block both lie at the same index, since a train running right to left leaves at the left end. On
// a stub they are opposite, because the train leaves by the end it came in. Other items use both
// directions.
DirectionUse UseOfDirection(int item) {
    switch (item) {
        case 0:
            return {{true, false}, {true, false}};
        case 1:
            return {{false, true}, {false, true}};
        case BlockFields::StubLeft:
            return {{true, false}, {false, true}};
        case BlockFields::StubRight:
            return {{false, true}, {true, false}};
        default:
            return {{true, true}, {true, true}};
    }
}

BlokgegevensModel::BlokgegevensModel(TBLOKKEN& blocks, std::function<bool()> selectrixFirstSlot)
    : blocks_(blocks), selectrixFirstSlot_(std::move(selectrixFirstSlot)) {}

void BlokgegevensModel::Load(int n) {
    const BlockRecord* block = blocks_.GetBlock(n);
    // An unknown number leaves the previous block and its number in place, so current_ and copy_
    // still belong together.
    if (block == nullptr) return;
    current_ = n;
    // Held while the whole record is copied, because the copy includes the action list this lock
    // guards.
    std::lock_guard guard(BlockActionsLock);
    copy_ = *block;
}

BlockFields BlokgegevensModel::Fields() const {
    const BlockRecord& b = copy_;
    BlockFields f;
    f.blockType = b.Type;
    f.name = b.Name;
    f.direction = b.ConfiguredDirection;
    // The record keeps a stub as a flag beside the direction, while the form has one list with
    // extra items for it. A stub flag with another direction is shown as that plain direction.
    if (b.Stub && b.ConfiguredDirection == DIR_LEFT) f.direction = BlockFields::StubLeft;
    if (b.Stub && b.ConfiguredDirection == DIR_RIGHT) f.direction = BlockFields::StubRight;
    f.defaultDirection = b.DefaultDirection;
    f.showSymbol = b.ShowDirectionSymbol != 0;
    f.contactType = b.ContactType;
    f.length = b.Length < 0 ? "" : std::to_string(b.Length);
    f.alignment = b.StopAlignment;
    f.noBraking = b.NoBraking != 0;
    f.directStop = b.DirectStop != 0;
    f.dropsAfterLeaving = b.SignalDropsAfterLeaving != 0;
    f.releasePause = std::to_string(b.ReleasePause);
    f.departurePause = std::to_string(b.DeparturePause);
    for (int d = 0; d < 2; ++d) {
        f.occupancy[d] = ShowIndex(b.OccupancySensor[d]);
        f.brake[d] = ShowIndex(b.BrakePoint[d]);
        f.stop[d] = ShowIndex(b.StopPoint[d]);
        f.release[d] = ShowIndex(b.ReleaseSensor[d]);
        f.entrySignal[d] = ShowIndex(b.EntrySignal[d]);
        f.exitSignal[d] = ShowIndex(b.ExitSignal[d]);
        f.brakeLevel[d] = LevelOf(b, POLARITY_BRAKE[d], b.BrakeByDistance[d] != 0);
        f.stopLevel[d] = LevelOf(b, POLARITY_STOP[d], b.StopByDistance[d] != 0);
        // A release point has no distance variant, hence the fixed false.
        f.releaseLevel[d] = LevelOf(b, POLARITY_RELEASE[d], false);
        f.maxSpeed[d] = std::to_string(b.MaximumSpeed[d]);
        f.minDwell[d] = std::to_string(b.MinimumDwell[d]);
        f.maxDwell[d] = std::to_string(b.MaximumDwell[d]);
        f.longTrain[d] = b.LongTrainAllowed[d] != 0;
        // Values outside 0..2 have no item of their own in the form. They are shown as
        // DepartureUnnamed, which Take recognises and leaves alone.
        const int rule = b.DepartureRule[d];
        f.departureRule[d] = rule >= 0 && rule <= 2 ? rule : BlockFields::DepartureUnnamed;
    }
    f.illuminationTurnout = ShowIndex(b.IlluminationTurnout);
    f.illuminationPosition = b.IlluminationPosition;
    // The mask keeps the low 15 bits, so the box shows the bare detector number. None has to be
    // tested first, or its bits would be shown as a number.
    f.detector = b.Detector == DetectorNone ? "0" : std::to_string(b.Detector & 0x7FFF);
    f.detectorOccupancy = !DetectorIsSelectrix() && b.Detector != DetectorNone &&
                          (b.Detector & DetectorAlsoOccupancy) != 0;
    f.tachoType = b.SpeedometerType;
    f.measuringStart = ShowIndex(b.MeasuringStartSensor);
    f.measuringEnd = ShowIndex(b.MeasuringEndSensor);
    f.measuringDistance = std::to_string(b.MeasuringDistance);
    f.automatic = b.Automatic != 0;
    f.catenary = b.Catenary != 0;
    return f;
}

Validation BlokgegevensModel::Take(const BlockFields& f, const std::vector<ActionRow>& actions) {
    FieldReader read;
    // Work happens on a local record so that a refusal halfway leaves copy_ untouched. Starting
    // from copy_ keeps what the form fields don't carry, such as the rule flags and probabilities.
    BlockRecord b = copy_;
    b.Number = static_cast<int16_t>(current_);
    b.Type = static_cast<uint8_t>(f.blockType);
    // The limit counts Windows-1252 characters, one byte each, whereas in UTF-8 an "ü" would count
    // as two. Converting back and comparing catches characters the code page can't hold. The
    // record itself keeps the UTF-8 text.
    const std::string name = Utf8ToCp1252(f.name);
    if (name.size() > BlockRecord::NameLength || Cp1252ToUtf8(name) != f.name)
        read.Refuse("edNaam", "Name", "höchstens 16 Zeichen von Windows-1252");
    b.Name = f.name;
    b.Stub = f.direction == BlockFields::StubLeft || f.direction == BlockFields::StubRight;
    b.ConfiguredDirection =
        static_cast<uint8_t>(f.direction == BlockFields::StubLeft    ? DIR_LEFT
                             : f.direction == BlockFields::StubRight ? DIR_RIGHT
                                                                     : f.direction);
    b.DefaultDirection = static_cast<uint8_t>(f.defaultDirection);
    b.ShowDirectionSymbol = f.showSymbol;
    b.ContactType = static_cast<uint8_t>(f.contactType);

    for (int e = 0; e < 2; ++e)
        b.ReleaseSensor[e] = read.Index(f.release[e], SensorCount, "edUit" + PageSuffix[e],
                                        "Freimelden" + EndNames[e]);
    b.ReleasePause =
        read.Count(f.releasePause, 0, INT32_MAX, 0, "edAfmeldPause", "Abmeldepause (ms)");
    int detector = read.Count(f.detector, 0, LargestDetector, 0, "edIdUnit", "Zugnummer-Melder");
    // The form's 0 becomes the word for none. The occupancy flag is added only to a real detector,
    // since setting it on none would alter that word.
    b.Detector = detector == 0 ? DetectorNone : static_cast<uint16_t>(detector);
    if (detector != 0 && f.detectorOccupancy && !DetectorIsSelectrix())
        b.Detector |= DetectorAlsoOccupancy;
    b.SignalDropsAfterLeaving = f.dropsAfterLeaving;
    b.DeparturePause = static_cast<int16_t>(
        read.Count(f.departurePause, 0, LargestDistance, 0, "edPause", "Abfahrtpause"));
    b.NoBraking = f.noBraking;
    b.DirectStop = f.directStop;

    // Bits 0x0001 and 0x0040 are always set; a box on "Melder ein" sets its own.
    b.SensorPolarity = POLARITY_OCCUPANCY[0] | POLARITY_OCCUPANCY[1];
    // Must run before the entry points are read below, because BrakeByDistance and StopByDistance
    // choose their upper limit. A point on LevelCm leaves its polarity bit clear.
    for (int d = 0; d < 2; ++d) {
        if (f.releaseLevel[d] == BlockFields::LevelOn) b.SensorPolarity |= POLARITY_RELEASE[d];
        if (f.brakeLevel[d] == BlockFields::LevelOn) b.SensorPolarity |= POLARITY_BRAKE[d];
        if (f.stopLevel[d] == BlockFields::LevelOn) b.SensorPolarity |= POLARITY_STOP[d];
        b.BrakeByDistance[d] = f.brakeLevel[d] == BlockFields::LevelCm;
        b.StopByDistance[d] = f.stopLevel[d] == BlockFields::LevelCm;
    }
    b.IlluminationTurnout = read.Index(f.illuminationTurnout, TurnoutCount, "edWisselLicht",
                                       "Nur ausleuchten wenn Weiche");
    b.IlluminationPosition = static_cast<int16_t>(f.illuminationPosition);

    // Boxes of an unused direction are not read at all: they store -1, and leftover text in them
    // can't cause a refusal.
    const DirectionUse use = UseOfDirection(f.direction);
    for (int d = 0; d < 2; ++d) {
        const std::string& side = DirectionNames[d];
        const std::string& n = PageSuffix[d];
        // A distance shares the field with the sensor index and gets the same shift by one: "120"
        // cm is stored as 119 and shown as "120" again. Only the upper limit differs.
        const auto pointLimit = [](bool cm) { return cm ? LargestDistance : SensorCount; };
        b.OccupancySensor[d] = use.entry[d] ? read.Index(f.occupancy[d], SensorCount, "edBezet" + n,
                                                         "Besetztmelden" + side)
                                            : -1;
        b.EntrySignal[d] = use.entry[d] ? read.Index(f.entrySignal[d], TurnoutCount, "edSein" + n,
                                                     "Signal vor dem Block" + side)
                                        : -1;
        b.StopPoint[d] = use.entry[d] ? read.Index(f.stop[d], pointLimit(b.StopByDistance[d]),
                                                   "edStop" + n, "Halten" + side)
                                      : -1;
        b.BrakePoint[d] = use.entry[d] ? read.Index(f.brake[d], pointLimit(b.BrakeByDistance[d]),
                                                    "edRem" + n, "Bremsen" + side)
                                       : -1;
    }
    // Written out per end because the left control's name has no "1" suffix, so PageSuffix doesn't
    // fit.
    b.ExitSignal[0] = use.exit[0] ? read.Index(f.exitSignal[0], TurnoutCount, "edSSein",
                                               "Signal wo der Zug hält" + EndNames[0])
                                  : -1;
    b.ExitSignal[1] = use.exit[1] ? read.Index(f.exitSignal[1], TurnoutCount, "edSSein2",
                                               "Signal wo der Zug hält" + EndNames[1])
                                  : -1;
    // Overrides what the loop above stored, so it has to come after it.
    if (b.Type == BLOCK_STATION) b.EntrySignal = {-1, -1};

    b.Automatic = f.automatic;
    b.Catenary = f.catenary;
    // An empty box gives -1, which Fields shows as empty again. A typed "0" is refused, as the
    // range starts at 1.
    b.Length =
        static_cast<int16_t>(read.Count(f.length, 1, LargestDistance, -1, "edLengte", "Länge"));
    b.StopAlignment = static_cast<uint8_t>(f.alignment);
    for (int d = 0; d < 2; ++d) {
        const std::string& side = DirectionNames[d];
        const std::string& n = PageSuffix[d];
        b.MaximumSpeed[d] =
            static_cast<int16_t>(read.Count(f.maxSpeed[d], 0, LargestSpeed, DefaultSpeed,
                                            "edMaxSnelheid" + n, "Höchstgeschwindigkeit" + side));
        b.MinimumDwell[d] =
            static_cast<int16_t>(read.Count(f.minDwell[d], 0, LargestDistance, DefaultMinimumDwell,
                                            "edMinHaltering" + n, "Haltezeit min" + side));
        b.MaximumDwell[d] =
            static_cast<int16_t>(read.Count(f.maxDwell[d], 0, LargestDistance, DefaultMaximumDwell,
                                            "edMaxHaltering" + n, "Haltezeit max" + side));
        // Compares the values after defaults are filled in: a minimum of "90" with an empty
        // maximum is refused, since 90 is more than 60. Equal times are accepted.
        if (b.MinimumDwell[d] > b.MaximumDwell[d])
            read.Refuse("edMinHaltering" + n, "Haltezeit min" + side,
                        "nicht mehr als Haltezeit max");
        b.LongTrainAllowed[d] = f.longTrain[d];
        // Keeps the stored rule when the form had no item for it, so opening and confirming a
        // block doesn't change it.
        if (f.departureRule[d] != BlockFields::DepartureUnnamed)
            b.DepartureRule[d] = static_cast<int16_t>(f.departureRule[d]);
    }

    b.SpeedometerType = static_cast<uint8_t>(f.tachoType);
    b.MeasuringStartSensor =
        read.Index(f.measuringStart, SensorCount, "edSnhMelder1", "Startmelder");
    b.MeasuringEndSensor = read.Index(f.measuringEnd, SensorCount, "edSnhMelder2", "Endmelder");
    b.MeasuringDistance = static_cast<int16_t>(
        read.Count(f.measuringDistance, 0, LargestDistance, 0, "edSnhAfstand", "Länge (cm)"));
    // Field refusals come before those of the actions. StoreActions writes into the local record,
    // so its refusal doesn't touch copy_ either.
    if (read.refusal) return read.refusal;
    if (Validation refusal = StoreActions(actions, names_, b.Actions)) return refusal;
    copy_ = std::move(b);
    return std::nullopt;
}

// Rows follow the order of RowBits, and category 0 is not accepted. The bit is flipped, so a
// second call with the same cell restores the old state; calls outside the grid are ignored.
void BlokgegevensModel::ToggleRule(int direction, int row, int category) {
    static constexpr int16_t RowBits[] = {RULE_MAY_ENTER, RULE_MAY_STOP, RULE_MUST_STOP,
                                          RULE_MAY_REVERSE, RULE_MUST_REVERSE};
    if (direction < 0 || direction > 1 || row < 0 || row >= 5) return;
    if (category < 1 || category >= TrainCategoryCount) return;
    copy_.RuleFlags[direction][category] ^= RowBits[row];
}

Validation BlokgegevensModel::SetProbability(int direction, int category, const std::string& text) {
    if (direction < 0 || direction > 1 || category < 1 || category >= TrainCategoryCount)
        return std::nullopt;
    int value = 0;
    // Empty or unreadable text counts as 100, while a readable number outside the range, such as
    // "250", is refused and leaves the stored probability as it was.
    if (!WholeNumber(text, value)) value = DefaultProbability;
    if (value < 0 || value > 100)
        return Refusal{"dgRegels" + PageSuffix[direction],
                       "Wahrscheinlichkeit %" + DirectionNames[direction], Between(0, 100)};
    copy_.RuleProbability[direction][category] = static_cast<int16_t>(value);
    return std::nullopt;
}

// Brings typed but unconfirmed values of both direction pages into the copy. CopyDirection works
// on the copy alone, so without this step first it would duplicate the older values. Nothing is
// refused here; the range checks are in Take.
void BlokgegevensModel::TakeDirectionPages(const BlockFields& f) {
    const auto count = [](const std::string& text, int fallback) {
        int value = 0;
        return static_cast<int16_t>(WholeNumber(text, value) ? value : fallback);
    };
    for (int d = 0; d < 2; ++d) {
        copy_.MaximumSpeed[d] = count(f.maxSpeed[d], DefaultSpeed);
        copy_.MinimumDwell[d] = count(f.minDwell[d], DefaultMinimumDwell);
        copy_.MaximumDwell[d] = count(f.maxDwell[d], DefaultMaximumDwell);
        copy_.LongTrainAllowed[d] = f.longTrain[d];
    }
}

void BlokgegevensModel::CopyDirection(int to) {
    if (to < 0 || to > 1) return;
    // With two directions the source is the other one: to 0 copies from 1, and to 1 from 0.
    const int from = 1 - to;
    copy_.MaximumSpeed[to] = copy_.MaximumSpeed[from];
    copy_.MinimumDwell[to] = copy_.MinimumDwell[from];
    copy_.MaximumDwell[to] = copy_.MaximumDwell[from];
    copy_.LongTrainAllowed[to] = copy_.LongTrainAllowed[from];
    copy_.RuleFlags[to] = copy_.RuleFlags[from];
}

// Resets the working copy to a fresh record's defaults but keeps it tied to the current block by
// restoring the number. The block store is not changed here.
void BlokgegevensModel::Clear() {
    copy_ = BlockRecord();
    copy_.Number = static_cast<int16_t>(current_);
}
