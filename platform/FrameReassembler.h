#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Cuts a byte stream into frames that run from an opening to a closing byte ("<" to ">"),
// whatever way the reads divide it: a frame cut by a read is completed by the next one.
// Bytes outside frames are skipped.
//
// A frame that another opening byte interrupts is dropped together with the interrupting one,
// which may be text smuggled into a value of the first; a frame that grows past the limit is
// dropped too. Either way everything up to the next closing byte is skipped, and each dropped
// frame is counted. One thread feeds it.
class FrameReassembler {
  public:
    FrameReassembler(char open, char close, std::size_t maxFrame)
        : open_(open), close_(close), maxFrame_(maxFrame) {}

    // The frames completed by these bytes, each with both delimiters, in their order.
    std::vector<std::string> Feed(const char* data, std::size_t size);

    std::size_t Dropped() const { return dropped_; }
    std::size_t Overlong() const { return overlong_; }

  private:
    char open_;
    char close_;
    std::size_t maxFrame_;
    std::string partial_;
    bool inFrame_ = false;
    bool skipping_ = false;
    std::size_t dropped_ = 0;
    std::size_t overlong_ = 0;
};
