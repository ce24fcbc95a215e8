// The options file, read through its file name into a record of its own. A refused file
// changes no setting and no train category; an accepted one reads back equal from what it
// writes.
#include "FuzzSupport.h"
#include "model/Opties.h"
#include "model/TrainCategories.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TrainCategories = TrainCategoryList();
    const TrainCategoryList categoriesBefore = TrainCategories;
    OPTIES options;
    const OPTIES before = options;
    const std::string path = fuzz::PutFile("Fuzz.cfg", fuzz::Bytes(data, size));
    if (!options.ReadFile(path)) {
        options.FileName = before.FileName;
        fuzz::Require(options == before, "a refused options file changed a setting");
        fuzz::Require(TrainCategories == categoriesBefore,
                      "a refused options file changed a train category");
        return 0;
    }
    fuzz::CountAccepted();
    const TrainCategoryList categoriesRead = TrainCategories;
    fuzz::Require(options.WriteFile(), "accepted options cannot be written");
    OPTIES again;
    fuzz::Require(again.ReadFile(path), "a written options file is refused");
    // Writing stamps the current version on the options.
    fuzz::Require(again == options && TrainCategories == categoriesRead,
                  "options read back other than they were written");
    return 0;
}
