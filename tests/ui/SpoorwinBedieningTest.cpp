// Operating the layout with the mouse in a track window: real presses on a small station plan,
// each checked in the stores it changes here and in the requests a network client sends.

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "TrackWindowFixture.h"
#include "model/Hulptoets.h"
#include "model/Knop.h"
#include "model/Meld.h"
#include "model/Rijweg.h"
#include "model/Wissel.h"
#include "operation/Lok.h"
#include "operation/Station.h"
#include "support/CaseNames.h"
#include "support/RecordingNetworkClient.h"
#include "support/SavedGlobals.h"

namespace {

// The plan, row 1 (row 0 and 2 stay empty):
//
//   col  0        1         2          3           4        5              6        7
//        turnout  signal 5  crossing   track lock  block 3  switching      key 0    station
//        3        (block 2  8          (block 2)            track, sensor  (block   key 1
//                 exits)                                    4              2)
constexpr int TurnoutColumn = 0;
constexpr int SignalColumn = 1;
constexpr int CrossingColumn = 2;
constexpr int TrackLockColumn = 3;
constexpr int BlockColumn = 4;
constexpr int SwitchingTrackColumn = 5;
constexpr int KeyColumn = 6;
constexpr int StationKeyColumn = 7;
constexpr int Row = 1;
// These numbers go unchanged into the store calls and the expected request texts: turnout 3 is
// read with GetPosition(3) and appears in "SwitchPosition 3 1". Texts shown to the user count from
// one instead, so station 2 is titled "Schattenbahnhof 3".
constexpr int Turnout = 3;
constexpr int Signal = 5;
constexpr int Crossing = 8;
constexpr int Block = 2;
constexpr int FreeBlock = 3;
constexpr int Sensor = 4;
constexpr int StationKey = 1;

// Panel symbol codes of the auxiliary keys the rows press first.
constexpr int TurnoutAuxKeySymbol = 34;
constexpr int AxleCounterKeySymbol = 50;
constexpr int CrossingOnKeySymbol = 57;

// Fixture for the tests below. SetUp builds the plan with the store records behind it and opens
// one window in GO. A test then presses cells with Click and reads either the stores or
// client_.sent; requests reach that list once BeNetworkClient has attached the recorder.
class Clicks : public TrackWindowTest {
  protected:
    void SetUp() override {
        TrackWindowTest::SetUp();
        // Columns 0 to 7 are filled below. Columns 8 and 9 stay empty because the train number
        // test puts a label there that is two cells wide.
        UsePlan(10, 3);
        Define(Turnout, TURNOUT_SIMPLE);
        Define(Signal, TURNOUT_ENTRY_SIGNAL);
        Define(Crossing, TURNOUT_LEVEL_CROSSING);
        // The arguments after column and row are glyph, kind, element number, block and
        // orientation. The later ones can be left out.
        Put(TurnoutColumn, Row, 21, KindTurnoutElement, Turnout);
        Put(SignalColumn, Row, 4, KindTurnoutElement, Signal, Block, 5 * 4);
        Put(CrossingColumn, Row, 4, KindLevelCrossing, Crossing);
        Put(TrackLockColumn, Row, 4, KindTrackLock, 0, Block);
        // Kind 0 means the cell has no element of its own, so a press here can reach a store only
        // through its block number, 3.
        Put(BlockColumn, Row, 4, 0, 0, FreeBlock);
        Put(SwitchingTrackColumn, Row, 4, KindSwitchTrack, Sensor);
        Put(KeyColumn, Row, 4, KindTrainKey, 0, Block);
        Put(StationKeyColumn, Row, 4, KindStationKey, StationKey);
        // The station key's cell holds just the number 1; what the key is and where it leads is in
        // auxiliary key record 1. AimStationKey fills in the target later.
        AuxKeys->SetKindFromSymbol(StationKey, KindStationKey);
        BlockRecord* block = Blocks->GetBlock(Block);
        // Ties block 2 to signal 5 from the block's side too; the signal's cell already carries
        // block 2. The signal stop row expects the train in this block to halt together with the
        // signal.
        block->ExitSignal[0] = Signal;
        // Must be the first loco in the table: LocoStop and the check on GetRecord(0) are written
        // for index 0.
        loco_ = Locos->AddLoco("BR 01", 3, STEPS_DCC28);
        Options.ExpertMode = 0;
        window_ = Open({800, 300});
        // Without GO the presses would change nothing, as StopIgnoresPresses shows.
        main_->SetOperatingMode(OperatingMode::GO);
    }

    static void Define(int n, int type) {
        // Works on a copy of the record and writes it back, so fields not set here keep their
        // values.
        WISSELGEGEVENS record = Turnouts->GetRecord(n);
        record.Defined = 1;
        record.Type = static_cast<uint8_t>(type);
        record.PositionCount = 2;
        Turnouts->SetRecord(n, record);
    }

    // The centre of a cell of the window.
    QPoint CentreOf(int column, int row) const {
        // The window may start at another cell than 0, so the first visible column and row are
        // subtracted before scaling. With Left 0, offset 0 and cells 32 wide, column 3 gives 3 *
        // 32 + 16 = 112.
        const CellRect& visible = window_->VisibleCells();
        return {window_->OffsetX() + (column - visible.Left) * window_->CellWidth() +
                    window_->CellWidth() / 2,
                window_->OffsetY() + (row - visible.Top) * window_->CellHeight() +
                    window_->CellHeight() / 2};
    }
    // Sends a press and a release at the same point, so an element that works while held goes
    // through both states in one call.
    void Click(int column, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(window_->viewport(), Qt::LeftButton, modifiers, CentreOf(column, Row));
    }
    // An auxiliary key for every element, pressed.
    static void PressAuxKey(int symbol) {
        // Slot 10 keeps clear of StationKey, slot 1, whose kind SetUp has set. A second call in
        // one test would overwrite the kind of the first key.
        const int k = 10;
        AuxKeys->SetKindFromSymbol(k, symbol);
        AuxKeys->TogglePressed(k);
    }
    static void AimStationKey(int station) {
        AuxKeyRecord key = AuxKeys->GetRecord(StationKey);
        // The target is a station index counted from zero; StationCount is therefore the first
        // value that names no station.
        key.Targets[0] = static_cast<int16_t>(station);
        AuxKeys->SetRecord(StationKey, key);
    }
    // Makes the program act as a client whose requests land in client_.sent. Both the option and
    // the facade's client are set. The facade gets the address of a fixture member, which lives
    // until after TearDown.
    void BeNetworkClient() {
        Options.NetworkClient = 1;
        main_->Facade().SetNetworkClient(&client_);
    }

    TfrmSpoor* window_ = nullptr;
    RecordingNetworkClient client_;
    int loco_ = 0;
};

// One row of the press table: what is clicked, which keys are down at that moment, and the outcome
// in both roles. The same row serves the local test through appliedHere and the network test
// through sent.
struct PressCase {
    const char* name;
    int column;
    Qt::KeyboardModifiers modifiers;
    // Copied to Options.DefaultAppearance.Style before the click; 4 selects the Swiss panels.
    int optionsStyle;
    bool turnoutGroupKey;
    bool signalGroupKey;
    int auxKeySymbol;  // 0: none pressed
    // Compared as a whole, so number and order of the requests count. An empty list means the
    // press may send nothing.
    std::vector<std::string> sent;
    // Called after the click. The lambdas capture nothing and read the global stores at that
    // moment.
    std::function<bool()> appliedHere;
};

// GoogleTest finds this function through the namespace of PressCase and prints the row's name in
// messages; without it the parameter would be dumped as raw bytes.
void PrintTo(const PressCase& c, std::ostream* out) {
    *out << c.name;
}

class PressTable : public Clicks, public testing::WithParamInterface<PressCase> {
  protected:
    // Brings the keys, the signal and the train into the state the row asks for. It has to run
    // before the click and, in the network test, before BeNetworkClient.
    void Arrange() {
        const PressCase& c = GetParam();
        Options.DefaultAppearance.Style = static_cast<int16_t>(c.optionsStyle);
        main_->TurnoutGroupKey = c.turnoutGroupKey;
        main_->SignalGroupKey = c.signalGroupKey;
        if (c.auxKeySymbol != 0) PressAuxKey(c.auxKeySymbol);
        // A train stands before the signal, which shows proceed.
        Blocks->VerhoogMeld(Block);
        Blocks->GetBlock(Block)->TrainNumber = static_cast<int16_t>(loco_);
        // Position 1 lies between the two outcomes: the stop key must reach 0 and the group key 2,
        // so a signal that does not move satisfies neither row.
        Turnouts->SetStateWithoutCommand(Signal, 1, 0);
        // A running loco is needed for the stop row, where a target speed of 0 then proves that
        // the press halted it.
        Locos->SetLocoSpeed(loco_, 10, true, true);
    }
};

TEST_P(PressTable, ActsOnTheStoresHere) {
    Arrange();
    Click(GetParam().column, GetParam().modifiers);
    EXPECT_TRUE(GetParam().appliedHere());
    EXPECT_TRUE(client_.sent.empty());
}

TEST_P(PressTable, ANetworkClientSendsTheSameRequests) {
    Arrange();
    // Attached after Arrange, so the preparation is carried out in the stores here and the list
    // holds what the click asked for.
    BeNetworkClient();
    Click(GetParam().column, GetParam().modifiers);
    EXPECT_EQ(client_.sent, GetParam().sent);
    // Nothing changed here.
    EXPECT_EQ(Turnouts->GetPosition(Turnout), 0);
    EXPECT_FALSE(Turnouts->IsLocked(Turnout));
    // 1 is the position Arrange gave the signal, so this too means unchanged.
    EXPECT_EQ(Turnouts->GetPosition(Signal), 1);
    EXPECT_FALSE(Sensors->IsManual(Sensor));
    EXPECT_FALSE(Blocks->IsTrackLocked(Block));
    EXPECT_FALSE(Blocks->IsOccupied(FreeBlock));
}

// Expected after the signal's own request when a signal stop key also halts the train standing
// before it.
const std::string LocoStop = "LocoSpeed 0 0 1";

// The values in a row follow the fields of PressCase. In the turnout group key row, column 0 is
// clicked with that key down: turnout 3 goes from 0 to 1 here, while a client sends the wanted
// position, "SwitchPosition 3 1". The switching track row expects two requests, one for the press
// and one for the release, and locally checks the state after both.
INSTANTIATE_TEST_SUITE_P(
    TrackWindow, PressTable,
    testing::Values(
        PressCase{"a turnout without a key only shows its position", TurnoutColumn, {}, 0, false,
                  false, 0, {}, [] { return Turnouts->GetPosition(Turnout) == 0; }},
        PressCase{"the turnout group key switches a turnout", TurnoutColumn, {}, 0, true, false,
                  0, {"SwitchPosition 3 1"}, [] { return Turnouts->GetPosition(Turnout) == 1; }},
        PressCase{"a turnout aux key switches it", TurnoutColumn, {}, 0, false, false,
                  TurnoutAuxKeySymbol, {"SwitchPosition 3 1"},
                  [] { return Turnouts->GetPosition(Turnout) == 1; }},
        PressCase{"a turnout lock key locks it", TurnoutColumn, {}, 0, false, false,
                  KindTurnoutLockKey, {"SwitchBlock 3 1"},
                  [] { return Turnouts->IsLocked(Turnout); }},
        PressCase{"the signal group key moves a signal on", SignalColumn, {}, 0, false, true, 0,
                  {"SwitchPosition 5 2"}, [] { return Turnouts->GetPosition(Signal) == 2; }},
        PressCase{"a signal stop key stops the signal and the train before it", SignalColumn,
                  {}, 0, false, false, KindSignalStopGroupKey, {"SwitchPosition 5 0", LocoStop},
                  [] {
                      return Turnouts->GetPosition(Signal) == 0 &&
                             Locos->GetRecord(0)->TargetSpeed == 0;
                  }},
        PressCase{"a crossing on key closes a level crossing", CrossingColumn, {}, 0, false,
                  false, CrossingOnKeySymbol, {"Crossing 8 1"},
                  [] { return Turnouts->GetPosition(Crossing) != 0; }},
        PressCase{"a track lock element locks the track without expert mode", TrackLockColumn,
                  {}, 0, false, false, 0, {"TrackBlock 2 1"},
                  [] { return Blocks->IsTrackLocked(Block); }},
        PressCase{"an axle counter key occupies a free block", BlockColumn, {}, 0, false,
                  false, AxleCounterKeySymbol, {"TrackTaken 3 1"},
                  [] { return Blocks->IsOccupied(FreeBlock); }},
        PressCase{"a line block key on a route key of the Swiss panels locks the track",
                  KeyColumn, {}, 4, false, false, KindLineBlockKey, {"TrackBlock 2 1"},
                  [] { return Blocks->IsTrackLocked(Block); }},
        PressCase{"a switching track is on while held", SwitchingTrackColumn, {}, 0, false,
                  false, 0, {"SensorState 4 1", "SensorState 4 0"},
                  [] { return !Sensors->IsManual(Sensor); }}),
    PrintedCaseName());

TEST_F(Clicks, StopIgnoresPresses) {
    main_->SetOperatingMode(OperatingMode::STOP);
    // Put down directly, because a turnout pressed without a key stays where it is in GO as well,
    // and the click would then say nothing about STOP.
    main_->TurnoutGroupKey = 1;
    Click(TurnoutColumn);
    Click(TrackLockColumn);
    EXPECT_EQ(Turnouts->GetPosition(Turnout), 0);
    EXPECT_FALSE(Blocks->IsTrackLocked(Block));
    // Row first, then column, both counted from one: row 1, column 3 of the track lock becomes (2,
    // 4).
    EXPECT_EQ(main_->StatusPanelText(2), QStringLiteral(" (2, 4) "));  // the element is shown
}

// A switching track pressed on goes off however the press ends.
TEST_F(Clicks, ASwitchingTrackIsNeverLeftOn) {
    const std::vector<std::pair<const char*, std::function<void()>>> endings = {
        {"released over another cell",
         [&] { QTest::mouseRelease(window_->viewport(), Qt::LeftButton, {}, CentreOf(0, 2)); }},
        {"released beyond the plan",
         [&] { QTest::mouseRelease(window_->viewport(), Qt::LeftButton, {}, QPoint(790, 290)); }},
        {"window deactivated",
         [&] {
             // Sent by hand after focus and active window are taken away, so the window gets the
             // event at once and does not depend on the platform to deliver it. The check follows
             // without running the event loop.
             QEvent change(QEvent::ActivationChange);
             window_->clearFocus();
             QApplication::setActiveWindow(nullptr);
             QApplication::sendEvent(window_, &change);
         }},
    };
    for (const auto& [name, ending] : endings) {
        SCOPED_TRACE(name);
        // A press alone, since Click would already release the button and switch the sensor off.
        QTest::mousePress(window_->viewport(), Qt::LeftButton, {},
                          CentreOf(SwitchingTrackColumn, Row));
        // Ends the test if the press did not switch the track on; going off afterwards would prove
        // nothing.
        ASSERT_TRUE(Sensors->IsManual(Sensor));
        ending();
        EXPECT_FALSE(Sensors->IsManual(Sensor));
        // The deactivation ending sends no release, so the button is let go here over an empty
        // cell. After the other endings this is simply a second release.
        QTest::mouseRelease(window_->viewport(), Qt::LeftButton, {}, CentreOf(0, 2));
    }
}

TEST_F(Clicks, TwoClicksSetARouteThroughTheFacade) {
    BeNetworkClient();
    Click(SignalColumn);
    // The first click sends no route yet. ClickEntry remembers it by kind and number until a
    // second click completes the pair.
    EXPECT_TRUE(ClickEntry->IsFirstClick(KNOP::SignalClick, Signal));
    Click(KeyColumn, Qt::ShiftModifier);  // forced: the pair releases in any state
    const std::vector<std::string> expected = {"Route 5 0 2"};
    EXPECT_EQ(client_.sent, expected);
    // Sending the route has used up the pair, so the next click starts a new one.
    EXPECT_FALSE(ClickEntry->IsFirstClick(KNOP::SignalClick, Signal));
}

TEST_F(Clicks, TwoClicksSetARouteHere) {
    Click(SignalColumn);
    Click(KeyColumn);
    // Index 0 belongs to the first click, index 1 to the second.
    int numbers[2];
    int kinds[2];
    // Starts as true so that the false expected below must have been written by GetClickPair.
    bool shunting = true;
    EXPECT_TRUE(ClickEntry->GetClickPair(numbers, kinds, shunting));
    EXPECT_EQ(numbers[0], Signal);
    EXPECT_EQ(kinds[1], KNOP::KeyClick);
    EXPECT_FALSE(shunting);
    EXPECT_TRUE(client_.sent.empty());
}

TEST_F(Clicks, TheRouteHelpKeyReleasesTheRouteOverATurnoutAndGoesUpAfterAPair) {
    BeNetworkClient();
    main_->sbRijwegHulpToets->trigger();
    ASSERT_TRUE(main_->IsRouteHelpKeyDown());
    Click(TurnoutColumn);
    // With the help key down the same press asks for a release of the route and not for a new
    // turnout position.
    EXPECT_EQ(client_.sent, std::vector<std::string>{"SwitchFlag 3 [FHT]"});
    Click(SignalColumn);
    Click(KeyColumn);
    // Looks at the last request, because the list still holds the release sent before it.
    EXPECT_EQ(client_.sent.back(), "Route 5 0 2");
    EXPECT_FALSE(main_->IsRouteHelpKeyDown());
    EXPECT_FALSE(main_->sbRijwegHulpToets->isChecked());
}

TEST_F(Clicks, TheGroupKeyButtonsWorkInGoOnlyAndComeUpAtGo) {
    EXPECT_TRUE(main_->sbWisselToets->isEnabled());
    main_->sbWisselToets->trigger();
    main_->sbSRT->trigger();
    EXPECT_TRUE(main_->IsTurnoutGroupKeyDown());
    EXPECT_TRUE(main_->IsSignalGroupKeyDown());
    main_->SetOperatingMode(OperatingMode::STOP);
    EXPECT_FALSE(main_->sbSRT->isEnabled());
    // STOP disables the buttons; the check that the key has come up is made after the return to
    // GO.
    main_->SetOperatingMode(OperatingMode::GO);
    EXPECT_FALSE(main_->IsTurnoutGroupKeyDown());
    EXPECT_FALSE(main_->sbWisselToets->isChecked());
    EXPECT_FALSE(main_->sbWisselToets->icon().isNull());
}

TEST_F(Clicks, TheSwissPanelsNameTheKeysTheirOwnWay) {
    Options.DefaultAppearance.Style = 4;
    // Tool tips are renewed by this call, so it must follow a change of style. Going back to style
    // 0 below shows that the Swiss names do not stick.
    main_->ApplyToolbarStyle();
    EXPECT_EQ(main_->sbSRT->toolTip(), QStringLiteral("Signalhalttaste"));
    EXPECT_EQ(main_->sbRijwegHulpToets->toolTip(), QStringLiteral("Notauflösung Fahrstrasse"));
    Options.DefaultAppearance.Style = 0;
    main_->ApplyToolbarStyle();
    EXPECT_EQ(main_->sbSRT->toolTip(), QStringLiteral("Signalrücksteltaste"));
}

TEST_F(Clicks, TheTrainNumberBoxGivesItsTextToTheBlock) {
    BeNetworkClient();
    Put(8, Row, 4, KindBlockLabel, 0, Block);
    window_->FormPaint();
    Click(9);  // the right half of the wide label
    QLineEdit* box = window_->TrainNumberBox();
    ASSERT_TRUE(box->isVisible());
    // The click fell in column 9, yet the box must start at the left edge of column 8, where the
    // label is. Half a cell is taken off the centre to get that edge.
    EXPECT_EQ(box->x(), CentreOf(8, Row).x() - window_->CellWidth() / 2);
    QTest::keyClicks(box, QStringLiteral("4711"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(client_.sent, std::vector<std::string>{"TrackTrain 2 4711"});
    Click(8);
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_FALSE(box->isVisible());
    // Still the one request from before: Escape closes the box without sending its text.
    EXPECT_EQ(client_.sent.size(), 1u);
}

TEST_F(Clicks, AShadowStationKeyOpensItsStationsPopup) {
    STATIONS& stations = *ShadowStations;
    stations.SetSwitchedOn(2, true);
    stations.SetExitMode(2, STATION_PASS_THROUGH);
    AimStationKey(2);
    Click(StationKeyColumn);
    QMenu* popup = window_->StationPopup();
    // The popup is waited for with the event loop running, as it need not be visible when the
    // click returns.
    ASSERT_TRUE(ProcessUntil([&] { return popup->isVisible(); }));
    const QList<QAction*> items = popup->actions();
    EXPECT_EQ(items[0]->text(), QStringLiteral("Schattenbahnhof 3"));
    EXPECT_TRUE(items[2]->isChecked());  // "Eingeschaltet"
    EXPECT_TRUE(items[6]->isChecked());  // "Durchfahren"
    // Items are addressed by position, so adding or moving a menu entry shifts these indexes.
    items[4]->trigger();                 // "Beliebig"
    EXPECT_TRUE(stations.HasMode(2, STATION_ANY));
    items[2]->trigger();
    EXPECT_FALSE(stations.IsEnabled(2));
    popup->hide();
}

TEST_F(Clicks, AShadowStationKeyBeyondTheStationsOpensNothing) {
    AimStationKey(STATIONS::StationCount);
    Click(StationKeyColumn);
    // Gives a delayed popup the chance to appear; checking straight after the click could miss it.
    QApplication::processEvents();
    EXPECT_FALSE(window_->StationPopup()->isVisible());
}

}  // namespace
