/*
 * Turns messages into frames for the serial line and received bytes back into messages. Outgoing,
 * BuildMessage or MessageBytes makes the packet's bytes and EncodeFrame adds CRC, escapes and
 * frame marks. Incoming, FrameDecoder::Feed yields checked packets without their CRC, which
 * SplitPacket cuts up and ParseMessage reads. Only the decoder keeps state, so one instance has to
 * see the bytes of a line in order.
 */
#include "interfaces/BiDiBFraming.h"

#include <array>
#include <cstdio>

namespace bidib {

namespace {

// Entry n is the CRC register after n has been shifted out bit by bit, lowest bit first, so Crc8
// needs one lookup per byte. Entry 1 becomes 0x8C, 0x46, 0x23, 0x9D, 0xC2, 0x61, 0xBC and at last
// 0x5E.
constexpr std::array<uint8_t, 256> MakeCrcTable() {
    std::array<uint8_t, 256> table{};
    for (int value = 0; value < 256; ++value) {
        uint8_t crc = static_cast<uint8_t>(value);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) != 0 ? static_cast<uint8_t>((crc >> 1) ^ 0x8C)
                                 : static_cast<uint8_t>(crc >> 1);
        table[static_cast<size_t>(value)] = crc;
    }
    return table;
}

constexpr std::array<uint8_t, 256> CrcTable = MakeCrcTable();

// FE goes out as FD DE and FD as FD DD. Neither second byte is FE or FD, so an FE on the line can
// only be a frame mark.
void PutEscaped(uint8_t byte, std::vector<uint8_t>& frame) {
    if (byte == FrameMagic || byte == FrameEscape) {
        frame.push_back(FrameEscape);
        frame.push_back(static_cast<uint8_t>(byte ^ EscapeXor));
    } else {
        frame.push_back(byte);
    }
}

}  // namespace

// Run over data followed by its own CRC the result is 0, because the last step looks up crc ^ crc,
// entry 0. EndPacket checks packets this way.
uint8_t Crc8(std::span<const uint8_t> bytes) {
    uint8_t crc = 0;
    for (const uint8_t byte : bytes) crc = CrcTable[crc ^ byte];
    return crc;
}

std::string HexBytes(std::span<const uint8_t> bytes) {
    std::string text;
    for (const uint8_t byte : bytes) {
        char hex[8];
        std::snprintf(hex, sizeof hex, " 0x%02X", byte);
        text += hex;
    }
    return text;
}

std::vector<uint8_t> EncodeFrame(std::span<const uint8_t> packet) {
    std::vector<uint8_t> frame{FrameMagic};
    for (const uint8_t byte : packet) PutEscaped(byte, frame);
    // The CRC is taken over the unescaped bytes and can itself be FE or FD, so it is escaped too.
    PutEscaped(Crc8(packet), frame);
    frame.push_back(FrameMagic);
    return frame;
}

std::vector<uint8_t> BuildMessage(uint8_t address, uint8_t number, uint8_t type,
                                  std::span<const uint8_t> data) {
    Message message;
    // 0 ends the address stack, so the interface is addressed by an empty stack and not by an
    // entry 0.
    if (address != 0) message.AddressStack.push_back(address);
    message.Number = number;
    message.Type = type;
    message.Data.assign(data.begin(), data.end());
    return MessageBytes(message);
}

std::vector<uint8_t> MessageBytes(const Message& message) {
    // Filled byte by byte: GCC 12 warns wrongly about an insert into a short vector.
    std::vector<uint8_t> bytes{0};
    for (const uint8_t b : message.AddressStack)
        bytes.push_back(b);
    bytes.push_back(0);
    bytes.push_back(message.Number);
    bytes.push_back(message.Type);
    bytes.insert(bytes.end(), message.Data.begin(), message.Data.end());
    // The length is known only now and does not count itself: number 5, type 1, no addresses and
    // no data give 03 00 05 01. It is one byte, so a message may have at most 255 bytes after it.
    bytes[0] = static_cast<uint8_t>(bytes.size() - 1);
    return bytes;
}

std::optional<Message> ParseMessage(std::span<const uint8_t> bytes) {
    if (bytes.empty() || bytes.size() != size_t{bytes[0]} + 1) return std::nullopt;
    Message message;
    size_t position = 1;
    while (position < bytes.size() && bytes[position] != 0) {
        if (message.AddressStack.size() == MaxAddressDepth) return std::nullopt;
        message.AddressStack.push_back(bytes[position++]);
    }
    ++position;  // the terminating 0
    // Also catches a stack without its terminating 0: the loop then stopped at the end and
    // `position` now lies beyond it.
    if (position + 2 > bytes.size()) return std::nullopt;
    message.Number = bytes[position];
    message.Type = bytes[position + 1];
    message.Data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(position + 2), bytes.end());
    return message;
}

PacketMessages SplitPacket(std::span<const uint8_t> packet) {
    PacketMessages result;
    size_t position = 0;
    while (position < packet.size()) {
        const size_t length = size_t{packet[position]} + 1;
        std::optional<Message> message;
        if (position + length <= packet.size())
            message = ParseMessage(packet.subspan(position, length));
        // After a bad message the next length byte cannot be found, so the rest is given up as a
        // whole. A length byte of 0 ends here too, as it leaves no room for number and type.
        if (!message) {
            result.Rest.assign(packet.begin() + static_cast<std::ptrdiff_t>(position),
                               packet.end());
            break;
        }
        result.Messages.push_back(std::move(*message));
        position += length;
    }
    return result;
}

void FrameDecoder::Feed(std::span<const uint8_t> bytes, Output& output) {
    for (const uint8_t byte : bytes) {
        if (!inFrame_) {
            if (byte != FrameMagic) {
                raw_.push_back(byte);
                continue;
            }
            // raw_ holds the stray bytes since the last frame, or the whole oversized packet with
            // what followed it; the FE just read is not part of the report.
            if (!raw_.empty()) Drop(oversized_ ? DropReason::Oversized : DropReason::BeforeMagic, output);
            oversized_ = false;
            inFrame_ = true;
            StartPacket();
            continue;
        }
        raw_.push_back(byte);
        if (byte == FrameMagic) {
            // Two FE in a row are an empty gap between frames and no error; with an escape pending
            // they are a broken packet.
            if (!packet_.empty() || escaped_) EndPacket(output);
            StartPacket();
            continue;
        }
        if (byte == FrameEscape) {
            escaped_ = true;
            continue;
        }
        packet_.push_back(escaped_ ? static_cast<uint8_t>(byte ^ EscapeXor) : byte);
        escaped_ = false;
        if (packet_.size() > MaxPacketBytes) {
            // The rest up to the next FE belongs to this drop.
            oversized_ = true;
            inFrame_ = false;
        }
    }
}

void FrameDecoder::StartPacket() {
    packet_.clear();
    raw_.assign(1, FrameMagic);
    escaped_ = false;
}

void FrameDecoder::EndPacket(Output& output) {
    // A pending escape means the FE cut off its second byte. The length is checked as well because
    // a lone 0 has the CRC 0 and would pass without any content.
    if (escaped_ || packet_.size() < 2 || Crc8(packet_) != 0) {
        Drop(DropReason::BadCrc, output);
        return;
    }
    packet_.pop_back();
    output.Packets.push_back(std::move(packet_));
}

void FrameDecoder::Drop(DropReason reason, Output& output) {
    output.DroppedByteCount += raw_.size();
    output.Dropped.push_back({reason, std::move(raw_)});
    // A moved-from vector has no certain content, and Feed tests raw_ for being empty.
    raw_.clear();
}

}  // namespace bidib
