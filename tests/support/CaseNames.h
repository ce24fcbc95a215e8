#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <concepts>
#include <ostream>
#include <string>

// A case's name in the letters, digits and underscores gtest allows: every other run of
// characters becomes one underscore.
inline std::string CaseName(const std::string& text) {
    std::string name;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += c;
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name.empty() ? "none" : name;
}

// Names each case of a parameterised test by what it prints (its PrintTo, or the value), so
// that a failing case reads "glyph_4_entry_1_position_0" instead of "/7".
struct PrintedCaseName {
    template <class Param>
    std::string operator()(const testing::TestParamInfo<Param>& info) const {
        return CaseName(testing::PrintToString(info.param));
    }
};

// A table row that carries its own name first. Deriving from it makes gtest print the row by that
// name, in test listings too, instead of as the bytes of the whole row.
struct NamedCase {
    const char* name;
};

template <std::derived_from<NamedCase> Case>
void PrintTo(const Case& row, std::ostream* os) {
    *os << row.name;
}
