#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/BlockNeighbours.h"
#include "model/BlockRouteStatus.h"
#include "model/LayoutNumbers.h"
#include "model/RelaxedAtomic.h"
#include "model/RouteNeighbours.h"
#include "model/SensorListeners.h"
#include "model/TrackPlan.h"
#include "model/TurnoutInterfaces.h"
#include "platform/Clock.h"
#include "platform/CriticalSection.h"
#include "platform/StagedRead.h"

class BinaryReader;
class BinaryWriter;
class WISSELS;

enum RouteState : uint8_t {
    ROUTE_FREE = 0,
    ROUTE_STORED = 1,  // waits in route memory, retried on every timer pass
    ROUTE_THROWING = 2,
    ROUTE_THROWN = 3,
    ROUTE_LOCKED_OCCUPIED = 4,
    ROUTE_LOCKED = 5,
    ROUTE_WAITING_OPERATOR = 6,
    ROUTE_SIGNAL_CLEARED = 7,
    ROUTE_IN_SERVICE = 8,
};

enum RouteResult : int {
    ROUTE_SET = 0,
    ROUTE_TURNOUT_CONFLICT = -1,
    ROUTE_TRACK_LOCKED = -2,  // also: no route between start and goal
    ROUTE_BLOCK_OCCUPIED = -3,
    ROUTE_WRONG_DIRECTION = -4,
    ROUTE_WITHOUT_OVERLAP = -5,
    ROUTE_IN_OTHER_ROUTE = -6,  // also: the route is not in use
    ROUTE_STORED_IN_MEMORY = -7,
    ROUTE_START_ACTIVE = -8,
};

enum RouteReleaseMode : uint8_t {
    RELEASE_NONE = 0,
    RELEASE_BY_SENSOR = 1,
    RELEASE_BLOCKS_FREE = 2,
    RELEASE_BLOCK_REACHED = 3,
    RELEASE_BY_TIME = 4,
};

enum RouteBlockRule : uint8_t {
    RULE_NOT_TESTED = 0,  // the start block; every block of a shunting route
    RULE_MUST_BE_FREE = 1,
    RULE_OVERLAP_BLOCK = 2,  // may be occupied; the route is then set without its overlap
};

struct RouteTurnoutEntry {
    int16_t Element = -1;
    uint8_t InPath = 0;   // "Weichen in Fahrstraße"
    uint8_t Overlap = 0;  // "D-Weg"; neither flag: flank protection
    uint8_t ReleaseLock = 0;
    uint8_t Position = 0;
    bool operator==(const RouteTurnoutEntry&) const = default;
};

struct RouteBlockEntry {
    int16_t Block = -1;
    uint8_t OccupancyRule = RULE_NOT_TESTED;
    uint8_t Mark = 0;
    uint8_t Direction = 2;
    bool operator==(const RouteBlockEntry&) const = default;
};

// One route definition ("Fahrstraße"), or a copy of one in a list. Starts and goals are a
// signal (0..999) or a key (0..255); -1 none. The run fields (state, overlap active, lock time)
// are read by any thread and written under the store's RouteSetLock.
struct RouteRecord {
    static constexpr int TurnoutEntryCount = 32;
    static constexpr int BlockEntryCount = 32;
    static constexpr size_t StatusTextSize = 82;
    static constexpr size_t ByteSize = 508;
    static constexpr int16_t NoSound = 0x7FFF;

    uint8_t InUse = 0;
    RelaxedAtomic<uint8_t> State = ROUTE_FREE;
    uint8_t Type = 0;  // 0 train route, 1 shunting route
    int16_t Start = -1;
    uint8_t StartIsKey = 0;
    int16_t Goal = -1;
    uint8_t GoalIsKey = 0;
    int16_t StartSignal = -1;
    uint8_t ReleaseMode = RELEASE_NONE;
    int16_t ReleaseParameter = -1;  // the sensor, the block or the seconds of the mode
    uint8_t ReducedAspect = 0;
    uint8_t SensorReleaseState = 0;  // released when the sensor reports the other state
    RelaxedAtomic<uint32_t> LockTime = 0;
    int16_t GoalSignal = -1;
    int16_t GoalBlock = -1;
    uint8_t HasOverlap = 0;
    RelaxedAtomic<uint8_t> OverlapActive = 0;
    uint8_t GoalDirection = 2;
    int16_t RouteSpeed = 40;  // km/h
    uint8_t Reserved34 = 0;
    int16_t Aspect = 0;  // the start signal's position for this route
    std::array<RouteTurnoutEntry, TurnoutEntryCount> Turnouts{};
    std::array<RouteBlockEntry, BlockEntryCount> Blocks{};
    int16_t Sound = NoSound;
    int16_t Macro = -1;
    // Windows-1252, zero-terminated, as in the run-state file.
    std::array<char, StatusTextSize> Status{};
    // Bit i: turnout entry i holds the route lock this route took, so that whichever release
    // comes first gives it back, and only once. Not among the 508 bytes; a restore derives it.
    uint32_t HeldLocks = 0;

    bool IsShunting() const { return Type == 1; }
    bool HoldsLock(int entry) const { return (HeldLocks >> entry) & 1u; }
    void SetHoldsLock(int entry, bool held) {
        HeldLocks = held ? HeldLocks | (1u << entry) : HeldLocks & ~(1u << entry);
    }
    bool HasStartSignal() const { return StartSignal != -1; }
    // The status text in UTF-8, and set from UTF-8 (cut to fit).
    std::string StatusText() const;
    void SetStatusText(const std::string& text);
    bool SameEnds(const RouteRecord& other) const {
        return Start == other.Start && StartIsKey == other.StartIsKey && Goal == other.Goal &&
               GoalIsKey == other.GoalIsKey;
    }

    // The 508 bytes of the run-state section.
    void Write(BinaryWriter& out) const;
    bool Read(BinaryReader& in);
};

// Every field to its default, state included.
void ClearRouteRecord(RouteRecord& record);

// A list of route copies: the routes that are stored or set, or the generated candidates.
// Nodes keep their address until they are removed. The owner's RouteListLock guards it.
class TRijweglijst {
  public:
    using Nodes = std::list<RouteRecord>;

    // A copy behind the last node; null when no memory is left.
    RouteRecord* Append(const RouteRecord& record);
    void DeleteAll() { nodes_.clear(); }
    // Every node now belongs to the caller.
    Nodes HandOver();
    bool Contains(const RouteRecord* node) const;
    // Moves the node to the end of `into`; false when it is not a node of this list.
    bool MoveTo(const RouteRecord* node, Nodes& into);
    void Replace(Nodes nodes) { nodes_ = std::move(nodes); }

    size_t Size() const { return nodes_.size(); }
    Nodes::iterator begin() { return nodes_.begin(); }
    Nodes::iterator end() { return nodes_.end(); }
    Nodes::const_iterator begin() const { return nodes_.begin(); }
    Nodes::const_iterator end() const { return nodes_.end(); }

  private:
    Nodes nodes_;
};

// Whether the check chain writes its refusal into the checked route's status text.
enum class RefusalText { Write, Skip };

// Where the check chain stopped: the element examined last, and the text of its refusal, to be
// formatted with the element's number + 1; no text while nothing refused.
struct RouteRefusal {
    int element = -1;
    const char* text = nullptr;
};

// The layout's 512 routes, numbered 0 to 511 and shown as 1 to 512, with the list of routes
// that are stored in route memory or set (ActiveRoutes).
//
// Threads: the GUI (operator, timers), the layout owner's worker (automatic trains, macros,
// blocks), the sensor and turnout dispatchers (release triggers) and network threads all
// reach the routes. Every change takes RouteSetLock; every walk or change of the lists takes
// RouteListLock inside it, and nothing outside the store is called while RouteListLock is
// held. A released node is unlinked before it is undone, so it is released exactly once, and
// it is freed only when the outermost operation ends. The store's own redraws are posted
// after RouteSetLock is left. Files, Clear and ResetUsedCount run while operation is stopped.
class RIJWEGEN : public TurnoutRouteStore,
                 public BlockRoutesInterface,
                 public SensorListener,
                 public SensorRenumbering {
  public:
    // Train and shunting keys a route may start or end at.
    static constexpr int PanelKeyCount = 256;
    static constexpr int LayoutFormat = 2;
    static constexpr int OldestLayoutVersion = 30;

    // `clock` is the layout owner's pass clock, the lock time of a route.
    explicit RIJWEGEN(WISSELS& turnouts, std::function<int64_t()> clock = MillisecondClock);
    ~RIJWEGEN() override;
    RIJWEGEN(const RIJWEGEN&) = delete;
    RIJWEGEN& operator=(const RIJWEGEN&) = delete;

    void SetNeighbours(const RouteNeighbours& neighbours) { neighbours_ = neighbours; }
    const RouteNeighbours& Neighbours() const { return neighbours_; }

    TCriticalSection& RouteSetLock() const { return routeSetLock_; }
    TCriticalSection& RouteListLock() const { return routeListLock_; }

    // --- Lifecycle ---
    void Clear();
    // Start of operation; `restore`: the run state was just read and its routes stay active.
    void Reset(bool restore);
    void ResetUsedCount() { usedCount_ = RouteCount; }
    int FetchFromServer() { return 0; }

    // --- Files. A value out of range refuses the section, and nothing of it is stored. ---
    // The layout section's step reads the turnouts of the same file: it runs after theirs.
    bool WriteLayoutSection(BinaryWriter& out) const;
    CommitStep StageLayoutSection(BinaryReader& in, int layoutVersion);
    bool ReadLayoutSection(BinaryReader& in, int layoutVersion) {
        return CommitStaged(StageLayoutSection(in, layoutVersion));
    }
    bool WriteRunState(BinaryWriter& out) const;
    CommitStep StageRunState(BinaryReader& in);
    bool ReadRunState(BinaryReader& in) { return CommitStaged(StageRunState(in)); }

    // --- The table ---
    RouteRecord* GetRoute(int n);
    const RouteRecord* GetRoute(int n) const;
    // Repeated requests between the same ends rotate through equal definitions.
    RouteRecord* FindRoute(int start, bool startIsKey, int goal, bool goalIsKey, bool shunting,
                           int* index = nullptr);
    int FindFreeRoute() const;
    // The editors' store: the definition of `edited` becomes route n under RouteSetLock; the
    // run fields (state, lock time, overlap, status text, held locks) stay. EDIT only.
    void StoreDefinition(int n, const RouteRecord& edited);
    int FindNextRouteFromStart(int from, int element, bool elementIsSignal) const;
    // Sets the goal block and direction of the record; the goal block or -1.
    int DeriveGoalBlock(RouteRecord& record) const;
    bool AllBlocksHaveCatenary(const RouteRecord* record) const;
    int GetUsedCount() const { return usedCount_; }

    static int GetStartSignal(const RouteRecord* r) { return r ? r->StartSignal : -1; }
    static int GetStartBlock(const RouteRecord* r) { return r ? r->Blocks[0].Block : -1; }
    static int GetGoalBlock(const RouteRecord* r) { return r ? r->GoalBlock : -1; }
    static int GetGoalDirection(const RouteRecord* r) { return r ? r->GoalDirection : 2; }
    static int GetGoalElement(const RouteRecord* r) { return r ? r->Goal : -1; }
    static bool GoalIsSignal(const RouteRecord* r) { return r && !r->GoalIsKey; }
    // 5 for a shunting route, 6 for a train route.
    static int GetMarkingStatus(const RouteRecord* r);
    // Panel styles "Integra Domino", "SBB Iltis" and "NMBS/SNCB EBP" store refused requests.
    static bool HasRouteMemory();

    // --- ActiveRoutes; copies, since a node may go as soon as the lock is left ---
    std::optional<RouteRecord> FindActiveFromStart(int start, bool startIsKey) const;
    std::optional<RouteRecord> FindActiveToGoal(int goal, bool goalIsKey) const;
    bool FindActiveByOverlap(int signal) const override;
    bool IsRouteSignalled(const RouteRecord* record) const;
    // Network client: mirrors the server's route event on the listed copy of the record.
    void SetRemoteState(const RouteRecord* record, bool on);
    std::vector<RouteRecord> ActiveRoutesSnapshot() const;
    size_t ActiveCount() const;

    // --- Texts ---
    std::string RouteText(const RouteRecord* route) const;
    static std::string ShortRouteText(const RouteRecord* record);

    // --- Maintenance ---
    void RenumberSensors(int first, int count, bool inserted) override;
    void ListSensorReferences(std::vector<SensorReference>& references) const override;
    std::string ListRoutesUsing(int element, bool remove);

    // --- Setting (RijwegZetten.cpp) ---
    // The operator's and the network's request; a RouteResult.
    int RequestRoute(int start, bool startIsKey, int goal, bool goalIsKey, bool shunting,
                     bool departOnClear, int mode, bool report) override;
    int SetRoute(RouteRecord* route, int start, bool startIsKey, bool departOnClear, int mode,
                 bool intoOccupied, bool mayStore, int* element = nullptr);
    // Sets or releases a table record or a listed node for the automatic callers; true when
    // the route was entered in ActiveRoutes, or released. With `mayStore` a route that cannot
    // be set now waits in route memory, where the panel style keeps one.
    bool StelRijwegInMetControle(RouteRecord* route, bool set, bool departOnClear, const char* tag,
                                 bool mayStore = false);
    // Table record n; the macros, the timetable and the shadow stations let a refused route
    // wait in route memory (`mayStore`), so that it is set once its path is free.
    bool SetRouteByIndex(int n, bool set, bool departOnClear, const char* tag,
                         bool mayStore = false);
    // For the shadow stations, which let a refused route wait in route memory.
    bool SetRouteBetweenSignals(int start, bool startIsKey, int goal, bool goalIsKey, bool shunting,
                                const char* tag);
    bool StelRijwegInNaarBezetSpoor(int signal);
    bool StelInMetBlockumgehung(int key);
    void ReleaseOverlap(int signal);
    // The check chain; a RouteResult. `element` names where it stopped. A refusal is written
    // into the route's status text unless the route is a copy that is neither shown nor stored
    // (`RefusalText::Skip`), which spares the formatting.
    int CheckRoute(RouteRecord& route, bool mayStore, bool noClaim, int* element = nullptr,
                   RefusalText text = RefusalText::Write);
    // Commands and locks every element. A flank or overlap turnout that refuses is left out;
    // when a path entry or a flank-protection signal refuses, the locks taken are given back
    // and the state stays as it was. True when the route is thrown (state 3).
    bool ThrowTurnouts(RouteRecord& route, int* refused = nullptr);
    bool LockRoute(RouteRecord& route, bool intoOccupied, bool bypass);
    void MarkBlocks(const RouteRecord& route, int status);
    void MarkTurnouts(const RouteRecord& route, int status);

    // --- Release and timers (RijwegVrijgave.cpp) ---
    // Every second clock tick in GO: release by time, then retry and advance.
    void Tick(int64_t now);
    // Every clock tick in GO.
    void BlinkStoredRoutes();
    void InstellenOpTijd();
    bool AdvanceRoute(RouteRecord& route);
    void ReleaseRoute(RouteRecord& route, bool clearTrainNumbers);
    int ReleaseByKey(int start, bool startIsKey, int goal, bool goalIsKey, int mode);
    int ReleaseToGoal(int goal, bool goalIsKey) {
        return ReleaseByKey(-1, false, goal, goalIsKey, 2);
    }
    void ReleaseBySensor(int sensor, bool on);
    void ReleaseByBlock(int block, int kind) override;
    void OnTurnoutMoved(int turnout, int kind, int position) override;
    void ReleaseByTime(int64_t now);
    void CancelStoredRoute(int goal);
    void UpdateDistantSignals(int signal) override;

    // --- Search on the track plan (RijwegZoeken.cpp) ---
    // A search holds RouteSetLock throughout, so that the candidate list only ever holds the
    // ways of one search, and hands them over when it ends.
    static constexpr int PathCapacity = 64;
    // Every route the track plan offers from the signal or key, in the order found. Without
    // `force` only a main signal is searched; `force` also selects shunting routes.
    TRijweglijst::Nodes GenerateRoutes(int element, bool elementIsSignal, bool force);
    // A copy of the first route the track plan offers from the start to the goal, not in use
    // when there is none; only a main signal starts a train route.
    RouteRecord MakeDynamicRoute(int start, bool startIsKey, int goal, bool goalIsKey,
                                 bool shunting);
    // A traced way as a candidate behind the last one; a way with more blocks or turnouts
    // than a record holds is logged and dropped.
    void AddCandidateFromPath(std::span<const RoutePathElement> path, bool shunting);

    // The block store's and the sensor store's view.
    bool GetRoute(int r, int& startSignal, int& startBlock) const override;
    void OnSensorChanged(int sensor, bool on) override { ReleaseBySensor(sensor, on); }

  private:
    // One change of the store: holds RouteSetLock; the outermost one frees the released
    // nodes and posts the redraws once the lock is left.
    class Operation {
      public:
        explicit Operation(RIJWEGEN& routes);
        ~Operation();
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;

      private:
        RIJWEGEN& routes_;
    };

    struct Redraw {
        enum Kind : uint8_t { Turnout, Block, Key } kind;
        int number;
        int painterFlags;
    };
    using Selector = std::function<bool(const RouteRecord&)>;

    static bool ValidRoute(int n) { return n >= 0 && n < RouteCount; }
    RouteBlocksInterface& Blocks() const;
    bool IsListed(const RouteRecord* route) const;
    RouteRecord* AppendActive(const RouteRecord& route);
    // The listed nodes that `select` picks, in list order; picked under RouteListLock.
    std::vector<RouteRecord*> SelectListed(const Selector& select, bool firstOnly) const;
    // Unlinks the picked nodes, releases each and logs it with `logLine`.
    void ReleaseSelected(const Selector& select, bool firstOnly, bool clearTrainNumbers,
                         const std::function<void(const RouteRecord&)>& logLine);
    bool AnyListed(const Selector& select) const;
    void Defer(Redraw redraw) { redraws_.push_back(redraw); }
    void RedrawEnd(int element, bool isKey, int painterFlags);
    void DropStartSignal(const RouteRecord& route, bool atOnce);
    // Whether the entry holds a route lock while the route is set.
    bool TakesRouteLock(const RouteTurnoutEntry& entry, bool overlapActive) const;
    // Gives back the route lock that turnout entry i holds, if it holds one.
    void GiveBackLock(RouteRecord& route, int i);
    // An overlap element may also serve another route; its mark goes with its last lock.
    void ClearOverlapMark(int n);
    static bool ValidRecord(const RouteRecord& record);
    static bool ReadLayoutRecord(BinaryReader& in, int version, RouteRecord& record);
    // Files before slip positions were numbered as today keep 2 and 3 of a slip swapped.
    void SwapOldSlipPositions(RouteRecord& record) const;

    // The check chain's steps (RijwegZetten.cpp); each names the element it examines and, when
    // it refuses, the refusal's text.
    int RunChecks(RouteRecord& route, bool mayStore, bool noClaim, RouteRefusal& refusal);
    int CheckTurnouts(RouteRecord& route, int pass, RouteRefusal& refusal);
    int CheckBlocksFree(RouteRecord& route, RouteRefusal& refusal);
    int CheckOccupied(RouteRecord& route, RouteRefusal& refusal);
    bool CheckLockedBlocks(RouteRecord& route, RouteRefusal& refusal);
    bool CheckDirections(RouteRecord& route, bool noClaim, RouteRefusal& refusal);
    // A route that is not a listed node starts a set attempt from state 0.
    void BeginAttempt(RouteRecord& route);
    // Enters the route in ActiveRoutes as waiting in route memory, its elements marked.
    void StoreInMemory(RouteRecord& route);

    // The search's steps (RijwegZoeken.cpp).
    // The table's definition; else, with dynamic routes on, one made into `dynamic`; null when
    // there is neither.
    RouteRecord* FindOrMakeRoute(int start, bool startIsKey, int goal, bool goalIsKey,
                                 bool shunting, RouteRecord& dynamic);
    // Traces from the start's cell into the candidate list; the tracer's TRACE_ answer.
    int TraceCandidates(int start, bool startIsKey, int goal, bool goalIsSignal, bool shunting);

    WISSELS& turnouts_;
    std::function<int64_t()> clock_;
    RouteNeighbours neighbours_;

    std::vector<RouteRecord> records_;
    TRijweglijst CandidateRoutes;
    TRijweglijst ActiveRoutes;
    int16_t usedCount_ = RouteCount;
    int16_t lastFound_ = 0;
    // A route whose release waits for a sensor: the one sensor number a route holds.
    static bool ReleasesBySensor(const RouteRecord& r);
    mutable TCriticalSection routeSetLock_;
    mutable TCriticalSection routeListLock_;

    // Under RouteSetLock.
    int depth_ = 0;
    TRijweglijst::Nodes retired_;
    std::vector<Redraw> redraws_;
    std::atomic<uint8_t> blinkPhase_{0};
};
