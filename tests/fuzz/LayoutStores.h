#pragma once

#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "model/BaanHeaders.h"

class WINBAAN;

namespace fuzz {

// A layout owner with empty stores, made anew for each input so that an input found to fail
// fails again when it is run alone. Folder() is emptied; the loco and operating-hours files
// lie in it.
WINBAAN& EmptyLayout();
// The same with something in every section of both files and in the stores kept in files of
// their own: a turnout, a route, a few cells of track plan, a block, a sound, a loco, a
// train, a timetable, a macro and more.
WINBAAN& FilledLayout();

inline constexpr VersionRange LayoutVersions{OldestLayoutFileVersion, LayoutVersion};
inline constexpr VersionRange RunStateVersions{OldestRunStateFileVersion, RunStateVersion};

// One store's section of the layout or run-state file, under its fuzz target's name. A run
// state belongs to a layout, so its sections are read beside the filled one.
struct NamedSection {
    std::string name;
    Section section;
    VersionRange versions;
    bool runState() const { return versions.Current == RunStateVersion; }
};

// The sections of both files, in file order; the stores they reach are those of the layout
// owner alive when they run.
const std::vector<NamedSection>& FileSections();

}  // namespace fuzz
