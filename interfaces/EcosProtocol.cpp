/*
 * Turns the station's byte stream into reply and event blocks, picks values out of their lines,
 * and converts names, numbers and speed steps between the two sides. Feed keeps unfinished input
 * in pending_ between calls and hands out a block once its END line has been parsed; the free
 * functions keep no state. For a body line, LeadingObjectId reads the number in front and
 * FindAttribute cuts out the text between an attribute's brackets. That text still has its quotes,
 * so SplitValues can tell a comma inside a name from a separator, and Unquote comes last.
 */
#include "interfaces/EcosProtocol.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "operation/Lok.h"

// The position in this list is the protocol code that EcosProtocolCode returns, so reordering the
// names changes the codes.
const std::array<const char*, EcosProtocolCount> EcosProtocolNames = {
    "MM14", "MM27", "MM28", "DCC14", "DCC28", "DCC128", "SX32", "MMFKT", "MFX"};

namespace {

// Indexed by speed step: entry 0 is standstill and the last entry is 127. EcosSpeed clamps to the
// last index, so its limit and the table's length must change together.
constexpr std::array<uint8_t, 15> Speeds14 = {0, 1, 10, 20, 30, 40, 49, 59, 69, 79, 88, 98, 108, 118, 127};
constexpr std::array<uint8_t, 29> Speeds28 = {0,  1,  5,  10, 15, 19, 24,  29,  33,  38,
                                              43, 48, 52, 57, 62, 66, 71,  76,  80,  85,
                                              90, 95, 99, 104, 109, 113, 118, 123, 127};

// The casts matter: std::tolower is undefined for negative values, which a plain char holding a
// UTF-8 byte can be.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// Strips the carriage return too, so lines ending in CR LF and in LF parse alike. The result is a
// view into the caller's text and lives no longer than that text.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// True for empty text as well, so dropping nothing, or just line ends between blocks, is not
// reported.
bool IsBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
}

// "<END 0 (OK)>": the number, and the text between its parentheses, which ">" must follow.
bool ParseEndLine(std::string_view line, int& result, std::string& text) {
    line = Trim(line);
    if (!StartsWithNoCase(line, "<END ")) return false;
    const std::string_view rest = line.substr(5);
    char* end = nullptr;
    // Copied because strtol needs a terminated string; the whole word must be a number, so "0x" or
    // "1a" is refused.
    const std::string number(rest.substr(0, rest.find(' ')));
    result = static_cast<int>(std::strtol(number.c_str(), &end, 10));
    if (number.empty() || *end != '\0') return false;
    const size_t open = rest.find('(');
    // Searched from the back, so the message may itself contain parentheses: "0 (a (b))>" gives "a
    // (b)".
    const size_t close = rest.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open ||
        close + 1 >= rest.size() || rest[close + 1] != '>')
        return false;
    text = std::string(rest.substr(open + 1, close - open - 1));
    return true;
}

bool ParseHeader(std::string_view header, EcosBlock& block) {
    if (header.size() < 8 || header.back() != '>') return false;
    // "<REPLY " and "<EVENT " are both 7 characters long, so one cut serves both; the 8 also takes
    // off the closing ">". "<REPLY get(1, info)>" gives the command "get(1, info)" and the word
    // "get".
    const std::string_view inner = header.substr(7, header.size() - 8);
    if (StartsWithNoCase(header, "<REPLY ")) {
        block.kind = EcosBlock::Kind::Reply;
        block.command = std::string(Trim(inner));
        block.word = block.command.substr(0, block.command.find('('));
        return !block.word.empty();
    }
    if (StartsWithNoCase(header, "<EVENT ")) {
        block.kind = EcosBlock::Kind::Event;
        return LeadingObjectId(inner, block.objectId);
    }
    return false;
}

}  // namespace

// Returns every block completed by these bytes, in stream order; one call may yield none or
// several. Text that belongs to no valid block goes to dropped, unless it is blank.
std::vector<EcosBlock> EcosBlockReader::Feed(std::string_view bytes, std::vector<std::string>& dropped) {
    pending_.append(bytes);
    std::vector<EcosBlock> blocks;
    auto drop = [&](size_t count) {
        const std::string piece = pending_.substr(0, count);
        if (!IsBlank(piece)) dropped.push_back(piece);
        pending_.erase(0, count);
    };
    for (;;) {
        const size_t start = pending_.find('<');
        if (start == std::string::npos) {
            drop(pending_.size());
            break;
        }
        if (start > 0) drop(start);
        const size_t headerEnd = pending_.find('\n');
        if (headerEnd == std::string::npos) {
            // Bounds the buffer when no line end arrives; below the limit the partial header stays
            // for the next call.
            if (pending_.size() > MaxBlockBytes) drop(pending_.size());
            break;
        }
        EcosBlock block;
        if (!ParseHeader(Trim(std::string_view(pending_).substr(0, headerEnd)), block)) {
            // Only the header line goes. Its body then falls away as text before the next "<", and
            // its END line fails as a header in turn.
            drop(headerEnd + 1);
            continue;
        }
        // The body's lines up to the END line; a block still without one waits for more.
        size_t lineStart = headerEnd + 1;
        // Stays npos until an END line is found. Nothing parsed here survives a wait: the next
        // call scans the block again from its header.
        size_t blockEnd = std::string::npos;
        std::vector<std::string> lines;
        bool endFound = false;
        while (lineStart < pending_.size()) {
            const size_t lineEnd = pending_.find('\n', lineStart);
            const std::string_view line = Trim(std::string_view(pending_).substr(
                lineStart, lineEnd == std::string::npos ? std::string::npos : lineEnd - lineStart));
            if (StartsWithNoCase(line, "<END")) {
                // An END line may be the last thing received, without its line feed. It counts as
                // whole once it ends in ">"; the line feed that arrives later is dropped as blank.
                if (lineEnd == std::string::npos && (line.empty() || line.back() != '>')) break;
                endFound = ParseEndLine(line, block.result, block.errorText);
                blockEnd = lineEnd == std::string::npos ? pending_.size() : lineEnd + 1;
                break;
            }
            if (lineEnd == std::string::npos) break;
            // Copied, since the view points into pending_, which is erased below.
            if (!line.empty()) lines.emplace_back(line);
            lineStart = lineEnd + 1;
        }
        if (blockEnd == std::string::npos) {
            if (pending_.size() > MaxBlockBytes) drop(pending_.size());
            break;
        }
        if (!endFound) {
            // The END line was there but malformed, so the whole block is discarded and reading
            // resumes behind it.
            drop(blockEnd);
            continue;
        }
        block.lines = std::move(lines);
        pending_.erase(0, blockEnd);
        blocks.push_back(std::move(block));
    }
    return blocks;
}

bool LeadingObjectId(std::string_view line, int& id) {
    line = Trim(line);
    size_t digits = 0;
    while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
    // Nine digits at most keep the number within an int; id is untouched on failure.
    if (digits == 0 || digits > 9) return false;
    id = std::atoi(std::string(line.substr(0, digits)).c_str());
    return true;
}

bool FindAttribute(std::string_view line, std::string_view name, std::string& value) {
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (quoted) continue;
        // A name counts only at the start or after a space or comma, so "name" does not match
        // inside "objname[".
        const bool atToken = i == 0 || line[i - 1] == ' ' || line[i - 1] == ',';
        if (!atToken || !StartsWithNoCase(line.substr(i), name) || i + name.size() >= line.size() ||
            line[i + name.size()] != '[')
            continue;
        bool inQuotes = false;
        for (size_t j = i + name.size() + 1; j < line.size(); ++j) {
            // A "]" inside quotes belongs to the value: name["a]b"] gives "a]b" with its quotes. A
            // doubled quote flips the flag twice and changes nothing.
            if (line[j] == '"') inQuotes = !inQuotes;
            if (!inQuotes && line[j] == ']') {
                value = std::string(line.substr(i + name.size() + 1, j - i - name.size() - 1));
                return true;
            }
        }
        return false;
    }
    return false;
}

std::vector<std::string> SplitValues(std::string_view value) {
    std::vector<std::string> values;
    bool quoted = false;
    size_t start = 0;
    // Runs one past the end so the last value is stored too; empty input therefore gives one empty
    // string.
    for (size_t i = 0; i <= value.size(); ++i) {
        if (i < value.size() && value[i] == '"') quoted = !quoted;
        if (i == value.size() || (!quoted && value[i] == ',')) {
            values.emplace_back(Trim(value.substr(start, i - start)));
            start = i + 1;
        }
    }
    return values;
}

std::string Unquote(std::string_view value) {
    value = Trim(value);
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::string(value);
    std::string text;
    for (size_t i = 1; i + 1 < value.size(); ++i) {
        text += value[i];
        // A doubled quote stands for one, so the second is skipped: "a""b" becomes a"b. This
        // undoes the doubling in QuoteName.
        if (value[i] == '"' && value[i + 1] == '"') ++i;
    }
    return text;
}

std::string QuoteName(std::string_view name) {
    std::string quoted = "\"";
    size_t characters = 0;
    for (size_t i = 0; i < name.size() && characters < MaxNameLength; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // A character is counted at its first byte; UTF-8 continuation bytes follow it.
        if ((c & 0xC0) != 0x80) ++characters;
        // Control characters become spaces, because a line feed in a name would break the
        // command's line.
        if (c < 0x20 || c == 0x7F) quoted += ' ';
        else if (c == '"') quoted += "\"\"";
        else quoted += static_cast<char>(c);
        while (i + 1 < name.size() && (static_cast<unsigned char>(name[i + 1]) & 0xC0) == 0x80)
            quoted += name[++i];
    }
    return quoted + "\"";
}

// On false, value may already hold the digits read before the bad one. With more than eight digits
// the upper ones shift out. "0x1F" gives 1, then 1 * 16 + 15 = 31.
bool ParseHexValue(std::string_view text, uint32_t& value) {
    text = Trim(text);
    if (!StartsWithNoCase(text, "0x") || text.size() == 2) return false;
    value = 0;
    for (const char c : text.substr(2)) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return false;
        value = (value << 4) | static_cast<uint32_t>(digit);
    }
    return true;
}

// Mirrors the bit order: 0x0003 becomes 0xC000.
uint16_t Reverse16(uint16_t value) {
    uint16_t reversed = 0;
    for (int bit = 0; bit < 16; ++bit)
        if (value & (1u << bit)) reversed |= static_cast<uint16_t>(0x8000u >> bit);
    return reversed;
}

// The comparison is case-sensitive. An unknown name gives 0, which is also the code of MM14.
int EcosProtocolCode(std::string_view protocol) {
    for (int code = 0; code < EcosProtocolCount; ++code)
        if (protocol == EcosProtocolNames[static_cast<size_t>(code)]) return code;
    return 0;
}

// Maps a decoder's own step to the scale of 0 to 127; negative steps count as 0 and an unlisted
// decoder type gives 0. Step 7 of 14 gives 59.
int EcosSpeed(int decoderType, int step) {
    step = std::max(step, 0);
    switch (decoderType) {
        case DECODER_MM14:
        case DECODER_DCC14: return Speeds14[static_cast<size_t>(std::min(step, 14))];
        case DECODER_DCC27:
        case DECODER_MM27:
        case DECODER_DCC28:
        case DECODER_MFX:
            // Step 28 of this type uses entry 27, so it sends 123 rather than 127.
            if (decoderType == DECODER_DCC27 && step == 28) step = 27;
            return Speeds28[static_cast<size_t>(std::min(step, 28))];
        case DECODER_DCC128: return step == 1 ? 2 : std::min(step, 127);
        case DECODER_SELECTRIX:
        // Multiplying before dividing keeps the precision: step 16 gives 2032 / 31 = 65, and step
        // 31 gives 127.
        case DECODER_SX2: return step * 127 / 31;
        default: return 0;
    }
}
