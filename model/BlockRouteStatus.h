#pragma once

#include <cstdint>

// The route marking that routes write into blocks and turnouts alike.
enum BlockRouteStatus : uint8_t {
    BRS_NONE = 0,
    BRS_CLEAR = 1,  // as a request only: clear a marking below BRS_SHUNTING
    BRS_SETTING = 2,
    BRS_SETTING_LOCKED = 3,
    BRS_FLANK = 4,  // flank protection or a passing entry
    BRS_SHUNTING = 5,
    BRS_TRAIN = 6,
    BRS_CENTRAL = 7,  // held by a central block for its line
};
