#include "model/BaanHeaders.h"

#include <cctype>
#include <cstring>

namespace {

bool StartsWith(const uint8_t* bytes, const char* prefix) {
    return std::memcmp(bytes, prefix, std::strlen(prefix)) == 0;
}

bool IsDigit(uint8_t byte) {
    return std::isdigit(byte) != 0;
}

// The number that the digits header[from] to header[to - 1] spell, or -1 when one of them is no
// digit or the number does not fit the version's byte. Leading zeros are no part of the number.
int VersionNumber(const uint8_t* header, size_t from, size_t to) {
    int version = 0;
    for (size_t i = from; i < to; ++i) {
        if (!IsDigit(header[i])) return -1;
        version = version * 10 + (header[i] - '0');
        if (version > MaxLayoutVersion) return -1;
    }
    return version;
}

}  // namespace

std::vector<uint8_t> MakeFileHeader(const char* prefix, int version) {
    const std::string text = std::string(prefix) + std::to_string(version);
    std::vector<uint8_t> header(FileHeaderSize, '#');
    std::memcpy(header.data(), text.data(), std::min(text.size(), FileHeaderSize));
    return header;
}

std::vector<uint8_t> MakeControlLine() {
    std::vector<uint8_t> line(ControlLineSize, 0);
    std::memcpy(line.data(), ControlLine, std::strlen(ControlLine));
    return line;
}

bool IsControlLine(const uint8_t* bytes) {
    const size_t length = strnlen(reinterpret_cast<const char*>(bytes), ControlLineSize);
    return length == std::strlen(ControlLine) && std::memcmp(bytes, ControlLine, length) == 0;
}

int LayoutHeaderVersion(const uint8_t* header) {
    if (StartsWith(header, PredecessorHeader)) {
        // The predecessor wrote its version either in digits or as one byte.
        const size_t at = std::strlen(PredecessorHeader);
        if (!IsDigit(header[at])) return header[at];
        size_t end = at;
        while (end < FileHeaderSize && IsDigit(header[end]))
            ++end;
        return VersionNumber(header, at, end);
    }
    if (StartsWith(header, LayoutHeaderPrefix)) {
        const size_t at = std::strlen(LayoutHeaderPrefix);
        return VersionNumber(header, at, header[at + 2] == '#' ? at + 2 : at + 3);
    }
    return -1;
}

int RunStateHeaderVersion(const uint8_t* header) {
    if (!StartsWith(header, RunStateHeaderPrefix)) return -1;
    const size_t at = std::strlen(RunStateHeaderPrefix);
    return (header[at] - '0') * 10 + (header[at + 1] - '0');
}
