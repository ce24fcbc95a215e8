// The timetable file, read over memory: a refused file keeps every table; accepted tables
// read back from what they write and write the same bytes again.
#include "FuzzSupport.h"
#include "LayoutStores.h"
#include "model/Baan.h"
#include "operation/Dienstregeling.h"

namespace {

std::vector<uint8_t> WrittenTables() {
    BinaryWriter out;
    Timetable->WriteFile(out);
    return out.Bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::EmptyLayout();
    const std::vector<uint8_t> before = WrittenTables();
    BinaryReader in(fuzz::Bytes(data, size));
    if (!Timetable->ReadFile(in)) {
        fuzz::Require(WrittenTables() == before, "a refused timetable file changed a table");
        return 0;
    }
    fuzz::CountAccepted();
    const std::vector<uint8_t> after = WrittenTables();
    BinaryReader written(after);
    fuzz::Require(Timetable->ReadFile(written), "a written timetable file is refused");
    fuzz::Require(WrittenTables() == after, "tables read back other than they were written");
    return 0;
}
