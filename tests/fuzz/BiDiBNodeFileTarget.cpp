// The BiDiB node file's reader over any bytes: a file it takes must hold only entries at their
// own address or free, and write back to the very bytes read, entries freed aside; a file it
// refuses leaves the table as it was.
#include <vector>

#include "FuzzSupport.h"
#include "interfaces/BiDiBNodes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BiDiBNodeTable table;
    const std::vector<uint8_t> empty = table.FileImage();
    if (table.TakeFileImage({data, size}) != 0) {
        fuzz::Require(table.FileImage() == empty, "a refused file changed the table");
        return 0;
    }
    for (int address = 0; address < BiDiBNodeTable::Size; ++address)
        fuzz::Require(table[address].Address == address ||
                          table[address].Address == BiDiBNode::FreeAddress,
                      "an entry at another entry's address");
    const std::vector<uint8_t> written = table.FileImage();
    BiDiBNodeTable again;
    fuzz::Require(again.TakeFileImage(written) == 0 && again.FileImage() == written,
                  "the written file does not read back");
    fuzz::CountAccepted();
    return 0;
}
