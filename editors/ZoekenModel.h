#pragma once

#include <QString>
#include <QStringList>
#include <array>

class WISSELS;

// The search window's work, without the window: which accessory decoder addresses are in
// use, the next group of four free ones, a decoder's switch setting, and where one turnout
// or signal is referred to.
class ZoekenModel {
  public:
    static constexpr int AddressCount = 1024;
    // Groups are searched over the addresses 1 to 1000.
    static constexpr int SearchedAddresses = 1000;
    static constexpr int HighestSwitchAddress = 256;

    // Marks every address output that an accessory's position uses; address a is entry a - 1,
    // address 0 (no decoder) marks nothing. Selectrix accessories are left out: their words
    // are channel codes, not decoder addresses.
    void Rebuild(const WISSELS& turnouts);
    bool IsUsed(int address) const;
    // Whether any address of the group that starts at `first` (0-based) is used.
    bool GroupUsed(int first) const;
    // The next group after `first` that is free, wrapping once round; `first` itself when
    // every other group is used.
    int NextFreeGroup(int first) const;

    // " -- " for a used group, else "  9 -  12".
    QString GroupText(int first) const;
    // The DIP switches of the decoder of address 1 to 256, "- 2 3 - 5 - 7 - " for address 1;
    // empty for any other address.
    static QString SwitchSetting(int address);
    // The lines telling where element `number` (1 to 1000) is used; empty for other numbers.
    // Nothing is removed.
    static QStringList Uses(int number);

  private:
    std::array<std::array<bool, 2>, AddressCount> used_{};
};
