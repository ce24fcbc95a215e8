// The loco file, read through its file name as a layout of the current version reads it.
#include "FileRoundTrip.h"
#include "LayoutStores.h"
#include "operation/Lok.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::EmptyLayout();
    const fuzz::StoreFile file{
        [](const std::string& path) { return Locos->WriteLocoFile(nullptr, path); },
        [](const std::string& path) {
            return Locos->ReadLocoFile(nullptr, LayoutVersion, path) == 0;
        }};
    fuzz::CheckStoreFile(file, "Import.lok", data, size);
    return 0;
}
