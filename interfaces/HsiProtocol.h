#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The LDT HSI-88's ASCII-framed protocol: commands of a letter, binary bytes and CR; replies of
// a kind letter, data and CR. Pure functions over bytes, apart from the reader's own thread.

namespace hsi {

constexpr uint8_t Cr = 0x0D;
// The longest reply the reader keeps: a report of 100 modules.
constexpr int MaxReportModules = 100;
constexpr int ReplyCapacity = 2 + 3 * MaxReportModules + 1;
// Module numbers a report may name.
constexpr int HighestModule = 99;
constexpr int ModulesWithoutCan = 31;
constexpr int ModulesWithCan = 99;

constexpr int ResultNoPort = 6;
constexpr int ResultTooManyModules = 87;
constexpr int ResultBadReply = -3;

// "s" with the modules per connector (two feedback bytes a module), CR.
std::vector<uint8_t> GoCommand(int left, int middle, int right);
// "e" CR over a CAN PC interface, else an empty set-up "s" 0 0 0 CR.
std::vector<uint8_t> StopCommand(bool overCan);
std::vector<uint8_t> VersionCommand();

// 0, or ResultTooManyModules when the chains hold more modules than the connection takes.
int CheckModuleCount(bool overCan, int left, int middle, int right);
int ModuleCount(int left, int middle, int right);

uint8_t ReverseBits(uint8_t value);

struct ModuleInputs {
    uint8_t Module = 0;  // 1..n as the interface counts
    uint8_t High = 0;
    uint8_t Low = 0;
};

struct Reply {
    enum class Kind { Version, Modules, SetUp, Skipped, Bad };
    Kind What = Kind::Skipped;
    char Letter = 0;
    std::string Text;                    // Version: the reply from 'V' without CR
    std::vector<ModuleInputs> Modules;   // Modules
    int Count = 0;                       // Modules, SetUp: the interface's number
    std::vector<uint8_t> Bytes;          // Bad: what was dropped, for the log
};

// Splits the byte stream into replies; a reply may arrive in pieces. A reply that is bad (no
// CR where one belongs, too long, too many modules) is given as Kind::Bad and the parser skips
// to the next CR. One reader thread.
class ReplyParser {
  public:
    std::vector<Reply> Feed(const uint8_t* data, std::size_t size);

  private:
    void Take(uint8_t byte, std::vector<Reply>& out);
    void Finish(Reply::Kind kind, std::vector<Reply>& out);
    void Drop(std::vector<Reply>& out);

    std::vector<uint8_t> reply_;  // the reply so far, from its kind letter on
    bool skipping_ = false;       // after a bad reply: up to the next CR
};

// Writes the report's modules into the feedback bytes with their bits reversed (the
// interface's input 1 is bit 0, the bytes hold the lowest input in the top bit). Only modules
// 1..`modulesSetUp` whose two bytes lie inside `byteCount` are written.
template <typename Byte>
void ApplyModuleReport(const std::vector<ModuleInputs>& modules, int modulesSetUp, Byte* bytes,
                       int byteCount) {
    for (const ModuleInputs& m : modules) {
        const int first = 2 * (m.Module - 1);
        if (m.Module < 1 || m.Module > modulesSetUp || m.Module > HighestModule ||
            first + 1 >= byteCount)
            continue;
        bytes[first] = ReverseBits(m.Low);
        bytes[first + 1] = ReverseBits(m.High);
    }
}

// The log's view of a report: the first ten modules in 10-character cells.
std::string ReportCells(const std::vector<ModuleInputs>& modules);
std::string HexBytes(const std::vector<uint8_t>& bytes);

}  // namespace hsi
