#pragma once

#include <string>
#include <string_view>

// Text is UTF-8 in memory and Windows-1252 in the binary files and wherever a peer speaks
// 8-bit text. These two convert at that boundary.

// Every byte maps to one character; the five bytes that Windows-1252 leaves undefined map
// to the C1 control of the same value, so that any byte string survives a round trip.
std::string Cp1252ToUtf8(std::string_view bytes);

// Characters that Windows-1252 cannot hold, and bytes that are not valid UTF-8, become '?'.
std::string Utf8ToCp1252(std::string_view text);
