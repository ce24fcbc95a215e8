// The trains file, read through its file name.
#include "FileRoundTrip.h"
#include "LayoutStores.h"
#include "operation/Treinen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::EmptyLayout();
    // Writer first, then reader; both reach the global Trains when CheckStoreFile calls them,
    // after EmptyLayout has run.
    const fuzz::StoreFile file{
        [](const std::string& path) { return Trains->WriteTrainFile(path); },
        [](const std::string& path) { return Trains->ReadTrainFile(path); }};
    fuzz::CheckStoreFile(file, "Fuzz.zug", data, size);
    return 0;
}
