// The macro file in its text or older binary form, read over memory: a refused file keeps
// every macro; accepted macros read back from their text and give the same text again.
#include <string>

#include "FuzzSupport.h"
#include "LayoutStores.h"
#include "model/Baan.h"
#include "operation/Prog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::EmptyLayout();
    const std::string before = Macros->WriteFileText();
    if (!Macros->ReadFileBytes(std::string(reinterpret_cast<const char*>(data), size))) {
        fuzz::Require(Macros->WriteFileText() == before, "a refused macro file changed a macro");
        return 0;
    }
    fuzz::CountAccepted();
    const std::string after = Macros->WriteFileText();
    fuzz::Require(Macros->ReadFileBytes(after), "a written macro file is refused");
    fuzz::Require(Macros->WriteFileText() == after,
                  "macros read back other than they were written");
    return 0;
}
