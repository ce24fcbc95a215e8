/*
 * Runs a BiDiB interface on a serial port: brings the bus up, reads the node table and features,
 * and exchanges requests and answers. Requests go out through SendMessage, and Take turns received
 * bytes into messages queued in received_. Until StartUpBus has started the reader thread, Ask
 * fetches its answer from the line itself; after that the thread owns the line, decoder_ and
 * received_, and Ask waits for OfferReply to hand over the match. requestLock_ admits one question
 * at a time, writeLock_ keeps frames in numbering order, nodesLock_ guards the node table and
 * replyLock_ the awaited answer.
 */
#include "interfaces/OpenDcc.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "interfaces/BiDiBMessages.h"
#include "interfaces/Interface.h"
#include "model/Blok.h"
#include "model/Log.h"
#include "model/MainWindowInterface.h"

using namespace bidib;

namespace {

constexpr int MessageLevelYellow = 2;
constexpr int WriteTimeoutMs = 1000;
constexpr int ReaderWaitMs = 1000;
constexpr const char* Unknown = "(unbekannt)";

int ResultOf(const IoResult& io) {
    switch (io.status) {
        case IoStatus::Done: return 0;
        case IoStatus::TimedOut: return ResultReadTimedOut;
        case IoStatus::Cancelled: return ECANCELED;
        case IoStatus::Closed: return EPIPE;
        case IoStatus::Failed: return io.error;
    }
    return EIO;
}

const char* DropText(DropReason reason) {
    switch (reason) {
        case DropReason::BeforeMagic: return "outside a frame";
        case DropReason::Oversized: return "too long";
        case DropReason::BadCrc: return "bad CRC";
    }
    return "";
}

}  // namespace

BiDiBOutlets BiDiBOutlets::Program() {
    BiDiBOutlets outlets;
    outlets.AddMessage = [](const std::string& text, int level) {
        if (MainWindowInterface* window = MainWindow()) window->AddMessage(text, level);
    };
    outlets.ReportDetectorLoco = [](int sensor, int address, const char* tag) {
        if (TBLOKKEN* blocks = StoresOfStations.blocks.load())
            blocks->ReportDetectorLoco(sensor, address, tag);
    };
    outlets.FindLoco = [](int address) {
        TLoks* locos = StoresOfStations.locos.load();
        return locos != nullptr ? locos->FindLocoByAddress(address, -1) : -1;
    };
    return outlets;
}

TOpenDCC::Settings TOpenDCC::ProgramSettings() {
    Settings settings;
    settings.NodeFilePath = BiDiBNodeFilePath(BiDiBLayoutFileName());
    return settings;
}

TOpenDCC::ReplySignal::ReplySignal(const char* format, int slot, Clock& clock) : Signal(clock) {
    char name[40];
    std::snprintf(name, sizeof name, format, slot);
    Name = name;
}

// The saved nodes are loaded here, before the port is open, and a read error is only shown as a
// message. TimeSource must not be null, and clock_ must be initialised before the two events that
// take it.
TOpenDCC::TOpenDCC(StationReports& owner, int slot, Settings settings)
    : owner_(owner),
      slot_(slot),
      nodeFilePath_(std::move(settings.NodeFilePath)),
      clock_(*settings.TimeSource),
      outlets_(std::move(settings.Outlets)),
      port_(std::move(settings.ModemStatus)),
      replyEvent_("OpenDCC%dEventReply", slot, clock_),
      ackEvent_("OpenDCC%dEventAck", slot, clock_) {
    const int error = ReadNodeFile();
    if (error != 0)
        outlets_.AddMessage("Fehler " + std::to_string(error) +
                                " beim Lesen der BiDiB Konfiguration.",
                            MessageLevelYellow);
}

// The stop is sent while reader and port still work, and the pause gives it time to go out.
// ClosePort must join the thread, because destroying a joinable std::thread ends the program.
TOpenDCC::~TOpenDCC() {
    if (port_.IsOpen()) {
        SendStop();
        clock_.SleepFor(ClosePauseMs);
    }
    ClosePort();
}

int TOpenDCC::Open(const StationConnection& connection) {
    return OpenPort(connection.PortText, connection.BaudRate > 0 ? connection.BaudRate : DefaultBaud);
}

// The port name none, in any letter case, succeeds without opening anything: SendMessage then
// reports 0, while StartUpBus returns EBADF.
int TOpenDCC::OpenPort(const std::string& port, int baud) {
    if (strcasecmp(port.c_str(), "none") == 0) return 0;
    SerialSettings settings;
    settings.baud = baud;
    settings.rtsCtsFlowControl = true;
    return port_.Open(port, settings);
}

int TOpenDCC::ClosePort() {
    StopReader();
    port_.Close();
    return 0;
}

// readerRunning_ is set before the thread exists, so an Ask right after this call waits for the
// reader instead of reading the line itself. A reader that ended on an error remains joinable and
// needs StopReader before a new one can start.
void TOpenDCC::StartReader() {
    if (!port_.IsOpen() || reader_.joinable()) return;
    stopReader_ = false;
    readerRunning_ = true;
    reader_ = std::thread([this] { ReadLoop(); });
}

// The flag is set before Cancel, so the loop finds it as soon as its read returns and leaves
// without logging an end. The join makes this unusable from the reader thread itself.
void TOpenDCC::StopReader() {
    if (!reader_.joinable()) return;
    stopReader_ = true;
    port_.Cancel();
    reader_.join();
    readerRunning_ = false;
}

// Messages left in received_ by the start-up are handled before the first read. On a silent line
// the read times out after ReaderWaitMs, which leads back to the stop flag.
void TOpenDCC::ReadLoop() {
    uint8_t buffer[256];
    while (!stopReader_.load()) {
        while (!received_.empty()) {
            const Message message = std::move(received_.front());
            received_.pop_front();
            HandleMessage(message);
        }
        const IoResult io = port_.Read(buffer, sizeof buffer, ReaderWaitMs);
        if (io.status == IoStatus::TimedOut) continue;
        if (io.status != IoStatus::Done) {
            if (!stopReader_.load())
                Logger.LogPrint(LOG_COM, "I%d: OpenDCC reader ends  -> %d", slot_, ResultOf(io));
            break;
        }
        Take({buffer, io.count});
    }
}

// A packet may hold several messages; they are queued in order of arrival. Only a bad CRC is
// logged with an error code, other dropped bytes with 0.
void TOpenDCC::Take(std::span<const uint8_t> bytes) {
    FrameDecoder::Output output;
    decoder_.Feed(bytes, output);
    for (const DroppedBytes& dropped : output.Dropped) {
        const int result = dropped.Reason == DropReason::BadCrc ? ResultCrcError : 0;
        Logger.LogPrint(LOG_COM, "I%d: OpenDCC dropped, %s:%s  -> %d", slot_,
                        DropText(dropped.Reason), HexBytes(dropped.Bytes).c_str(), result);
    }
    for (const std::vector<uint8_t>& packet : output.Packets) {
        PacketMessages messages = SplitPacket(packet);
        for (Message& message : messages.Messages) {
            const std::vector<uint8_t> bytes = MessageBytes(message);
            Logger.LogPrint(LOG_COM, "I%d: OpenDCC rcv (%d)%s  -> 0", slot_, bytes[0],
                            HexBytes(bytes).c_str());
            received_.push_back(std::move(message));
        }
        if (!messages.Rest.empty())
            Logger.LogPrint(LOG_COM, "I%d: OpenDCC dropped, no whole message:%s", slot_,
                            HexBytes(messages.Rest).c_str());
    }
}

// Used before the reader runs. Returns the oldest queued message whatever its type or sender, so
// callers check it. The deadline covers all reads together: each further read gets only the time
// that is left.
int TOpenDCC::ReceiveMessage(Message& message) {
    const int64_t deadline = MillisecondClock() + ReceiveTimeoutMs;
    uint8_t buffer[256];
    while (received_.empty()) {
        const int64_t left = deadline - MillisecondClock();
        if (left <= 0) return ResultReadTimedOut;
        const IoResult io = port_.Read(buffer, sizeof buffer, static_cast<int>(left));
        if (io.status != IoStatus::Done) return ResultOf(io);
        Take({buffer, io.count});
    }
    message = std::move(received_.front());
    received_.pop_front();
    if (message.Type == MSG_SYS_ERROR && !message.Data.empty()) {
        Tell("Fehler " + std::to_string(message.Data[0]) + " am OpenDCC Bus (" +
             std::to_string(message.Data[0]) + ")");
        return message.Data[0];
    }
    return 0;
}

// Without an open port the message counts as sent. writeLock_ spans both taking the number and
// writing, since two threads could otherwise put their frames on the line out of numerical order.
int TOpenDCC::SendMessage(uint8_t address, uint8_t type, std::span<const uint8_t> data) {
    if (!port_.IsOpen()) return 0;
    std::lock_guard write(writeLock_);
    uint8_t number = 0;
    {
        std::lock_guard nodes(nodesLock_);
        BiDiBNode& node = nodes_[address % BiDiBNodeTable::Size];
        number = node.SequenceNumber++;
    }
    const std::vector<uint8_t> frame = EncodeFrame(BuildMessage(address, number, type, data));
    const int result = ResultOf(port_.Write(frame.data(), frame.size(), WriteTimeoutMs));
    Logger.LogPrint(LOG_COM, "I%d: OpenDCC snd (%d)%s  -> %d", slot_,
                    static_cast<int>(data.size() + 3 + 3), HexBytes(frame).c_str(), result);
    return result;
}

// `replies` must not be empty, and its types must share one event in SignalFor, because the wait
// is on the event of the first: MSG_FEATURE with MSG_FEATURE_NA works, MSG_FEATURE with
// MSG_NODETAB could miss its wake. Once the reader runs, that thread must not call this, as it
// would wait for an answer only it can read.
int TOpenDCC::Ask(uint8_t address, uint8_t type, std::span<const uint8_t> data,
                  std::initializer_list<uint8_t> replies, int timeoutMs, Message& reply) {
    std::lock_guard request(requestLock_);
    reply = Message{};
    // Here `replies` and timeoutMs play no part: the next message received is the answer, so
    // result 0 does not promise the expected type. Callers test reply.Type for that.
    if (!readerRunning_.load()) {
        const int sent = SendMessage(address, type, data);
        return sent != 0 ? sent : ReceiveMessage(reply);
    }
    Waiter& signal = SignalFor(*replies.begin()).Signal;
    {
        std::lock_guard lock(replyLock_);
        // Set before sending, or a very fast answer would find nothing awaited and be refused by
        // OfferReply.
        expected_ = Expectation{true, address, {}, 0};
        for (const uint8_t replyType : replies) expected_.Types[expected_.TypeCount++] = replyType;
    }
    signal.WaitFor(0);  // a wake left from a reply that came too late
    int result = SendMessage(address, type, data);
    if (result == 0 && !signal.WaitFor(timeoutMs)) result = ResultReadTimedOut;
    std::lock_guard lock(replyLock_);
    // After a timeout, a late answer is now refused instead of landing in reply_.
    expected_.Active = false;
    if (result == 0) reply = reply_;
    return result;
}

TOpenDCC::ReplySignal& TOpenDCC::SignalFor(uint8_t replyType) {
    const bool feature = replyType == MSG_FEATURE || replyType == MSG_FEATURE_COUNT ||
                         replyType == MSG_FEATURE_NA;
    return feature ? replyEvent_ : ackEvent_;
}

// True when the message answers the waiting Ask. Address and type both have to match, and the
// first match ends the expectation, so a second identical message is refused. reply_ is filled
// before the wake, under the lock Ask takes to copy it.
bool TOpenDCC::OfferReply(const Message& message) {
    std::lock_guard lock(replyLock_);
    if (!expected_.Active || expected_.Address != message.Address()) return false;
    bool wanted = false;
    for (size_t i = 0; i < expected_.TypeCount; ++i) wanted |= expected_.Types[i] == message.Type;
    if (!wanted) return false;
    reply_ = message;
    expected_.Active = false;
    SignalFor(message.Type).Signal.Wake();
    return true;
}

// The first failure leaves `result` non-zero, so the later steps are skipped and the reader stays
// off, and the call can be repeated.
int TOpenDCC::StartUpBus(const FeedbackBusSetup& bus) {
    // The line belongs to the reader once the bus runs.
    if (readerRunning_.load()) return EBUSY;
    busBytes_ = bus.Bytes;
    busByteCount_ = bus.ByteCount;
    busFirstByte_ = bus.FirstByte;
    int result = port_.IsOpen() ? port_.Purge() : EBADF;
    // Nothing queued or half decoded from before may pass for the answer to the first question.
    received_.clear();
    decoder_ = FrameDecoder{};
    Message reply;
    const auto step = [&](const char* title) {
        if (result != 0) return false;
        Logger.LogPrint(LOG_COM, "%s", title);
        return true;
    };
    // Node 0 is the interface. After the second call MSG_SYS_RESET goes out with number 0 and the
    // protocol version request with 1.
    const auto resetNumbering = [&] {
        std::lock_guard nodes(nodesLock_);
        nodes_[0].SequenceNumber = 0;
    };
    if (step("*** Magic")) {
        resetNumbering();
        result = Ask(0, MSG_SYS_GET_MAGIC, {}, {MSG_SYS_MAGIC}, AckTimeoutMs, reply);
    }
    if (step("*** Reset")) {
        resetNumbering();
        result = SendMessage(0, MSG_SYS_RESET);
        clock_.SleepFor(ResetPauseMs);
        // A message that came along with the magic answer would otherwise be returned as the
        // answer to the next question.
        received_.clear();
    }
    if (step("*** Prot Version")) {
        result = Ask(0, MSG_SYS_GET_P_VERSION, {}, {MSG_SYS_P_VERSION}, AckTimeoutMs, reply);
        protocolVersion_ = reply.Type == MSG_SYS_P_VERSION && reply.Data.size() >= 2
                               ? reply.Data[1] * 100 + reply.Data[0]
                               : -1;
    }
    if (result == 0) result = GetVersion(0, nullptr);
    if (step("*** Unique Id")) {
        result = Ask(0, MSG_SYS_GET_UNIQUE_ID, {}, {MSG_SYS_UNIQUE_ID}, AckTimeoutMs, reply);
        // The lock ends with this block, before InterfaceIdentity takes it again in the next
        // condition.
        std::lock_guard nodes(nodesLock_);
        interfaceIdentity_ = {};
        if (reply.Type == MSG_SYS_UNIQUE_ID && reply.Data.size() >= 7)
            std::copy_n(reply.Data.begin(), 7, interfaceIdentity_.begin());
    }
    if (result == 0 && (InterfaceIdentity()[0] & CLASS_INTERFACE) != 0 && step("*** Get Nodes")) {
        result = Ask(0, MSG_NODETAB_GETALL, {}, {MSG_NODETAB_COUNT}, AckTimeoutMs, reply);
        int count = reply.Type == MSG_NODETAB_COUNT && !reply.Data.empty() ? reply.Data[0] : 0;
        nodeCount_ = count;
        // With 3 nodes announced and a new count of 4 arriving after two entries, `requested` goes
        // back to 0 and all 4 are asked for. MSG_NODE_NA ends the loop early.
        for (int requested = 0; result == 0 && requested < count;) {
            result = Ask(0, MSG_NODETAB_GETNEXT, {}, {MSG_NODETAB, MSG_NODETAB_COUNT, MSG_NODE_NA},
                         AckTimeoutMs, reply);
            if (result != 0) break;
            if (reply.Type == MSG_NODETAB_COUNT && !reply.Data.empty()) {
                // The table changed while it was read: every entry of the new one is asked for.
                count = reply.Data[0];
                nodeCount_ = count;
                requested = 0;
                continue;
            }
            if (reply.Type == MSG_NODE_NA) break;
            if (reply.Type == MSG_NODETAB && reply.Data.size() >= 9) {
                nodeTableVersion_ = reply.Data[0];
                std::lock_guard nodes(nodesLock_);
                nodes_.PlaceNode(reply.Data[1], std::span<const uint8_t, 7>(&reply.Data[2], 7));
                if (reply.Data[1] < BiDiBNodeTable::Size) nodes_[reply.Data[1]].SequenceNumber = 0;
            }
            ++requested;
        }
    }
    for (int address = 0; address < BiDiBNodeTable::Size && result == 0; ++address) {
        // Only nodes on the bus now answer; one kept from the node file may be away.
        if (Node(address).Present == 0) continue;
        result = GetVersion(static_cast<uint8_t>(address), nullptr);
        if (result == 0) result = ReadFeatures(static_cast<uint8_t>(address));
    }
    if (result != 0) return result;
    // The reader must run before MSG_SYS_ENABLE, since nodes may report on their own from then on.
    StartReader();
    Logger.LogPrint(LOG_COM, "*** Sys Enable");
    clock_.SleepFor(EnablePauseMs);
    NotifyNodeTable();
    return SendMessage(0, MSG_SYS_ENABLE);
}

// Data bytes 5 and 2 give 205; the largest possible value, 25755, fits the 16-bit field. A failed
// question stores -1 over an earlier version, and `text` becomes Unknown.
int TOpenDCC::GetVersion(uint8_t address, std::string* text) {
    Logger.LogPrint(LOG_COM, "*** Sw Version");
    Message reply;
    const int result =
        Ask(address, MSG_SYS_GET_SW_VERSION, {}, {MSG_SYS_SW_VERSION}, AckTimeoutMs, reply);
    int version = -1;
    if (result == 0 && reply.Type == MSG_SYS_SW_VERSION && reply.Data.size() >= 2)
        version = reply.Data[1] * 100 + reply.Data[0];
    if (address < BiDiBNodeTable::Size) {
        std::lock_guard nodes(nodesLock_);
        nodes_[address].SoftwareVersion = static_cast<int16_t>(version);
    }
    if (text != nullptr) *text = version >= 0 ? std::to_string(version) : Unknown;
    return result;
}

// Asks for the number of features, then for that many one by one. nodesLock_ is taken anew around
// each table access and not held across Ask, because SendMessage locks it too. Old values of
// features not reported this time stay, but their FeatureReported is 0.
int TOpenDCC::ReadFeatures(uint8_t address) {
    if (address >= BiDiBNodeTable::Size) return EINVAL;
    {
        std::lock_guard nodes(nodesLock_);
        nodes_[address].FeatureReported.fill(0);
    }
    Logger.LogPrint(LOG_COM, "*** Get Features");
    Message reply;
    int result = Ask(address, MSG_FEATURE_GETALL, {}, {MSG_FEATURE_COUNT}, FeatureTimeoutMs, reply);
    const int count = result == 0 && reply.Type == MSG_FEATURE_COUNT && !reply.Data.empty()
                          ? reply.Data[0]
                          : 0;
    {
        std::lock_guard nodes(nodesLock_);
        nodes_[address].FeaturesAnnounced = static_cast<int16_t>(count);
    }
    for (int n = 0; n < count && result == 0; ++n) {
        result = Ask(address, MSG_FEATURE_GETNEXT, {}, {MSG_FEATURE, MSG_FEATURE_NA},
                     FeatureTimeoutMs, reply);
        if (result != 0 || reply.Type != MSG_FEATURE || reply.Data.size() < 2 ||
            reply.Data[0] >= BiDiBNode::FeatureCount)
            continue;
        std::lock_guard nodes(nodesLock_);
        nodes_[address].FeatureValues[reply.Data[0]] = reply.Data[1];
        nodes_[address].FeatureReported[reply.Data[0]] = 1;
    }
    return result;
}

// `value` changes only when a MSG_FEATURE with a value came, so the caller has to preset it even
// for result 0.
int TOpenDCC::GetFeature(uint8_t address, uint8_t feature, uint8_t& value) {
    Message reply;
    const uint8_t data[] = {feature};
    const int result = Ask(address, MSG_FEATURE_GET, data, {MSG_FEATURE}, FeatureTimeoutMs, reply);
    if (result == 0 && reply.Type == MSG_FEATURE && reply.Data.size() >= 2) value = reply.Data[1];
    return result;
}

// `reported` takes the value the node answers with, which need not be the one asked for.
int TOpenDCC::SetFeature(uint8_t address, uint8_t feature, uint8_t value, uint8_t& reported) {
    Message reply;
    const uint8_t data[] = {feature, value};
    const int result = Ask(address, MSG_FEATURE_SET, data, {MSG_FEATURE}, FeatureTimeoutMs, reply);
    if (result == 0 && reply.Type == MSG_FEATURE && reply.Data.size() >= 2)
        reported = reply.Data[1];
    return result;
}

int TOpenDCC::Identify(uint8_t address, bool on) {
    Message reply;
    const uint8_t data[] = {static_cast<uint8_t>(on ? 1 : 0)};
    return Ask(address, MSG_SYS_IDENTIFY, data, {MSG_SYS_IDENTIFY_STATE}, AckTimeoutMs, reply);
}

void TOpenDCC::SetNodeRanges(int address, int firstAccessory, int lastAccessory,
                             int firstSensor, int lastSensor) {
    if (address < 0 || address >= BiDiBNodeTable::Size) return;
    std::lock_guard nodes(nodesLock_);
    BiDiBNode& node = nodes_[address];
    node.FirstAccessory = static_cast<int16_t>(firstAccessory);
    node.LastAccessory = static_cast<int16_t>(lastAccessory);
    node.FirstSensor = static_cast<int16_t>(firstSensor);
    node.LastSensor = static_cast<int16_t>(lastSensor);
}

// Marks the entry as free; its version, features and sequence number stay as they are.
void TOpenDCC::RemoveNode(int address) {
    if (address < 0 || address >= BiDiBNodeTable::Size) return;
    std::lock_guard nodes(nodesLock_);
    BiDiBNode& node = nodes_[address];
    node.Present = 0;
    node.Address = BiDiBNode::FreeAddress;
    node.IdentityKey[0] = 0;
    node.FirstAccessory = node.LastAccessory = node.FirstSensor = node.LastSensor = 0;
}

// NotifyNodeTable calls the listener under the same lock, so once this returns the old one is no
// longer running. The listener itself must not call this method.
void TOpenDCC::SetNodeTableListener(std::function<void()> listener) {
    std::lock_guard lock(listenerLock_);
    nodeTableListener_ = std::move(listener);
}

// The lock is held for the whole write, so the file shows one state of the table; SendMessage
// waits meanwhile.
int TOpenDCC::WriteNodeFile() {
    std::lock_guard nodes(nodesLock_);
    return WriteBiDiBNodeFile(nodeFilePath_, nodes_);
}

int TOpenDCC::ReadNodeFile() {
    std::lock_guard nodes(nodesLock_);
    return ReadBiDiBNodeFile(nodeFilePath_, nodes_);
}

// Gives a copy, so the caller needs no lock; an address outside the table gives a default node.
BiDiBNode TOpenDCC::Node(int address) const {
    if (address < 0 || address >= BiDiBNodeTable::Size) return BiDiBNode{};
    std::lock_guard nodes(nodesLock_);
    return nodes_[address];
}

std::array<uint8_t, 7> TOpenDCC::InterfaceIdentity() const {
    std::lock_guard nodes(nodesLock_);
    return interfaceIdentity_;
}

// Gives the lowest matching address, or -1. `wanted` runs under nodesLock_ and must not call
// methods that take it, such as Node.
int TOpenDCC::FindNode(const std::function<bool(const BiDiBNode&)>& wanted) const {
    std::lock_guard nodes(nodesLock_);
    for (int address = 0; address < BiDiBNodeTable::Size; ++address)
        if (nodes_[address].Present != 0 && wanted(nodes_[address])) return address;
    return -1;
}

void TOpenDCC::Tell(const std::string& text) {
    Logger.LogPrint(LOG_COM, "I%d: %s", slot_, text.c_str());
    outlets_.AddMessage(text, 1);
}

void TOpenDCC::NotifyNodeTable() {
    if (outlets_.NodeTableChanged) outlets_.NodeTableChanged();
    std::lock_guard lock(listenerLock_);
    if (nodeTableListener_) nodeTableListener_();
}
