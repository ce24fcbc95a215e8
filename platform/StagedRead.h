#pragma once

#include <functional>

// A file section read in two halves. The staging half parses the section into a value without
// touching its store and hands back the step that puts the value into the store; an empty step
// means the section was refused. The step itself cannot fail, so a whole file can be staged
// section by section and its steps run only once every section and the control line were read.
using CommitStep = std::function<void()>;

// Runs a staged section's step: the read of a single section. Returns false when it was refused.
inline bool CommitStaged(const CommitStep& step) {
    if (!step) return false;
    step();
    return true;
}
