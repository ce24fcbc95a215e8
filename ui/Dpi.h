#pragma once

#include <cstdint>

// Window sizes are given for 96 pixels per inch. Qt already scales logical pixels to the
// screen, so the windows pass no resolution and get the size back unchanged; the rounding
// multiply-divide stays for a caller that works in device pixels.
inline int ScaleByDpi(int n, int pixelsPerInch = 96) {
    const int64_t product = static_cast<int64_t>(n) * pixelsPerInch;
    return static_cast<int>(product >= 0 ? (product + 48) / 96 : (product - 48) / 96);
}
