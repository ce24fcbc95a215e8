/*
 * Converts a route record into the texts and choices of an editor window and back, with the checks
 * on the way back. Load takes a stored record into copy_, Show turns that copy into fields, Read
 * builds a new copy from edited fields, and Apply hands the copy to the store. Apply does no
 * checking itself, so the caller must have had Read succeed first. Record numbers count from 0
 * inside with -1 for none, while the texts count from 1 with 0 for none.
 */
#include "editors/StraatModel.h"

#include <QString>
#include <utility>

#include "editors/NumberFields.h"
#include "model/Blok.h"
#include "model/MessageTable.h"
#include "model/Wissel.h"

namespace {

constexpr int LeftToRightText = 97;
constexpr int RightToLeftText = 98;
constexpr int NotFixedText = 99;
// Limits are given in typed numbers, so the highest index is one lower. Signals are numbered
// together with the turnouts, hence TurnoutCount.
constexpr int MaxSignal = TurnoutCount;
constexpr int MaxKey = RIJWEGEN::PanelKeyCount;
constexpr int MaxSound = 999;
constexpr int MaxMacro = 200;
// The largest int16_t, since ReadEnd stores the release parameter in that type.
constexpr int MaxSeconds = 32767;

std::string Number(int index) { return ShowRecordNumber(index).toStdString(); }
int RowIndex(const std::string& text) { return ReadRecordNumber(QString::fromStdString(text)); }
int Count(const std::string& text, int fallback) {
    return ReadCount(QString::fromStdString(text), fallback);
}

// Read recognises a direction by comparing a row with these texts, so the three messages have to
// differ from one another. Any value other than 1 and 0 gives the "not fixed" text.
std::string DirectionText(int direction) {
    return GetMessageText(direction == 1 ? LeftToRightText
                          : direction == 0 ? RightToLeftText
                                           : NotFixedText);
}

// A number typed as 1..limit, or "0" for none; refused otherwise.
Validation ReadEnd(const std::string& text, int limit, const std::string& control,
                   const std::string& caption, int16_t& into) {
    // With limit 200 the texts "1" to "200" become 0 to 199 and "0" becomes -1, while "201" gives
    // 200 and is refused. After a refusal `into` keeps its old value.
    const int index = RowIndex(text);
    if (index >= limit || index < -1) return Refusal{control, caption, "0 bis " + std::to_string(limit)};
    into = static_cast<int16_t>(index);
    return std::nullopt;
}

// The place in the list is also the position number that a turnout entry stores, so the names must
// come in position order. Upper and lower case count as equal, and the first match wins.
int FindName(const std::vector<std::string>& names, const std::string& value) {
    const QString wanted = QString::fromStdString(value);
    for (size_t i = 0; i < names.size(); ++i)
        if (QString::fromStdString(names[i]).compare(wanted, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

}  // namespace

StraatModel::StraatModel(RIJWEGEN& routes, WISSELS& turnouts, TBLOKKEN& blocks,
                         std::function<void()> markModified)
    : routes_(routes), turnouts_(turnouts), blocks_(blocks),
      markModified_(std::move(markModified)) {}

void StraatModel::Load(int n) {
    // Without a record both index_ and copy_ stay as they were, so the copy still belongs to the
    // index that Apply writes to.
    const RouteRecord* stored = routes_.GetRoute(n);
    if (stored == nullptr) return;
    index_ = n;
    copy_ = *stored;
}

std::vector<std::string> StraatModel::AspectChoices(int start) const {
    std::vector<std::string> names;
    TurnoutTypeTable::ListPositionNames(turnouts_.GetType(start), turnouts_.GetPositionCount(start),
                                        names);
    return names;
}

std::vector<std::string> StraatModel::PositionChoices(const std::string& turnoutKey) const {
    // A row without a number yet offers the positions of turnout 0. Read refuses such a row before
    // it asks for positions, so this fallback serves the choice list only.
    int n = RowIndex(turnoutKey);
    if (n < 0) n = 0;
    if (n >= TurnoutCount) return {};
    return AspectChoices(n);
}

std::vector<std::string> StraatModel::DirectionChoices(const std::string& blockKey) const {
    int b = RowIndex(blockKey);
    if (b < 0) b = 0;
    if (b >= BlockCount || !blocks_.AllowsBothDirections(b)) return {};
    return {DirectionText(1), DirectionText(0), DirectionText(2)};
}

RouteFields StraatModel::Show() const {
    RouteFields f;
    f.startIsKey = copy_.StartIsKey;
    f.start = Number(copy_.Start);
    f.goalIsKey = copy_.GoalIsKey;
    f.goal = Number(copy_.Goal);
    f.shunting = copy_.IsShunting();
    f.aspect = copy_.Aspect;
    f.speed = std::to_string(copy_.RouteSpeed);
    f.releaseMode = copy_.ReleaseMode;
    f.releaseParameter = Number(copy_.ReleaseParameter);
    f.releaseOnOff = copy_.SensorReleaseState;
    // A signal's block is looked up when the route names none. The result is shown like a typed
    // number, so the next successful Read writes it into the copy as the start block.
    int startBlock = copy_.Blocks[0].Block;
    if (startBlock == -1 && !copy_.StartIsKey) startBlock = blocks_.FindBlockOfSignal(copy_.Start);
    f.startBlock = Number(startBlock);
    f.colourStartBlock = copy_.Blocks[0].Mark;
    for (const RouteTurnoutEntry& entry : copy_.Turnouts) {
        if (entry.Element < 0) continue;
        // InPath is tested before Overlap, so an entry with both marks is listed as path. Unused
        // entries were skipped, so Read later packs the remaining ones without gaps.
        RouteRow row{Number(entry.Element), turnouts_.GetPositionName(entry.Element, entry.Position)};
        (entry.InPath ? f.path : entry.Overlap ? f.overlap : f.flank).push_back(row);
    }
    for (int i = 1; i < RouteRecord::BlockEntryCount; ++i) {
        const RouteBlockEntry& entry = copy_.Blocks[i];
        if (entry.Block < 0) continue;
        if (entry.OccupancyRule == RULE_OVERLAP_BLOCK) {
            f.overlapBlocks.push_back({Number(entry.Block), std::string()});
            continue;
        }
        std::string direction;
        if (blocks_.AllowsBothDirections(entry.Block)) {
            direction = DirectionText(entry.Direction);
        } else {
            // The block's own direction is shown here, not the one in the route entry.
            const int fixed = blocks_.GetConfiguredDirection(entry.Block);
            direction = DirectionText(fixed);
            // A direction the block fixes is shown in brackets.
            if (fixed != 2) direction = '(' + direction + ')';
        }
        f.blocks.push_back({Number(entry.Block), direction});
    }
    f.sound = copy_.Sound == RouteRecord::NoSound ? "0" : Number(copy_.Sound);
    f.macro = Number(copy_.Macro);
    return f;
}

Validation StraatModel::Read(const RouteFields& f) {
    // All changes go into a local record that starts from the copy. A refusal halfway leaves copy_
    // untouched, and record members without a field of their own keep their values.
    RouteRecord next = copy_;
    if (auto r = ReadEnd(f.start, f.startIsKey ? MaxKey : MaxSignal, "edKnop1", "Anfang", next.Start))
        return r;
    if (auto r = ReadEnd(f.goal, f.goalIsKey ? MaxKey : MaxSignal, "edKnop2", "Ziel", next.Goal))
        return r;
    next.StartIsKey = f.startIsKey;
    next.GoalIsKey = f.goalIsKey;
    next.StartSignal = f.startIsKey ? -1 : next.Start;
    next.Type = f.shunting ? 1 : 0;
    // The same field holds a sensor number, a block number or a time, depending on the release
    // mode, so the limit has to be chosen before the check.
    const int parameterLimit = f.releaseMode == RELEASE_BY_SENSOR       ? SensorCount
                               : f.releaseMode == RELEASE_BLOCK_REACHED ? BlockCount
                                                                        : MaxSeconds;
    if (auto r = ReadEnd(f.releaseParameter, parameterLimit, "edVrij", "Freigeben",
                         next.ReleaseParameter))
        return r;
    next.RouteSpeed = static_cast<int16_t>(Count(f.speed, WISSELS::DefaultSignalSpeed));
    next.Aspect = static_cast<int16_t>(f.aspect < 0 ? 1 : f.aspect);
    if (!f.shunting && next.Aspect > 1) next.ReducedAspect = 1;
    next.SensorReleaseState = f.releaseOnOff;
    next.ReleaseMode = static_cast<uint8_t>(f.releaseMode);

    // Turnout rows: path, then flank, then overlap.
    for (RouteTurnoutEntry& entry : next.Turnouts) entry = RouteTurnoutEntry{};
    // The list runs across all three tables: a turnout in the path is refused again as flank or
    // overlap protection.
    std::vector<int> listed;
    int used = 0;
    const std::pair<const std::vector<RouteRow>*, const char*> lists[] = {
        {&f.path, "vlWissels"}, {&f.flank, "vlFlankWissels"}, {&f.overlap, "vlDWegWissels"}};
    for (const auto& [rows, control] : lists) {
        for (size_t i = 0; i < rows->size(); ++i) {
            const RouteRow& row = (*rows)[i];
            const std::string caption = "Weiche, Zeile " + std::to_string(i + 1);
            const int n = RowIndex(row.key);
            if (n < 0 || n >= TurnoutCount || !turnouts_.IsDefined(n))
                return Refusal{control, caption, "eine bestehende Weiche"};
            // The row stores the name only, so its number is found by looking the name up among
            // the positions of this very turnout. A name left from another turnout is refused
            // unless this one has it too.
            const int position = FindName(PositionChoices(row.key), row.value);
            if (position < 0) return Refusal{control, caption, "eine Stellung dieser Weiche"};
            for (int other : listed)
                if (other == n) return Refusal{control, caption, "jede Weiche nur einmal"};
            if (used == RouteRecord::TurnoutEntryCount)
                return Refusal{control, caption, "höchstens 32 Weichen"};
            listed.push_back(n);
            RouteTurnoutEntry& entry = next.Turnouts[used++];
            entry.Element = static_cast<int16_t>(n);
            entry.Position = static_cast<uint8_t>(position);
            entry.ReleaseLock = 1;
            // The lists are told apart by address, not by content, so two empty or equal lists are
            // not confused. Flank rows are those with neither mark.
            entry.InPath = rows == &f.path;
            entry.Overlap = rows == &f.overlap;
        }
    }

    // Blocks: the start block, then path blocks, then overlap blocks.
    for (int i = 1; i < RouteRecord::BlockEntryCount; ++i) next.Blocks[i] = RouteBlockEntry{};
    // Entry 0 is left out of the clearing above because it belongs to the start block; only its
    // block, mark and rule are set anew.
    if (auto r = ReadEnd(f.startBlock, BlockCount, "edStartbaanvak", "Startblock",
                         next.Blocks[0].Block))
        return r;
    next.Blocks[0].Mark = f.colourStartBlock;
    next.Blocks[0].OccupancyRule = RULE_NOT_TESTED;
    int entry = 1;
    const std::pair<const std::vector<RouteRow>*, const char*> blockLists[] = {
        {&f.blocks, "vlBaanvakken"}, {&f.overlapBlocks, "vlBlokDWeg"}};
    for (const auto& [rows, control] : blockLists) {
        for (size_t i = 0; i < rows->size(); ++i) {
            const RouteRow& row = (*rows)[i];
            const std::string caption = "Block, Zeile " + std::to_string(i + 1);
            const int b = RowIndex(row.key);
            if (b < 0 || b >= BlockCount) return Refusal{control, caption, "1 bis 1000"};
            // Path and overlap blocks share entries 1 to 31. With 20 path blocks `entry` stands at
            // 21, so 11 overlap blocks still fit and the twelfth is refused.
            if (entry == RouteRecord::BlockEntryCount)
                return Refusal{control, caption, "höchstens 31 Blöcke"};
            RouteBlockEntry& block = next.Blocks[entry++];
            block.Block = static_cast<int16_t>(b);
            block.Mark = 1;
            const bool overlap = rows == &f.overlapBlocks;
            // A fixed direction arrives in brackets, or empty if nothing was filled in, and
            // matches neither text. It is stored as 2, and Show takes the direction from the block
            // anyway.
            block.Direction = overlap                            ? 2
                              : row.value == DirectionText(1) ? 1
                              : row.value == DirectionText(0) ? 0
                                                              : 2;
            // A shunting route tests no block; the overlap keeps its rule for listing.
            block.OccupancyRule = overlap       ? RULE_OVERLAP_BLOCK
                                  : f.shunting ? RULE_NOT_TESTED
                                               : RULE_MUST_BE_FREE;
        }
    }
    // A route counts as in use only with both ends given; one without them is accepted and stored
    // as unused.
    next.InUse = next.Start != -1 && next.Goal != -1;
    const int sound = Count(f.sound, 0);
    if (sound < 0 || sound > MaxSound) return Refusal{"edGeluid", "Geräusch", "0 bis 999"};
    // Sounds are typed from 1 and stored from 0, so "5" becomes 4, and 0 becomes the NoSound mark.
    next.Sound = sound == 0 ? RouteRecord::NoSound : static_cast<int16_t>(sound - 1);
    if (auto r = ReadEnd(f.macro, MaxMacro, "edMakro", "Makro", next.Macro)) return r;
    // The only place where Read changes the copy, reached after the last check has passed.
    copy_ = next;
    return std::nullopt;
}

void StraatModel::Apply() {
    routes_.StoreDefinition(index_, copy_);
    if (markModified_) markModified_();
}
