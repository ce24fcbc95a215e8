/*
 * Builds the command bytes and turns the incoming byte stream into replies. Feed gives each byte
 * to Take, which decides from the kind letter where a reply ends; Finish then converts the
 * collected bytes and empties the buffer, while Drop gives up on a bad reply. The partial reply
 * and the skipping flag last between Feed calls, so one parser must see one stream in order.
 */
#include "interfaces/HsiProtocol.h"

#include <cstdio>

namespace hsi {

std::vector<uint8_t> GoCommand(int left, int middle, int right) {
    return {'s', static_cast<uint8_t>(left / 2), static_cast<uint8_t>(middle / 2),
            static_cast<uint8_t>(right / 2), Cr};
}

std::vector<uint8_t> StopCommand(bool overCan) {
    if (overCan) return {'e', Cr};
    return {'s', 0, 0, 0, Cr};
}

std::vector<uint8_t> VersionCommand() {
    return {'v', Cr};
}

int ModuleCount(int left, int middle, int right) {
    return (left + middle + right) / 2;
}

int CheckModuleCount(bool overCan, int left, int middle, int right) {
    // Chains of 40, 20 and 4 bytes make 32 modules: ResultTooManyModules without CAN, where 31 is
    // the limit, but 0 with it.
    const int modules = ModuleCount(left, middle, right);
    return modules > (overCan ? ModulesWithCan : ModulesWithoutCan) ? ResultTooManyModules : 0;
}

// Input bit 0 sets 0x80 and bit 7 sets 0x01, so 0x03 becomes 0xC0.
uint8_t ReverseBits(uint8_t value) {
    uint8_t reversed = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (value & (1u << bit)) reversed |= static_cast<uint8_t>(0x80u >> bit);
    return reversed;
}

std::vector<Reply> ReplyParser::Feed(const uint8_t* data, std::size_t size) {
    std::vector<Reply> out;
    for (std::size_t i = 0; i < size; ++i) Take(data[i], out);
    return out;
}

void ReplyParser::Take(uint8_t byte, std::vector<Reply>& out) {
    // For the bytes 's' 02 41 42 0D, 41 stands where the CR belongs, so 42 and 0D are collected
    // here and all five bytes come out as one Bad reply.
    if (skipping_) {
        reply_.push_back(byte);
        if (byte == Cr) {
            skipping_ = false;
            Finish(Reply::Kind::Bad, out);
        }
        return;
    }
    if (reply_.empty() && byte == Cr) return;  // an empty line
    reply_.push_back(byte);
    const char letter = static_cast<char>(reply_[0]);
    const std::size_t size = reply_.size();
    if (size < 2) return;
    switch (letter) {
        case 'V':
            if (byte == Cr) {
                Finish(Reply::Kind::Version, out);
            } else if (size >= static_cast<std::size_t>(ReplyCapacity)) {
                Drop(out);
            }
            return;
        case 'i':
        case 'm': {
            const int count = reply_[1];
            if (count > MaxReportModules) {
                Drop(out);
                return;
            }
            // Module data is binary and may contain 0x0D, so the end is found by length: two
            // modules need 2 + 6 + 1 = 9 bytes, and only the ninth is tested for CR.
            if (size < static_cast<std::size_t>(2 + 3 * count + 1)) return;
            if (byte == Cr) {
                Finish(Reply::Kind::Modules, out);
            } else {
                Drop(out);
            }
            return;
        }
        case 's':
            if (size < 3) return;
            if (byte == Cr) {
                Finish(Reply::Kind::SetUp, out);
            } else {
                Drop(out);
            }
            return;
        default:
            if (byte == Cr) Finish(Reply::Kind::Skipped, out);
            return;
    }
}

void ReplyParser::Drop(std::vector<Reply>& out) {
    // The bad reply's rest up to its CR goes with it; a CR just taken ends it here.
    if (reply_.back() == Cr) {
        Finish(Reply::Kind::Bad, out);
    } else {
        skipping_ = true;
    }
}

void ReplyParser::Finish(Reply::Kind kind, std::vector<Reply>& out) {
    Reply reply;
    reply.What = kind;
    reply.Letter = static_cast<char>(reply_[0]);
    switch (kind) {
        case Reply::Kind::Version:
            reply.Text.assign(reply_.begin(), reply_.end() - 1);
            break;
        case Reply::Kind::Modules:
            reply.Count = reply_[1];
            for (int g = 0; g < reply.Count; ++g) {
                // Three bytes a module follow the letter and the count: g = 1 reads bytes 5, 6 and
                // 7 as module number, high byte and low byte.
                const std::size_t at = 2 + 3 * static_cast<std::size_t>(g);
                reply.Modules.push_back({reply_[at], reply_[at + 1], reply_[at + 2]});
            }
            break;
        case Reply::Kind::SetUp:
            reply.Count = reply_[1];
            break;
        case Reply::Kind::Skipped:
            break;
        case Reply::Kind::Bad:
            reply.Bytes = reply_;
            break;
    }
    // Emptied so that the next byte is taken as a kind letter.
    reply_.clear();
    out.push_back(std::move(reply));
}

std::string ReportCells(const std::vector<ModuleInputs>& modules) {
    std::string cells;
    constexpr std::size_t CellWidth = 10;
    for (std::size_t g = 0; g < modules.size() && g < 10; ++g) {
        char cell[24];
        std::snprintf(cell, sizeof cell, "%2d: %02X %02X,--", modules[g].Module - 1,
                      modules[g].Low, modules[g].High);
        // Each cell starts 10 characters after the last, over the end of its text.
        cells.resize(std::min(cells.size(), g * CellWidth));
        // A cell for a module up to 100 is 12 characters, so the next one cuts off its two dashes
        // and only the last keeps them: modules 1 and 2 with all inputs zero give " 0: 00 00, 1:
        // 00 00,--".
        cells += cell;
    }
    return cells;
}

std::string HexBytes(const std::vector<uint8_t>& bytes) {
    std::string text;
    for (const uint8_t b : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", b);
        text += hex;
    }
    // Removes the blank after the last byte, so 73 0D gives "73 0D"; no bytes give an empty text.
    if (!text.empty()) text.pop_back();
    return text;
}

}  // namespace hsi
