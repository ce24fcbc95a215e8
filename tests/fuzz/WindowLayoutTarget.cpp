// The run-state file's window-layout section as it is read without windows: the first input
// byte picks the run-state version. A refused section keeps the key bytes; an accepted one
// reads back from what it writes.
#include <algorithm>

#include "FuzzSupport.h"
#include "LayoutStores.h"
#include "model/WindowLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    NoWindowLayout windows;
    const fuzz::Section section{
        [&windows](BinaryWriter& out) {
            BinaryWriter written;
            windows.WriteWindowLayout(written);
            // The section ends in the time it was written, which no reader takes in.
            std::vector<uint8_t> bytes = written.Bytes();
            std::fill(bytes.end() - fuzz::TimeStampSize, bytes.end(), 0);
            out.WriteBytes(bytes.data(), bytes.size());
        },
        [&windows](BinaryReader& in, int version) { return windows.ReadWindowLayout(in, version); }};
    fuzz::CheckSection(section, fuzz::RunStateVersions, data, size);
    return 0;
}
