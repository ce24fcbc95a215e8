/*
 * Keeps the TCP connection to the server, sends requests and passes the server's events to virtual
 * handlers. A caller queues a request number, writes the message and waits; the reader thread cuts
 * the stream into frames and gives each reply or error to the oldest number waiting. Events go to
 * a handler on that same thread, and its result is written back. Connect must succeed before a
 * request can, and Disconnect stops the reader before it closes the socket.
 */
#include "network/NetworkClient.h"

#include <chrono>
#include <cstring>

#include "model/Log.h"
#include "network/NetworkTextProtocol.h"
#include "operation/Treinen.h"
#include "platform/FrameReassembler.h"
#include "platform/UdpSocket.h"

using namespace NetworkText;

namespace {
// Serves both as the longest wait for an answer and as the reader's read timeout.
constexpr int AnswerWaitMs = 1000;
constexpr int ConnectTimeoutMs = 3000;
constexpr int WriteTimeoutMs = 1000;
constexpr std::size_t ReadSize = 4096;
constexpr int TrainAttempts = 4;

// The number in a REPLY's first brackets: "switch[5] position[..." gives 5.
int ReplyIndex(std::string_view reply) {
    // Without a bracket the result is 0, the same as for index 0.
    const std::size_t open = reply.find('[');
    return open == std::string_view::npos ? 0 : ReadInt16(reply.substr(open + 1));
}

// A REPLY's field by name, as Parse reads it.
int ReplyField(const Parsed& reply, std::string_view key) {
    // A missing field reads as 0.
    const Field* field = FindField(reply, key);
    return field == nullptr ? 0 : ReadInt16(field->value);
}

bool ParseReply(std::string_view text, Parsed& reply) {
    // ServerMsg has cut the frame and the verb off the reply, and Parse needs both, so they are
    // put back.
    return Parse("<REPLY " + std::string(text) + ">", reply);
}

}  // namespace

TNetworkClient::~TNetworkClient() { Disconnect(); }

void TNetworkClient::SetDiscoveryTarget(SocketAddress target, int waitMs) {
    discoveryTarget_ = std::move(target);
    discoveryWaitMs_ = waitMs;
}

// An old connection is ended first. An empty address starts the search by broadcast, which fills
// in the address; the port stays the one given.
int TNetworkClient::Connect(std::string address, uint16_t port) {
    Disconnect();
    if (address.empty() && DiscoverServer(address) != 0) return NotConnected;
    if (const int error = socket_.Connect({address, port}, ConnectTimeoutMs); error != 0) {
        Logger.LogPrint(LOG_NETW | LOG_ALWAYS, "Netzwerkclient: %s:%u nicht erreichbar (%d)",
                        address.c_str(), static_cast<unsigned>(port), error);
        return NotConnected;
    }
    {
        std::lock_guard lock(answerMutex_);
        // Numbers left from an earlier connection will get no answer any more, and would take the
        // first answers of the new one.
        expected_.clear();
    }
    // Must come before the thread starts: a reader that fails at once clears it through
    // LoseConnection, and a later assignment would hide that loss.
    connected_ = true;
    reader_ = std::thread([this] { ReadLoop(); });
    return 0;
}

int TNetworkClient::Disconnect() {
    // Cancel ends the reader's pending read, and ReadLoop then returns without reporting a lost
    // connection. The socket is closed only after the join, when the reader no longer uses it.
    socket_.Cancel();
    if (reader_.joinable()) reader_.join();
    connected_ = false;
    // Wakes a request that still waits, which then returns NotConnected.
    answered_.notify_all();
    socket_.Close();
    return 0;
}

int TNetworkClient::DiscoverServer(std::string& address) {
    address.clear();
    UdpSocket udp;
    UdpSettings settings;
    settings.broadcast = true;
    if (const int error = udp.Open(settings); error != 0) return error;
    const std::string_view request = DiscoveryRequest;
    if (const int error = udp.SendTo(discoveryTarget_,
                                     reinterpret_cast<const uint8_t*>(request.data()),
                                     request.size());
        error != 0)
        return error;
    // One deadline covers the whole search, so wrong answers use up the time and do not extend it.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(discoveryWaitMs_);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return NotConnected;
        uint8_t buffer[20];
        SocketAddress sender;
        const IoResult got = udp.Receive(buffer, sizeof buffer, static_cast<int>(left.count()),
                                         sender);
        if (got.status != IoStatus::Done) return NotConnected;
        // Only the exact answer: any other datagram on the port is not a server of ours.
        if (std::string_view(reinterpret_cast<const char*>(buffer), got.count) == DiscoveryAnswer) {
            address = sender.host;
            return 0;
        }
        Logger.LogPrint(LOG_NETW, "Netzwerkclient: falsche Antwort von %s", sender.host.c_str());
    }
}

bool TNetworkClient::Write(const std::string& message) {
    // Callers send requests while the reader thread sends its event answers; the mutex keeps their
    // messages from mixing in the stream.
    std::lock_guard lock(writeMutex_);
    const IoResult written = socket_.Write(reinterpret_cast<const uint8_t*>(message.data()),
                                           message.size(), WriteTimeoutMs);
    return written.status == IoStatus::Done;
}

// Returns 0 for a reply, the server's code for an error, and otherwise NotConnected or TimedOut.
// Must not be called from an event handler: the answer would have to be read by the very thread
// that waits here.
int TNetworkClient::Request(const std::string& message, std::string* reply) {
    if (!connected_) return NotConnected;
    // Held until the answer or the timeout, so only one request is under way and the shared answer
    // fields belong to it.
    std::lock_guard request(requestMutex_);
    uint64_t id = 0;
    {
        std::lock_guard lock(answerMutex_);
        id = nextRequest_++;
        // Queued before the write, because the answer may arrive before Write returns and would be
        // dropped if no number were waiting.
        expected_.push_back(id);
    }
    Logger.LogPrint(LOG_NETW, "WinSock Command: %s", message.c_str());
    if (!Write(message)) {
        LoseConnection();
        return NotConnected;
    }
    std::unique_lock lock(answerMutex_);
    const bool got = answered_.wait_for(lock, std::chrono::milliseconds(AnswerWaitMs), [&] {
        return answeredRequest_ == id || !connected_;
    });
    // Looks at the number and not at the wait's result, so an answer that came just before the
    // connection broke still counts.
    if (answeredRequest_ == id) {
        if (reply != nullptr) *reply = answerText_;
        return answerCode_;
    }
    // The number stays in the queue after a timeout, so that a late answer is matched to it and
    // not to the next request.
    return got ? NotConnected : TimedOut;
}

void TNetworkClient::Answered(bool isReply, int code, std::string text) {
    {
        std::lock_guard lock(answerMutex_);
        if (expected_.empty()) {
            Logger.LogPrint(LOG_NETW, "Netzwerkclient: Antwort ohne Anfrage verworfen");
            return;
        }
        // The oldest request is answered; when its caller gave up, the answer is dropped.
        answeredRequest_ = expected_.front();
        // Example: request 7 timed out and 8 is waiting. The late answer takes 7 from the queue,
        // so 8 finds a number that is not its own and waits on for the next answer.
        expected_.pop_front();
        answerCode_ = isReply ? 0 : code;
        answerText_ = std::move(text);
    }
    answered_.notify_all();
}

void TNetworkClient::LoseConnection() {
    // The reader and a writing caller can both notice the break; the exchange lets only the first
    // one through, so the loss is reported once.
    if (!connected_.exchange(false)) return;
    socket_.Cancel();
    answered_.notify_all();
    Logger.LogPrint(LOG_NETW | LOG_ALWAYS, "Netzwerkclient: Verbindung zum Server verloren");
    OnConnectionLost();
}

void TNetworkClient::ReadLoop() {
    FrameReassembler frames('<', '>', MaxFrame);
    uint8_t buffer[ReadSize];
    for (;;) {
        const IoResult got = socket_.Read(buffer, sizeof buffer, AnswerWaitMs);
        // A quiet second is normal and not a fault; the loop just reads again.
        if (got.status == IoStatus::TimedOut) continue;
        // Comes from Disconnect, so the end is intended and OnConnectionLost is not called.
        if (got.status == IoStatus::Cancelled) return;
        if (got.status != IoStatus::Done) break;
        // One read may complete several frames or none; an unfinished one stays in the reassembler
        // until more arrives.
        for (const std::string& frame :
             frames.Feed(reinterpret_cast<const char*>(buffer), got.count)) {
            ServerMsg(frame);
        }
    }
    LoseConnection();
}

void TNetworkClient::ServerMsg(std::string_view frame) {
    const std::string text(frame);
    Logger.LogPrint(LOG_NETW, "WinSock ServerMsg: %s", text.c_str());
    Parsed message;
    if (!Parse(frame, message)) {
        Logger.LogPrint(LOG_NETW, "Netzwerkclient: Meldung verworfen: %s", text.c_str());
        return;
    }
    // An error answers the oldest request just as a reply does, but with a code and no text.
    if (message.verb == Verb::Error) {
        Answered(false, static_cast<int>(message.errorCode), {});
        return;
    }
    if (message.verb == Verb::Reply) {
        // The text from the object name on, as the queries read it.
        const std::size_t blank = text.find(' ');
        // Drops the verb in front and the closing bracket: "<REPLY switch[5]>" leaves "switch[5]".
        Answered(true, 0, text.substr(blank + 1, text.size() - blank - 2));
        return;
    }
    if (message.verb != Verb::Event) return;

    const std::string_view object = message.object;
    const int index = ReadInt16(message.index);
    // Fields are taken by place, and one that is missing counts as 0.
    auto number = [&message](std::size_t position) {
        return position < message.fields.size() ? ReadInt16(message.fields[position].value) : 0;
    };
    auto firstText = [&message]() {
        if (message.fields.empty()) return std::string();
        // A value with its own key is passed on as it is; a bare "[BAF]" becomes "BAF".
        const std::string& value = message.fields.front().value;
        // A bare token keeps its brackets.
        return message.fields.front().key.empty() && value.size() >= 2
                   ? value.substr(1, value.size() - 2)
                   : value;
    };
    // Stays as the answer when no object name below matches.
    int result = -2;
    if (NameIs(object, "lok")) {
        const uint32_t functions = message.fields.size() > 2
                                       ? static_cast<uint32_t>(ReadInt32(message.fields[2].value))
                                       : 0;
        result = HandleLocoEvent(index, number(0), number(1), functions);
    } else if (NameIs(object, "state")) {
        result = HandleStateEvent(index);
    } else if (NameIs(object, "switch_e")) {
        result = HandleSwitchTextEvent(index, firstText());
    } else if (NameIs(object, "switch")) {
        result = HandleSwitchEvent(index, number(0), number(1), number(2), number(3), number(4),
                                   number(5));
    } else if (NameIs(object, "track")) {
        result = HandleTrackEvent(index, number(0), number(1), number(2), number(3), number(4));
    } else if (NameIs(object, "route")) {
        result = HandleRouteEvent(index, number(0));
    } else if (NameIs(object, "clock")) {
        result = HandleClockEvent(index);
    } else if (NameIs(object, "train")) {
        result = HandleTrainEvent(index, firstText());
    }
    // Each event is answered with the handler's result, including one whose object is unknown.
    // Replies and errors have returned above and get no answer.
    if (!Write(ClientError(static_cast<uint32_t>(result)))) LoseConnection();
}

// --- senders ---

int TNetworkClient::SendStopRequest() { return Request(SetState(false), nullptr); }
int TNetworkClient::SendGoRequest() { return Request(SetState(true), nullptr); }
int TNetworkClient::SendLocoDirection(int loco, int direction) {
    return Request(SetLocoDirection(loco, direction), nullptr);
}
int TNetworkClient::SendLocoSpeed(int loco, int step, bool noRamp) {
    return Request(NetworkText::SetLocoSpeed(loco, step, noRamp), nullptr);
}
int TNetworkClient::SendLocoFunctions(int loco, uint32_t mask) {
    return Request(SetLocoFunctions(loco, mask), nullptr);
}
int TNetworkClient::SendSwitchPosition(int n, int position, bool force, int) {
    return Request(NetworkText::SetSwitchPosition(n, position, force, false), nullptr);
}
int TNetworkClient::SendSwitchBlock(int n, bool on) {
    return Request(NetworkText::SetSwitchBlock(n, on), nullptr);
}

namespace {
// A token is "[" a safe word "]".
bool IsSafeToken(std::string_view token) {
    // Three characters are the least that leave something between the brackets.
    return token.size() >= 3 && token.front() == '[' && token.back() == ']' &&
           IsSafeText(token.substr(1, token.size() - 2));
}
}  // namespace

int TNetworkClient::SendSwitchFlag(int n, const char* flag) {
    if (!IsSafeToken(flag)) {
        Logger.LogPrint(LOG_NETW | LOG_ALWAYS, "Netzwerkclient: Zeichen %s nicht gesendet", flag);
        return RefusedText;
    }
    return Request(SetSwitchToken(n, flag), nullptr);
}
int TNetworkClient::SendCrossingCommand(int n, int command) {
    return Request(SetCrossing(n, command), nullptr);
}
int TNetworkClient::SendRouteRequest(int start, bool startIsKey, int goal, bool goalIsKey,
                                     bool shunting, int releaseMode, bool departOnClear,
                                     int mode) {
    return Request(NetworkText::SetRouteRequest(start, startIsKey, goal, goalIsKey, shunting,
                                                releaseMode, departOnClear, mode),
                   nullptr);
}
int TNetworkClient::SendRouteRelease(int goal, bool goalIsKey, bool shunting) {
    // A release travels as a route request without a start, which is -1, and with release mode 2.
    return SendRouteRequest(-1, false, goal, goalIsKey, shunting, 2, false, 0);
}
int TNetworkClient::SendTrackTrain(int block, const std::string& text) {
    // The text becomes part of the message, so it is refused here before it can disturb the frame.
    if (!IsSafeText(text)) {
        Logger.LogPrint(LOG_NETW | LOG_ALWAYS, "Netzwerkclient: Zugnummer nicht gesendet: %s",
                        text.c_str());
        return RefusedText;
    }
    return Request(SetTrackTrain(block, text), nullptr);
}
int TNetworkClient::SendTrackTaken(int block, bool occupied) {
    return Request(SetTrackTaken(block, occupied), nullptr);
}
int TNetworkClient::SendTrackBlock(int block, bool locked) {
    return Request(SetTrackBlock(block, locked ? 1 : 0), nullptr);
}
int TNetworkClient::SendTrackDirection(int block, int direction) {
    return Request(SetTrackDirection(block, direction), nullptr);
}
int TNetworkClient::SendTrackTrainNumber(int block, int number) {
    return Request(SetTrackNumber(block, number), nullptr);
}
int TNetworkClient::SendTrackFlag(int block, const char* flag) {
    if (!IsSafeToken(flag)) {
        Logger.LogPrint(LOG_NETW | LOG_ALWAYS, "Netzwerkclient: Zeichen %s nicht gesendet", flag);
        return RefusedText;
    }
    return Request(SetTrackToken(block, flag), nullptr);
}
int TNetworkClient::SendSensorState(int sensor, bool on) {
    return Request(SetSensor(sensor, on), nullptr);
}
int TNetworkClient::SendTrainData(int train) {
    if (Trains == nullptr) return NotConnected;
    const std::string text = Trains->FormatTrainText(train);
    // The name is the text form's first field; a comma in it would shift every other field.
    const std::string name = text.substr(0, text.find(','));
    // Checked twice: the name alone under the stricter rule, then the whole text, whose commas
    // separate the fields.
    if (!IsSafeText(name, true) || !IsSafeText(text)) {
        Logger.LogPrint(LOG_NETW | LOG_ALWAYS, "Netzwerkclient: Zug %d nicht gesendet", train);
        return RefusedText;
    }
    return Request(SetTrainData(train, text), nullptr);
}

// --- queries ---

int TNetworkClient::QueryState(int& state) {
    // Without a connection the result is 0 and state keeps the caller's value.
    if (!connected_) return 0;
    std::string reply;
    const int code = Request(GetState(), &reply);
    if (code != 0) return code;
    if (!NameIs(reply, "state")) return Malformed;
    state = ReplyIndex(reply);
    return 0;
}

int TNetworkClient::QuerySwitch(int n, int& position, int& routeStatus, int& routeLockCount,
                                int& individualLock, int& faultBits) {
    if (!connected_) return NotConnected;
    if (n < 0) return NotConnected;
    std::string text;
    const int code = Request(GetObject("switch", n), &text);
    if (code != 0) return code;
    Parsed reply;
    // The index must match, so a reply about another turnout is not taken for this one. The
    // results are written only after these checks, so a failed query leaves the caller's variables
    // alone.
    if (!NameIs(text, "switch") || !ParseReply(text, reply) || ReplyIndex(text) != n)
        return NotConnected;
    position = ReplyField(reply, "position");
    routeStatus = ReplyField(reply, "route");
    routeLockCount = ReplyField(reply, "lock");
    individualLock = ReplyField(reply, "block");
    faultBits = ReplyField(reply, "failure");
    return 0;
}

int TNetworkClient::QueryTrack(int block, int& routeStatus, int& occupied, int& trainNumber,
                               int& direction) {
    if (!connected_) return NotConnected;
    std::string text;
    const int code = Request(GetObject("track", block), &text);
    if (code != 0) return code;
    Parsed reply;
    // The same checks as in QuerySwitch: object name, readable fields and matching block.
    if (!NameIs(text, "track") || !ParseReply(text, reply) || ReplyIndex(text) != block)
        return NotConnected;
    routeStatus = ReplyField(reply, "route");
    occupied = ReplyField(reply, "taken");
    trainNumber = ReplyField(reply, "train");
    direction = ReplyField(reply, "dir");
    return 0;
}

int TNetworkClient::QueryTime() {
    if (!connected_) return 0;
    Logger.LogPrint(LOG_NETW, "WinSock Command: %s", GetTime().c_str());
    // Sent without Request, so no number is queued and the caller does not wait. The result tells
    // only whether the message was written.
    return Write(GetTime()) ? 0 : NotConnected;
}

int TNetworkClient::QueryAllTrains() {
    if (!connected_) return 0;
    int result = 0;
    // Goes through the whole range and stops at the first train whose result is not 0.
    for (int train = 0; train < TrainRange && result == 0; ++train) {
        for (int attempt = 0; attempt < TrainAttempts; ++attempt) {
            std::string text;
            result = Request(GetObject("train", train), &text);
            // Only a timeout is tried again. Four attempts of one second make about four seconds,
            // after which TimedOut remains as the result and ends the outer loop too.
            if (result == TimedOut) continue;
            if (result != 0) break;
            Parsed reply;
            // The data field follows the index without a blank.
            if (!NameIs(text, "train") || !ParseReply(text, reply) || reply.fields.empty() ||
                reply.fields.front().afterBlank || !NameIs(reply.fields.front().key, "data")) {
                result = Malformed;
                break;
            }
            if (Trains != nullptr) Trains->ParseTrainText(ReplyIndex(text), reply.fields.front().value);
            break;
        }
    }
    return result;
}
