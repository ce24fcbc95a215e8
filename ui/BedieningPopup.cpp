/*
 * Builds the track plan's context menu, fits it to the pressed cell and turns the chosen entry
 * into a request to the command facade. OperatingPopup keeps a caption and flags for each entry
 * beside its QAction; changes go to these items first, and Mirror copies them to the actions.
 * ShowOperatingPopup opens the menu only if BuildOperatingPopup finds something to offer. A click
 * comes back through the callback to RunPopupCommand, which looks up the current column and row
 * again, so these must not move while the menu is open.
 */
#include "ui/BedieningPopup.h"

#include <QAction>
#include <QMenu>
#include <algorithm>
#include <optional>

#include "model/Baan.h"
#include "model/Blok.h"
#include "model/Hulptoets.h"
#include "model/MessageBoxes.h"
#include "model/Notifications.h"
#include "model/Opties.h"
#include "model/Rijweg.h"
#include "model/TrackPlan.h"
#include "model/Wissel.h"
#include "ui/Hoofdwin.h"
#include "ui/Spoorwin.h"

namespace {

using E = PopupEntry;

// Item and CheckItem both report a click through the callback; CheckItem only adds the check mark.
enum class Shape : uint8_t { Item, Separator, Submenu, CheckItem };

// Where an item sits, its object name and the caption a new window gives it. `parent` Count
// stands for the menu itself.
struct MenuPlace {
    PopupEntry entry;
    const char* name;
    // Must be an entry of shape Submenu whose own row stands earlier in the table.
    PopupEntry parent;
    Shape shape;
    const char* caption;
};

// Count is not an entry itself, which leaves it free as the mark for the top level.
constexpr E Top = E::Count;

// The order of the rows is the order on screen, and a submenu has to come before its children,
// because the constructor looks up the parent menu while walking the table. The markers between
// MarkerHalt and MarkerOE have no names here and are reached by their distance from MarkerHalt:
// "mrkX" is MarkerHalt + 11.
constexpr MenuPlace MenuLayout[] = {
    {E::Title, "wmnuTitel", Top, Shape::Item, "Weiche"},
    {E::TitleSeparator, "N1", Top, Shape::Separator, ""},
    {E::WU, "WU1", Top, Shape::Item, "WU"},
    {E::WUS, "WUS1", Top, Shape::Item, "WUS"},
    {E::BES, "BES1", Top, Shape::Item, "BES"},
    {E::SSPE, "SSPE1", Top, Shape::Item, "SSPE"},
    {E::SBE, "SBE1", Top, Shape::Item, "SBE"},
    {E::SBA, "SBA1", Top, Shape::Item, "SBA"},
    {E::SLZ, "SLZ1", Top, Shape::Item, "SLZ"},
    {E::DA, "DA1", Top, Shape::Item, "DA"},
    {E::SBL, "SBL1", Top, Shape::Item, "SBL"},
    {E::FSP, "FSP1", Top, Shape::Item, "FSP"},
    {E::FESP, "FESP1", Top, Shape::Item, "FESP"},
    {E::FBAN, "FBAN1", Top, Shape::Item, "FBAN"},
    {E::Kritisch, "Kritisch1", Top, Shape::Submenu, "Kritisch"},
    {E::WUSA, "WUSA1", E::Kritisch, Shape::Item, "WUSA"},
    {E::FA, "FA1", E::Kritisch, Shape::Item, "FA"},
    {E::SSPAU, "SSPAU1", E::Kritisch, Shape::Item, "SSPAU"},
    {E::SHT, "SHT1", E::Kritisch, Shape::Item, "SHT"},
    {E::EST, "EST1", E::Kritisch, Shape::Item, "EST"},
    {E::BAW, "BAW1", E::Kritisch, Shape::Item, "BAW"},
    {E::BAR, "BAR1", E::Kritisch, Shape::Item, "BAR"},
    {E::Meldung, "Meldung1", E::Kritisch, Shape::Item, "Meldung"},
    {E::Notbed, "Notbed1", Top, Shape::Submenu, "Notbed."},
    {E::WHU, "WHU1", E::Notbed, Shape::Item, "WHU"},
    {E::FHA, "FHA1", E::Notbed, Shape::Item, "FHA"},
    {E::AZ, "AZ1", E::Notbed, Shape::Item, "AZ"},
    {E::HIST, "HIST1", E::Notbed, Shape::Item, "HIST"},
    {E::BLUM, "BLUM1", E::Notbed, Shape::Item, "BLUM"},
    {E::Reset, "Reset1", E::Notbed, Shape::Item, "Reset"},
    {E::RichtungLinks, "RichtungLinks1", E::Notbed, Shape::Item, "Richtung Links"},
    {E::RichtungRechts, "RichtungRechts1", E::Notbed, Shape::Item, "Richtung Rechts"},
    {E::Lokfenster, "Lokfenster1", Top, Shape::Item, "Lokfenster"},
    {E::Zugnothalt, "Zugnothalt1", Top, Shape::Item, "Zugnothalt"},
    {E::HAGT, "HAGT1", Top, Shape::Item, "HAGT"},
    {E::FaultSeparator, "N2", Top, Shape::Separator, ""},
    {E::Storingen, "Storingen1", Top, Shape::Submenu, "Störungen"},
    {E::Gleisfreimeldestorung, "Gleisfreimeldestorung1", E::Storingen, Shape::CheckItem,
     "Gleisfreimeldestörung"},
    {E::Weichenlagelinks, "Weichenlagelinks1", E::Storingen, Shape::CheckItem,
     "Weichenlage gerade"},
    {E::Weichenlagerechts, "Weichenlagerechts1", E::Storingen, Shape::CheckItem,
     "Weichenlage gebogen"},
    {E::Aufgefahren, "Aufgefahren1", E::Storingen, Shape::CheckItem, "Aufgeschnitten"},
    {E::Merker, "MerkerMnu1", Top, Shape::Submenu, "Merker"},
    {E::MarkerHalt, "mrkHalt", E::Merker, Shape::Item, "Halt für E-Fahrt"},
    {E(int(E::MarkerHalt) + 1), "mrkCD", E::Merker, Shape::Item, "Gleisfreimeldung"},
    {E(int(E::MarkerHalt) + 2), "mrkVV", E::Merker, Shape::Item, "Abschnittsprüfung"},
    {E(int(E::MarkerHalt) + 3), "mrkCS", E::Merker, Shape::Item, "CS"},
    {E(int(E::MarkerHalt) + 4), "mrkEquipe", E::Merker, Shape::Item, "Rotte"},
    {E(int(E::MarkerHalt) + 5), "mrkPN", E::Merker, Shape::Item, "Bü"},
    {E(int(E::MarkerHalt) + 6), "mrkProtection", E::Merker, Shape::Item, "Erdung"},
    {E(int(E::MarkerHalt) + 7), "mrkTE", E::Merker, Shape::Item, "Lue"},
    {E(int(E::MarkerHalt) + 8), "mrkVS", E::Merker, Shape::Item, "KL"},
    {E(int(E::MarkerHalt) + 9), "mrkVT", E::Merker, Shape::Item, "ARB"},
    {E(int(E::MarkerHalt) + 10), "mrkVoie", E::Merker, Shape::Item, "Gleis gesperrt"},
    {E(int(E::MarkerHalt) + 11), "mrkX", E::Merker, Shape::Item, "X"},
    {E::MarkerOE, "mrkOE", E::Merker, Shape::Item, "-"},
};
// Compares the count only. An entry listed twice in place of another would still compile and leave
// the other one without an action, although Mirror uses the action of every entry.
static_assert(std::size(MenuLayout) == PopupEntryCount);

constexpr size_t Index(PopupEntry entry) {
    return static_cast<size_t>(entry);
}

// Relies on the order of the enum: whatever stands between these two values counts as a fault
// item, the separator and the submenu included.
bool IsFaultItem(PopupEntry entry) {
    return entry >= E::FaultSeparator && entry <= E::Aufgefahren;
}

// The captions by set; null keeps the caption the item has.
enum CaptionSet { Sbb, EstwSet, German };
// The columns of `text` are indexed by CaptionSet and must stay in the order Sbb, EstwSet, German.
struct Captions {
    PopupEntry entry;
    std::array<const char*, 3> text;
};
// E::BAR, for example, reads "BAR", "FRT" or "Rangierstraße Auflösen". AZ is not in the table
// because its German caption depends on the block; the builder sets it.
constexpr Captions CaptionTable[] = {
    {E::WU, {"WU", "WU", "Umstellen"}},
    {E::WUS, {"WVE", "WUS", "Umstellsperre"}},
    {E::WUSA, {"WVAU", "WUSA", "Umstellsperre auflösen"}},
    {E::WHU, {"WIUM", "WHU", "Hilfsumstellung"}},
    {E::DA, {"DA", "DA", "Durchrutschweg auflösen"}},
    {E::BAW, {"BAW", "BAW", "Rangierstraße Teilauflösen"}},
    {E::BAR, {"BAR", "FRT", "Rangierstraße Auflösen"}},
    {E::FHA, {"NAZ", "FHA", "Zugfahrstraße Auflösen"}},
    {E::FA, {"BAR", "FA", "Fahrstraße Auflösen"}},
    {E::FBAN, {"FBAN", "FBAN", "Freie Bahn anfordern"}},
    {E::SSPE, {"SSPE", "SSPE", "Signalsperre ein"}},
    {E::SSPAU, {"SSPAU", "SSPAU", "Signalsperre aus"}},
    {E::SBE, {"ABE", "SBE", "Selbststellbetrieb ein"}},
    {E::SBA, {"ABA", "SBA", "Selbststellbetrieb aus"}},
    {E::SBL, {"SBL", nullptr, "Signal bedienen löschen"}},
    {E::HAGT, {"NHZ", "HAGT", "Halt"}},
    {E::SHT, {"RZ", "SHT", "Rangierhalt"}},
    {E::EST, {"HIST", "EST", "Ersatzsignal"}},
    {E::BES, {"BES", "BES", "Besetzte Einfahrt"}},
    {E::SLZ, {"SLZ", "SLZ", "Speicher löschen"}},
    {E::FSP, {"FSP", "FSP", "Sperren"}},
    {E::FESP, {"FESP", "FESP", "Entsperren"}},
    {E::BLUM, {"BLUM", nullptr, "Blockumgehung"}},
    {E::HIST, {"HIST", "HIST", "Hilfssignal"}},
};

// Marker captions: style 7, then every other style.
constexpr std::array<std::array<const char*, 2>, MarkerCount> MarkerCaptions = {{
    {"Halt für E-Fahrt", "Halt für E-Fahrt"},
    {"CD", "Gleisfreimeldung"},
    {"V V", "Abschnittsprüfung"},
    {"CS", "CS"},
    {"Equipe", "Rotte"},
    {"PN", "Bü"},
    {"Protection", "Erdung"},
    {"TE", "Lue"},
    {"VS", "KL"},
    {"VT", "ARB"},
    {"VOIE HORS SERV.", "Gleis gesperrt"},
    {"X", "X"},
    {"Oé", "-"},
}};

// What the builder hides before it shows the items of one case.
constexpr PopupEntry HiddenAtStart[] = {
    E::WU,
    E::WUS,
    E::BES,
    E::SSPE,
    E::SBE,
    E::SBA,
    E::SLZ,
    E::DA,
    E::SBL,
    E::FSP,
    E::FESP,
    E::FBAN,
    E::WUSA,
    E::FA,
    E::SSPAU,
    E::SHT,
    E::EST,
    E::BAW,
    E::BAR,
    E::Meldung,
    E::WHU,
    E::FHA,
    E::AZ,
    E::HIST,
    E::BLUM,
    E::Lokfenster,
    E::Zugnothalt,
    E::HAGT,
    E::Gleisfreimeldestorung,
    E::Weichenlagelinks,
    E::Weichenlagerechts,
    E::Aufgefahren,
    E::RichtungLinks,
    E::RichtungRechts,
    E::Merker,
};

constexpr int TypeSbbMainSignal = TURNOUT_SBB_MAIN;

bool IsIn(int kind, std::initializer_list<int> kinds) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

}  // namespace

// The menu belongs to `parent` through Qt. `chosen` is called with the entry on each click, and
// the fault mode given here stays fixed for the life of the object.
OperatingPopup::OperatingPopup(QWidget* parent, bool faultMode,
                               std::function<void(PopupEntry)> chosen)
    : faultMode_(faultMode), menu_(new QMenu(parent)) {
    menu_->setObjectName(QStringLiteral("popupBediening"));
    // Filled as the submenu rows come by; an entry that is not a submenu keeps a null pointer
    // here.
    std::array<QMenu*, PopupEntryCount> submenus{};
    for (const MenuPlace& item : MenuLayout) {
        QMenu* parentMenu = item.parent == Top ? menu_ : submenus[Index(item.parent)];
        items_[Index(item.entry)].caption = item.caption;
        QAction* action = nullptr;
        switch (item.shape) {
            case Shape::Separator:
                action = parentMenu->addSeparator();
                break;
            case Shape::Submenu: {
                QMenu* submenu = parentMenu->addMenu(QString::fromUtf8(item.caption));
                submenu->setObjectName(QString::fromUtf8(item.name));
                submenus[Index(item.entry)] = submenu;
                action = submenu->menuAction();
                break;
            }
            case Shape::Item:
            case Shape::CheckItem:
                action = parentMenu->addAction(QString::fromUtf8(item.caption));
                action->setCheckable(item.shape == Shape::CheckItem);
                // The lambda holds its own copies of the callback and the entry, since the
                // parameter and the loop variable are gone when a click arrives. Qt flips the mark
                // of a check item before it sends this signal.
                QObject::connect(action, &QAction::triggered,
                                 [chosen, entry = item.entry] { chosen(entry); });
                break;
        }
        action->setObjectName(QString::fromUtf8(item.name));
        actions_[Index(item.entry)] = action;
    }
    // The title line names the element; it carries no command.
    (*this)[E::Title].enabled = false;
    // Decides on the fault separator and its submenu for good: the builder later hides and shows
    // only the check items inside them.
    for (int i = 0; i < PopupEntryCount; ++i) {
        if (IsFaultItem(PopupEntry(i))) items_[i].visible = faultMode_;
    }
    Mirror();
}

// Copies in one direction, from the items to the actions, so a mark the user has flipped is
// overwritten unless it was stored in the item first. setChecked does not send `triggered`, so
// this starts no command.
void OperatingPopup::Mirror() {
    for (int i = 0; i < PopupEntryCount; ++i) {
        QAction* action = actions_[i];
        const PopupItem& item = items_[i];
        // A separator has no caption to set; one with text could be drawn as a heading in some
        // styles.
        if (!action->isSeparator()) action->setText(QString::fromStdString(item.caption));
        action->setVisible(item.visible);
        action->setEnabled(item.enabled);
        if (action->isCheckable()) action->setChecked(item.checked);
    }
}

// The menu is made on first use and then shared by all cells, so whatever one build changes stays
// until a later build sets it again. The fault mode is read at the moment the menu is made.
OperatingPopup& TfrmSpoor::OperatingPopupMenu() {
    if (!operatingPopup_) {
        operatingPopup_ = std::make_unique<OperatingPopup>(
            this, owner_.FaultMode(), [this](PopupEntry entry) { RunPopupCommand(entry); });
    }
    return *operatingPopup_;
}

// Takes a point in plan pixels and removes the scroll offset before mapping to the screen: a press
// at x = 500 with the plan scrolled by 300 lies at x = 200 in the viewport.
QPoint TfrmSpoor::PopupPosition(QPoint press) const {
    return viewport()->mapToGlobal(press - QPoint(offsetX_, offsetY_));
}

void TfrmSpoor::ShowOperatingPopup(QPoint press) {
    // popup() returns at once, without waiting for a choice; the command runs later through the
    // callback.
    if (BuildOperatingPopup(currentCell_)) OperatingPopupMenu().Menu()->popup(PopupPosition(press));
}

// Hides the cell-dependent entries, sets the captions for the style, then shows what suits the
// kind of cell. Returns false when there is nothing to offer: an unknown kind, or a block cell
// without a block number.
bool TfrmSpoor::BuildOperatingPopup(const TrackCell& cell) {
    OperatingPopup& popup = OperatingPopupMenu();
    const int style = appearance_.Style;
    const bool expert = Options.ExpertMode != 0;
    const bool iltis = style == static_cast<int>(PanelStyle::Iltis);
    const bool estw = style == static_cast<int>(PanelStyle::Estw);
    // The short captions need both expert mode and the matching panel style; any other combination
    // gets the German words.
    const CaptionSet set = expert && iltis ? Sbb : expert && estw ? EstwSet : German;
    // False only in expert mode with a style other than Iltis or Estw. There the entries passed to
    // showCommands stay hidden, while those passed to show still appear.
    const bool commands = !expert || set != German;
    const bool sbbCaptions = set == Sbb;
    const int kind = cell.Kind;
    const int element = cell.Element;

    // The right half (or lower half) of a two-cell train-number display stands for its first
    // cell.
    bool trainNumberDisplay = kind == KindBlockLabel;
    if (!trainNumberDisplay) {
        // Checks the plan's bounds before the lookup, since the neighbour of an edge cell may lie
        // outside. Note the order: column first here, row first in TrackPlan->At.
        const auto isDisplayStart = [this](int column, int row, int glyph) {
            if (!IsOnPlan(column, row)) return false;
            const TrackCell& start = TrackPlan->At(row, column);
            return start.Glyph == glyph && start.Kind == KindBlockLabel;
        };
        // The display starts one column to the left, so the press is moved onto that cell. This
        // changes the window's own current cell, so RunPopupCommand later finds the display's
        // block too.
        if (isDisplayStart(currentColumn_ - 1, currentRow_, 4)) {
            trainNumberDisplay = true;
            --currentColumn_;
        } else if (isDisplayStart(currentColumn_, currentRow_ + 1, 10)) {
            // For the upright form the first cell lies one row further down, so the row goes up by
            // one.
            trainNumberDisplay = true;
            ++currentRow_;
        }
    }
    // Only the block comes from the display's first cell; kind and element remain those of the
    // pressed one.
    const int block = trainNumberDisplay ? TrackPlan->At(currentRow_, currentColumn_).BlockNumber()
                                         : cell.BlockNumber();

    // Needed because the menu is reused: without it the entries of the cell pressed before would
    // still show.
    for (PopupEntry entry : HiddenAtStart)
        popup[entry].visible = false;
    // Both submenus start visible; the branches for the "Ablage" and "Merker" cells hide them
    // again where they do not fit.
    popup[E::Kritisch].visible = true;
    popup[E::Notbed].visible = true;

    for (const Captions& row : CaptionTable) {
        if (row.text[set] != nullptr) popup[row.entry].caption = row.text[set];
    }
    // The German caption says what a click will do, so an occupied block offers "Block
    // freimelden". This matches RunPopupCommand, which requests the opposite of the present state.
    popup[E::AZ].caption = set == Sbb                  ? "AZ"
                           : set == EstwSet            ? "AZGG"
                           : Blocks->IsOccupied(block) ? "Block freimelden"
                                                       : "Block besetztmelden";

    const auto show = [&popup](std::initializer_list<PopupEntry> entries) {
        for (PopupEntry entry : entries)
            popup[entry].visible = true;
    };
    const auto showCommands = [&](std::initializer_list<PopupEntry> entries) {
        if (commands) show(entries);
    };
    const auto title = [&popup](const std::string& text) { popup[E::Title].caption = text; };
    // The tag stores the element or block number together with a bit for its kind. RunPopupCommand
    // takes its target from there, since one entry can stand for a turnout or for a block.
    const auto showFaults = [&](std::initializer_list<PopupEntry> entries, int tag) {
        for (PopupEntry entry : entries) {
            popup[entry].visible = true;
            popup[entry].tag = tag;
        }
    };
    const auto elementLabel = [&] {
        return Turnouts->GetLabelText(appearance_.TurnoutNumberDisplay, element);
    };

    bool result = true;
    if (IsIn(kind, {KindTurnoutElement, KindTurnoutAlt}) || IsKeyKind(kind)) {
        popup[E::Title].enabled = true;
        // Keys are numbered from one, so element 4 reads "Taste 5"; other elements use the label
        // set by the display option.
        const std::string number = IsKeyKind(kind) ? std::to_string(element + 1) : elementLabel();
        // Signals get their menu only on this kind. The same signal on a KindTurnoutAlt cell falls
        // through to the plain "Artikel" title.
        const bool signalCell = kind == KindTurnoutElement;
        if (Turnouts->IsTurnout(element) && !IsKeyKind(kind)) {
            title("Weiche " + number);
            showCommands({E::WU, E::WUS, E::WUSA, E::WHU, E::BAW});
            if (popup.FaultMode()) {
                // Set back on every build, because the level crossing branch gives the same three
                // entries other captions.
                popup[E::Weichenlagelinks].caption = "Weichenlage gerade";
                popup[E::Weichenlagerechts].caption = "Weichenlage gebogen";
                popup[E::Aufgefahren].caption = "Aufgeschnitten";
                showFaults({E::Gleisfreimeldestorung, E::Weichenlagelinks, E::Weichenlagerechts,
                            E::Aufgefahren},
                           element | FaultTagTurnout);
                // The marks are read afresh each time, so faults set or cleared elsewhere show
                // correctly when the menu opens.
                popup[E::Gleisfreimeldestorung].checked = Turnouts->HasTrackFault(element);
                popup[E::Weichenlagelinks].checked = Turnouts->HasStraightPositionFault(element);
                popup[E::Weichenlagerechts].checked = Turnouts->HasDivergingPositionFault(element);
                popup[E::Aufgefahren].checked = Turnouts->IsTrailed(element);
            }
        } else if (Turnouts->IsShuntSignal(element) && signalCell) {
            title("Signal " + number);
            // Iltis offers the stop as HAGT, the other styles as SHT; the two lead to different
            // requests.
            showCommands({iltis ? E::HAGT : E::SHT, E::BAR, E::SSPE, E::SSPAU, E::SLZ, E::BAW});
            if (estw) showCommands({E::EST});
            if (sbbCaptions) {
                // These replace captions from the table, so they have to come after the loop that
                // applies it.
                popup[E::SLZ].caption = "SLR";
                popup[E::HAGT].caption = "NHR";
            }
            // Goes through show, so the message stays available even where the commands are
            // hidden.
            show({E::Meldung});
        } else if (IsIn(kind, {KindShuntKey, KindShuntKeyAlt})) {
            title("Taste " + number);
            showCommands({E::BAR, E::SLZ});
            if (estw) showCommands({E::EST});
            if (sbbCaptions) popup[E::SLZ].caption = "SLR";
        } else if (Turnouts->IsSignal(element) && signalCell) {
            title("Signal " + number);
            showCommands({E::DA, E::FHA, E::SSPE, E::SSPAU, E::SBE, E::SBA, E::HAGT});
            if (estw) showCommands({E::EST});
            if (iltis) {
                showCommands({E::SBL, E::BES, E::HIST});
                // The block bypass is offered only where the signal's block is not a station
                // block.
                if (!Blocks->IsStationBlock(block)) showCommands({E::BLUM});
            }
            showCommands({E::SLZ});
            show({E::Meldung});
        } else if (IsIn(kind, {KindTrainKey, KindTrainKeyAlt})) {
            title("Taste " + number);
            showCommands({E::FHA, E::SLZ});
            if (estw) showCommands({E::EST});
            if (!Blocks->IsStationBlock(block)) showCommands({E::BLUM});
        } else {
            // Anything that is no turnout and no matching signal or key gets a title, but no
            // commands of its own.
            title("Artikel " + number);
        }
    } else if (IsIn(kind, {KindLevelCrossing, KindLevelCrossingAlt}) &&
               Turnouts->IsLevelCrossing(element)) {
        popup[E::Title].enabled = true;
        title("Bü " + elementLabel());
        // A level crossing borrows the turnout's fault entries and model flags under other
        // captions: the straight position fault stands for "Öffnet nicht", the diverging one for
        // "Schliesst nicht", trailed for "Besetzt". RunPopupCommand therefore needs no case of its
        // own for crossings.
        if (popup.FaultMode()) {
            popup[E::Weichenlagelinks].caption = "Öffnet nicht";
            popup[E::Weichenlagerechts].caption = "Schliesst nicht";
            popup[E::Aufgefahren].caption = "Besetzt";
            showFaults({E::Weichenlagelinks, E::Weichenlagerechts, E::Aufgefahren},
                       element | FaultTagTurnout);
            popup[E::Weichenlagelinks].checked = Turnouts->HasStraightPositionFault(element);
            popup[E::Weichenlagerechts].checked = Turnouts->HasDivergingPositionFault(element);
            popup[E::Aufgefahren].checked = Turnouts->IsTrailed(element);
        }
    } else if (kind == KindTrackLock) {
        title("Sperre");
        show({E::FSP, E::FESP});
    } else if (trainNumberDisplay) {
        // A display without a block has nothing to act on, so no menu opens.
        result = block != -1;
        if (result) {
            title("Zuganzeiger Block " + std::to_string(block + 1));
            show({E::AZ, E::RichtungLinks, E::RichtungRechts, E::Lokfenster, E::Zugnothalt});
        }
    } else if (IsBlockTrackKind(kind)) {
        result = block != -1;
        if (result) {
            title("Block " + std::to_string(block + 1));
            show({E::AZ, E::RichtungLinks, E::RichtungRechts});
            if (kind == KindDirectionArrow) {
                show({E::FBAN});
                // The entry is shown but greyed out unless the block is free and its route status
                // is 0. RunPopupCommand tests the same again, as this may change while the menu is
                // open.
                popup[E::FBAN].enabled =
                    !Blocks->IsOccupied(block) && Blocks->GetRouteStatus(block) == 0;
            }
            if (popup.FaultMode()) {
                // The block bit makes the same menu entry report a block fault instead of a
                // turnout fault.
                showFaults({E::Gleisfreimeldestorung}, block | FaultTagBlock);
                popup[E::Gleisfreimeldestorung].checked = Blocks->HasTrackFault(block);
            }
        }
    } else if (IsAuxKeyStateKind(kind)) {
        title("Ablage");
        // The "Notbed." submenu stays, as it holds Reset, which is not among the entries hidden at
        // the start and puts the key back to its start state.
        popup[E::Kritisch].visible = false;
    } else if (kind == KindMarkerTray) {
        title("Merker");
        const size_t column = style == static_cast<int>(PanelStyle::Cfl) ? 0 : 1;
        // Row i of the captions belongs to the entry MarkerHalt + i, so table and enum must keep
        // the same order.
        for (int i = 0; i < MarkerCount; ++i)
            popup[E(int(E::MarkerHalt) + i)].caption = MarkerCaptions[i][column];
        popup[E::Kritisch].visible = false;
        popup[E::Notbed].visible = false;
        popup[E::Merker].visible = true;
    } else {
        result = false;
    }
    // The changes so far touched only the items; without this call the menu would show the state
    // of the build before.
    popup.Mirror();
    return result;
}

// Runs for every click on an entry that is not a separator or submenu. Element commands use the
// cell's element and block commands its block; where a menu condition could have changed or was
// wider than the command allows, it is tested here again and a miss does nothing.
void TfrmSpoor::RunPopupCommand(PopupEntry entry) {
    OperatingPopup& popup = OperatingPopupMenu();
    CommandFacade& facade = owner_.Facade();
    // The cell as it is now: it may have changed since the menu was built.
    const TrackCell cell = TrackPlan->At(currentRow_, currentColumn_);
    const int kind = cell.Kind;
    const int element = cell.Element;
    const int block = cell.BlockNumber();
    const bool key = IsKeyKind(kind);
    const int style = appearance_.Style;
    // By now Qt has flipped the action's mark, so the new state is copied into the item; otherwise
    // the next Mirror would put back the old one. Returns the state to request.
    const auto faultToggle = [&](PopupEntry item) {
        PopupItem& state = popup[item];
        state.checked = popup.Action(item)->isChecked();
        return state.checked;
    };

    switch (entry) {
        case E::WU:
            facade.RequestNextPosition(element, false, false, 0);
            break;
        case E::WHU:
            // The same request as WU, with the second argument set.
            facade.RequestNextPosition(element, true, false, 0);
            break;
        case E::WUS:
        case E::WUSA:
            facade.RequestTurnoutLock(element, entry == E::WUS);
            break;
        case E::BAW:
            // The entry also shows on turnout cells of the alternate kind, where it does nothing.
            // Reset below sends the same request with its last argument true.
            if (kind == KindTurnoutElement) facade.RequestTurnoutReset(element, false);
            break;
        case E::SSPE:
        case E::SSPAU:
            facade.RequestSignalLock(element, entry == E::SSPE);
            break;
        case E::SBE:
        case E::SBA:
            facade.RequestAutoSignal(element, entry == E::SBE);
            AuxKeys->RedrawAutoSignalKeys(element);
            break;
        case E::SBL:
            facade.RequestClearRouteRequest(element);
            break;
        case E::DA:
            facade.RequestOverlapRelease(element);
            break;
        case E::FHA:
            facade.RequestRouteRelease(element, key, false);
            break;
        case E::FA:
        case E::BAR:
            // FA and BAR share one request and differ from FHA only in the last argument. `key`
            // tells the facade whether the element number comes from a key cell.
            facade.RequestRouteRelease(element, key, true);
            break;
        case E::SLZ:
            facade.RequestCancelStoredRoute(element);
            break;
        case E::BES:
            // The menu offers BES for any signal in the Iltis style, but the request goes out for
            // this one type only.
            if (Turnouts->GetType(element) == TypeSbbMainSignal)
                facade.RequestRouteIntoOccupiedTrack(element);
            break;
        case E::BLUM:
            facade.RequestRouteWithBlockBypass(element);
            break;
        case E::EST:
            // The menu shows EST for all signals and keys of the Estw style; types other than
            // these two are passed over here.
            if (IsIn(Turnouts->GetType(element), {TURNOUT_ENTRY_SIGNAL, TURNOUT_EXIT_SIGNAL_SH1}))
                facade.RequestTurnoutPosition(element, PositionSubstitute);
            break;
        case E::HIST:
            if (Turnouts->IsMainSignal(element))
                facade.RequestTurnoutPosition(element, PositionSubstitute);
            break;
        case E::SHT: {
            // Styles 4 and 5 stop shunting signals only; the others also a signal that shows
            // its shunting aspect.
            int speed = 0;
            // A shunting signal passes at once, so the aspect is looked up only for the others,
            // and not at all in the two styles named. `speed` is needed for the call, but its
            // value is not used.
            const bool stops = Turnouts->IsShuntSignal(element) ||
                               (!IsIn(style, {int(PanelStyle::Domino), int(PanelStyle::Iltis)}) &&
                                Turnouts->CheckSignalAspect(element, &speed, 3, false));
            if (stops) facade.RequestTurnoutPosition(element, 0);
            break;
        }
        case E::HAGT:
            facade.RequestStopAtSignal(element);
            break;
        case E::Meldung:
            // No active route from this element means no message box. The text goes in as an
            // argument to "%s", so a percent sign in it is printed as it stands.
            if (const std::optional<RouteRecord> route =
                    Routes->FindActiveFromStart(element, false))
                ShowMessageFmt("%s", route->StatusText().c_str());
            break;
        case E::AZ:
            if (block != -1) facade.RequestBlockOccupancy(block, !Blocks->IsOccupied(block));
            break;
        case E::FSP:
        case E::FESP:
            facade.RequestTrackLock(block, entry == E::FSP ? 1 : 0);
            break;
        case E::RichtungLinks:
        case E::RichtungRechts:
            // Left is direction 0, right is direction 1.
            facade.RequestBlockDirection(block, entry == E::RichtungLinks ? 0 : 1);
            break;
        case E::FBAN:
            // Tested again since the block may have been taken while the menu was open. The
            // request is for the opposite of the present direction: 0 becomes 1, anything else 0.
            if (!Blocks->IsOccupied(block) && Blocks->GetRouteStatus(block) == 0)
                facade.RequestLineReversal(block, Blocks->GetDirection(block) == 0 ? 1 : 0);
            break;
        case E::Reset:
            // Reset depends on what the cell holds: turnouts and crossings reset the element,
            // track and display cells their block, and auxiliary keys the state stored in the
            // plan. Other kinds are left alone.
            if (IsIn(kind, {KindTurnoutElement, KindTurnoutAlt, KindLevelCrossing,
                            KindLevelCrossingAlt})) {
                facade.RequestTurnoutReset(element, true);
            } else if (IsIn(kind, {0, KindDirectionArrow, KindBlockLabel}) && block != -1) {
                facade.RequestBlockReset(block);
            } else if (IsAuxKeyStateKind(kind)) {
                // Writes through the plan, because `cell` is a copy and a change to it would be
                // lost. The notice after it reports the changed cell.
                TrackPlan->At(currentRow_, currentColumn_).RunA = AuxKeyStartState;
                PostCellChanged(currentColumn_, currentRow_);
            }
            break;
        case E::Lokfenster:
            // Both tests are needed: the cell may have no block, and a block may have no loco.
            if (block != -1 && Blocks->GetLoco(block) != NoLoco)
                owner_.ShowLocoWindowAt(Blocks->GetLoco(block), QPoint(CellLeft(), CellTop()));
            break;
        case E::Zugnothalt:
            if (block != -1 && Blocks->GetLoco(block) != NoLoco)
                facade.RequestLocoStop(Blocks->GetLoco(block));
            break;
        case E::Gleisfreimeldestorung: {
            const int tag = popup[entry].tag;
            // Called before the branches so that item and action agree, whichever request follows.
            const bool on = faultToggle(entry);
            // The tag's bits choose the target and the mask takes the number out: an element
            // stored as element | FaultTagTurnout comes back as the element.
            if (tag & FaultTagTurnout) {
                facade.RequestTurnoutFault(tag & FaultTagNumber, TurnoutFault::TrackVacancy, on);
            } else if (tag & FaultTagBlock) {
                facade.RequestBlockTrackFault(tag & FaultTagNumber, on);
            }
            break;
        }
        case E::Weichenlagelinks:
        case E::Weichenlagerechts:
        case E::Aufgefahren: {
            const int tag = popup[entry].tag;
            if (!(tag & FaultTagTurnout)) {
                // The item still holds the old mark, as faultToggle has not run, so Mirror puts
                // the action back to it.
                popup.Mirror();  // no flip of the check mark
                break;
            }
            const TurnoutFault fault = entry == E::Weichenlagelinks ? TurnoutFault::StraightPosition
                                       : entry == E::Weichenlagerechts
                                           ? TurnoutFault::DivergingPosition
                                           : TurnoutFault::Trailed;
            facade.RequestTurnoutFault(tag & FaultTagNumber, fault, faultToggle(entry));
            break;
        }
        default:
            // Stores the marker's place counted from one: "mrkHalt" gives 1, "mrkCD" gives 2 and
            // "mrkX" gives 12, so 0 is not written here. Relies on the marker entries being
            // contiguous in the enum. As with the auxiliary keys, the plan's own cell is changed
            // and then reported.
            if (entry >= E::MarkerHalt && entry <= E::MarkerOE) {
                TrackPlan->At(currentRow_, currentColumn_).RunB =
                    static_cast<int16_t>(int(entry) - int(E::MarkerHalt) + 1);
                PostCellChanged(currentColumn_, currentRow_);
            }
            break;
    }
}
