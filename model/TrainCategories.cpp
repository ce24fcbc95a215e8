/*
 * Holds the train categories as two parallel arrays, names and passenger flags, that share one
 * index and are read and changed through range-checked accessors.
 */
#include "model/TrainCategories.h"

TrainCategoryList TrainCategories;

TrainCategoryList::TrainCategoryList()
    : names_{"keine",
             "ICE",
             "IC",
             "Regionalexpress",
             "Regionalbahn 1",
             "Regionalbahn 2",
             "S-Bahn",
             "Güterzug 1",
             "Güterzug 2",
             "Interregio",
             "GmP",
             "Güterzug 3",
             "Güterzug 4",
             "Lok",
             "Museumszug",
             "Messzug",
             "Bauzug"},
      passenger_{0, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0} {}

const std::string& TrainCategoryList::GetName(int category) const {
    // The name is returned by reference, so the empty answer needs an object that outlives the
    // call.
    static const std::string none;
    return HasCategory(category) ? names_[category] : none;
}

void TrainCategoryList::SetName(int category, const std::string& name) {
    if (HasCategory(category)) names_[category] = name;
}

bool TrainCategoryList::IsPassengerCategory(int category) const {
    // Whichever nonzero flag is stored counts as passenger; GmP at index 10 starts with 1, Lok at
    // 13 with 0.
    return GetPassengerFlag(category) != 0;
}

uint8_t TrainCategoryList::GetPassengerFlag(int category) const {
    return HasCategory(category) ? passenger_[category] : 0;
}

void TrainCategoryList::SetPassengerFlag(int category, uint8_t flag) {
    if (HasCategory(category)) passenger_[category] = flag;
}
