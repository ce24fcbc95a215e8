/*
 * Right-clicks cells of a small track plan and checks which menu comes up and what its items do.
 * BuildPlan() puts the elements into the global stores, OpenInStyle() opens a track window in GO,
 * RightClick() raises the menu, Shown() turns it into one line of text and Choose() clicks an item
 * in it. What the menu offers depends on the element, the panel style, Options.ExpertMode and
 * whether the main window was made with "-T". Those settings therefore have to be in place before
 * the click. The later tests follow a chosen item to the stores or to a recording network client.
 */
#include <QAction>
#include <QMenu>
#include <QTest>
#include <ostream>
#include <string>

#include "AnswerBox.h"
#include "TrackWindowFixture.h"
#include "model/Rijweg.h"
#include "model/Wissel.h"
#include "support/CaseNames.h"
#include "support/RecordingNetworkClient.h"
#include "ui/BedieningPopup.h"

namespace {

// The plan (column, row), with turnout-store numbers shown 1-based in the titles:
//   row 1: turnout 4 at 1, main signal 6 at 3 (in station block 8 for one case), shunting
//          signal 7 at 5, level crossing 9 at 7
//   row 0: marker tray at 0
//   row 3: train-number display of block 3 over columns 1 and 2, track without block at 4,
//          direction arrow of block 3 at 6, tray at 8
//   row 5: the upper cell of a vertical display at 1 whose first cell (row 6) shows block 5
constexpr int Turnout = 3;
// Network commands carry the store number unchanged: this signal is "Signal 6" in the menu title
// but 5 in "SwitchPosition 5 0".
constexpr int MainSignal = 5;
constexpr int ShuntSignal = 6;
constexpr int Crossing = 8;
// Counts from 0 as well: "Block 3" in a title, 2 in "TrackFlag 2 [RESET]".
constexpr int DisplayBlock = 2;

// Column first, as Put() takes them; TrackPlan->At() takes the row first.
struct Spot {
    int column;
    int row;
};
constexpr Spot TurnoutCell{1, 1};
constexpr Spot MainSignalCell{3, 1};
constexpr Spot ShuntSignalCell{5, 1};
constexpr Spot CrossingCell{7, 1};
// The second cell of the display, so the menu has to find block 3 from a cell other than the one
// with the block label.
constexpr Spot DisplayRightHalf{2, 3};
constexpr Spot TrackWithoutBlock{4, 3};
constexpr Spot ArrowCell{6, 3};
constexpr Spot TrayCell{8, 3};
constexpr Spot MarkerTrayCell{0, 0};  // style 7 shows only a few of its large cells
constexpr Spot VerticalDisplayTop{1, 5};

// The window shows the plan from its corner, in cells of the style's size.
QPoint Centre(const TfrmSpoor* window, Spot spot) {
    // The cell size depends on the style, so a point holds for this window alone. With cells of 20
    // by 20, the spot {3, 1} gives (70, 30), inside the cell and clear of its borders.
    const int w = window->CellWidth();
    const int h = window->CellHeight();
    return {spot.column * w + w / 2, spot.row * h + h / 2};
}

// The visible items of a menu in order: separators as "-", a submenu as its caption with its
// visible items in brackets.
std::string Shown(const QMenu* menu) {
    std::string text;
    for (const QAction* action : menu->actions()) {
        // The menu keeps items that do not apply as hidden actions, so they have to be passed over
        // here.
        if (!action->isVisible()) continue;
        // The object name tells the top menu from a submenu: its items are joined by " | ", those
        // of a submenu by ", ". A separator counts as an item, hence "Weiche 4 | - | WU".
        if (!text.empty()) text += menu->objectName() == "popupBediening" ? " | " : ", ";
        if (action->isSeparator()) {
            text += "-";
        } else if (action->menu() != nullptr) {
            // A visible submenu with no visible items comes out as "Kritisch[]", which is
            // different from a hidden one, which leaves no text.
            text += action->text().toStdString() + "[" + Shown(action->menu()) + "]";
        } else {
            text += action->text().toStdString();
        }
    }
    return text;
}

// Adds the plan and the mouse handling to the track window fixture. The plan lives in the global
// stores, so it has to be built again whenever the main window is replaced.
class OperatingPopupTest : public TrackWindowTest {
  protected:
    void SetUp() override {
        TrackWindowTest::SetUp();
        BuildPlan();
    }

    // A main window made with "-T" has the fault items.
    void UseFaultMode() {
        // The old window goes before the new one is made, because a main window owns the global
        // stores.
        main_.reset();
        main_ = std::make_unique<THoofdForm>(nullptr, (options_ / "Quorailix.cfg").string(),
                                             std::vector<std::string>{"-V", "-T"});
        main_->resize(1400, 1000);
        main_->show();
        // The plan from SetUp() went with the old window's stores.
        BuildPlan();
    }

    // Changes a copy of the record and stores it back, so fields not named here keep their values.
    static void Define(int n, int type, int positions) {
        WISSELGEGEVENS record = Turnouts->GetRecord(n);
        record.Defined = 1;
        record.Type = static_cast<uint8_t>(type);
        record.PositionCount = static_cast<int16_t>(positions);
        Turnouts->SetRecord(n, record);
    }

    static void BuildPlan() {
        // Large enough for the tray in column 8 and the lower cell of the vertical display in row
        // 6.
        UsePlan(12, 8);
        Define(Turnout, TURNOUT_SIMPLE, 2);
        Define(MainSignal, TURNOUT_SBB_MAIN, 3);
        Define(ShuntSignal, TURNOUT_SBB_DWARF, 2);
        Define(Crossing, TURNOUT_LEVEL_CROSSING, 2);
        Put(TurnoutCell.column, TurnoutCell.row, 21, KindTurnoutElement, Turnout);
        Put(MainSignalCell.column, MainSignalCell.row, 4, KindTurnoutElement, MainSignal);
        // Both signals are placed with the same shape and kind; just the type in the turnout
        // record, set by Define() above, tells a main signal from a shunting signal.
        Put(ShuntSignalCell.column, ShuntSignalCell.row, 4, KindTurnoutElement, ShuntSignal);
        Put(CrossingCell.column, CrossingCell.row, 4, KindLevelCrossing, Crossing);
        Put(1, 3, 4, KindBlockLabel, -1, DisplayBlock);
        // The second cell of a display has its block in the fifth argument, where turnouts have
        // their number. The first cell has -1 there and the block in the sixth.
        Put(DisplayRightHalf.column, DisplayRightHalf.row, 4, 71, DisplayBlock);
        // Neither a turnout nor a block is given, so this cell has nothing to offer a menu for.
        Put(TrackWithoutBlock.column, TrackWithoutBlock.row, 4);
        Put(ArrowCell.column, ArrowCell.row, 4, KindDirectionArrow, -1, DisplayBlock);
        Put(TrayCell.column, TrayCell.row, 0, 61);
        Put(MarkerTrayCell.column, MarkerTrayCell.row, 0, KindMarkerTray);
        // The vertical display follows the same pattern: the upper cell has 4 in the fifth
        // argument, the cell below it in the sixth, and the title says "Block 5".
        Put(VerticalDisplayTop.column, VerticalDisplayTop.row, 10, 71, 4);
        Put(VerticalDisplayTop.column, VerticalDisplayTop.row + 1, 10, KindBlockLabel, -1, 4);
    }

    // A window in GO drawn in `style`.
    TfrmSpoor* OpenInStyle(int style) {
        // Set before Open(), so that the window is made in this style and its cells have the
        // matching size.
        Options.DefaultAppearance.Style = static_cast<int16_t>(style);
        TfrmSpoor* window = Open(QSize(900, 400));
        // The menu opens in GO alone; a test for another mode changes it afterwards.
        window->SetMode(OperatingMode::GO);
        window->FormPaint();
        return window;
    }

    static QMenu* Menu(TfrmSpoor* window) { return window->OperatingPopupMenu().Menu(); }

    // A real right click on the cell; the menu is up when it has something to show.
    static bool RightClick(TfrmSpoor* window, Spot spot) {
        // The click goes to the viewport, since Centre() counts from its corner. The result is
        // false when the menu is still hidden after ProcessUntil() has waited, which is how a cell
        // without a menu shows itself.
        QTest::mouseClick(window->viewport(), Qt::RightButton, {}, Centre(window, spot));
        return ProcessUntil([window] { return Menu(window)->isVisible(); });
    }

    // Clicks the item with `caption` in the open menu, opening the submenu that holds it.
    static void Choose(TfrmSpoor* window, PopupEntry submenu, PopupEntry item) {
        QMenu* menu = Menu(window);
        QAction* action = window->OperatingPopupMenu().Action(item);
        // PopupEntry::Count is no item and stands for "directly in the top menu"; NoSubmenu is its
        // name in the tests.
        if (submenu != PopupEntry::Count) {
            QAction* opener = window->OperatingPopupMenu().Action(submenu);
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(opener).center());
            menu = opener->menu();
            // The submenu has to be on the screen before a click at a position inside it can reach
            // the item. A failed ASSERT leaves just this helper, so the calling test goes on to
            // its own checks.
            ASSERT_TRUE(ProcessUntil([menu] { return menu->isVisible(); }));
        }
        ASSERT_TRUE(action->isVisible());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        // Waits for the menu to go, or the next RightClick() could take the old menu for the new
        // one.
        ASSERT_TRUE(ProcessUntil([window] { return !Menu(window)->isVisible(); }));
    }
};

constexpr PopupEntry NoSubmenu = PopupEntry::Count;

// One row of the table: where to click, how to set up the window, and the exact text Shown() has
// to give.
struct PopupCase {
    const char* name;
    Spot spot;
    int style;
    bool expert;
    bool faultMode;
    const char* shown;  // empty: no menu
};

// Found by GoogleTest through the argument's type; it prints the name of the case in place of the
// struct's bytes.
void PrintTo(const PopupCase& c, std::ostream* out) {
    *out << c.name;
}

class ShownItems : public OperatingPopupTest, public testing::WithParamInterface<PopupCase> {};

TEST_P(ShownItems, ShowTheItemsAndCaptionsOfTheElement) {
    const PopupCase& c = GetParam();
    // Comes first because it replaces the main window and its stores; the option and the track
    // window below then belong to the new one.
    if (c.faultMode) UseFaultMode();
    Options.ExpertMode = c.expert ? 1 : 0;
    TfrmSpoor* window = OpenInStyle(c.style);
    const bool shown = RightClick(window, c.spot);
    EXPECT_EQ(shown, *c.shown != '\0');
    // When no menu came up there is no text to check, so the text is compared with itself and the
    // line above decides alone.
    EXPECT_EQ(Shown(Menu(window)), shown ? c.shown : Shown(Menu(window)));
}

// Rows that differ in one setting show what it does. In style 1 the main signal has the full
// German list without expert mode, but just "Kritisch[Meldung] | Notbed.[Reset]" with it. Fault
// mode adds a separator and the "Störungen" submenu at a turnout, while a marker tray gets that
// submenu empty.
const PopupCase PopupCases[] = {
    {"turnout expert Lorenz", TurnoutCell, 0, true, false,
     "Weiche 4 | - | Kritisch[] | Notbed.[Reset]"},
    {"turnout expert Lorenz faults", TurnoutCell, 0, true, true,
     "Weiche 4 | - | Kritisch[] | Notbed.[Reset] | - | Störungen[Gleisfreimeldestörung, "
     "Weichenlage gerade, Weichenlage gebogen, Aufgeschnitten]"},
    {"turnout German", TurnoutCell, 1, false, false,
     "Weiche 4 | - | Umstellen | Umstellsperre | Kritisch[Umstellsperre auflösen, Rangierstraße "
     "Teilauflösen] | Notbed.[Hilfsumstellung, Reset]"},
    {"turnout SBB", TurnoutCell, 5, true, false,
     "Weiche 4 | - | WU | WVE | Kritisch[WVAU, BAW] | Notbed.[WIUM, Reset]"},
    {"turnout ESTW", TurnoutCell, 3, true, false,
     "Weiche 4 | - | WU | WUS | Kritisch[WUSA, BAW] | Notbed.[WHU, Reset]"},
    {"main signal SBB", MainSignalCell, 5, true, false,
     "Signal 6 | - | BES | SSPE | ABE | ABA | SLZ | DA | SBL | Kritisch[SSPAU, Meldung] | "
     "Notbed.[NAZ, HIST, BLUM, Reset] | NHZ"},
    {"main signal ESTW", MainSignalCell, 3, true, false,
     "Signal 6 | - | SSPE | SBE | SBA | SLZ | DA | Kritisch[SSPAU, EST, Meldung] | "
     "Notbed.[FHA, Reset] | HAGT"},
    {"main signal German", MainSignalCell, 1, false, false,
     "Signal 6 | - | Signalsperre ein | Selbststellbetrieb ein | Selbststellbetrieb aus | "
     "Speicher löschen | Durchrutschweg auflösen | Kritisch[Signalsperre aus, Meldung] | "
     "Notbed.[Zugfahrstraße Auflösen, Reset] | Halt"},
    {"main signal expert Siemens", MainSignalCell, 1, true, false,
     "Signal 6 | - | Kritisch[Meldung] | Notbed.[Reset]"},
    {"shunting signal SBB", ShuntSignalCell, 5, true, false,
     "Signal 7 | - | SSPE | SLR | Kritisch[SSPAU, BAW, BAR, Meldung] | Notbed.[Reset] | NHR"},
    {"shunting signal ESTW", ShuntSignalCell, 3, true, false,
     "Signal 7 | - | SSPE | SLZ | Kritisch[SSPAU, SHT, EST, BAW, FRT, Meldung] | Notbed.[Reset]"},
    {"shunting signal German", ShuntSignalCell, 1, false, false,
     "Signal 7 | - | Signalsperre ein | Speicher löschen | Kritisch[Signalsperre aus, Rangierhalt, "
     "Rangierstraße Teilauflösen, Rangierstraße Auflösen, Meldung] | Notbed.[Reset]"},
    {"level crossing", CrossingCell, 1, true, false, "Bü 9 | - | Kritisch[] | Notbed.[Reset]"},
    {"level crossing faults", CrossingCell, 1, true, true,
     "Bü 9 | - | Kritisch[] | Notbed.[Reset] | - | Störungen[Öffnet nicht, Schliesst nicht, "
     "Besetzt]"},
    {"right half of a display", DisplayRightHalf, 1, false, false,
     "Zuganzeiger Block 3 | - | Kritisch[] | Notbed.[Block besetztmelden, Reset, Richtung Links, "
     "Richtung Rechts] | Lokfenster | Zugnothalt"},
    {"upper half of a vertical display ESTW", VerticalDisplayTop, 3, true, false,
     "Zuganzeiger Block 5 | - | Kritisch[] | Notbed.[AZGG, Reset, Richtung Links, Richtung "
     "Rechts] | Lokfenster | Zugnothalt"},
    {"track without block", TrackWithoutBlock, 1, true, true, ""},
    {"direction arrow SBB faults", ArrowCell, 5, true, true,
     "Block 3 | - | FBAN | Kritisch[] | Notbed.[AZ, Reset, Richtung Links, Richtung Rechts] | - | "
     "Störungen[Gleisfreimeldestörung]"},
    {"tray", TrayCell, 1, true, false, "Ablage | - | Notbed.[Reset]"},
    {"marker tray CFL", MarkerTrayCell, 7, true, false,
     "Merker | - | Merker[Halt für E-Fahrt, CD, V V, CS, Equipe, PN, Protection, TE, VS, VT, "
     "VOIE HORS SERV., X, Oé]"},
    {"marker tray Siemens faults", MarkerTrayCell, 1, false, true,
     "Merker | - | - | Störungen[] | Merker[Halt für E-Fahrt, Gleisfreimeldung, "
     "Abschnittsprüfung, CS, Rotte, Bü, Erdung, Lue, KL, ARB, Gleis gesperrt, X, -]"},
};
INSTANTIATE_TEST_SUITE_P(Elements, ShownItems, testing::ValuesIn(PopupCases), PrintedCaseName());

TEST_F(OperatingPopupTest, IsBuiltAnewForEachCellAndOpensOnlyInGo) {
    TfrmSpoor* window = OpenInStyle(1);
    window->SetMode(OperatingMode::STOP);
    QTest::mouseClick(window->viewport(), Qt::RightButton, {}, Centre(window, MainSignalCell));
    // Nothing is expected to appear, so one round of events is enough to let a wrongly opened menu
    // show.
    QApplication::processEvents();
    EXPECT_FALSE(Menu(window)->isVisible());

    window->SetMode(OperatingMode::GO);
    ASSERT_TRUE(RightClick(window, MarkerTrayCell));
    Menu(window)->close();
    // The marker tray was opened first, so any of its items left over would turn up in the
    // signal's text below.
    ASSERT_TRUE(RightClick(window, MainSignalCell));
    // This is the expert text of style 1: the test leaves ExpertMode as the fixture has it, while
    // tests that need "AZ" or "HAGT" in this style set it to 0.
    EXPECT_EQ(Shown(Menu(window)), "Signal 6 | - | Kritisch[Meldung] | Notbed.[Reset]");
    // The menu opens at the press point on the screen.
    EXPECT_EQ(Menu(window)->pos(), window->viewport()->mapToGlobal(Centre(window, MainSignalCell)));
}

TEST_F(OperatingPopupTest, FbanIsRefusedOnAnOccupiedBlockAndAzCaptionFollowsOccupancy) {
    Options.ExpertMode = 0;
    TfrmSpoor* window = OpenInStyle(1);
    Blocks->VerhoogMeld(DisplayBlock);
    ASSERT_TRUE(Blocks->IsOccupied(DisplayBlock));
    // Builds the items without opening the menu. The cell under the point has to be taken first,
    // because the popup is built for the current cell.
    ASSERT_TRUE(window->TakeCurrentCell(Centre(window, ArrowCell)));
    ASSERT_TRUE(window->BuildOperatingPopup(window->CurrentCell()));
    const PopupItems& items = window->OperatingPopupMenu().Items();
    // The items are an array in the order of PopupEntry, so the entry's value is its index.
    const PopupItem& fban = items[static_cast<size_t>(PopupEntry::FBAN)];
    EXPECT_TRUE(fban.visible);
    // The item stays visible and is merely disabled; the line below checks that the action in the
    // menu agrees with the item record.
    EXPECT_FALSE(fban.enabled);
    EXPECT_FALSE(window->OperatingPopupMenu().Action(PopupEntry::FBAN)->isEnabled());
    EXPECT_EQ(items[static_cast<size_t>(PopupEntry::AZ)].caption, "Block freimelden");
}

// "AZ" reports a free block occupied and an occupied one free; the release is the state
// machine's, which here does not run.
TEST_F(OperatingPopupTest, AzReportsAFreeBlockOccupiedAndAnOccupiedOneFree) {
    Options.ExpertMode = 0;
    TfrmSpoor* window = OpenInStyle(1);
    // Points into the store, so the checks below see each change without fetching the record
    // again.
    const BlockRecord* block = Blocks->GetBlock(DisplayBlock);
    ASSERT_TRUE(RightClick(window, DisplayRightHalf));
    EXPECT_EQ(window->OperatingPopupMenu().Action(PopupEntry::AZ)->text(), "Block besetztmelden");
    // The same entry is chosen both times; the block's occupancy decides the caption and the
    // direction of the change.
    Choose(window, PopupEntry::Notbed, PopupEntry::AZ);
    EXPECT_TRUE(block->IsSensorOccupied());
    EXPECT_TRUE(Blocks->IsOccupied(DisplayBlock));

    ASSERT_TRUE(RightClick(window, DisplayRightHalf));
    EXPECT_EQ(window->OperatingPopupMenu().Action(PopupEntry::AZ)->text(), "Block freimelden");
    Choose(window, PopupEntry::Notbed, PopupEntry::AZ);
    EXPECT_FALSE(block->IsSensorOccupied());
    // The sensor report is gone at once, but the block stays in this state until the state machine
    // takes it further, so IsOccupied() is not asked here.
    EXPECT_EQ(block->State.Load(), AST_MELD_AF);
}

TEST_F(OperatingPopupTest, HagtStopsTheSignalLocallyAndAtTheServer) {
    Options.ExpertMode = 0;
    TfrmSpoor* window = OpenInStyle(1);
    // The signal starts at position 1, so that the 0 after the command is a change and not the
    // state it began in.
    ASSERT_TRUE(Turnouts->SetTurnoutPosition(MainSignal, 1, false, true));
    ASSERT_TRUE(RightClick(window, MainSignalCell));
    Choose(window, NoSubmenu, PopupEntry::HAGT);
    EXPECT_EQ(Turnouts->GetPosition(MainSignal), 0);

    // Set again, because the local command above left the signal at 0.
    ASSERT_TRUE(Turnouts->SetTurnoutPosition(MainSignal, 1, false, true));
    RecordingNetworkClient client;
    Options.NetworkClient = 1;
    main_->Facade().SetNetworkClient(&client);
    ASSERT_TRUE(RightClick(window, MainSignalCell));
    Choose(window, NoSubmenu, PopupEntry::HAGT);
    // The client is a local object, so it is detached before the test ends.
    main_->Facade().SetNetworkClient(nullptr);
    EXPECT_EQ(client.sent, std::vector<std::string>{"SwitchPosition 5 0"});
    EXPECT_EQ(Turnouts->GetPosition(MainSignal), 1);  // the server decides
}

// Commands the network protocol has no field for travel as tokens.
TEST_F(OperatingPopupTest, ANetworkClientSendsTheRouteAndResetCommandsAsTokens) {
    // The style has to offer each item in the list below, since Choose() requires the item to be
    // visible. "BES", for instance, is missing from the ESTW and expert Siemens menus.
    TfrmSpoor* window = OpenInStyle(static_cast<int>(PanelStyle::Iltis));
    RecordingNetworkClient client;
    Options.NetworkClient = 1;
    main_->Facade().SetNetworkClient(&client);
    const struct {
        Spot spot;
        PopupEntry submenu;
        PopupEntry item;
    } choices[] = {
        {MainSignalCell, PopupEntry::Notbed, PopupEntry::BLUM},
        {MainSignalCell, NoSubmenu, PopupEntry::DA},
        {MainSignalCell, NoSubmenu, PopupEntry::SLZ},
        {MainSignalCell, NoSubmenu, PopupEntry::BES},
        {TurnoutCell, PopupEntry::Kritisch, PopupEntry::BAW},
        {TurnoutCell, PopupEntry::Notbed, PopupEntry::Reset},
        {ArrowCell, PopupEntry::Notbed, PopupEntry::Reset},
    };
    for (const auto& choice : choices) {
        ASSERT_TRUE(RightClick(window, choice.spot));
        Choose(window, choice.submenu, choice.item);
    }
    main_->Facade().SetNetworkClient(nullptr);
    // The element decides the command and the number, the item just the token. "Reset" on the
    // turnout gives "SwitchFlag 3 [RESET]", but on the direction arrow, which has a block and no
    // turnout, "TrackFlag 2 [RESET]". The order is that of the choices above.
    const std::vector<std::string> expected = {
        "SwitchFlag 5 [BLUM]", "SwitchFlag 5 [DA]",    "SwitchFlag 5 [SLZ]", "SwitchFlag 5 [BES]",
        "SwitchFlag 3 [BAW]",  "SwitchFlag 3 [RESET]", "TrackFlag 2 [RESET]"};
    EXPECT_EQ(client.sent, expected);
}

TEST_F(OperatingPopupTest, AFaultItemFlipsItsCheckMarkAndTheTurnoutsFault) {
    UseFaultMode();
    TfrmSpoor* window = OpenInStyle(1);
    for (const bool on : {true, false}) {
        ASSERT_TRUE(RightClick(window, TurnoutCell));
        // Read while the menu is open and before the choice, so it shows the state left by the
        // previous pass: unchecked in the first, checked in the second.
        EXPECT_EQ(window->OperatingPopupMenu().Action(PopupEntry::Weichenlagerechts)->isChecked(),
                  !on);
        Choose(window, PopupEntry::Storingen, PopupEntry::Weichenlagerechts);
        EXPECT_EQ(Turnouts->HasDivergingPositionFault(Turnout), on);
        // The straight position has a fault of its own, which must stay untouched in both passes.
        EXPECT_FALSE(Turnouts->HasStraightPositionFault(Turnout));
    }
    ASSERT_TRUE(RightClick(window, ArrowCell));
    Choose(window, PopupEntry::Storingen, PopupEntry::Gleisfreimeldestorung);
    EXPECT_TRUE(Blocks->HasTrackFault(DisplayBlock));
}

TEST_F(OperatingPopupTest, MeldungShowsTheRouteStatusTextAsItIs) {
    RouteRecord route;
    route.InUse = 1;
    route.State = ROUTE_LOCKED;
    // The route starts at the signal that is clicked below, which is how the menu item can find
    // it.
    route.Start = MainSignal;
    route.Goal = ShuntSignal;
    // The percent signs are the point: text used as a format string would lose "%s" and "%d" or
    // turn "%%" into "%".
    route.SetStatusText("Zug 50%s %d%% frei");
    BinaryWriter out;
    route.Write(out);
    RouteRecord().Write(out);
    BinaryReader in(out.Bytes());
    // The route gets into the store by way of its saved form, written above and read back here.
    ASSERT_TRUE(Routes->ReadRunState(in));

    TfrmSpoor* window = OpenInStyle(1);
    ASSERT_TRUE(RightClick(window, MainSignalCell));
    std::string text;
    // Armed before the item is chosen, since the box is modal and may come up while the click is
    // still being handled.
    AnswerNextBox(QMessageBox::Ok, &text);
    Choose(window, PopupEntry::Kritisch, PopupEntry::Meldung);
    // The box may also come up after Choose() has returned, so the test waits for its text before
    // comparing.
    EXPECT_TRUE(ProcessUntil([&text] { return !text.empty(); }));
    EXPECT_EQ(text, "Zug 50%s %d%% frei");
}

TEST_F(OperatingPopupTest, AMarkerItemWritesTheTraysMarkerWord) {
    TfrmSpoor* window = OpenInStyle(7);
    ASSERT_TRUE(RightClick(window, MarkerTrayCell));
    Choose(window, PopupEntry::Merker, PopupEntry::MarkerOE);
    // "Oé" is the thirteenth marker in this style's list, which begins with "Halt für E-Fahrt" as
    // the first, so the tray's word becomes 13.
    EXPECT_EQ(TrackPlan->At(MarkerTrayCell.row, MarkerTrayCell.column).RunB, 13);
}

}  // namespace
