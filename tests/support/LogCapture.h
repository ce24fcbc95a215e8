#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "model/Log.h"
#include "support/ScratchFolder.h"

// Switches the global log on for one category into a scratch file while it lives, and off
// again at its end. Lines() gives the texts of that category's lines without time and label.
class LogCapture {
  public:
    explicit LogCapture(uint32_t category) : label_(std::string("  ") + LogLabel(category)) {
        Logger.On(category, {}, (folder_ / "Quorailix.log").string());
    }
    ~LogCapture() { Logger.Off(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> Lines() const {
        std::ifstream in(folder_ / "Quorailix.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            const size_t at = line.find(label_);
            if (at != std::string::npos) lines.push_back(line.substr(at + label_.size()));
        }
        return lines;
    }
    bool Has(const std::string& text) const {
        for (const std::string& line : Lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

  private:
    ScratchFolder folder_{"logcapture"};
    const std::string label_;
};
