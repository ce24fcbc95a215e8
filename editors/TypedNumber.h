#pragma once

#include <charconv>
#include <string_view>
#include <system_error>
#include <type_traits>

// Numbers typed into the editors' text fields, where blanks around them are allowed.

// The text without the blanks before and after it.
constexpr std::string_view WithoutBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// True when the text is a whole decimal number that fits `value`, which then holds it; an
// empty text is none.
template <typename Number>
bool ReadWholeNumber(std::string_view text, Number& value) {
    text = WithoutBlanks(text);
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end;
}

// A number field with a default: an empty text takes `fallback`; any other text must be a whole
// number from `low` to `high`.
template <typename Number>
bool ReadNumberInRange(std::string_view text, std::type_identity_t<Number> fallback,
                       std::type_identity_t<Number> low, std::type_identity_t<Number> high,
                       Number& value) {
    if (WithoutBlanks(text).empty()) {
        value = fallback;
        return true;
    }
    return ReadWholeNumber(text, value) && value >= low && value <= high;
}
