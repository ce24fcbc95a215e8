/*
 * Cuts a character stream into frames running from an opening to a closing character, both
 * included. An unfinished frame and the skipping state survive between calls, so a frame may
 * arrive in pieces. Characters outside frames are ignored.
 */
#include "platform/FrameReassembler.h"

std::vector<std::string> FrameReassembler::Feed(const char* data, std::size_t size) {
    std::vector<std::string> frames;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (skipping_) {
            if (c == close_) skipping_ = false;
            continue;
        }
        if (c == open_) {
            if (inFrame_) {
                // Both the unfinished frame and the one starting here count as lost; input is
                // skipped through the next closing character.
                dropped_ += 2;
                partial_.clear();
                inFrame_ = false;
                skipping_ = true;
                continue;
            }
            partial_.assign(1, c);
            inFrame_ = true;
            continue;
        }
        if (!inFrame_) continue;
        partial_.push_back(c);
        if (c == close_) {
            frames.push_back(std::move(partial_));
            partial_.clear();
            // The closing character is tested before the length, so a frame of exactly maxFrame_
            // characters still passes.
            inFrame_ = false;
        } else if (partial_.size() >= maxFrame_) {
            ++dropped_;
            ++overlong_;
            partial_.clear();
            inFrame_ = false;
            skipping_ = true;
        }
    }
    return frames;
}
