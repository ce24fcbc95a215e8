/*
 * Builds the protocol's frames as strings and takes received ones apart again. The builder
 * functions chain calls on a Message, which gathers an open frame in one string until End closes
 * it and adds the terminator. The widths applied by N16 and N32 match those of ReadInt16 and
 * ReadInt32, so both ends see the same signed values. Parse splits a frame from left to right into
 * verb, object, index and fields, all but the verb and an error code kept as text; its caller then
 * picks fields by name and converts them with the Read functions.
 */
#include "network/NetworkTextProtocol.h"

#include <cctype>
#include <cstdlib>
#include <string>

namespace NetworkText {

// Empty text passes. Values are written without escaping, so a "]" would end the value early in
// Parse and a "<" would make it refuse the frame.
bool IsSafeText(std::string_view text, bool isTrainName) {
    for (const char c : text) {
        // Plain char may be signed: without the cast a byte such as 0xE4 would be negative, fall
        // below 0x20 and be refused.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return false;
        if (c == '<' || c == '>' || c == '[' || c == ']') return false;
        if (isTrainName && c == ',') return false;
    }
    return true;
}

// Leaves the frame open: Message("SET", "lok") holds "<SET lok". An index has to be added next,
// because it belongs directly behind the object.
Message::Message(std::string_view verb, std::string_view object) {
    text_ = "<";
    text_ += verb;
    text_ += ' ';
    text_ += object;
}

Message& Message::Index(long index) {
    text_ += '[' + std::to_string(index) + ']';
    return *this;
}

Message& Message::Field(std::string_view key, long value) {
    // The temporary string lives until the call returns, long enough for the other overload to
    // copy its text.
    return Field(key, std::string_view(std::to_string(value)));
}

Message& Message::Field(std::string_view key, std::string_view text) {
    text_ += ' ';
    return Glued(key, text);
}

// The brackets are the caller's to supply: "[GFS]" goes in as it stands, and Parse needs them to
// recognise a bare token.
Message& Message::Token(std::string_view token) {
    text_ += ' ';
    text_ += token;
    return *this;
}

// Field writes its blank and then comes here. Called directly, the field joins the index, and
// Parse reports afterBlank as false for it.
Message& Message::Glued(std::string_view key, std::string_view text) {
    text_ += key;
    text_ += '[';
    text_ += text;
    text_ += ']';
    return *this;
}

// Works on a copy, so text_ stays open and End can be called again with another terminator.
std::string Message::End(Terminator terminator) const {
    std::string out = text_ + '>';
    switch (terminator) {
        case Terminator::Line: out += '\n'; break;
        // The NUL counts in the string's length. A sender must go by size(), since strlen would
        // stop before it.
        case Terminator::Nul: out += '\0'; break;
        // Two appends, because a literal "\n\0" would be taken as a C string and lose its NUL.
        case Terminator::LineNul: out += "\n"; out += '\0'; break;
        case Terminator::None: break;
    }
    return out;
}

// The protocol writes indexes and values as 16-bit numbers, function masks as 32-bit ones.
namespace {
// Keeps the low 16 bits as a signed number: 65535 goes out as -1.
long N16(int value) { return static_cast<int16_t>(value); }
// A mask with bit 31 set goes out negative: 0x80000000 becomes -2147483648. The server gets the
// bits back by casting the result of ReadInt32 to uint32_t.
long N32(uint32_t value) { return static_cast<int32_t>(value); }
}  // namespace

std::string SetState(bool go) {
    // Index takes a number, so the frames with a word between the brackets are written out whole.
    return std::string(go ? "<SET state[GO]>" : "<SET state[STOP]>") + '\n';
}
std::string SetLocoDirection(int loco, int direction) {
    return Message("SET", "lok").Index(N16(loco)).Field("dir", N16(direction)).End(Terminator::Line);
}
std::string SetLocoSpeed(int loco, int step, bool noRamp) {
    // SetLocoSpeed(3, 40, true) gives "<SET lok[3] speed[40] mass[no]>" and a line feed. The
    // server's SetLoco looks for "no"; "yes" has the same effect there as leaving the field out.
    return Message("SET", "lok")
        .Index(N16(loco))
        .Field("speed", N16(step))
        .Field("mass", noRamp ? "no" : "yes")
        .End(Terminator::Line);
}
std::string SetLocoFunctions(int loco, uint32_t mask) {
    return Message("SET", "lok").Index(N16(loco)).Field("function", N32(mask)).End(Terminator::Line);
}
std::string SetSwitchPosition(int n, int position, bool force, bool lock) {
    return Message("SET", "switch")
        .Index(N16(n))
        .Field("position", N16(position))
        .Field("force", force ? 1 : 0)
        .Field("lock", lock ? 1 : 0)
        .End(Terminator::Line);
}
std::string SetSwitchBlock(int n, bool on) {
    return Message("SET", "switch").Index(N16(n)).Field("block", on ? 1 : 0).End(Terminator::Line);
}
std::string SetSwitchToken(int n, std::string_view token) {
    return Message("SET", "switch").Index(N16(n)).Token(token).End(Terminator::Line);
}
std::string SetCrossing(int n, int command) {
    return Message("SET", "crossing").Index(N16(n)).Field("command", N16(command)).End(Terminator::Line);
}
std::string SetRouteRequest(int from, bool fromIsKey, int to, bool toIsKey, bool shunt, int free,
                            bool depart, int sbb) {
    // The index -1 tells the server's SetRoute to read a request by its two ends. The two "button"
    // fields are told apart by order alone, so the one for from must stay ahead of the one for to.
    return Message("SET", "route")
        .Index(-1)
        .Field("from", N16(from))
        .Field("button", fromIsKey ? 1 : 0)
        .Field("to", N16(to))
        .Field("button", toIsKey ? 1 : 0)
        .Field("shunt", shunt ? 1 : 0)
        .Field("free", N16(free))
        .Field("depart", depart ? 1 : 0)
        .Field("sbb", N16(sbb))
        .End(Terminator::Line);
}
std::string SetRouteByNumber(int n, bool hasOn, int on, bool hasLock, int lock, bool hasClear,
                             int clear) {
    // A missing field differs from one with the value 0: lock[0] releases the route, while no lock
    // field skips that step. With all three missing, the server answers Malformed for a route in
    // use.
    Message message("SET", "route");
    message.Index(N16(n));
    if (hasOn) message.Field("on", N16(on));
    if (hasLock) message.Field("lock", N16(lock));
    if (hasClear) message.Field("clear", N16(clear));
    return message.End(Terminator::None);
}
std::string SetTrackTrain(int block, std::string_view text) {
    return Message("SET", "track").Index(N16(block)).Field("train", text).End(Terminator::Line);
}
std::string SetTrackTaken(int block, bool occupied) {
    return Message("SET", "track").Index(N16(block)).Field("taken", occupied ? 1 : 0).End(Terminator::Line);
}
std::string SetTrackBlock(int block, int lock) {
    return Message("SET", "track").Index(N16(block)).Field("block", N16(lock)).End(Terminator::Line);
}
std::string SetTrackDirection(int block, int direction) {
    // The server passes 0 to 2 to SetDirection, and 16 to 18, less 16, to ReverseLineDirection.
    return Message("SET", "track").Index(N16(block)).Field("dir", N16(direction)).End(Terminator::Line);
}
std::string SetTrackNumber(int block, int number) {
    return Message("SET", "track").Index(N16(block)).Field("number", N16(number)).End(Terminator::Line);
}
std::string SetTrackToken(int block, std::string_view token) {
    return Message("SET", "track").Index(N16(block)).Token(token).End(Terminator::Line);
}
std::string SetSensor(int sensor, bool on) {
    return Message("SET", "sensor").Index(N16(sensor)).Field("on", on ? 1 : 0).End(Terminator::Line);
}
std::string SetTrainData(int train, std::string_view text) {
    return Message("SET", "train").Index(N16(train)).Field("data", text).End(Terminator::Line);
}
std::string GetState() { return "<GET state>\n"; }
std::string GetObject(std::string_view object, int index) {
    return Message("GET", object).Index(N16(index)).End(Terminator::Line);
}
// ProcessRequest serves this through BroadcastClock and returns no answer, so a client must not
// wait for a REPLY frame.
std::string GetTime() { return "<GET time>\n"; }
std::string ClientError(uint32_t code) { return "<ERROR = " + std::to_string(code) + ">\n"; }

std::string ServerError(int32_t code) {
    return "<ERROR = " + std::to_string(code) + "]>" + '\0';
}
std::string ReplyState(int state) {
    return Message("REPLY", "state").Index(N16(state)).End(Terminator::Nul);
}
std::string ReplyLoco(const LocoReply& r) {
    Message message("REPLY", "lok");
    message.Index(N16(r.loco))
        .Field("name", r.name)
        .Field("speedsteps", N16(r.speedSteps))
        .Field("nrfunctions", 16)
        .Field("picture", r.picture)
        .Field("actspeed", N16(r.speed))
        .Field("actdir", N16(r.direction))
        .Field("actfunction", N32(r.functions))
        .Field("f0name", r.f0Name);
    // Slots count from 1 and the array from 0: slot 1 writes "f1type" from functionTypes[0], slot
    // 8 "f8type" from functionTypes[7].
    for (int slot = 1; slot <= 8; ++slot) {
        message.Field("f" + std::to_string(slot) + "type", N16(r.functionTypes[slot - 1]));
    }
    return message.End(Terminator::Nul);
}
std::string ReplySwitch(int n, int position, int route, int lock, int block, int failure) {
    return Message("REPLY", "switch")
        .Index(N16(n))
        .Field("position", N16(position))
        .Field("route", N16(route))
        .Field("lock", N16(lock))
        .Field("block", N16(block))
        .Field("failure", N16(failure))
        .End(Terminator::Nul);
}
std::string ReplyTrack(int n, int route, int taken, int train, int direction) {
    return Message("REPLY", "track")
        .Index(N16(n))
        .Field("route", N16(route))
        .Field("taken", N16(taken))
        .Field("train", N16(train))
        .Field("dir", N16(direction))
        .End(Terminator::Nul);
}
std::string ReplyRoute(int n, int free, int lock) {
    return Message("REPLY", "route").Index(N16(n)).Field("free", N16(free)).Field("lock", N16(lock)).End(Terminator::Nul);
}
std::string ReplyTrain(int n, std::string_view text) {
    return Message("REPLY", "train").Index(N16(n)).Glued("data", text).End(Terminator::LineNul);
}

// With no terminator, the ">" is the one mark by which a receiver can split events that arrive
// together.
std::string EventState(int state) {
    return Message("EVENT", "state").Index(N16(state)).End(Terminator::None);
}
std::string EventLoco(int loco, int speed, int direction, uint32_t functions) {
    return Message("EVENT", "lok")
        .Index(N16(loco))
        .Field("speed", N16(speed))
        .Field("dir", N16(direction))
        .Field("function", N32(functions))
        .End(Terminator::None);
}
std::string EventSwitch(int n, int position, int route, int lock, int block, int occupied,
                        int failure) {
    return Message("EVENT", "switch")
        .Index(N16(n))
        .Field("position", N16(position))
        .Field("route", N16(route))
        .Field("lock", N16(lock))
        .Field("block", N16(block))
        .Field("occupied", N16(occupied))
        .Field("failure", N16(failure))
        .End(Terminator::None);
}
// NameIs compares beginnings, so the object "switch_e" also passes as "switch". A reader that
// handles both must test for the longer name first.
std::string EventSwitchText(int n, std::string_view token) {
    return Message("EVENT", "switch_e").Index(N16(n)).Token(token).End(Terminator::None);
}
std::string EventTrack(int n, int route, int taken, int train, int direction, int block) {
    return Message("EVENT", "track")
        .Index(N16(n))
        .Field("route", N16(route))
        .Field("taken", N16(taken))
        .Field("train", N16(train))
        .Field("dir", N16(direction))
        .Field("block", N16(block))
        .End(Terminator::None);
}
std::string EventRoute(int n, int lock) {
    return Message("EVENT", "route").Index(N16(n)).Field("lock", N16(lock)).End(Terminator::None);
}
// The minutes travel as the index, without a field: 615 gives "<EVENT clock[615]>".
std::string EventClock(int minutesOfDay) {
    return Message("EVENT", "clock").Index(N16(minutesOfDay)).End(Terminator::None);
}
std::string EventTrain(int n, std::string_view text) {
    return Message("EVENT", "train").Index(N16(n)).Field("data", text).End(Terminator::None);
}

// "ERROR" matches the name "ERRO", but "ERR" does not, so the two arguments cannot be swapped.
// Where a full match is needed, the caller compares the sizes too, as TokenIs does.
bool NameIs(std::string_view text, std::string_view name) {
    if (text.size() < name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // The casts are needed because tolower is undefined for negative values other than EOF.
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(name[i])))
            return false;
    }
    return true;
}

long ReadLong(std::string_view text) {
    // atol needs a closing NUL, which a view into a longer text lacks, hence the bounded copy.
    // Text that does not start with a number reads as 0, and "12abc" as 12.
    const std::string copy(text.substr(0, 32));
    return std::atol(copy.c_str());
}
int16_t ReadInt16(std::string_view text) { return static_cast<int16_t>(ReadLong(text)); }
int32_t ReadInt32(std::string_view text) {
    // The steps through unsigned types keep the low 32 bits whatever the width of long. Where long
    // has 64 bits, 4294967295 reads as -1.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long>(ReadLong(text))));
}
std::string ReadText(std::string_view text) { return std::string(text.substr(0, MaxText)); }

// Gives the first field whose key begins with the name, passing over bare tokens. The pointer
// leads into message.fields and is valid while the message lives and its fields stay unchanged.
const Field* FindField(const Parsed& message, std::string_view key) {
    for (const Field& field : message.fields) {
        if (!field.key.empty() && NameIs(field.key, key))
            return &field;
    }
    return nullptr;
}

namespace {

// None of these names begins with another, so the order of the tests is free.
Verb ReadVerb(std::string_view body) {
    if (NameIs(body, "SET")) return Verb::Set;
    if (NameIs(body, "GET")) return Verb::Get;
    if (NameIs(body, "REPLY")) return Verb::Reply;
    if (NameIs(body, "EVENT")) return Verb::Event;
    if (NameIs(body, "ERRO")) return Verb::Error;
    return Verb::None;
}

bool IsNameEnd(char c) { return c == '[' || c == ' '; }

}  // namespace

// The frame must come without its line feed or NUL. "<SET lok[3] speed[40]>" gives Set, "lok", "3"
// and one field, speed with "40". After false, out may be partly filled; a verb already recognised
// stays set, and ProcessRequest uses it to decide whether to answer.
bool Parse(std::string_view frame, Parsed& out) {
    out = Parsed{};
    // The size is tested first because front and back are undefined on an empty view. "<>" passes
    // here and is refused below for want of a verb.
    if (frame.size() < 2 || frame.front() != '<' || frame.back() != '>') return false;
    const std::string_view body = frame.substr(1, frame.size() - 2);
    if (body.find('<') != std::string_view::npos) return false;
    out.verb = ReadVerb(body);
    if (out.verb == Verb::None) return false;
    if (out.verb == Verb::Error) {
        // An error frame has no object or fields. Reading skips the blank after "=" and stops at
        // the first non-digit, so "ERROR = 2]" yields 2.
        const std::size_t equals = body.find('=');
        if (equals == std::string_view::npos) return false;
        out.errorCode = ReadLong(body.substr(equals + 1));
        return true;
    }

    std::size_t pos = body.find(' ');
    // A verb alone is accepted with an empty object; ProcessRequest then finds no name that
    // matches it.
    if (pos == std::string_view::npos) return true;
    ++pos;
    const std::size_t nameStart = pos;
    while (pos < body.size() && !IsNameEnd(body[pos])) ++pos;
    out.object = std::string(body.substr(nameStart, pos - nameStart));
    // The index stays text because it need not be a number: state carries GO or STOP there.
    if (pos < body.size() && body[pos] == '[') {
        const std::size_t close = body.find(']', pos);
        if (close == std::string_view::npos) return false;
        out.hasIndex = true;
        out.index = std::string(body.substr(pos + 1, close - pos - 1));
        pos = close + 1;
    }

    bool afterBlank = false;
    // Each pass consumes at least one character, be it a blank, a key or a bracketed value, so the
    // loop ends.
    while (pos < body.size()) {
        if (body[pos] == ' ') {
            afterBlank = true;
            ++pos;
            continue;
        }
        Field field;
        field.afterBlank = afterBlank;
        afterBlank = false;
        const std::size_t keyStart = pos;
        while (pos < body.size() && !IsNameEnd(body[pos])) ++pos;
        field.key = std::string(body.substr(keyStart, pos - keyStart));
        if (pos >= body.size() || body[pos] == ' ') continue;  // a key without a value: skipped
        const std::size_t close = body.find(']', pos);
        if (close == std::string_view::npos) return false;
        // For "[GFS]" pos is 0 and close 4, and the length 5 takes in both brackets. For
        // "speed[40]" pos is 5 and close 8, and two characters from 6 give "40". The cut to
        // MaxText applies to keyed values, not to tokens.
        if (field.key.empty()) {
            field.value = std::string(body.substr(pos, close - pos + 1));
        } else {
            field.value = ReadText(body.substr(pos + 1, close - pos - 1));
        }
        out.fields.push_back(std::move(field));
        pos = close + 1;
    }
    return true;
}

}  // namespace NetworkText
