#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The frames of the layout file and the run-state file: a 48-byte header line padded with '#',
// the byte 0x1A, the sections, and a 20-byte control line.

constexpr size_t FileHeaderSize = 48;
constexpr uint8_t HeaderEndByte = 0x1A;
constexpr const char* LayoutHeaderPrefix = "Quorailixcenter 7.0-";
constexpr const char* PredecessorHeader = "PC Ferrovantage 3.0";
constexpr const char* RunStateHeaderPrefix = "Quorailixcenter Spieldata V";
constexpr const char* ControlLine = "Controleregel ----#";
constexpr size_t ControlLineSize = 20;

constexpr int LayoutVersion = 104;
constexpr int MaxLayoutVersion = 255;
constexpr int RunStateVersion = 18;
// Older files are refused as too old.
constexpr int OldestLayoutFileVersion = 51;
constexpr int OldestRunStateFileVersion = 10;

// The header line: the prefix and the version in decimal, padded with '#' to 48 bytes.
std::vector<uint8_t> MakeFileHeader(const char* prefix, int version);
// The 20-byte control line: the 19 characters and a zero byte.
std::vector<uint8_t> MakeControlLine();
// Whether 20 bytes hold the control line, compared as a zero-terminated string.
bool IsControlLine(const uint8_t* bytes);

// The version of a layout file's header, or -1 when the header is neither a layout file's nor
// a predecessor's, or its version is no number up to 255 (the version is kept in one byte; every
// version a writer ever wrote, 51 to 255, fits, leading zeros included).
int LayoutHeaderVersion(const uint8_t* header);
// The version of a run-state file's header, or -1 when it is not one.
int RunStateHeaderVersion(const uint8_t* header);
