#pragma once

#include <array>
#include <cstdint>

// The product names of BiDiB nodes by product number (unique-ID bytes 3 and 4, low byte
// first), in search order; a number no row holds is "(unbekannt)". Any thread.
struct BiDiBProductRow {
    int32_t Number;
    const char* Name;
};
constexpr const char* UnknownBiDiBProduct = "(unbekannt)";
const char* GetBiDiBProductName(int32_t productNumber);

// The names of the features 0..127, empty where BiDiB names none.
constexpr int NamedBiDiBFeatures = 128;
extern const std::array<const char*, NamedBiDiBFeatures> BiDiBFeatureNames;
