/*
 * Turns the serial stream into frames and builds the one-byte commands. Feed() collects bytes from
 * a marker on until the length that goes with that marker is reached, then hands them to Decode(),
 * which checks the end byte and picks out the fields. Only the unfinished frame and the count of
 * skipped bytes outlive a call.
 */
#include "interfaces/RailComProtocol.h"

namespace railcom {

namespace {

constexpr uint8_t DetectorMarker = 0xFC;
constexpr uint8_t VersionMarker = 0xFD;
constexpr uint8_t CvMarker = 0xFE;
constexpr uint8_t EndByte = 0xFF;

// The whole frame's length, marker and end byte included.
std::size_t FrameLength(uint8_t marker) {
    switch (marker) {
        case DetectorMarker: return 5;
        case VersionMarker: return 6;
        case CvMarker: return 4;
        // 0 doubles as the sign that a byte is no marker, which Feed() relies on.
        default: return 0;
    }
}

Frame Decode(const std::vector<uint8_t>& bytes) {
    Frame frame;
    frame.Bytes = bytes;
    if (bytes.back() != EndByte) return frame;
    switch (bytes[0]) {
        case DetectorMarker:
            frame.What = Frame::Kind::Detector;
            frame.Detector = bytes[1] & 0x1F;
            // Bytes 0x81 0x02 give 1 * 256 + 2 = 258; the masked top bit keeps addresses within
            // 32767, so they fit the reader's int16_t.
            frame.Address = (bytes[2] & 0x7F) * 256 + bytes[3];
            break;
        case VersionMarker:
            frame.What = Frame::Kind::Version;
            frame.Serial = bytes[1] * 256 + bytes[2];
            frame.Software = bytes[3];
            frame.Hardware = bytes[4];
            break;
        default:
            frame.What = Frame::Kind::Cv;
            frame.CvValue = bytes[2];
            break;
    }
    return frame;
}

}  // namespace

uint8_t QueryCommand(int detector) {
    return detector == 0 ? QueryAllCommand : static_cast<uint8_t>(0x40 + (detector & 0x1F));
}

uint8_t ProgramCommand(int detector) {
    return static_cast<uint8_t>(0x80 + (detector & 0x1F));
}

std::vector<Frame> FrameParser::Feed(const uint8_t* data, std::size_t size) {
    std::vector<Frame> frames;
    for (std::size_t i = 0; i < size; ++i) {
        const uint8_t byte = data[i];
        if (frame_.empty() && FrameLength(byte) == 0) {
            ++skipped_;
            continue;
        }
        frame_.push_back(byte);
        // Length alone ends a frame, so an FF among the data does not cut it short.
        if (frame_.size() < FrameLength(frame_[0])) continue;
        frames.push_back(Decode(frame_));
        frame_.clear();
    }
    return frames;
}

std::size_t FrameParser::TakeSkipped() {
    const std::size_t skipped = skipped_;
    skipped_ = 0;
    return skipped;
}

}  // namespace railcom
