#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The RailCom detector unit's serial protocol: frames from the unit start with a marker byte
// (FC detector report, FD version, FE CV value) and end with FF; commands to it are one byte.
// Pure functions over bytes.

namespace railcom {

constexpr int DetectorCount = 28;  // the reader's table, by the number the unit reports
constexpr int HighestDetector = 27;  // the numbers a block, the window and programming use

constexpr uint8_t QueryAllCommand = 0x20;
uint8_t QueryCommand(int detector);  // 0x40 + n, 0 for all
constexpr uint8_t VersionCommand = 0x60;
uint8_t ProgramCommand(int detector);  // 0x80 + n

struct Frame {
    enum class Kind { Detector, Version, Cv, Dropped };
    Kind What = Kind::Dropped;
    int Detector = 0;  // Detector: b1 & 0x1F
    int Address = 0;   // Detector: (b2 & 0x7F) × 256 + b3
    int Serial = 0;    // Version: b1 × 256 + b2
    int Software = 0;  // Version: b3, tenths
    int Hardware = 0;  // Version: b4, tenths
    int CvValue = 0;   // Cv: b2
    std::vector<uint8_t> Bytes;  // the frame as it came, for the log
};

// Splits the stream into frames; a frame may arrive in pieces. Bytes before a marker are
// skipped; a frame whose end byte is not FF comes out as Kind::Dropped. One reader thread.
class FrameParser {
  public:
    std::vector<Frame> Feed(const uint8_t* data, std::size_t size);
    // Bytes skipped while looking for a marker, since the last call.
    std::size_t TakeSkipped();

  private:
    std::vector<uint8_t> frame_;
    std::size_t skipped_ = 0;
};

}  // namespace railcom
