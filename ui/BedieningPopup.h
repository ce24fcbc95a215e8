#pragma once

// The operating popup menu of the track window: the items as the builder leaves them, and the
// Qt menu that shows them.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class QAction;
class QMenu;
class QWidget;

// The items of the menu in menu order; submenus are followed by their items.
enum class PopupEntry : uint8_t {
    Title,
    TitleSeparator,
    WU,
    WUS,
    BES,
    SSPE,
    SBE,
    SBA,
    SLZ,
    DA,
    SBL,
    FSP,
    FESP,
    FBAN,
    Kritisch,
    WUSA,
    FA,
    SSPAU,
    SHT,
    EST,
    BAW,
    BAR,
    Meldung,
    Notbed,
    WHU,
    FHA,
    AZ,
    HIST,
    BLUM,
    Reset,
    RichtungLinks,
    RichtungRechts,
    Lokfenster,
    Zugnothalt,
    HAGT,
    FaultSeparator,
    Storingen,
    Gleisfreimeldestorung,
    Weichenlagelinks,
    Weichenlagerechts,
    Aufgefahren,
    Merker,
    MarkerHalt,  // the 13 markers, values 1 to 13
    MarkerOE = MarkerHalt + 12,
    Count
};
constexpr int PopupEntryCount = static_cast<int>(PopupEntry::Count);
constexpr int MarkerCount = 13;

// One item as the builder left it. Tag: for the fault items the object they act on.
struct PopupItem {
    std::string caption;
    bool visible = true;
    bool enabled = true;
    bool checked = false;
    int tag = 0;
};
using PopupItems = std::array<PopupItem, PopupEntryCount>;

// The tag bits of the fault items: an accessory (turnout or level crossing) or a block.
constexpr int FaultTagTurnout = 0x20000;
constexpr int FaultTagBlock = 0x10000;
constexpr int FaultTagNumber = 0xFFFF;

// The items with the captions a new window gives them, and a Qt menu that mirrors them. The
// fault items exist only when the window was made with fault mode ("-T"). GUI thread only.
class OperatingPopup {
  public:
    // `chosen` is told of every item the operator picks.
    OperatingPopup(QWidget* parent, bool faultMode, std::function<void(PopupEntry)> chosen);
    OperatingPopup(const OperatingPopup&) = delete;
    OperatingPopup& operator=(const OperatingPopup&) = delete;

    bool FaultMode() const { return faultMode_; }
    PopupItems& Items() { return items_; }
    const PopupItems& Items() const { return items_; }
    PopupItem& operator[](PopupEntry entry) { return items_[static_cast<size_t>(entry)]; }

    QMenu* Menu() const { return menu_; }
    QAction* Action(PopupEntry entry) const { return actions_[static_cast<size_t>(entry)]; }
    // The menu takes the items' captions, visibility, enabling and check marks.
    void Mirror();

  private:
    bool faultMode_;
    PopupItems items_;
    QMenu* menu_;
    std::array<QAction*, PopupEntryCount> actions_{};
};
