#pragma once

#include <array>

// The trains window's pictures in its columns 3 to 5, drawn by the artwork generator: edit,
// waste bin and information. Opaque, one cell each.
constexpr int TrainWindowPictureSize = 18;
constexpr std::array<const char*, 3> TrainWindowPictures = {
    "symbol/zug_bearbeiten.png",  // btnEdit
    "symbol/zug_entfernen.png",   // btnPrullenbak
    "symbol/zug_info.png",        // btnInfo
};
