#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The ESU ECoS text protocol: commands such as "set(1, go)" and the station's blocks
//
//     <REPLY set(1, go)>            <EVENT 1000>
//     <END 0 (OK)>                  1000 speed[30]
//                                   <END 0 (OK)>
//
// Pure functions over text; any thread.

// One whole block of the station.
struct EcosBlock {
    enum class Kind { Reply, Event };
    Kind kind = Kind::Reply;
    std::string command;  // a reply: the command it echoes, "set(1, go)"
    std::string word;     // a reply: the command's word, "set"
    int objectId = 0;     // an event: the object it tells of
    std::vector<std::string> lines;  // the body, without line ends
    int result = 0;                  // the END line's number
    std::string errorText;           // the END line's text in parentheses
};

// Takes the stream apart into blocks. Unparsed bytes stay for the next read, so a block
// split over reads comes out whole; what is no block (garbage, a malformed block, a block
// that grows beyond MaxBlockBytes without its END line) is dropped and handed back for the
// log. One thread.
class EcosBlockReader {
  public:
    static constexpr size_t MaxBlockBytes = 64 * 1024;

    std::vector<EcosBlock> Feed(std::string_view bytes, std::vector<std::string>& dropped);
    size_t Pending() const { return pending_.size(); }

  private:
    std::string pending_;
};

// The object id a body line begins with; false when it begins with none.
bool LeadingObjectId(std::string_view line, int& id);
// The text inside the brackets of the attribute `name` ("speed" finds "speed[30]" as "30"),
// brackets inside quotes ignored; false when the line has no such attribute.
bool FindAttribute(std::string_view line, std::string_view name, std::string& value);
// The values of an attribute, split at commas outside quotes and trimmed.
std::vector<std::string> SplitValues(std::string_view value);
// A quoted value's text, with a doubled quote read as one; an unquoted value as it stands.
std::string Unquote(std::string_view value);
// A name as a quoted string of a command: cut to MaxNameLength characters, control
// characters as blanks, a quote doubled; so a name can neither end the command nor add one.
std::string QuoteName(std::string_view name);
constexpr size_t MaxNameLength = 24;

// "0x0001" read as a number; false without hex digits.
bool ParseHexValue(std::string_view text, uint32_t& value);
// Bit 0 becomes bit 15: the station numbers a module's contacts from the low bit, the sensor
// store from the high one.
uint16_t Reverse16(uint16_t value);

// The loco protocols by SpeedStepKind.
constexpr int EcosProtocolCount = 9;
extern const std::array<const char*, EcosProtocolCount> EcosProtocolNames;
// A station protocol's speed-step kind; 0 for a text not among them.
int EcosProtocolCode(std::string_view protocol);

// The ECoS speed 0 to 127 of a speed step by the loco's decoder type.
int EcosSpeed(int decoderType, int step);
