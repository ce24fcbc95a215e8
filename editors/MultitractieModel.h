#pragma once

#include <array>
#include <string>
#include <vector>

#include "editors/Refusal.h"

class TLoks;

// The multiple traction dialog's work, without the dialog: which locos follow a leader. The
// typed list replaces every follower of the leader. GUI thread.
class MultitractieModel {
  public:
    static constexpr int Fields = 4;
    using Texts = std::array<std::string, Fields>;

    explicit MultitractieModel(TLoks& locos) : locos_(locos) {}

    // Every loco, by index, that follows the leader.
    std::vector<int> Followers(int leader) const;
    // The first four followers as loco numbers, empty where there is none.
    Texts Load(int leader) const;
    // Why the typed numbers cannot follow the leader; std::nullopt when they can.
    Validation Check(int leader, const Texts& texts) const;
    // Checks, then under LocoLock clears every follower of the leader and makes the typed
    // locos follow it; the locos are marked modified.
    Validation Apply(int leader, const Texts& texts);

  private:
    TLoks& locos_;
};
