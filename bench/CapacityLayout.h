#pragma once

// Stores filled to capacity the way several benchmarks need them; each benchmark adds what its
// own measurement needs on top.

#include <string>

#include "model/Baan.h"
#include "model/Blok.h"
#include "operation/Station.h"

// Every block has a name.
inline void NameEveryBlock() {
    for (int n = 0; n < BlockCount; ++n) {
        std::string name = "Block ";
        name += std::to_string(n + 1);
        Blocks->GetBlock(n)->Name = name;
    }
}

// Every shadow station has its entry and exit block and all its tracks, each a block of its
// own, the stations one after the other from block 0.
inline void LayOutEveryShadowStation() {
    for (int s = 0; s < STATIONS::StationCount; ++s) {
        STATION& station = *ShadowStations->GetStation(s);
        const int firstBlock = s * (STATION::TrackCapacity + 2);
        station.EntryBlock = static_cast<int16_t>(firstBlock);
        station.ExitBlock = static_cast<int16_t>(firstBlock + 1);
        for (int t = 0; t < STATION::TrackCapacity; ++t) {
            StationTrack& track = station.Tracks[t];
            track.FirstBlock = static_cast<int16_t>(firstBlock + 2 + t);
            track.LastBlock = track.FirstBlock;
        }
        station.TrackCount = static_cast<int16_t>(station.CountTracks());
    }
}
