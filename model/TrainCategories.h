#pragma once

#include <array>
#include <cstdint>
#include <string>

// The 17 train categories with their passenger-train flags ("Personenzug"). Category 0
// ("keine") is fixed; 1 to 16 are edited in the options and kept in the options file.
class TrainCategoryList {
  public:
    static constexpr int Count = 17;
    // The longest category name the options file carries.
    static constexpr size_t MaxNameLength = 255;

    TrainCategoryList();

    bool operator==(const TrainCategoryList&) const = default;

    bool HasCategory(int category) const { return category >= 0 && category < Count; }
    // "" outside 0 to 16.
    const std::string& GetName(int category) const;
    void SetName(int category, const std::string& name);
    bool IsPassengerCategory(int category) const;
    uint8_t GetPassengerFlag(int category) const;
    void SetPassengerFlag(int category, uint8_t flag);

  private:
    std::array<std::string, Count> names_;
    std::array<uint8_t, Count> passenger_{};
};

extern TrainCategoryList TrainCategories;
