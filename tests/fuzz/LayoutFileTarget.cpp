// The layout file, read through its file name. An accepted layout is written, read back and
// written again to the same bytes.
#include "LayoutStores.h"
#include "model/Baan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WINBAAN& layout = fuzz::EmptyLayout();
    if (!layout.ReadLayoutFile(fuzz::PutFile("Fuzz.zvw", fuzz::Bytes(data, size)))) return 0;
    fuzz::CountAccepted();
    const std::string again = (fuzz::Folder() / "Again.zvw").string();
    fuzz::Require(layout.WriteLayoutFile(again), "an accepted layout cannot be written");
    const std::vector<uint8_t> written = fuzz::FileBytes(again);
    fuzz::Require(layout.ReadLayoutFile(again), "a written layout is refused");
    fuzz::Require(layout.WriteLayoutFile(again) && fuzz::FileBytes(again) == written,
                  "a layout reads back other than it was written");
    return 0;
}
