// The locos' operating-hours file, which lies beside the loco file under a fixed name.
#include <filesystem>

#include "FileRoundTrip.h"
#include "LayoutStores.h"
#include "operation/Lok.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::EmptyLayout();
    const std::string hours = Locos->OperatingHoursFileName();
    // The store writes and reads only its own file name: the others are copied to and from it.
    const fuzz::StoreFile file{
        [hours](const std::string& path) {
            return Locos->WriteOperatingHours() &&
                   (path == hours || std::filesystem::copy_file(
                                         hours, path,
                                         std::filesystem::copy_options::overwrite_existing));
        },
        [hours](const std::string& path) {
            if (path != hours)
                std::filesystem::copy_file(path, hours,
                                           std::filesystem::copy_options::overwrite_existing);
            return Locos->ReadOperatingHours();
        }};
    fuzz::CheckStoreFile(file, std::filesystem::path(hours).filename().string(), data, size);
    return 0;
}
