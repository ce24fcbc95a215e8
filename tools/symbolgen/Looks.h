#pragma once

#include <QColor>
#include <array>

// How each panel style is drawn: its ground, its tracks and its lamps. One entry per style;
// the painters read nothing else that differs between styles.

enum class Surface {
    Flat,    // a plain ground with thin seams: a small-tile relay panel
    Tile,    // raised square tiles with a shadow edge: domino and large-tile panels
    Photo,   // a photograph of a relief panel: shaded, bevelled tiles with dark joints
    Screen,  // a dark monitor: no tiles, tracks are lit lines
};

// Track states, in the order of the column groups of the track sheets.
enum TrackState { StateFree, StateRoute, StateOccupied, StateShunt, StateCommanded, StateSetting };

struct Look {
    Surface surface;
    QColor ground;  // the panel background: uniform where the sheets are sampled
    QColor seam;    // tile edges
    double groove;  // relay panels: width of the dark track groove, in cell heights; 0 on screens
    double line;    // width of a lit track line, in cell heights
    bool lampRow;   // lit tracks are drawn as a row of lamps
    bool darkChain; // the lamps of a free track show as dark glass: a lamp chain panel
    bool freeLit;   // a free track shows its lit line: displays, and EBP's white track
    std::array<QColor, 6> track;  // by TrackState
    QColor noState;               // a track that shows no state
    QColor red, green, yellow, white, lampOff;
    QColor keyFace, keyRim, keyLit;
    QColor text;  // engraved labels
};

// The groove of relay panels is black, so that an overlay ORed onto it shows its own colour.
const Look& LookOf(int style);
