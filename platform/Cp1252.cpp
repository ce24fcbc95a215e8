/*
 * Converts text between Windows-1252 bytes and UTF-8. Towards UTF-8, each byte becomes a code
 * point, through the table for 0x80 to 0x9F, and is then encoded. Towards Windows-1252, sequences
 * are decoded one at a time and looked up in the same table backwards, with -1 passed along for
 * whatever has no byte.
 */
#include "platform/Cp1252.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// Code points of the bytes 0x80 to 0x9F; the others equal their byte value.
constexpr std::array<char32_t, 32> HighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Three bytes are enough, as the largest code point in the table is 0x2122. For example, 0x20AC
// becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

int ByteForCodePoint(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
    // The index gives the byte: 0x20AC stands at index 0 and yields 0x80, 0x0178 at index 31
    // yields 0x9F.
    for (size_t i = 0; i < HighControls.size(); ++i) {
        if (HighControls[i] == c) return static_cast<int>(0x80 + i);
    }
    return -1;
}

// Decodes one UTF-8 sequence at text[pos]; returns the code point or -1 for a bad sequence,
// and advances pos past what it consumed.
int32_t DecodeUtf8(std::string_view text, size_t& pos) {
    const auto lead = static_cast<uint8_t>(text[pos++]);
    if (lead < 0x80) return lead;
    int extra;
    int32_t c;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        c = lead & 0x07;
    } else {
        // A continuation byte without a lead, or a lead of 0xF8 and above; only this one byte is
        // consumed.
        return -1;
    }
    for (int i = 0; i < extra; ++i) {
        if (pos >= text.size()) return -1;
        const auto next = static_cast<uint8_t>(text[pos]);
        // The offending byte is not consumed, so it starts the next sequence: E2 followed by 41
        // gives '?' and then 'A'.
        if ((next & 0xC0) != 0x80) return -1;
        c = (c << 6) | (next & 0x3F);
        ++pos;
    }
    return c;
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<uint8_t>(ch);
        AppendUtf8(out, (b >= 0x80 && b < 0xA0) ? HighControls[b - 0x80] : char32_t{b});
    }
    return out;
}

std::string Utf8ToCp1252(std::string_view text) {
    // ASCII is the same in both: the common case needs no decoding.
    if (std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; }))
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        // Each call consumes at least one byte and adds exactly one to the output, so the loop
        // ends and the result is never longer than the input.
        const int32_t c = DecodeUtf8(text, pos);
        const int b = c < 0 ? -1 : ByteForCodePoint(static_cast<char32_t>(c));
        out += b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}
