/*
 * Holds the table of route definitions and the list of running copies of those routes, with code
 * to save, load, search and renumber them. A route is defined once in records_; when it is
 * requested, a copy goes into ActiveRoutes, and searches connect the two by their ends rather than
 * by address. Loading happens in two stages: a Stage method reads and checks everything into local
 * data, and the step it returns puts that data in place. Reset then recomputes what the layout
 * section does not store. Changes to running routes are wrapped in an Operation, which holds
 * routeSetLock_ and puts off redraws and the freeing of nodes until the outermost one ends;
 * routeListLock_ guards the list itself and is taken second.
 */
#include "model/Rijweg.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "model/AutomationWake.h"
#include "model/Blok.h"
#include "model/Knop.h"
#include "model/Notifications.h"
#include "model/Opties.h"
#include "model/TrackPlan.h"
#include "model/Wissel.h"
#include "platform/BinaryFile.h"
#include "platform/Cp1252.h"

namespace {

// The layout versions from which a field is stored, or an old convention ends.
constexpr int VersionBlockDirection = 31;
constexpr int VersionOverlapFlag = 39;
constexpr int VersionReleaseParameterNone = 40;
constexpr int VersionRouteSpeed = 45;
constexpr int VersionAspect = 55;
constexpr int VersionSlipPositions = 59;
constexpr int VersionAutoRouteGoal = 94;
constexpr int VersionElementNone = 96;
constexpr int VersionMacro = 98;
constexpr int VersionEndNone = 99;
// Files older than the matching None version store 255 where -1 now stands for no reference. From
// that version on, 255 is an ordinary number and must not be converted.
constexpr int16_t OldNone = 255;

// Answers for a store without blocks: every block free, undirected and unmarked.
class NoBlocks : public RouteBlocksInterface {
  public:
    bool IsOccupied(int) const override { return false; }
    bool IsTrackLocked(int) const override { return false; }
    bool IsCentralBlock(int) const override { return false; }
    bool IsStationBlock(int) const override { return false; }
    bool HasSensors(int) const override { return false; }
    bool HasCatenary(int) const override { return false; }
    bool HasTrackFault(int) const override { return false; }
    bool SignalDropsAfterLeaving(int) const override { return false; }
    bool AllowsBothDirections(int) const override { return false; }
    int GetRouteStatus(int) const override { return 0; }
    int GetDirection(int) const override { return 2; }
    int GetConfiguredDirection(int) const override { return 2; }
    int GetExitSignalForDirection(int, int) const override { return -1; }
    int FindBlockOfSignal(int) const override { return -1; }
    int GetTrainNumber(int) const override { return -1; }
    void SetRouteStatus(int, int) override {}
    void SetDirection(int, int) override {}
    // A claim succeeds here, because without blocks there is nothing that could refuse it.
    bool ClaimLineDirection(int, bool, bool, int, bool) override { return true; }
    void ReleaseCentralBlocks(int, int, bool) override {}
    void ZetTreinNummer(int, int, const char*) override {}
};

// Both bounds are included, so a range from 0 to count - 1 covers exactly the valid indexes.
bool InRange(int value, int first, int last) {
    return value >= first && value <= last;
}

// The flag decides whether the number is a panel key or a turnout table entry, so the same number
// can be valid for one and not for the other. -1 is an end that is not set.
bool ValidEnd(int element, bool isKey) {
    return element == -1 ||
           InRange(element, 0, isKey ? RIJWEGEN::PanelKeyCount - 1 : TurnoutCount - 1);
}

// Cuts UTF-8 text after at most `bytes` bytes, at a character boundary.
std::string CutBytes(std::string text, size_t bytes) {
    if (text.size() <= bytes) return text;
    size_t end = bytes;
    // text[end] is the first byte to be dropped. If it is a continuation byte, the cut would split
    // a character, so the cut moves back to that character's lead byte. With the bytes 61 C3 A9
    // and a limit of 2, text[2] is A9, end becomes 1, and just 61 is kept.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

}  // namespace

// --- RouteRecord ---

std::string RouteRecord::StatusText() const {
    // strnlen stops at the end of the array, so a text that fills it without a terminating zero is
    // not read past its end.
    return Cp1252ToUtf8(std::string_view(Status.data(), strnlen(Status.data(), Status.size())));
}

void RouteRecord::SetStatusText(const std::string& text) {
    const std::string bytes = CutBytes(Utf8ToCp1252(text), StatusTextSize - 1);
    // Clearing the whole array first removes the tail of a longer earlier text. At most
    // StatusTextSize - 1 bytes are copied after that, so the last byte stays zero.
    Status.fill(0);
    std::copy(bytes.begin(), bytes.end(), Status.begin());
}

// Writes the record field by field in a fixed order, with zero bytes as padding. Read must take
// the same fields and skip the same padding, so a change here needs the same change there.
// HeldLocks is not written; Reset works it out again after a restore.
void RouteRecord::Write(BinaryWriter& out) const {
    out.Write(InUse);
    out.Write(State.Load());
    out.Write(Type);
    out.WriteZeros(1);
    out.Write(Start);
    out.Write(StartIsKey);
    out.WriteZeros(1);
    out.Write(Goal);
    out.Write(GoalIsKey);
    out.WriteZeros(1);
    out.Write(StartSignal);
    out.Write(ReleaseMode);
    out.WriteZeros(1);
    out.Write(ReleaseParameter);
    out.Write(ReducedAspect);
    out.Write(SensorReleaseState);
    out.Write(LockTime.Load());
    out.Write(GoalSignal);
    out.Write(GoalBlock);
    out.WriteZeros(1);
    out.Write(HasOverlap);
    out.Write(OverlapActive.Load());
    out.Write(GoalDirection);
    out.Write(RouteSpeed);
    out.Write(Reserved34);
    out.WriteZeros(1);
    out.Write(Aspect);
    for (const RouteTurnoutEntry& entry : Turnouts) {
        out.Write(entry.Element);
        out.Write(entry.InPath);
        out.Write(entry.Overlap);
        out.Write(entry.ReleaseLock);
        out.Write(entry.Position);
    }
    for (const RouteBlockEntry& entry : Blocks) {
        out.Write(entry.Block);
        out.Write(entry.OccupancyRule);
        out.Write(entry.Mark);
        out.Write(entry.Direction);
        out.WriteZeros(1);
    }
    out.Write(Sound);
    out.Write(Macro);
    // The method is const, so the closing zero is forced on a copy and the record itself stays as
    // it is.
    std::array<char, StatusTextSize> status = Status;
    status.back() = 0;
    out.WriteBytes(status.data(), status.size());
}

// Reads what Write stored. The atomic fields go through plain locals and are stored at the end.
// The record is filled even when the input ran short, so a caller must discard it when the result
// is false.
bool RouteRecord::Read(BinaryReader& in) {
    uint8_t state = 0;
    uint8_t overlapActive = 0;
    uint32_t lockTime = 0;
    in.Read(InUse);
    in.Read(state);
    in.Read(Type);
    in.Skip(1);
    in.Read(Start);
    in.Read(StartIsKey);
    in.Skip(1);
    in.Read(Goal);
    in.Read(GoalIsKey);
    in.Skip(1);
    in.Read(StartSignal);
    in.Read(ReleaseMode);
    in.Skip(1);
    in.Read(ReleaseParameter);
    in.Read(ReducedAspect);
    in.Read(SensorReleaseState);
    in.Read(lockTime);
    in.Read(GoalSignal);
    in.Read(GoalBlock);
    in.Skip(1);
    in.Read(HasOverlap);
    in.Read(overlapActive);
    in.Read(GoalDirection);
    in.Read(RouteSpeed);
    in.Read(Reserved34);
    in.Skip(1);
    in.Read(Aspect);
    for (RouteTurnoutEntry& entry : Turnouts) {
        in.Read(entry.Element);
        in.Read(entry.InPath);
        in.Read(entry.Overlap);
        in.Read(entry.ReleaseLock);
        in.Read(entry.Position);
    }
    for (RouteBlockEntry& entry : Blocks) {
        in.Read(entry.Block);
        in.Read(entry.OccupancyRule);
        in.Read(entry.Mark);
        in.Read(entry.Direction);
        in.Skip(1);
    }
    in.Read(Sound);
    in.Read(Macro);
    in.ReadBytes(Status.data(), Status.size());
    // The text comes from a file and may lack its terminator, so the last byte is set to zero in
    // any case.
    Status.back() = 0;
    State = state;
    OverlapActive = overlapActive;
    LockTime = lockTime;
    return in.Ok();
}

void ClearRouteRecord(RouteRecord& record) {
    record = RouteRecord();
}

// --- TRijweglijst ---

RouteRecord* TRijweglijst::Append(const RouteRecord& record) {
    // Running out of memory is reported as a null pointer instead of an exception, so callers must
    // test the result. Nodes live in a linked list, so the returned pointer stays valid while
    // others are added or removed.
    try {
        nodes_.push_back(record);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return &nodes_.back();
}

// Swapping moves the nodes without copying or freeing them, so pointers to them stay valid as long
// as the caller keeps the returned list.
TRijweglijst::Nodes TRijweglijst::HandOver() {
    Nodes taken;
    taken.swap(nodes_);
    return taken;
}

// Compares addresses and does not look inside `node`, so it can also be asked about a pointer
// whose node may already be gone.
bool TRijweglijst::Contains(const RouteRecord* node) const {
    return std::any_of(nodes_.begin(), nodes_.end(),
                       [node](const RouteRecord& r) { return &r == node; });
}

// Relinks the node into the other list instead of copying it, so pointers to it stay valid until
// that list is cleared. A node that is not in this list gives false and changes nothing.
bool TRijweglijst::MoveTo(const RouteRecord* node, Nodes& into) {
    for (auto it = nodes_.begin(); it != nodes_.end(); ++it) {
        if (&*it != node) continue;
        into.splice(into.end(), nodes_, it);
        // The iterator now belongs to the other list, so the loop must not go on with it.
        return true;
    }
    return false;
}

// --- The store ---

RIJWEGEN::Operation::Operation(RIJWEGEN& routes) : routes_(routes) {
    // The lock comes first because depth_ is guarded by it. Operations may nest, and depth_ counts
    // how many are open.
    routes_.routeSetLock_.Enter();
    ++routes_.depth_;
}

// Only the outermost operation takes over the retired nodes and the collected redraws. With two
// open, the inner one brings depth_ from 2 to 1 and leaves both lists alone; the outer one brings
// it to 0 and empties them. They are swapped out under the lock, but the redraws are sent after it
// is released, so code that reacts to them does not run inside it. The retired nodes are freed
// last, when the local list goes out of scope.
RIJWEGEN::Operation::~Operation() {
    TRijweglijst::Nodes retired;
    std::vector<Redraw> redraws;
    if (--routes_.depth_ == 0) {
        retired.swap(routes_.retired_);
        redraws.swap(routes_.redraws_);
    }
    routes_.routeSetLock_.Leave();
    for (const Redraw& redraw : redraws) {
        switch (redraw.kind) {
            case Redraw::Turnout:
                routes_.turnouts_.NotifyChanged(redraw.number, redraw.painterFlags);
                break;
            case Redraw::Block:
                PostBlockChanged(redraw.number);
                break;
            case Redraw::Key:
                KNOP::PostKeyRedraw(redraw.number, redraw.painterFlags);
                break;
        }
    }
}

// The table has its full size from the start, so code may index it with any number below
// RouteCount. usedCount_ gets its value from the table in Reset.
RIJWEGEN::RIJWEGEN(WISSELS& turnouts, std::function<int64_t()> clock)
    : turnouts_(turnouts), clock_(std::move(clock)), records_(RouteCount) {}

RIJWEGEN::~RIJWEGEN() = default;

RouteBlocksInterface& RIJWEGEN::Blocks() const {
    static NoBlocks none;
    return neighbours_.blocks ? *neighbours_.blocks : none;
}

// Empties the definitions and the running routes but leaves usedCount_ alone; Reset counts it
// again.
void RIJWEGEN::Clear() {
    for (RouteRecord& record : records_)
        ClearRouteRecord(record);
    ActiveRoutes.DeleteAll();
}

// Brings the store into a consistent state after loading or on a restart. With `restore` the
// listed routes stay, and their lock times and held locks are set up again; without it, all listed
// routes are released. In both cases the derived fields of the table are then recomputed.
void RIJWEGEN::Reset(bool restore) {
    Operation operation(*this);
    usedCount_ = 0;
    lastFound_ = 0;
    {
        // The list lock covers just this block, because SelectListed below takes it again.
        std::lock_guard list(routeListLock_);
        CandidateRoutes.DeleteAll();
        if (restore) {
            for (RouteRecord& node : ActiveRoutes)
                node.LockTime = 0;
        }
    }
    if (!restore) {
        ReleaseSelected([](const RouteRecord&) { return true; }, false, true, {});
    } else {
        // The run state keeps the turnouts' lock counts but not which entries hold them.
        const auto set = [](const RouteRecord& node) { return node.State >= ROUTE_THROWING; };
        // Routes below ROUTE_THROWING are left out, as the entries to be marked are those of
        // routes that have begun to set their turnouts.
        for (RouteRecord* node : SelectListed(set, false)) {
            for (int i = 0; i < RouteRecord::TurnoutEntryCount; ++i) {
                const RouteTurnoutEntry& entry = node->Turnouts[i];
                // Both conditions must hold: the entry takes a lock with the overlap as it now
                // stands, and the turnout reports itself locked. Otherwise a later release could
                // give back a lock that this entry does not hold.
                node->SetHoldsLock(i, TakesRouteLock(entry, node->OverlapActive) &&
                                          turnouts_.IsRouteLocked(entry.Element));
            }
        }
    }
    for (int n = 0; n < RouteCount; ++n) {
        RouteRecord& record = records_[n];
        if (!record.InUse) continue;
        // Ends as the highest used index plus one, so gaps are included: with records 0, 1 and 5
        // in use it becomes 6. Searches stop there but must still test InUse.
        usedCount_ = static_cast<int16_t>(n + 1);
        // Must come before the goal signal is worked out, since that needs the goal block and the
        // direction set here.
        DeriveGoalBlock(record);
        // A route to a signal has that signal as its goal signal. A route to a key takes the exit
        // signal of its goal block in the goal direction; without a running direction the stored
        // signal is kept.
        if (!record.GoalIsKey) {
            record.GoalSignal = record.Goal;
        } else if (IsRunningDirection(record.GoalDirection)) {
            record.GoalSignal = static_cast<int16_t>(
                Blocks().GetExitSignalForDirection(record.GoalBlock, record.GoalDirection));
        }
        // The layout section does not store this flag, so it is derived from the turnout entries.
        record.HasOverlap =
            std::any_of(record.Turnouts.begin(), record.Turnouts.end(),
                        [](const RouteTurnoutEntry& e) { return e.Element != -1 && e.Overlap; });
    }
}

// --- Files ---

bool RIJWEGEN::WriteLayoutSection(BinaryWriter& out) const {
    // The count and the format number lead the section, and each record follows in the order in
    // which ReadLayoutRecord expects it. Type and block direction take 16 bits here, though the
    // record keeps them in one byte. Running values such as State and LockTime are left out.
    out.Write<int16_t>(RouteCount);
    out.Write<int16_t>(LayoutFormat);
    for (const RouteRecord& r : records_) {
        out.Write<int16_t>(r.Type);
        out.Write(r.Start);
        out.Write(r.Goal);
        out.Write(r.StartSignal);
        out.Write(r.ReleaseMode);
        out.Write(r.ReleaseParameter);
        out.Write(r.ReducedAspect);
        out.Write(r.SensorReleaseState);
        out.Write(r.StartIsKey);
        out.Write(r.GoalIsKey);
        out.Write(r.GoalSignal);
        out.Write(r.RouteSpeed);
        out.Write(r.Aspect);
        out.Write<int16_t>(RouteRecord::TurnoutEntryCount);
        for (const RouteTurnoutEntry& entry : r.Turnouts) {
            out.Write(entry.Element);
            out.Write(entry.InPath);
            out.Write(entry.Overlap);
            out.Write(entry.ReleaseLock);
            out.Write(entry.Position);
        }
        out.Write<int16_t>(RouteRecord::BlockEntryCount);
        for (const RouteBlockEntry& entry : r.Blocks) {
            out.Write(entry.Block);
            out.Write(entry.OccupancyRule);
            out.Write(entry.Mark);
            out.Write<int16_t>(entry.Direction);
        }
        out.Write(r.Sound);
        out.Write(r.Macro);
    }
    return true;
}

// Checks the numbers that later serve as indexes, so a damaged file is refused before it reaches
// the store. -1 passes as an empty reference.
bool RIJWEGEN::ValidRecord(const RouteRecord& r) {
    const auto validTurnout = [](int n) { return InRange(n, -1, TurnoutCount - 1); };
    const auto validBlock = [](int n) { return InRange(n, -1, BlockCount - 1); };
    if (r.State > ROUTE_IN_SERVICE || r.ReleaseMode > RELEASE_BY_TIME || r.GoalDirection > 2)
        return false;
    if (!ValidEnd(r.Start, r.StartIsKey) || !ValidEnd(r.Goal, r.GoalIsKey)) return false;
    if (!validTurnout(r.StartSignal) || !validTurnout(r.GoalSignal) || !validBlock(r.GoalBlock))
        return false;
    // What the release parameter refers to depends on the release mode: a sensor here, a block in
    // the next test. For other modes its value is not checked.
    if (r.ReleaseMode == RELEASE_BY_SENSOR && !InRange(r.ReleaseParameter, -1, SensorCount - 1))
        return false;
    if (r.ReleaseMode == RELEASE_BLOCK_REACHED && !validBlock(r.ReleaseParameter)) return false;
    for (const RouteTurnoutEntry& entry : r.Turnouts)
        if (!validTurnout(entry.Element)) return false;
    for (const RouteBlockEntry& entry : r.Blocks) {
        if (!validBlock(entry.Block) || entry.OccupancyRule > RULE_OVERLAP_BLOCK ||
            entry.Direction > 2)
            return false;
    }
    return true;
}

// Reads one record of a layout file of the given version into `r`, which must be fresh: fields and
// entries the file lacks keep their defaults. Afterwards old conventions are converted and InUse
// and StartSignal are derived.
bool RIJWEGEN::ReadLayoutRecord(BinaryReader& in, int version, RouteRecord& r) {
    // Turns 255 into -1 when the file is old enough for that field. A release parameter of 255
    // becomes -1 in version 39 but stays 255 in version 40.
    const auto noneBefore = [](int16_t& value, bool old) {
        if (old && value == OldNone) value = -1;
    };
    int16_t type = 0;
    int16_t storedStartSignal = 0;
    int16_t count = 0;
    in.Read(type);
    r.Type = static_cast<uint8_t>(type & 0xFF);
    in.Read(r.Start);
    in.Read(r.Goal);
    // Read to stay in step with the file and then dropped; the start signal is derived from the
    // start further down.
    in.Read(storedStartSignal);
    in.Read(r.ReleaseMode);
    in.Read(r.ReleaseParameter);
    in.Read(r.ReducedAspect);
    in.Read(r.SensorReleaseState);
    in.Read(r.StartIsKey);
    in.Read(r.GoalIsKey);
    in.Read(r.GoalSignal);
    if (version >= VersionRouteSpeed) in.Read(r.RouteSpeed);
    noneBefore(r.ReleaseParameter, version < VersionReleaseParameterNone);
    if (version >= VersionAspect) {
        in.Read(r.Aspect);
    } else {
        // Older files have no aspect of their own, so it follows from the reduced flag: 2 when
        // set, otherwise 1.
        r.Aspect = r.ReducedAspect ? 2 : 1;
    }
    // The count is checked before the loop, so a bad one cannot index past the array. A smaller
    // count is accepted and leaves the remaining entries empty.
    if (!in.Read(count) || !InRange(count, 0, RouteRecord::TurnoutEntryCount)) return in.Fail();
    for (int i = 0; i < count; ++i) {
        RouteTurnoutEntry& entry = r.Turnouts[i];
        in.Read(entry.Element);
        in.Read(entry.InPath);
        if (version >= VersionOverlapFlag) in.Read(entry.Overlap);
        in.Read(entry.ReleaseLock);
        in.Read(entry.Position);
        noneBefore(entry.Element, version < VersionElementNone);
    }
    if (!in.Read(count) || !InRange(count, 0, RouteRecord::BlockEntryCount)) return in.Fail();
    for (int i = 0; i < count; ++i) {
        RouteBlockEntry& entry = r.Blocks[i];
        in.Read(entry.Block);
        in.Read(entry.OccupancyRule);
        in.Read(entry.Mark);
        if (version >= VersionBlockDirection) {
            int16_t direction = 0;
            in.Read(direction);
            entry.Direction = static_cast<uint8_t>(direction & 0xFF);
        }
        noneBefore(entry.Block, version < VersionElementNone);
    }
    in.Read(r.Sound);
    if (version >= VersionMacro) in.Read(r.Macro);
    // Stops before the conversions and checks, which make sense only when all fields were read.
    if (!in.Ok()) return false;

    // The ends must be converted before StartSignal and InUse are derived. In a version 98 file a
    // goal of 255 becomes -1 here, and so the record counts as unused.
    noneBefore(r.Start, version < VersionEndNone);
    noneBefore(r.Goal, version < VersionEndNone);
    // Any nonzero byte counts as a key; storing exactly 0 or 1 lets later code compare the flags
    // directly.
    r.StartIsKey = r.StartIsKey ? 1 : 0;
    r.GoalIsKey = r.GoalIsKey ? 1 : 0;
    r.StartSignal = r.StartIsKey ? -1 : r.Start;
    r.InUse = r.Start != -1 && r.Goal != -1;
    // A route that lacks an end is unused, and its entries are emptied so that it refers to no
    // turnout or block.
    if (!r.InUse) {
        for (RouteTurnoutEntry& entry : r.Turnouts)
            entry.Element = -1;
        for (RouteBlockEntry& entry : r.Blocks)
            entry.Block = -1;
    }
    return ValidRecord(r) || in.Fail();
}

// Files before version 59 had positions 2 and 3 of slip turnouts the other way round. Subtracting
// from 5 swaps them, 2 to 3 and 3 to 2; other positions and other kinds of turnout stay as they
// are.
void RIJWEGEN::SwapOldSlipPositions(RouteRecord& r) const {
    for (RouteTurnoutEntry& entry : r.Turnouts) {
        const int kind = turnouts_.GetType(entry.Element);
        const bool slip = kind == TURNOUT_SLIP_TWO_COILS || kind == TURNOUT_SLIP_FOUR_COILS;
        if (slip && (entry.Position == 2 || entry.Position == 3))
            entry.Position = static_cast<uint8_t>(5 - entry.Position);
    }
}

// Reads the whole section into a local table and returns the step that installs it. A layout that
// is too old, a bad count or a bad record gives an empty step, and the store has not been touched
// by then.
CommitStep RIJWEGEN::StageLayoutSection(BinaryReader& in, int layoutVersion) {
    if (layoutVersion < OldestLayoutVersion) return {};
    int16_t count = 0;
    int16_t format = 0;
    in.Read(count);
    in.Read(format);
    if (!in.Ok() || !InRange(count, 0, RouteCount)) {
        in.Fail();
        return {};
    }
    // Always RouteCount records, even if the file has fewer, so the table keeps its full size and
    // the rest are unused.
    std::vector<RouteRecord> read(RouteCount);
    for (int n = 0; n < count; ++n) {
        in.MarkRecord(n);
        if (!ReadLayoutRecord(in, layoutVersion, read[n])) return {};
    }
    in.MarkRecord(-1);
    // The step uses the turnouts as they are when it runs, so their records must be in place by
    // then. It captures `this`, so the store must outlive it.
    return [this, layoutVersion, read = std::move(read)] {
        Clear();
        // The new table must be in place before the goals below are converted, because GetRoute
        // looks the old route numbers up in it.
        records_ = read;
        if (layoutVersion < VersionSlipPositions) {
            for (RouteRecord& record : records_)
                SwapOldSlipPositions(record);
        }
        if (layoutVersion < VersionAutoRouteGoal) {
            // Those files kept a route number where the turnouts now keep the route's goal.
            for (int t = 0; t < TurnoutCount; ++t) {
                // If a turnout kept route 12 and that route leads to signal 40, it now gets 40
                // with the key flag 0. A number outside the table becomes -1.
                if (!turnouts_.IsDefined(t) || turnouts_.GetRecord(t).SsbGoal == -1) continue;
                WISSELGEGEVENS record = turnouts_.GetRecord(t);
                const RouteRecord* route = GetRoute(record.SsbGoal);
                record.SsbGoal = route ? route->Goal : int16_t(-1);
                record.SsbGoalIsKey = route ? route->GoalIsKey : 0;
                turnouts_.SetRecord(t, record);
            }
        }
    };
}

// Writes the running routes worth restoring, one after the other and without a count. An unused
// record marks the end, which is why a listed node that is not in use is skipped.
bool RIJWEGEN::WriteRunState(BinaryWriter& out) const {
    std::lock_guard list(routeListLock_);
    for (const RouteRecord& node : ActiveRoutes) {
        // Routes that were stored or had reached at least ROUTE_LOCKED_OCCUPIED are kept. One
        // caught in a state between, such as ROUTE_THROWING, is not written.
        const bool kept = node.State == ROUTE_STORED || node.State >= ROUTE_LOCKED_OCCUPIED;
        if (node.InUse && node.Start >= 0 && node.Goal >= 0 && kept) node.Write(out);
    }
    RouteRecord().Write(out);
    return true;
}

// Reads records up to the unused one that ends the list. If the input runs out before it, or a
// record is invalid, the step is empty and the current list stays.
CommitStep RIJWEGEN::StageRunState(BinaryReader& in) {
    TRijweglijst::Nodes read;
    for (;;) {
        in.MarkRecord(static_cast<int>(read.size()));
        RouteRecord record;
        if (!record.Read(in)) return {};
        if (!record.InUse) break;
        if (!ValidRecord(record)) {
            in.Fail();
            return {};
        }
        read.push_back(record);
    }
    in.MarkRecord(-1);
    return [this, read = std::move(read)] {
        // The list lock is declared second and so released first; the redraws and the freeing done
        // by the operation then happen with neither lock held.
        Operation operation(*this);
        std::lock_guard list(routeListLock_);
        // The captured list is const inside the step, so a copy of it is handed over.
        ActiveRoutes.Replace(TRijweglijst::Nodes(read));
    };
}

// --- The table ---

RouteRecord* RIJWEGEN::GetRoute(int n) {
    // Null means a number outside the table. An unused record is returned like any other, so
    // callers must test InUse themselves.
    return ValidRoute(n) ? &records_[n] : nullptr;
}

const RouteRecord* RIJWEGEN::GetRoute(int n) const {
    return ValidRoute(n) ? &records_[n] : nullptr;
}

// Replaces the definition but keeps the running values of the record, because the edited copy may
// have been taken before they changed. They are read inside the operation, right before the record
// is overwritten.
void RIJWEGEN::StoreDefinition(int n, const RouteRecord& edited) {
    if (!ValidRoute(n)) return;
    Operation operation(*this);
    RouteRecord& record = records_[n];
    RouteRecord stored = edited;
    stored.State = record.State.Load();
    stored.LockTime = record.LockTime.Load();
    stored.OverlapActive = record.OverlapActive.Load();
    stored.Status = record.Status;
    stored.HeldLocks = record.HeldLocks;
    record = stored;
}

// On false both outputs are left untouched. The start block is the first block entry and can be
// -1.
bool RIJWEGEN::GetRoute(int r, int& startSignal, int& startBlock) const {
    const RouteRecord* record = GetRoute(r);
    if (record == nullptr || !record->InUse) return false;
    startSignal = record->StartSignal;
    startBlock = record->Blocks[0].Block;
    return true;
}

// Finds a used route with these ends and this type. Several records may share them, for example as
// alternative paths, and repeated calls then return them in turn.
RouteRecord* RIJWEGEN::FindRoute(int start, bool startIsKey, int goal, bool goalIsKey,
                                 bool shunting, int* index) {
    const auto matches = [&](const RouteRecord& r) {
        return r.InUse && r.Start == start && (r.StartIsKey != 0) == startIsKey && r.Goal == goal &&
               (r.GoalIsKey != 0) == goalIsKey && r.Type == (shunting ? 1 : 0);
    };
    std::lock_guard list(routeListLock_);
    const int used = std::clamp<int>(usedCount_, 0, RouteCount);
    // From the one after the last found, wrapping, so that the last found comes last.
    const int first = lastFound_ + 1 >= used || lastFound_ < 0 ? 0 : lastFound_ + 1;
    // With 5 used records and record 3 found last, the order is 4, 0, 1, 2, 3. With none used the
    // loop does not run, so there is no division by zero.
    for (int k = 0; k < used; ++k) {
        const int n = (first + k) % used;
        if (!matches(records_[n])) continue;
        lastFound_ = static_cast<int16_t>(n);
        if (index) *index = n;
        return &records_[n];
    }
    if (index) *index = -1;
    return nullptr;
}

int RIJWEGEN::FindFreeRoute() const {
    for (int n = 0; n < RouteCount; ++n)
        if (!records_[n].InUse) return n;
    return -1;
}

// The search includes `from` itself, so a caller goes through the routes of one start by passing
// the last result plus one.
int RIJWEGEN::FindNextRouteFromStart(int from, int element, bool elementIsSignal) const {
    for (int n = std::max(from, 0); n < RouteCount; ++n) {
        const RouteRecord& r = records_[n];
        if (r.Start == element && (r.StartIsKey == 0) == elementIsSignal) return n;
    }
    return -1;
}

// Finds the block in which the route ends and stores it with the direction of travel there.
// Without a goal block it returns -1 and leaves the record unchanged.
int RIJWEGEN::DeriveGoalBlock(RouteRecord& record) const {
    const RouteBlocksInterface& blocks = Blocks();
    const auto endsAtGoal = [&](int block, int direction) {
        return blocks.GetExitSignalForDirection(block, direction) == record.Goal;
    };
    int goalBlock = -1;
    if (record.GoalIsKey) {
        goalBlock = neighbours_.trackPlan ? neighbours_.trackPlan->FindBlockOfKey(record.Goal) : -1;
    } else {
        // For a signal as goal, this is the first block of the route that has it as exit signal in
        // either direction.
        for (const RouteBlockEntry& entry : record.Blocks) {
            if (entry.Block != -1 && (endsAtGoal(entry.Block, 0) || endsAtGoal(entry.Block, 1))) {
                goalBlock = entry.Block;
                break;
            }
        }
    }
    if (goalBlock == -1) return -1;
    // The direction configured for the block comes first, then the one in the route's own entry
    // for it, and last the one whose exit signal is the goal. A later source is asked only if the
    // earlier ones gave no running direction.
    int direction = blocks.GetConfiguredDirection(goalBlock);
    if (!IsRunningDirection(direction)) {
        const auto entry =
            std::find_if(record.Blocks.begin(), record.Blocks.end(),
                         [goalBlock](const RouteBlockEntry& e) { return e.Block == goalBlock; });
        if (entry != record.Blocks.end()) direction = entry->Direction;
    }
    if (!IsRunningDirection(direction)) {
        if (endsAtGoal(goalBlock, 0)) {
            direction = 0;
        } else if (endsAtGoal(goalBlock, 1)) {
            direction = 1;
        }
    }
    record.GoalBlock = static_cast<int16_t>(goalBlock);
    // Any other value leaves the stored goal direction as it was.
    if (InRange(direction, 0, 2)) record.GoalDirection = static_cast<uint8_t>(direction);
    return goalBlock;
}

bool RIJWEGEN::AllBlocksHaveCatenary(const RouteRecord* record) const {
    if (record == nullptr) return false;
    // Empty entries count as fulfilled, so a route without any blocks gives true, while a null
    // record gives false.
    return std::all_of(record->Blocks.begin(), record->Blocks.end(), [this](const auto& e) {
        return e.Block == -1 || Blocks().HasCatenary(e.Block);
    });
}

int RIJWEGEN::GetMarkingStatus(const RouteRecord* r) {
    return r && r->IsShunting() ? BRS_SHUNTING : BRS_TRAIN;
}

bool RIJWEGEN::HasRouteMemory() {
    const auto style = static_cast<PanelStyle>(Options.DefaultAppearance.Style);
    return style == PanelStyle::Domino || style == PanelStyle::Iltis || style == PanelStyle::Ebp;
}

// --- ActiveRoutes ---

std::vector<RouteRecord*> RIJWEGEN::SelectListed(const Selector& select, bool firstOnly) const {
    // Collects the matching nodes under the list lock, but the caller uses the pointers after it
    // is released. It must therefore hold an Operation if it goes on to use them, as Reset and
    // SetRemoteState do, so that retired nodes are not freed meanwhile.
    std::vector<RouteRecord*> picked;
    std::lock_guard list(routeListLock_);
    for (const RouteRecord& node : ActiveRoutes) {
        if (!select(node)) continue;
        // The list is const in this method; the cast gives callers that change routes a pointer
        // they can write through.
        picked.push_back(const_cast<RouteRecord*>(&node));
        if (firstOnly) break;
    }
    return picked;
}

// Uses just the fact that something was found and drops the pointer, so it needs no operation.
bool RIJWEGEN::AnyListed(const Selector& select) const {
    return !SelectListed(select, true).empty();
}

// Returns a copy, which stays valid after the list lock is released. A route still in
// ROUTE_THROWING is passed over here.
std::optional<RouteRecord> RIJWEGEN::FindActiveFromStart(int start, bool startIsKey) const {
    std::lock_guard list(routeListLock_);
    for (const RouteRecord& node : ActiveRoutes) {
        const bool active = node.State == ROUTE_STORED || node.State > ROUTE_THROWING;
        if (active && node.Start == start && (node.StartIsKey != 0) == startIsKey) return node;
    }
    return std::nullopt;
}

std::optional<RouteRecord> RIJWEGEN::FindActiveToGoal(int goal, bool goalIsKey) const {
    std::lock_guard list(routeListLock_);
    for (const RouteRecord& node : ActiveRoutes) {
        // A route that is merely stored does not count towards its goal, although
        // FindActiveFromStart does find it from its start.
        if (node.State > ROUTE_STORED && node.Goal == goal && (node.GoalIsKey != 0) == goalIsKey)
            return node;
    }
    return std::nullopt;
}

bool RIJWEGEN::FindActiveByOverlap(int signal) const {
    return AnyListed([signal](const RouteRecord& node) {
        return node.GoalSignal == signal && node.OverlapActive;
    });
}

// Compares the ends and not the address, so a record of the table can be passed although the list
// holds copies.
bool RIJWEGEN::IsRouteSignalled(const RouteRecord* record) const {
    if (record == nullptr) return false;
    return AnyListed([record](const RouteRecord& node) {
        return node.SameEnds(*record) && node.State == ROUTE_IN_SERVICE;
    });
}

// Sets all listed routes with the same ends. Switching off marks them ROUTE_FREE but leaves them
// in the list.
void RIJWEGEN::SetRemoteState(const RouteRecord* record, bool on) {
    if (record == nullptr) return;
    Operation operation(*this);
    for (RouteRecord* node :
         SelectListed([record](const RouteRecord& n) { return n.SameEnds(*record); }, false))
        node->State = on ? ROUTE_IN_SERVICE : ROUTE_FREE;
}

std::vector<RouteRecord> RIJWEGEN::ActiveRoutesSnapshot() const {
    std::lock_guard list(routeListLock_);
    return {ActiveRoutes.begin(), ActiveRoutes.end()};
}

size_t RIJWEGEN::ActiveCount() const {
    std::lock_guard list(routeListLock_);
    return ActiveRoutes.Size();
}

bool RIJWEGEN::IsListed(const RouteRecord* route) const {
    std::lock_guard list(routeListLock_);
    return ActiveRoutes.Contains(route);
}

// Adds a copy of the route, so later changes to the argument have no effect on the list. The
// result is null when memory ran out.
RouteRecord* RIJWEGEN::AppendActive(const RouteRecord& route) {
    RouteRecord* appended = nullptr;
    {
        std::lock_guard list(routeListLock_);
        appended = ActiveRoutes.Append(route);
    }
    // Called after the list lock is released, so that the woken automation does not have to wait
    // for it.
    WakeAutomation(WakeSource::RouteRequest);
    return appended;
}

// --- Texts ---

std::string RIJWEGEN::RouteText(const RouteRecord* route) const {
    // Keys are shown by number, counted from 1, and signals by the label that the display option
    // selects.
    if (route == nullptr) return "(null)";
    const int display = Options.DefaultAppearance.TurnoutNumberDisplay;
    const auto end = [&](const char* key, const char* signal, int n, bool isKey) {
        return isKey ? key + std::to_string(n + 1) : signal + turnouts_.GetLabelText(display, n);
    };
    return end("von Taste ", "von Signal ", route->Start, route->StartIsKey) +
           end(" nach Taste ", " nach Signal ", route->Goal, route->GoalIsKey);
}

// A start at key 4 and a goal at signal 11 give "T:5 -> S:12", as stored numbers count from 0 and
// shown ones from 1.
std::string RIJWEGEN::ShortRouteText(const RouteRecord* record) {
    if (record == nullptr) return "ERR";
    if (!record->InUse) return "---";
    const auto end = [](int n, bool isKey) {
        return (isKey ? "T:" : "S:") + std::to_string(n + 1);
    };
    return end(record->Start, record->StartIsKey) + " -> " + end(record->Goal, record->GoalIsKey);
}

// --- Maintenance ---

bool RIJWEGEN::ReleasesBySensor(const RouteRecord& r) {
    return r.InUse && r.ReleaseMode == RELEASE_BY_SENSOR && r.ReleaseParameter != -1;
}

void RIJWEGEN::RenumberSensors(int first, int count, bool inserted) {
    // The plain lock is enough here, since nothing is retired or queued for redrawing.
    const std::lock_guard lock(routeSetLock_);
    const int used = std::clamp<int>(usedCount_, 0, RouteCount);
    for (int n = 0; n < used; ++n) {
        RouteRecord& r = records_[n];
        if (!ReleasesBySensor(r)) continue;
        // A sensor n starts macro n, and the macros move with the sensors.
        RenumberSensor(r.ReleaseParameter, first, count, inserted);
        RenumberSensor(r.Macro, first, count, inserted);
    }
}

void RIJWEGEN::ListSensorReferences(std::vector<SensorReference>& references) const {
    const int used = std::clamp<int>(usedCount_, 0, RouteCount);
    for (int n = 0; n < used; ++n) {
        const RouteRecord& r = records_[n];
        if (!ReleasesBySensor(r)) continue;
        // The reference carries the sensor number as stored, while the route in its label is
        // counted from 1.
        references.push_back({"Fahrstrasse " + std::to_string(n + 1), r.ReleaseParameter});
    }
}

// Builds a list such as "Fahrstrassen: 3, 8" for records 2 and 7; if no route uses the element,
// just the heading comes back. `element` must be a real number, because -1 would match empty
// references.
std::string RIJWEGEN::ListRoutesUsing(int element, bool remove) {
    std::string text = "Fahrstrassen: ";
    bool first = true;
    for (int n = 0; n < RouteCount; ++n) {
        RouteRecord& r = records_[n];
        bool uses = false;
        // `counts` is false for an end that is a key: its number then belongs to the keys and may
        // equal a turnout number by chance.
        const auto check = [&](int16_t& reference, bool counts) {
            if (!counts || reference != element) return;
            uses = true;
            if (remove) reference = -1;
        };
        check(r.Start, !r.StartIsKey);
        check(r.Goal, !r.GoalIsKey);
        check(r.StartSignal, true);
        check(r.GoalSignal, true);
        if (!uses) {
            for (RouteTurnoutEntry& entry : r.Turnouts) {
                if (entry.Element != element) continue;
                uses = true;
                if (remove) entry.Element = -1;
                break;
            }
        }
        if (!uses) continue;
        if (!first) text += ", ";
        text += std::to_string(n + 1);
        first = false;
    }
    return text;
}
