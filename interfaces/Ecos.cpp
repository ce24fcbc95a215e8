/*
 * Talks to the command station in text lines over one TCP connection: a caller's command goes out
 * through Exchange, which blocks until a reader thread has matched every reply or the wait runs
 * out. The reader cuts the stream into blocks; replies wake the waiting caller, while events
 * update the lists and go on to the owner as reports. The lists are guarded by listMutex_, the
 * reply state by replyMutex_, and commandMutex_ lets one command run at a time. Connect has to
 * succeed before InitStation, which fills the lists that the loco commands index by position and
 * asks the station for events.
 */
#include "interfaces/Ecos.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "interfaces/Interface.h"
#include "interfaces/StationTypes.h"
#include "model/Blok.h"
#include "model/Opties.h"
#include "model/Wissel.h"
#include "model/Log.h"
#include "operation/Lok.h"
#include "platform/Cp1252.h"

// The destructor takes a driver out of here only if it is still the one entered, so a successor
// stays in place.
std::atomic<TEcos*> EcosDriver{nullptr};
std::atomic<uint16_t> EcosStationPort{TEcos::DefaultPort};

namespace {

constexpr int ReadBufferSize = 1024;
// The longest the reader sleeps before it looks at stopping_ again.
constexpr int ReaderWakeMs = 200;
constexpr int FirstAccessoryId = 20000;
constexpr int LastAccessoryId = 29999;
// Long lists are fetched in slices: 23 accessories are asked for as nr[0, 9], nr[10, 19] and
// nr[20, 22].
constexpr int AccessorySlice = 10;
constexpr int LocoSlice = 5;
constexpr int LocoFunctionCount = 24;
// Bits 30 and 31 lie above the function bits, so one mask can carry functions, speed and direction
// together.
constexpr uint32_t SpeedBit = 0x40000000u;
constexpr uint32_t DirectionBit = 0x80000000u;
constexpr int SlowCommandMs = 10;

// The slot number keeps the events of several stations apart: slot 2 gives "Ecos2ReplyGet". A name
// longer than 47 characters would be cut.
std::string EventName(const char* format, int slot) {
    char name[48];
    std::snprintf(name, sizeof name, format, slot);
    return name;
}

// The station's texts hold what Windows-1252 holds, as the loco file does.
std::string StationText(std::string_view text, size_t maxLength) {
    // The cut is made in the one-byte form, so maxLength counts characters and cannot split a
    // UTF-8 sequence.
    std::string latin = Utf8ToCp1252(text);
    if (latin.size() > maxLength) latin.resize(maxLength);
    return Cp1252ToUtf8(latin);
}

// A command as its REPLY echoes it: without blanks and line ends.
std::string Normalized(std::string_view command) {
    // Blanks inside quoted names go as well. That does no harm, because the command sent and the
    // command echoed are both treated this way before they are compared.
    std::string text;
    for (const char c : command)
        if (c != ' ' && c != '\r' && c != '\n' && c != '\t') text += c;
    return text;
}

// Text without a leading number gives 0, and anything behind the digits is ignored, so callers
// can't tell a bad value from a real 0.
int IntValue(const std::string& text) {
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

}  // namespace

// The reply events must stand in the order of the Role values, since Exchange and OnReply use the
// role as the index.
TEcos::TEcos(StationReports& owner, Clock& clock, uint16_t port, DetectorReport detectorReport)
    : owner_(owner),
      clock_(clock),
      port_(port),
      detectorReport_(std::move(detectorReport)),
      replyEvents_{ClockedEvent(EventName("Ecos%dReplyGet", owner.Slot()), clock),
                   ClockedEvent(EventName("Ecos%dReplySet", owner.Slot()), clock),
                   ClockedEvent(EventName("Ecos%dReplyQueryObjects", owner.Slot()), clock),
                   ClockedEvent(EventName("Ecos%dReplyRequest", owner.Slot()), clock),
                   ClockedEvent(EventName("Ecos%dReplyRelease", owner.Slot()), clock),
                   ClockedEvent(EventName("Ecos%dReplyCreate", owner.Slot()), clock)},
      s88DataEvent_(EventName("Ecos%dS88Data", owner.Slot()), clock),
      locoEvent_(EventName("Ecos%dLokEvent", owner.Slot()), clock) {}

// The order matters: the flag and the cancel bring the reader out of its wait, the join makes sure
// it has finished, and only then is the socket closed under it.
TEcos::~TEcos() {
    stopping_ = true;
    tcp_.Cancel();
    if (reader_.joinable()) reader_.join();
    tcp_.Close();
    // A local copy is needed because compare_exchange_strong writes the value it found into its
    // first argument when the comparison fails.
    TEcos* self = this;
    EcosDriver.compare_exchange_strong(self, nullptr);
}

// --- Connection ---

int TEcos::Open(const StationConnection& connection) {
    // The station's own connection result is the error: 1 connected, 0 not.
    Connect(connection.Host);
    return connected_.load() ? 0 : ResultNotActive;
}

// Returns 1 for connected and 0 for not, the reverse of the other commands, where 0 is success.
// The lists are emptied first, so positions from an earlier connection no longer find an entry;
// InitStation fills them again.
int TEcos::Connect(const std::string& host) {
    {
        std::lock_guard lock(listMutex_);
        locos_.clear();
        accessories_.clear();
    }
    const int result = tcp_.Connect({host, port_}, ConnectWaitMs);
    // Set before the reader starts, because the reader clears it when the link ends. Set
    // afterwards, it could overwrite a very early disconnect with true.
    connected_ = result == 0;
    if (result == 0 && !reader_.joinable()) reader_ = std::thread([this] { Read(); });
    if (result != 0) Fail(ResultNotActive, "Nicht Aktiv");
    Logger.LogPrint(LOG_ECOS, "Open() -> %d", result == 0 ? 1 : 0);
    return result == 0 ? 1 : 0;
}

// Stores the text and hands the result back, so a caller can fail in one return statement. It
// takes replyMutex_, which the caller must not hold already.
int TEcos::Fail(int result, const char* text) {
    std::lock_guard lock(replyMutex_);
    errorText_ = text;
    return result;
}

std::string TEcos::GetErrorText() const {
    std::lock_guard lock(replyMutex_);
    return errorText_;
}

// Gives 0 only when the whole text went out. A partial or timed-out write counts as EIO, since
// half a command can't be answered.
int TEcos::Verzend(const std::string& text) {
    Logger.LogPrint(LOG_ECOS, "Verzend: %s", text.c_str());
    const IoResult written = tcp_.Write(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                        ReplyWaitMs);
    if (written.status == IoStatus::Done && written.count == text.size()) return 0;
    return written.status == IoStatus::Failed ? written.error : EIO;
}

// Must name the same role the caller passed to Exchange, or OnReply sets an event nobody waits for
// and the command times out.
TEcos::Role TEcos::RoleOf(std::string_view word) {
    if (word == "get") return GET;
    if (word == "set") return SET;
    if (word == "queryObjects") return QUERY;
    if (word == "request") return REQUEST;
    if (word == "release") return RELEASE;
    return CREATE;  // create and delete
}

// Sends one or more command lines of the same role and waits until all are answered. The result is
// 0, the station's own error code, a system error from the write, or the not-active or timeout
// result. Never call it with listMutex_ held or from the reader thread: the reader may need that
// lock for an event that comes before the reply, and the wait would run out.
int TEcos::Exchange(const std::string& text, Role role, std::vector<std::string>* body) {
    std::lock_guard command(commandMutex_);
    if (!connected_.load()) return Fail(ResultNotActive, "Nicht Aktiv");
    ClockedEvent& event = replyEvents_[role];
    {
        // The expected lines are entered before anything is sent, because the reader may see the
        // reply before Verzend returns. "set(1000, dir[0])\n" is kept as "set(1000,dir[0])".
        std::lock_guard lock(replyMutex_);
        awaited_.clear();
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::string line = Normalized(std::string_view(text).substr(start, end - start));
            // A closing line end leaves no empty entry behind; such an entry would never be
            // answered.
            if (!line.empty()) awaited_.push_back(line);
            start = end + 1;
        }
        replyBody_.clear();
        replyResult_ = 0;
        replyText_.clear();
    }
    // Clears a signal left by a reply that came just after an earlier timeout. It has to happen
    // before the send, or it could wipe out the signal for this command.
    event.Reset();
    const int sent = Verzend(text);
    if (sent != 0) {
        std::lock_guard lock(replyMutex_);
        awaited_.clear();
        errorText_ = "Nicht Aktiv";
        return sent;
    }
    const bool answered = event.WaitFor(ReplyWaitMs);
    std::lock_guard lock(replyMutex_);
    if (!answered) {
        // With the list empty, a reply that still arrives matches nothing and is dropped instead
        // of being mixed into the next command.
        awaited_.clear();
        errorText_ = "Timeout";
        return ResultReadTimedOut;
    }
    // The lines of all the replies are handed over in order of arrival, also when the station
    // reported an error.
    if (body != nullptr) *body = replyBody_;
    errorText_ = replyText_;
    return replyResult_;
}

// --- Reading ---

void TEcos::Read() {
    // Lives outside the loop so that a block split over two reads can be put together from both.
    EcosBlockReader reader;
    uint8_t buffer[ReadBufferSize];
    while (!stopping_.load()) {
        const IoResult read = tcp_.Read(buffer, sizeof buffer, ReaderWakeMs);
        // A cancel comes from our own shutdown, so the connection is not reported as lost.
        if (read.status == IoStatus::Cancelled) return;
        if (read.status == IoStatus::Closed || read.status == IoStatus::Failed) {
            // From here on new commands fail at once as not active; one already waiting runs to
            // its timeout.
            connected_ = false;
            Logger.LogPrint(LOG_ECOS, "Ecos: Verbindung beendet (%d)", read.error);
            return;
        }
        // A read that merely timed out brings the loop round to test stopping_.
        if (read.status != IoStatus::Done) continue;
        std::vector<std::string> dropped;
        const std::vector<EcosBlock> blocks =
            reader.Feed(std::string_view(reinterpret_cast<const char*>(buffer), read.count), dropped);
        for (const std::string& piece : dropped)
            Logger.LogPrint(LOG_ECOS, "Ecos: verworfen: \"%s\"", piece.c_str());
        for (const EcosBlock& block : blocks) Dispatch(block);
    }
}

void TEcos::Dispatch(const EcosBlock& block) {
    Logger.LogPrint(LOG_ECOS, "VerwerkAntwoorden: \"%s\" (%zu Zeilen) END %d",
                    block.kind == EcosBlock::Kind::Reply ? block.command.c_str() : "EVENT",
                    block.lines.size(), block.result);
    if (block.kind == EcosBlock::Kind::Reply) {
        OnReply(block);
        return;
    }
    // The object number decides who handles an event: 1 is the station itself, 100 to 299 feedback
    // modules, 1000 to 1999 locos, and 20000 to 39999 accessories. Other numbers are ignored. The
    // handlers read the number of each line again, since it picks the entry.
    const int id = block.objectId;
    if (id == 1) OnBaseEvent(block.lines);
    else if (id >= 100 && id <= 299) OnFeedbackEvent(block.lines);
    else if (id >= 1000 && id <= 1999) OnLocoEvent(block.lines);
    else if (id >= FirstAccessoryId && id <= 39999) OnAccessoryEvent(block.lines);
}

// A REPLY counts only for the command waiting for it; a late one finds nobody.
void TEcos::OnReply(const EcosBlock& block) {
    std::lock_guard lock(replyMutex_);
    const auto awaited = std::find(awaited_.begin(), awaited_.end(), Normalized(block.command));
    if (awaited == awaited_.end()) {
        Logger.LogPrint(LOG_ECOS, "Ecos: REPLY ohne Befehl verworfen: %s", block.command.c_str());
        return;
    }
    // One reply removes one entry, so two identical lines in a command need two replies.
    awaited_.erase(awaited);
    replyBody_.insert(replyBody_.end(), block.lines.begin(), block.lines.end());
    // The first error stays: results 0, 25 and 0 for three lines give 25 with its text, and later
    // successes don't hide it.
    if (replyResult_ == 0) {
        replyResult_ = block.result;
        replyText_ = block.errorText;
    }
    // The caller is woken by the last outstanding reply, not the first, so the body and result are
    // complete when it reads them.
    if (awaited_.empty()) replyEvents_[RoleOf(block.word)].Set();
}

void TEcos::OnBaseEvent(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        int id = 0;
        std::string status;
        if (!LeadingObjectId(line, id) || id != 1 || !FindAttribute(line, "status", status)) continue;
        // GO becomes 1 and SHUTDOWN 99; any other status counts as stopped.
        const int value = status == "GO" ? 1 : status == "SHUTDOWN" ? 99 : 0;
        stationStatus_ = value;
        owner_.PostStatusEvent(static_cast<int16_t>(value));
    }
}

// Takes lines from events on the reader thread and from polled replies on the caller's thread, so
// both go the same way. Sensor bits are written under the lock; detections are gathered and
// reported after it is released, so the receiver's own work and locks stay outside listMutex_.
void TEcos::OnFeedbackEvent(const std::vector<std::string>& lines) {
    struct Detection {
        int sensor, address;
    };
    std::vector<Detection> detections;
    int stateLines = 0;
    const bool reportsOn = owner_.SensorReportsOn();
    {
        std::lock_guard lock(listMutex_);
        for (const std::string& line : lines) {
            int id = 0;
            if (!LeadingObjectId(line, id) || id < 100) continue;
            // RailCom modules are numbered on from the plain ones. With modules 100 to 102
            // present, firstRailComModule_ is 103, and object 200 becomes 200 + 103 - 300 = 3,
            // right behind modules 0 to 2.
            const int module = id < 200 ? id - 100 : id + firstRailComModule_ - 300;
            std::string value;
            uint32_t state = 0;
            if (FindAttribute(line, "state", value) && ParseHexValue(value, state)) {
                const uint16_t bits = Reverse16(static_cast<uint16_t>(state));
                const int at = module * 2;
                // A module fills two bytes, module 3 the bytes 6 and 7. Both must fit: with a
                // byteCount_ of 7 the module is left out altogether.
                if (reportsOn && bytes_ != nullptr && at >= 0 && at + 2 <= byteCount_) {
                    bytes_[at] = static_cast<uint8_t>(bits >> 8);
                    bytes_[at + 1] = static_cast<uint8_t>(bits);
                }
                ++stateLines;
            } else if (FindAttribute(line, "railcom", value) && id >= 200) {
                const std::vector<std::string> values = SplitValues(value);
                // The first value is the place within the module and the second the loco address;
                // a shorter answer names no loco.
                if (values.size() < 3) continue;
                const int address = IntValue(values[1]);
                // A negative address is passed over. Otherwise module 3, place 5 and a
                // firstSensor_ of 0 report sensor 3 * 16 + 5 = 53.
                if (address >= 0)
                    detections.push_back({module * 16 + IntValue(values[0]) + firstSensor_, address});
            }
        }
    }
    for (const Detection& detection : detections) {
        // A report function given to the constructor takes the place of the block store, so a
        // detection goes to one of them, not both.
        if (detectorReport_) {
            detectorReport_(detection.sensor, detection.address, "Ecos RailCom");
        } else if (TBLOKKEN* blocks = StoresOfStations.blocks.load(); blocks != nullptr) {
            blocks->ReportDetectorLoco(detection.sensor, detection.address, "Ecos RailCom");
        }
    }
    // One notice covers all the state lines of the call.
    if (stateLines > 0 && reportsOn) owner_.PostSensorDataChanged();
}

void TEcos::OnLocoEvent(const std::vector<std::string>& lines) {
    struct Report {
        int16_t loco, speed;
        int32_t functions;
        int16_t direction;
        int32_t mask;
    };
    // Values and mask build up over the lines of a block, and each line taken in adds a report of
    // everything so far. Lines speed[40] and func[0, 1] give first speed 40, then speed 40
    // together with function 0, the mask telling which fields count.
    std::vector<Report> reports;
    int speed = 0;
    int32_t functions = 0;
    int direction = 0;
    uint32_t mask = 0;
    {
        std::lock_guard lock(listMutex_);
        const int64_t now = clock_.Now();
        for (const std::string& line : lines) {
            int id = 0;
            if (!LeadingObjectId(line, id)) continue;
            const auto entry = std::find_if(locos_.begin(), locos_.end(),
                                            [&](const EcosLocoEntry& e) { return e.ObjectId == id; });
            // Events for locos that the last QueryLocos did not list are dropped.
            if (entry == locos_.end()) continue;
            // Our own command coming back; a loco we never commanded has no such time.
            if (entry->LastCommandTime != 0 && entry->LastCommandTime + OwnCommandEchoMs >= now) continue;
            std::string value;
            if (FindAttribute(line, "speed", value)) {
                speed = IntValue(value);
                mask |= SpeedBit;
            } else if (FindAttribute(line, "speedstep", value)) {
                mask |= SpeedBit;
            } else if (FindAttribute(line, "func", value)) {
                const std::vector<std::string> values = SplitValues(value);
                if (values.size() < 2) continue;
                const int n = IntValue(values[0]);
                // The limit keeps the shifts valid and the function bits clear of bits 30 and 31,
                // which mean speed and direction.
                if (n < 0 || n > 27) continue;
                if (IntValue(values[1]) != 0) functions |= 1 << n;
                else functions &= ~(1 << n);
                mask |= 1u << n;
            } else if (FindAttribute(line, "dir", value)) {
                // The station's direction is the reverse of ours: dir 1 is direction 0. zetLok
                // turns it round the same way when sending.
                direction = IntValue(value) == 1 ? 0 : 1;
                mask |= DirectionBit;
            } else if (FindAttribute(line, "msg", value)) {
                // Nothing is reported, but the next zetLok for this loco will ask for control
                // again before it sends.
                if (value == "CONTROL_LOST") entry->UnderControl = false;
                continue;
            } else {
                continue;
            }
            reports.push_back({entry->Loco, static_cast<int16_t>(speed), functions,
                               static_cast<int16_t>(direction), static_cast<int32_t>(mask)});
        }
    }
    // Posted after the lock is released, so the owner's code doesn't run inside it.
    for (const Report& r : reports)
        owner_.PostLocoEvent(-1, r.loco, r.speed, r.functions, r.direction, r.mask, 127);
}

void TEcos::OnAccessoryEvent(const std::vector<std::string>& lines) {
    struct Report {
        int16_t id, state;
        uint8_t inPosition;
    };
    std::vector<Report> reports;
    {
        std::lock_guard lock(listMutex_);
        for (const std::string& line : lines) {
            int id = 0;
            if (!LeadingObjectId(line, id)) continue;
            // The last accessory found is tried first, which saves the search when consecutive
            // lines name the same object. The index is checked against the size because the list
            // may have been emptied since.
            if (cachedAccessory_ < 0 || cachedAccessory_ >= static_cast<int>(accessories_.size()) ||
                accessories_[static_cast<size_t>(cachedAccessory_)].ObjectId != id) {
                const auto found = std::find_if(accessories_.begin(), accessories_.end(),
                                                [&](const EcosAccessoryEntry& e) { return e.ObjectId == id; });
                if (found == accessories_.end()) continue;
                cachedAccessory_ = static_cast<int>(found - accessories_.begin());
            }
            EcosAccessoryEntry& entry = accessories_[static_cast<size_t>(cachedAccessory_)];
            std::string value;
            if (FindAttribute(line, "state", value)) {
                entry.State = static_cast<int16_t>(IntValue(value));
                // While a turnout is still moving, its new state is only stored. After
                // position[wrong], a state[1] gives no report; the position[ok] that follows then
                // reports state 1 as in position.
                if (entry.InPosition) reports.push_back({entry.ObjectId, entry.State, 1});
            } else if (FindAttribute(line, "position", value)) {
                if (value != "wrong" && value != "ok") continue;
                entry.InPosition = value == "ok";
                reports.push_back({entry.ObjectId, entry.State, uint8_t(entry.InPosition ? 1 : 0)});
            }
        }
    }
    for (const Report& r : reports) owner_.PostTurnoutEvent(-1, r.id, r.state, r.inPosition);
}

// --- Start-up and lists ---

int TEcos::RequestView(int objectId) {
    // The view is what makes the station send events for the object; without it, changes made
    // elsewhere would go unnoticed.
    return Exchange("request(" + std::to_string(objectId) + ", view)", REQUEST);
}

// On failure count is left as it was. A size above the capacity is cut to it, which also bounds
// the queries that follow.
int TEcos::ReadSize(int objectId, int capacity, int& count) {
    std::vector<std::string> body;
    const int result = Exchange("get(" + std::to_string(objectId) + ", size)", GET, &body);
    if (result != 0) return result;
    std::string value;
    if (body.empty() || !FindAttribute(body.front(), "size", value))
        return Fail(ResultSyntax, "Syntax");
    count = std::clamp(IntValue(value), 0, capacity);
    return 0;
}

// Builds the list aside and swaps it in at the end, so the reader never sees it half filled and no
// lock is held during the exchanges. If a slice fails, the loop ends and the entries read so far
// become the list.
int TEcos::QueryAccessories() {
    int count = 0;
    int result = ReadSize(11, AccessoryCapacity, count);
    std::vector<EcosAccessoryEntry> list;
    for (int first = 0; result == 0 && first < count; first += AccessorySlice) {
        // The range in the query includes its last number, hence the minus one.
        const int last = std::min(first + AccessorySlice, count) - 1;
        std::vector<std::string> body;
        result = Exchange("queryObjects(11, nr[" + std::to_string(first) + ", " + std::to_string(last) +
                              "], addr, name1, name2, name3)",
                          QUERY, &body);
        for (const std::string& line : body) {
            EcosAccessoryEntry entry;
            int id = 0;
            std::string value;
            // Holds the list to the announced size even if the station sends more lines.
            if (static_cast<int>(list.size()) >= count || !LeadingObjectId(line, id)) continue;
            entry.ObjectId = static_cast<int16_t>(id);
            if (FindAttribute(line, "addr", value)) entry.Address = static_cast<int16_t>(IntValue(value));
            if (FindAttribute(line, "name1", value)) entry.Name1 = StationText(Unquote(value), 24);
            if (FindAttribute(line, "name2", value)) entry.Name2 = StationText(Unquote(value), 24);
            if (FindAttribute(line, "name3", value)) entry.Name3 = StationText(Unquote(value), 25);
            list.push_back(std::move(entry));
        }
    }
    std::lock_guard lock(listMutex_);
    accessories_ = std::move(list);
    // The old index pointed into the list just replaced.
    cachedAccessory_ = -1;
    return result;
}

// Works in slices as QueryAccessories does. The order of the answers fixes the positions that the
// other loco methods take, so a position held by a caller may name another loco after a new query.
int TEcos::QueryLocos() {
    int count = 0;
    int result = ReadSize(10, LocoCapacity, count);
    std::vector<EcosLocoEntry> list;
    for (int first = 0; result == 0 && first < count; first += LocoSlice) {
        const int last = std::min(first + LocoSlice, count) - 1;
        std::vector<std::string> body;
        result = Exchange("queryObjects(10, nr[" + std::to_string(first) + ", " + std::to_string(last) +
                              "], addr, protocol, name)",
                          QUERY, &body);
        for (const std::string& line : body) {
            EcosLocoEntry entry;
            int id = 0;
            std::string value;
            if (static_cast<int>(list.size()) >= count || !LeadingObjectId(line, id)) continue;
            entry.ObjectId = static_cast<int16_t>(id);
            if (FindAttribute(line, "addr", value)) entry.Address = static_cast<int16_t>(IntValue(value));
            if (FindAttribute(line, "protocol", value)) entry.Protocol = StationText(value, 9);
            if (FindAttribute(line, "name", value)) entry.Name = StationText(Unquote(value), MaxNameLength);
            list.push_back(std::move(entry));
        }
    }
    std::lock_guard lock(listMutex_);
    locos_ = std::move(list);
    return result;
}

int TEcos::QueryFeedbackModules() {
    int count = 0;
    int result = ReadSize(26, ModuleCapacity, count);
    std::vector<std::string> body;
    if (result == 0) result = Exchange("queryObjects(26, ports)", QUERY, &body);
    std::vector<EcosFeedbackModule> list;
    int firstRailCom = 100;
    for (const std::string& line : body) {
        int id = 0;
        std::string value;
        // The first line without a port count ends the list, whereas a line with an unusable
        // number is merely skipped.
        if (!FindAttribute(line, "ports", value)) break;
        if (!LeadingObjectId(line, id) || id <= 99 || static_cast<int>(list.size()) >= ModuleCapacity) continue;
        list.push_back({static_cast<int16_t>(id), static_cast<int16_t>(IntValue(value))});
        // Ends one above the highest plain module: 100 to 102 give 103. Without plain modules it
        // stays 100, and object 200 becomes module 0.
        if (id < 200 && id >= firstRailCom) firstRailCom = id + 1;
    }
    std::lock_guard lock(listMutex_);
    modules_ = std::move(list);
    firstRailComModule_ = firstRailCom;
    return result;
}

int TEcos::Init(const FeedbackBusSetup& bus) {
    // Eight contacts to a byte: a first byte of 4 makes the first sensor 32.
    return InitStation(bus.Bytes, bus.ByteCount, bus.FirstByte * 8, bus.QueryBeforeGo);
}

// Runs the start-up in steps, each begun only while the result is still 0. Null bytes means that
// no feedback is wanted, and the module list is then left empty.
int TEcos::InitStation(std::atomic<uint8_t>* bytes, int byteCount, int firstSensor, bool statePoll) {
    {
        // The buffer must be in place before a view is requested, because events can arrive as
        // soon as one is granted.
        std::lock_guard lock(listMutex_);
        bytes_ = bytes;
        byteCount_ = bytes != nullptr ? byteCount : 0;
        firstSensor_ = firstSensor;
    }
    int result = RequestView(1);
    const StationSlot& slot = Options.Slots[static_cast<size_t>(std::clamp(owner_.Slot(), 0, StationSlotCount - 1))];
    if (result == 0 && slot.EcosExtraCommand != 0) {
        result = QueryAccessories();
        std::vector<AccessoryObjectId> ids;
        {
            // The numbers are copied out because RequestView must run without the lock, which the
            // reader needs to handle events.
            std::lock_guard lock(listMutex_);
            for (const EcosAccessoryEntry& entry : accessories_) ids.push_back({entry.ObjectId, entry.Address});
        }
        if (WISSELS* turnouts = StoresOfStations.turnouts.load(); result == 0 && turnouts != nullptr)
            turnouts->AssignAccessoryIds(ids);
        for (const AccessoryObjectId& id : ids)
            if (result == 0 && id.ObjectId >= FirstAccessoryId && id.ObjectId <= LastAccessoryId)
                result = RequestView(id.ObjectId);
    }
    if (result == 0) result = QueryLocos();
    std::vector<int> viewed;
    if (result == 0) {
        // The lock stays held while the locos are linked, so the list can't change between
        // building the names and storing the results by index. LinkStationLocoList must therefore
        // not call back into a method here that takes listMutex_.
        std::lock_guard lock(listMutex_);
        std::vector<StationLocoEntry> names;
        for (const EcosLocoEntry& entry : locos_) names.push_back({entry.Name, -1});
        if (TLoks* locos = StoresOfStations.locos.load(); locos != nullptr) locos->LinkStationLocoList(names);
        for (size_t i = 0; i < locos_.size(); ++i) {
            locos_[i].Loco = names[i].Loco >= 0 ? static_cast<int16_t>(names[i].Loco) : EcosLocoEntry::NoLoco;
            // Zero means never commanded, so the first events are not mistaken for echoes of our
            // own commands.
            locos_[i].LastCommandTime = 0;
            if (locos_[i].Loco != EcosLocoEntry::NoLoco) viewed.push_back(locos_[i].ObjectId);
        }
    }
    // Only locos that were linked to one of the program's are watched, and the requests wait until
    // the lock is released.
    for (const int id : viewed)
        if (result == 0) result = RequestView(id);
    if (result == 0 && bytes != nullptr) result = QueryFeedbackModules();
    if (bytes == nullptr) {
        std::lock_guard lock(listMutex_);
        modules_.clear();
    }
    std::vector<EcosFeedbackModule> modules;
    {
        std::lock_guard lock(listMutex_);
        modules = modules_;
    }
    for (const EcosFeedbackModule& module : modules)
        if (result == 0) result = RequestView(module.ObjectId);
    // Fetches the present state, since events tell only of changes. A module that fails here is
    // passed over and does not spoil the result.
    if (result == 0 && statePoll) {
        for (const EcosFeedbackModule& module : modules) {
            std::vector<std::string> body;
            if (Exchange("get(" + std::to_string(module.ObjectId) + ", state)", GET, &body) == 0)
                OnFeedbackEvent(body);
        }
    }
    Logger.LogPrint(LOG_ECOS, "Init() -> %ld", static_cast<long>(result));
    return result;
}

// --- Commands ---

int TEcos::SendStop() {
    return Exchange("set(1, stop)", SET);
}

int TEcos::SendGo() {
    return Exchange("set(1, go)", SET);
}

// Sends the parts named in the mask in a fixed order: control, direction, speed, functions. A
// failure ends the sequence. A position outside the list, or an entry without an object number,
// returns 0 and sends nothing.
int TEcos::zetLok(int position, int decoderType, int speedStep, bool directionFlag,
                  int32_t functionBits, uint32_t mask) {
    int objectId = 0;
    bool underControl = false;
    int loco = 0;
    const int64_t start = clock_.Now();
    {
        std::lock_guard lock(listMutex_);
        if (position < 0 || position >= static_cast<int>(locos_.size())) return 0;
        EcosLocoEntry& entry = locos_[static_cast<size_t>(position)];
        objectId = entry.ObjectId;
        underControl = entry.UnderControl;
        loco = entry.Loco;
        if (objectId == 0) return 0;
        // Fail takes replyMutex_ while listMutex_ is held here. Code that holds replyMutex_ must
        // not take listMutex_, or the two could block each other.
        if (!connected_.load()) return Fail(ResultNotActive, "Nicht Aktiv");
        // Stamped before sending, so that OnLocoEvent already recognises an echo arriving during
        // the exchange.
        entry.LastCommandTime = start;
    }
    const std::string id = std::to_string(objectId);
    int result = 0;
    if (!underControl) {
        // Force takes the loco over even when another controller holds it.
        result = Exchange("request(" + id + ", control, force)\n", REQUEST);
        underControl = result == 0;
    }
    if (result == 0 && (mask & DirectionBit))
        result = Exchange("set(" + id + ", dir[" + (directionFlag ? "0" : "1") + "])\n", SET);
    if (result == 0 && (mask & SpeedBit))
        result = Exchange("set(" + id + ", speed[" + std::to_string(EcosSpeed(decoderType, speedStep)) + "])\n", SET);
    if (result == 0) {
        // All the functions go out in one exchange and share one wait. Mask 5 with function bits 4
        // gives func[0, 0] and func[2, 1].
        std::string lines;
        for (int n = 0; n < LocoFunctionCount; ++n)
            if (mask & (1u << n))
                lines += "set(" + id + ", func[" + std::to_string(n) + ", " +
                         std::to_string((functionBits >> n) & 1) + "])\n";
        // An empty text must not be sent: no reply would come, and the call would wait for its
        // timeout.
        if (!lines.empty()) result = Exchange(lines, SET);
    }
    {
        std::lock_guard lock(listMutex_);
        // The list may have been reloaded during the exchanges, so the position must still hold
        // the same object. A refusal clears the mark, and the next command asks for control
        // afresh.
        if (position < static_cast<int>(locos_.size()) && locos_[static_cast<size_t>(position)].ObjectId == objectId)
            locos_[static_cast<size_t>(position)].UnderControl = underControl && result != ResultControlRefused;
    }
    const int64_t now = clock_.Now();
    if (now - start > SlowCommandMs)
        Logger.LogPrint(LOG_ECOS, "zetLok() tijd te lang lok: %d (idx %d), start cmd: %ld nu %ld",
                        loco + 1, position, static_cast<long>(start), static_cast<long>(now));
    return result;
}

int TEcos::SendLoco(const LocoCommand& command) {
    // Keeps functions 0 to 27 and adds either direction or speed, with direction going first: a
    // changed mask of 0x40000001 with a change of direction becomes 0x80000001, and no speed is
    // sent.
    uint32_t mask = command.ChangedMask & 0x0FFFFFFFu;
    if (command.ChangeDirection) mask |= DirectionBit;
    else if (command.ChangedMask & SpeedBit) mask |= SpeedBit;
    return zetLok(command.StationHandle, command.DecoderType, command.SpeedStep,
                  command.Direction != 0, command.FunctionBits, mask);
}

// A position outside the list, such as -1, stops the whole station instead of one loco.
int TEcos::StopLoco(int position) {
    int objectId = 0;
    {
        std::lock_guard lock(listMutex_);
        if (position >= 0 && position < static_cast<int>(locos_.size()))
            objectId = locos_[static_cast<size_t>(position)].ObjectId;
    }
    return Exchange(objectId > 0 ? "set(" + std::to_string(objectId) + ", stop)" : "set(1, stop)", SET);
}

int TEcos::SendTurnoutCommand(int address, int output, bool firstOutput, int objectId,
                              std::string_view kind) {
    // An accessory known to the station as an object is switched by its number, under control
    // taken for the occasion. The others are switched by protocol and address: kind "DCC", address
    // 12 and the first output give switch[DCC12r].
    if (kind == "ECOS" && objectId > 19999) {
        const std::string id = std::to_string(objectId);
        int result = Exchange("request(" + id + ", control, force)", REQUEST);
        if (result == 0) result = Exchange("set(" + id + ", state[" + std::to_string(output) + "])", SET);
        if (result == 0) result = Exchange("release(" + id + ", control)", RELEASE);
        return result;
    }
    return Exchange("set(11, switch[" + std::string(kind) + std::to_string(address) +
                        (firstOutput ? "r" : "g") + "])",
                    SET);
}

// The station switches only the accessory protocols it has a name for.
int TEcos::SendAccessory(const AccessoryCommand& command) {
    const std::string_view kind = AccessoryProtocolName(command.Protocol);
    if (kind.empty()) {
        Logger.LogPrint(LOG_ECOS, "Ecos: Zubehör %d mit Protokoll %d abgelehnt", command.Address,
                        command.Protocol);
        return Fail(ResultNotSupported, "Protokoll");
    }
    return SendTurnoutCommand(command.Address, command.Output, command.FirstOutput != 0,
                              command.ObjectId, kind);
}

// Asks each module in turn and feeds the answers to OnFeedbackEvent as if they were events. It
// works on a copy of the list, because that handler takes listMutex_ itself. The first failure
// ends the round.
int TEcos::ReadSensors() {
    std::vector<EcosFeedbackModule> modules;
    {
        std::lock_guard lock(listMutex_);
        modules = modules_;
    }
    int result = 0;
    for (const EcosFeedbackModule& module : modules) {
        const std::string id = std::to_string(module.ObjectId);
        std::vector<std::string> commands;
        if (module.ObjectId < 200) commands.push_back("get(" + id + ", state)");
        else
            for (const int port : {0, 4, 8, 12})
                commands.push_back("get(" + id + ", railcom[" + std::to_string(port) + "])");
        for (const std::string& command : commands) {
            std::vector<std::string> body;
            result = Exchange(command, GET, &body);
            if (result != 0) return result;
            OnFeedbackEvent(body);
        }
    }
    return result;
}

bool TEcos::SensorDataPending() {
    return s88DataEvent_.WaitFor(0);
}

int TEcos::GetInfo(EcosInfo& info) {
    // Cleared first, so a failed request leaves no old texts behind.
    info = {};
    std::vector<std::string> body;
    const int result = Exchange("get(1, info)", GET, &body);
    if (result != 0) return result;
    std::string* fields[] = {&info.Protocol, &info.Application, &info.Hardware};
    // The first line carries the system name behind its first blank; the next three carry
    // bracketed values. The limit of 4 keeps i - 1 within the three fields.
    for (size_t i = 0; i < body.size() && i < 4; ++i) {
        const std::string& line = body[i];
        if (i == 0) {
            const size_t blank = line.find(' ');
            if (blank != std::string::npos) info.System = StationText(line.substr(blank + 1), 24);
            continue;
        }
        const size_t open = line.find('[');
        // The search begins at the opening bracket, so a closing one before it is not taken.
        const size_t close = line.find(']', open == std::string::npos ? 0 : open);
        if (open != std::string::npos && close != std::string::npos)
            *fields[i - 1] = StationText(line.substr(open + 1, close - open - 1), 9);
    }
    return 0;
}

// On false the text is left untouched. A loco named V 100 with address 3 reads "V 100 (3)".
bool TEcos::FormatLocoLabel(int position, std::string& text) const {
    std::lock_guard lock(listMutex_);
    if (position < 0 || position >= static_cast<int>(locos_.size())) return false;
    const EcosLocoEntry& entry = locos_[static_cast<size_t>(position)];
    text = entry.Name + " (" + std::to_string(entry.Address) + ")";
    return true;
}

// An index outside the protocol table is moved to its nearest end. The new loco does not enter
// locos_ here; it gets a position when QueryLocos reads the list again.
int TEcos::CreateLoco(std::string_view name, int address, int protocolIndex) {
    const char* protocol = EcosProtocolNames[static_cast<size_t>(std::clamp(protocolIndex, 0, EcosProtocolCount - 1))];
    std::vector<std::string> body;
    const int result = Exchange("create(10, addr[" + std::to_string(address) + "], name[" +
                                    QuoteName(StationText(name, 4 * MaxNameLength)) + "], protocol[" +
                                    protocol + "], append)",
                                CREATE, &body);
    if (result != 0) return result;
    // Success needs a new object number in the answer; without one the call fails even though the
    // station reported no error.
    for (const std::string& line : body) {
        std::string value;
        if (FindAttribute(line, "id", value) && !value.empty() && IntValue(value) >= 0) return 0;
    }
    return Fail(ResultNoId, "Syntax");
}

// Control is taken first, and the delete is sent only if that worked. The entry stays in locos_,
// so the other positions remain valid until the next query.
int TEcos::DeleteLoco(int position) {
    int objectId = 0;
    {
        std::lock_guard lock(listMutex_);
        if (position < 0 || position >= static_cast<int>(locos_.size())) return 0;
        objectId = locos_[static_cast<size_t>(position)].ObjectId;
    }
    const std::string id = std::to_string(objectId);
    int result = Exchange("request(" + id + ", control, force)", REQUEST);
    // Sent with the CREATE role because RoleOf sorts "delete" there too.
    if (result == 0) result = Exchange("delete(" + id + ")", CREATE);
    return result;
}

int TEcos::LocoCount() const {
    std::lock_guard lock(listMutex_);
    return static_cast<int>(locos_.size());
}

// Returns a copy, which stays usable when the reader changes the list. A position outside the list
// gives a default entry.
EcosLocoEntry TEcos::LocoAt(int position) const {
    std::lock_guard lock(listMutex_);
    if (position < 0 || position >= static_cast<int>(locos_.size())) return {};
    return locos_[static_cast<size_t>(position)];
}

int TEcos::AccessoryCount() const {
    std::lock_guard lock(listMutex_);
    return static_cast<int>(accessories_.size());
}

int TEcos::ModuleCount() const {
    std::lock_guard lock(listMutex_);
    return static_cast<int>(modules_.size());
}
