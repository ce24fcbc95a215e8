/*
 * Looks up a sound's path and hands it to the current player, doing nothing when either is absent.
 */
#include "operation/GeluidSpelen.h"

#include "operation/Geluid.h"

void SoundPlayback::PlaySoundNumber(int n) {
    if (const auto path = sounds_.FindPathOfNumber(n)) Play(*path);
}

void SoundPlayback::PlaySelectedSound() {
    if (const auto path = sounds_.SelectedPath()) Play(*path);
}

void SoundPlayback::Play(const std::string& path) {
    // One load serves both the test and the call, so SetPlayer cannot slip a null in between.
    if (SoundFilePlayer* player = player_.load()) player->PlayFile(path);
}
