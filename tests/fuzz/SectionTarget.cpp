// One section of the layout or run-state file, read over memory; the build names the section.
#include <algorithm>

#include "LayoutStores.h"

#ifndef QUORAILIX_FUZZ_SECTION
#error "QUORAILIX_FUZZ_SECTION names the section this target reads"
#endif

namespace {

// The lambda initialises a function-local static reference, so the search by name runs once, at
// the first input, and later inputs reuse the section it found.
const fuzz::NamedSection& TargetSection() {
    static const fuzz::NamedSection& section = [] () -> const fuzz::NamedSection& {
        const auto& sections = fuzz::FileSections();
        const auto found =
            std::find_if(sections.begin(), sections.end(), [](const fuzz::NamedSection& s) {
                return s.name == QUORAILIX_FUZZ_SECTION;
            });
        // Checked before the dereference below, since find_if returns end() for an unmatched name.
        fuzz::Require(found != sections.end(), "the build names no known section");
        return *found;
    }();
    return section;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::NamedSection& target = TargetSection();
    // The layout is chosen before CheckSection runs: filled for a run-state section, empty for the
    // others.
    if (target.runState())
        fuzz::FilledLayout();
    else
        fuzz::EmptyLayout();
    fuzz::CheckSection(target.section, target.versions, data, size);
    return 0;
}
