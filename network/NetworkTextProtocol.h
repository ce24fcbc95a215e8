#pragma once

// The text protocol between a server instance, which owns the layout and its command
// stations, and the client instances that show and command the same layout: "<VERB object[n]
// key[value] ...>" frames over TCP, and two fixed datagrams with which a client finds a server.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace NetworkText {

constexpr uint16_t DefaultTcpPort = 10080;
constexpr uint16_t DiscoveryPort = 10082;
constexpr std::string_view DiscoveryRequest = "Qrlx Client";
constexpr std::string_view DiscoveryAnswer = "Qrlx Server";

// A longer frame is dropped: no message of the protocol comes near it.
constexpr std::size_t MaxFrame = 2048;
// A text value keeps at most this many characters.
constexpr std::size_t MaxText = 256;

// The codes of an ERROR answer. -1 to -8 are the refusals of a route request.
enum ErrorCode : int32_t {
    Done = 0,
    Malformed = 1,      // a field missing or a value that cannot be read
    OutOfRange = 2,     // an index or value outside its range
    UnknownObject = 3,
    StartFailed = 4,    // the start of operation failed
    GuiTimeout = 5,     // the main window did not carry the command out in time
};
// The code a client answers to an event whose object it does not know.
constexpr uint32_t UnknownEventCode = 4294967294u;

// Index ranges of the objects.
constexpr int LocoRange = 250;
constexpr int TurnoutRange = 1000;
constexpr int BlockRange = 1000;
constexpr int RouteRange = 512;
constexpr int TrainRange = 64;
constexpr int SensorRange = 2080;

// True when a text may travel as a value: no frame or value delimiter, no control character,
// and, for a train name inside the train's text form, no comma.
bool IsSafeText(std::string_view text, bool isTrainName = false);

// --- Building ---

// What follows the closing ">": a line feed for everything a client sends, a NUL after a
// server's answer, a line feed and a NUL after REPLY train, nothing after an event.
enum class Terminator { Line, Nul, LineNul, None };

// One message: "<" verb, blank, object, "[index]", then " key[value]" or " [TOKEN]" per field.
class Message {
  public:
    Message(std::string_view verb, std::string_view object);
    Message& Index(long index);
    Message& Field(std::string_view key, long value);
    Message& Field(std::string_view key, std::string_view text);
    Message& Token(std::string_view token);  // a bare "[TOKEN]"
    // A field that follows the index without a blank (only REPLY train has one).
    Message& Glued(std::string_view key, std::string_view text);
    std::string End(Terminator terminator) const;

  private:
    std::string text_;
};

// Client to server.
std::string SetState(bool go);
std::string SetLocoDirection(int loco, int direction);
std::string SetLocoSpeed(int loco, int step, bool noRamp);
std::string SetLocoFunctions(int loco, uint32_t mask);
std::string SetSwitchPosition(int n, int position, bool force, bool lock);
std::string SetSwitchBlock(int n, bool on);
std::string SetSwitchToken(int n, std::string_view token);
std::string SetCrossing(int n, int command);
std::string SetRouteRequest(int from, bool fromIsKey, int to, bool toIsKey, bool shunt, int free,
                            bool depart, int sbb);
// A route by number; each of the three fields is sent only when `has...` is set.
std::string SetRouteByNumber(int n, bool hasOn, int on, bool hasLock, int lock, bool hasClear,
                             int clear);
std::string SetTrackTrain(int block, std::string_view text);
std::string SetTrackTaken(int block, bool occupied);
std::string SetTrackBlock(int block, int lock);
std::string SetTrackDirection(int block, int direction);
// A train number as the block store keeps it, and a bare operator token on a block.
std::string SetTrackNumber(int block, int number);
std::string SetTrackToken(int block, std::string_view token);
// A sensor set or cleared by hand.
std::string SetSensor(int sensor, bool on);
std::string SetTrainData(int train, std::string_view text);
std::string GetState();
// GET lok, switch, track, route or train.
std::string GetObject(std::string_view object, int index);
std::string GetTime();
std::string ClientError(uint32_t code);

// Server to client: answers.
std::string ServerError(int32_t code);
std::string ReplyState(int state);
struct LocoReply {
    int loco = 0;
    std::string name;
    int speedSteps = 0;
    std::string picture;
    int speed = 0;
    int direction = 0;
    uint32_t functions = 0;
    std::string f0Name;
    int functionTypes[8] = {};
};
std::string ReplyLoco(const LocoReply& reply);
std::string ReplySwitch(int n, int position, int route, int lock, int block, int failure);
std::string ReplyTrack(int n, int route, int taken, int train, int direction);
std::string ReplyRoute(int n, int free, int lock);
std::string ReplyTrain(int n, std::string_view text);

// Server to every client: events.
std::string EventState(int state);
std::string EventLoco(int loco, int speed, int direction, uint32_t functions);
std::string EventSwitch(int n, int position, int route, int lock, int block, int occupied,
                        int failure);
std::string EventSwitchText(int n, std::string_view token);
std::string EventTrack(int n, int route, int taken, int train, int direction, int block);
std::string EventRoute(int n, int lock);
std::string EventClock(int minutesOfDay);
std::string EventTrain(int n, std::string_view text);

// --- Reading ---

enum class Verb { None, Set, Get, Reply, Event, Error };

struct Field {
    std::string key;    // empty for a bare token
    std::string value;  // a token keeps its brackets: "[NBAF]"
    bool afterBlank = true;
};

// One frame taken apart. Names are kept as they came; compare them with NameIs.
struct Parsed {
    Verb verb = Verb::None;
    std::string object;
    bool hasIndex = false;
    std::string index;
    std::vector<Field> fields;
    long errorCode = 0;  // ERROR: the number after "="
};

// False for a frame that must not be acted on: no closing ">", a "<" inside it, a value
// whose "]" is missing, or no verb of the protocol.
bool Parse(std::string_view frame, Parsed& out);

// The protocol's name comparison: the text begins with the name, in any case.
bool NameIs(std::string_view text, std::string_view name);

// Numbers as the C library's atol reads them, cut to the protocol's widths.
long ReadLong(std::string_view text);
int16_t ReadInt16(std::string_view text);
int32_t ReadInt32(std::string_view text);
// A text value cut to MaxText characters.
std::string ReadText(std::string_view text);

// The field's value by key, or null.
const Field* FindField(const Parsed& message, std::string_view key);

}  // namespace NetworkText
