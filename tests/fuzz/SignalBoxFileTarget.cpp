// The signal-box panel file, read over memory. A refused file keeps the panels; accepted
// panels read back equal from what they write.
#include "FuzzSupport.h"
#include "model/Seinhuis.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TSeinhuizen panels;
    const TSeinhuizen before = panels;
    BinaryReader in(fuzz::Bytes(data, size));
    if (!panels.ReadFile(in)) {
        fuzz::Require(panels.Panels == before.Panels && panels.Version == before.Version &&
                          panels.Loaded == before.Loaded,
                      "a refused panel file changed the panels");
        return 0;
    }
    fuzz::CountAccepted();
    BinaryWriter out;
    panels.WriteFile(out);
    TSeinhuizen again;
    BinaryReader written(out.Bytes());
    fuzz::Require(again.ReadFile(written), "a written panel file is refused");
    fuzz::Require(again.Panels == panels.Panels, "panels read back other than they were written");
    return 0;
}
