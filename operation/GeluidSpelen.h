#pragma once

#include <atomic>
#include <string>

#include "model/BlockNeighbours.h"

class SoundList;

// Plays one sound file at once and returns; a new sound replaces one still playing, and a
// file that cannot be played stays silent. Any thread.
class SoundFilePlayer {
  public:
    virtual ~SoundFilePlayer() = default;
    virtual void PlayFile(const std::string& path) = 0;
};

// The layout's sounds by number, for the blocks, the routes, the macros and the sound window.
// Without a player nothing sounds. Any thread.
class SoundPlayback : public SoundPlayerInterface {
  public:
    explicit SoundPlayback(const SoundList& sounds) : sounds_(sounds) {}

    // The player outlives every call; null: silence.
    void SetPlayer(SoundFilePlayer* player) { player_ = player; }

    // Plays the entry numbered n + 1; nothing when no entry has that number.
    void PlaySoundNumber(int n) override;
    void PlaySelectedSound();

  private:
    void Play(const std::string& path);

    const SoundList& sounds_;
    std::atomic<SoundFilePlayer*> player_{nullptr};
};
