// The run-state file beside the filled layout, read through its file name. An accepted run
// state is written, read back and written again to the same bytes but for the time stamp.
#include <algorithm>

#include "LayoutStores.h"
#include "model/Baan.h"

namespace {

// Without windows the window-layout section is its empty count, the three key bytes and the
// time it was written.
std::vector<uint8_t> WithoutTimeStamp(std::vector<uint8_t> bytes) {
    const size_t stamp = FileHeaderSize + 1 + 2 + 3;
    fuzz::Require(bytes.size() >= stamp + fuzz::TimeStampSize, "a run state without its stamp");
    std::fill_n(bytes.begin() + stamp, fuzz::TimeStampSize, 0);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WINBAAN& layout = fuzz::FilledLayout();
    layout.FileNames.LayoutFileName = (fuzz::Folder() / "Fuzz.zvw").string();
    const std::string path = fuzz::PutFile("Fuzz.spl", fuzz::Bytes(data, size));
    fuzz::Require(layout.RunStateFileName() == path, "the run state lies beside the layout");
    int code = 0;
    if (!layout.LeesSpeelstand(code)) {
        fuzz::Require(code != 0, "a refused run state names no reason");
        return 0;
    }
    fuzz::CountAccepted();
    fuzz::Require(layout.SchrijfSpeelstand(), "an accepted run state cannot be written");
    const std::vector<uint8_t> written = WithoutTimeStamp(fuzz::FileBytes(path));
    fuzz::Require(layout.LeesSpeelstand(code), "a written run state is refused");
    fuzz::Require(layout.SchrijfSpeelstand() && WithoutTimeStamp(fuzz::FileBytes(path)) == written,
                  "a run state reads back other than it was written");
    return 0;
}
