/*
 * Checks how block records pass between the store, the model's copy and the field texts. The
 * BlockModel tests load a block into the copy, edit its fields or call the model directly, and
 * then look at the record or at the refusal that came back. Sensor and signal numbers are typed
 * from 1 and stored from 0, with -1 for none, so the expected values are one lower than the texts.
 * The last tests need no block: they convert rows of action texts to lists of codes, and one also
 * converts them back.
 */
#include "editors/BlokgegevensModel.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/CaseNames.h"

namespace {

// GoogleTest makes a new fixture for each test, so an edit to the store or to selectrix_ does not
// reach the next one.
class BlockModel : public testing::Test {
  protected:
    BlockRecord& Block(int n) { return *blocks_->GetBlock(n); }
    // Takes the fields into the copy of block n; the refusal, if any.
    Validation Take(int n, const std::function<void(BlockFields&)>& edit) {
        // Loading first drops what an earlier call left in the copy, and handing the model's own
        // actions back keeps them out of the edit.
        model_.Load(n);
        BlockFields fields = model_.Fields();
        edit(fields);
        return model_.Take(fields, model_.Actions());
    }

    // model_ is built from *blocks_, and members are constructed in the order of declaration, so
    // the store has to stand above it.
    std::unique_ptr<TBLOKKEN> blocks_ = std::make_unique<TBLOKKEN>();
    bool selectrix_ = false;
    // The callback reads selectrix_ at each call, so a test may set it after the model was made.
    BlokgegevensModel model_{*blocks_, [this] { return selectrix_; }};
};

// A block with every direction-dependent field filled.
BlockFields FilledDirections(BlockFields f) {
    // Index 0 is right to left and index 1 left to right; for the exit signals they are the left
    // and the right end. Every text is different, so a value stored in the wrong group or under
    // the wrong index shows.
    f.blockType = BLOCK_LINE;
    f.occupancy = {"11", "12"};
    f.entrySignal = {"21", "22"};
    f.stop = {"31", "32"};
    f.brake = {"41", "42"};
    f.exitSignal = {"51", "52"};
    return f;
}

// item is the choice in the direction field; direction and stub are what the record stores for it.
// The four flags tell which groups and exit signals keep their values.
struct DirectionCase : NamedCase {
    int item;
    bool rightToLeft, leftToRight, leftExit, rightExit;
    int direction;
    bool stub;
};

class StoringByDirection : public BlockModel, public testing::WithParamInterface<DirectionCase> {};

TEST_P(StoringByDirection, KeepsTheGroupsTheDirectionUsesAndNoneElse) {
    const DirectionCase& c = GetParam();
    ASSERT_EQ(Take(3,
                   [&](BlockFields& f) {
                       f = FilledDirections(f);
                       f.direction = c.item;
                   }),
              std::nullopt);
    const BlockRecord& b = model_.Copy();
    const auto group = [&](int d) {
        return std::array<int, 4>{b.OccupancySensor[d], b.EntrySignal[d], b.StopPoint[d],
                                  b.BrakePoint[d]};
    };
    // The texts 11, 21, 31 and 41 are stored one lower, and an unused group is -1 throughout.
    EXPECT_EQ(group(0), c.rightToLeft ? (std::array<int, 4>{10, 20, 30, 40})
                                      : (std::array<int, 4>{-1, -1, -1, -1}));
    EXPECT_EQ(group(1), c.leftToRight ? (std::array<int, 4>{11, 21, 31, 41})
                                      : (std::array<int, 4>{-1, -1, -1, -1}));
    EXPECT_EQ(b.ExitSignal[0], c.leftExit ? 50 : -1);
    EXPECT_EQ(b.ExitSignal[1], c.rightExit ? 51 : -1);
    EXPECT_EQ(b.ConfiguredDirection, c.direction);
    EXPECT_EQ(b.Stub, c.stub ? 1 : 0);
    EXPECT_EQ(model_.Fields().direction, c.item);  // shown again as stored
}

// A stub keeps the entry group of its direction but the exit signal of the other end: RightToLeft
// stores 50 in ExitSignal[0], while StubToTheLeft leaves that at -1 and stores 51 in
// ExitSignal[1].
INSTANTIATE_TEST_SUITE_P(
    DirectionItems, StoringByDirection,
    testing::Values(DirectionCase{{"RightToLeft"}, 0, true, false, true, false, 0, false},
                    DirectionCase{{"LeftToRight"}, 1, false, true, false, true, 1, false},
                    DirectionCase{{"Both"}, 2, true, true, true, true, 2, false},
                    DirectionCase{{"StubToTheLeft"}, 3, true, false, false, true, 0, true},
                    DirectionCase{{"StubToTheRight"}, 4, false, true, true, false, 1, true}),
    PrintedCaseName());

// Direction 2 alone would keep both entry signals, as the Both case above shows, so the -1 values
// come from the block type.
TEST_F(BlockModel, AStationBlockStoresNoEntrySignals) {
    ASSERT_EQ(Take(0,
                   [](BlockFields& f) {
                       f = FilledDirections(f);
                       f.direction = 2;
                       f.blockType = BLOCK_STATION;
                   }),
              std::nullopt);
    EXPECT_EQ(model_.Copy().EntrySignal, (DirectionPair{-1, -1}));
}

struct LevelCase : NamedCase {
    int box;  // 0..5: release left/right, brake 1/2, stop 1/2
    uint16_t bit;
};

class LevelBoxes : public BlockModel, public testing::WithParamInterface<LevelCase> {};

TEST_P(LevelBoxes, OnSetsItsBitBesideTheTwoFixedOnes) {
    ASSERT_EQ(Take(0,
                   [&](BlockFields& f) {
                       std::array<int*, 6> boxes = {&f.releaseLevel[0], &f.releaseLevel[1],
                                                    &f.brakeLevel[0],   &f.brakeLevel[1],
                                                    &f.stopLevel[0],    &f.stopLevel[1]};
                       // All six start off, so a default that is on cannot add a second bit.
                       for (int* box : boxes)
                           *box = BlockFields::LevelOff;
                       *boxes[GetParam().box] = BlockFields::LevelOn;
                   }),
              std::nullopt);
    // 0x0041 is present whichever box is on. ReleaseLeft, for example, gives 0x0041 | 0x0004 =
    // 0x0045.
    EXPECT_EQ(model_.Copy().SensorPolarity, 0x0041 | GetParam().bit);
}

INSTANTIATE_TEST_SUITE_P(SensorLevels, LevelBoxes,
                         testing::Values(LevelCase{{"ReleaseLeft"}, 0, 0x0004},
                                         LevelCase{{"ReleaseRight"}, 1, 0x0002},
                                         LevelCase{{"BrakeRightToLeft"}, 2, 0x0020},
                                         LevelCase{{"BrakeLeftToRight"}, 3, 0x0100},
                                         LevelCase{{"StopRightToLeft"}, 4, 0x0010},
                                         LevelCase{{"StopLeftToRight"}, 5, 0x0080}),
                         PrintedCaseName());

// A distance goes into the same field as a sensor number and is lowered by one as well, 50 to 49.
// BrakeByDistance tells the two apart, and showing adds the one again.
TEST_F(BlockModel, ABrakeDistanceInCmStoresOneLessWithItsFlagAndShowsAsTyped) {
    ASSERT_EQ(Take(0,
                   [](BlockFields& f) {
                       f.direction = 2;
                       f.brake[0] = "50";
                       f.brakeLevel[0] = BlockFields::LevelCm;
                   }),
              std::nullopt);
    EXPECT_EQ(model_.Copy().BrakePoint[0], 49);
    EXPECT_EQ(model_.Copy().BrakeByDistance[0], 1);
    EXPECT_EQ(model_.Copy().SensorPolarity & POLARITY_BRAKE[0], 0);
    EXPECT_EQ(model_.Fields().brake[0], "50");
    EXPECT_EQ(model_.Fields().brakeLevel[0], BlockFields::LevelCm);
}

// word is the expected Detector value: the number itself, not lowered by one, with 0x8000 added
// for occupancy, or 0xFFFF for no detector.
struct DetectorCase : NamedCase {
    const char* text;
    bool occupancy;
    bool selectrix;
    uint16_t word;
};

class DetectorWord : public BlockModel, public testing::WithParamInterface<DetectorCase> {};

TEST_P(DetectorWord, StoresTheNumberItselfWithTheOccupancyBit) {
    const DetectorCase& c = GetParam();
    selectrix_ = c.selectrix;
    ASSERT_EQ(Take(0,
                   [&](BlockFields& f) {
                       f.detector = c.text;
                       f.detectorOccupancy = c.occupancy;
                   }),
              std::nullopt);
    EXPECT_EQ(model_.Copy().Detector, c.word);
    EXPECT_EQ(model_.Fields().detector, c.text);
    // With Selectrix the tick is dropped on storing, so it is not shown again.
    EXPECT_EQ(model_.Fields().detectorOccupancy, c.occupancy && !c.selectrix);
}

// 0xFFFF has the occupancy bit set too, yet ZeroIsNone expects the box to be off, so "none" has to
// be recognised before that bit is read.
INSTANTIATE_TEST_SUITE_P(
    TrainNumberPage, DetectorWord,
    testing::Values(DetectorCase{{"ZeroIsNone"}, "0", false, false, 0xFFFF},
                    DetectorCase{{"AlsoOccupancy"}, "5", true, false, 0x8005},
                    DetectorCase{{"DetectorOnly"}, "5", false, false, 0x0005},
                    DetectorCase{{"SelectrixNeverReportsOccupancy"}, "5", true, true, 0x0005}),
    PrintedCaseName());

struct RefusalCase : NamedCase {
    std::function<void(BlockFields&)> edit;
    const char* control;
    const char* caption;
};

class BlockRefusals : public BlockModel, public testing::WithParamInterface<RefusalCase> {};

TEST_P(BlockRefusals, NameTheFieldAndLeaveTheBlockAsItWas) {
    // A name and an action away from the defaults let the final comparison notice a reset or
    // half-stored record.
    Block(4).Name = "Süd";
    AppendBlockAction(Block(4).Actions, BLAM_STOPPEN, BLAW_ALL, -1, BLAA_PLAY_SOUND, 3);
    model_.Load(4);
    // Taken by value after Load() and before Take(), so it is the state a refusal has to preserve.
    const BlockRecord before = model_.Copy();
    BlockFields fields = model_.Fields();
    // Puts both directions into use, so the cases may spoil index 0 or 1 alike.
    fields.direction = 2;
    GetParam().edit(fields);
    const Validation refusal = model_.Take(fields, model_.Actions());
    // Stops here if nothing was refused, as the lines below dereference the result.
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->control, GetParam().control);
    EXPECT_EQ(refusal->caption, GetParam().caption);
    EXPECT_EQ(model_.Copy(), before);
}

// For paired fields, a control ending in 1 belongs to index 0 and one ending in 2 to index 1. The
// detector number 32767 is refused; with the occupancy bit it would be 0x7FFF | 0x8000 = 0xFFFF,
// the word for none. The name that is too long has 17 characters, and the last name begins with a
// letter that Windows-1252 lacks.
INSTANTIATE_TEST_SUITE_P(
    Fields, BlockRefusals,
    testing::Values(
        RefusalCase{{"SensorAboveRange"},
                    [](BlockFields& f) { f.occupancy[1] = "2081"; },
                    "edBezet2",
                    "Besetztmelden (Links nach Rechts)"},
        RefusalCase{{"SensorNotANumber"},
                    [](BlockFields& f) { f.stop[0] = "x"; },
                    "edStop1",
                    "Halten (Rechts nach Links)"},
        RefusalCase{{"SignalAboveRange"},
                    [](BlockFields& f) { f.exitSignal[1] = "1001"; },
                    "edSSein2",
                    "Signal wo der Zug hält (rechts)"},
        RefusalCase{{"IlluminationTurnout"},
                    [](BlockFields& f) { f.illuminationTurnout = "-3"; },
                    "edWisselLicht",
                    "Nur ausleuchten wenn Weiche"},
        RefusalCase{{"DistanceAboveRange"},
                    [](BlockFields& f) {
                        // LevelCm makes the text a distance, so this case tests the distance limit
                        // and not the sensor range.
                        f.brakeLevel[0] = BlockFields::LevelCm;
                        f.brake[0] = "32768";
                    },
                    "edRem1",
                    "Bremsen (Rechts nach Links)"},
        RefusalCase{{"LengthZero"}, [](BlockFields& f) { f.length = "0"; }, "edLengte", "Länge"},
        RefusalCase{{"NegativePause"},
                    [](BlockFields& f) { f.departurePause = "-1"; },
                    "edPause",
                    "Abfahrtpause"},
        RefusalCase{{"ShortestStopAboveLongest"},
                    [](BlockFields& f) {
                        // It is the order of the pair that is wrong, 70 above 60, and the refusal
                        // names the minimum.
                        f.minDwell[1] = "70";
                        f.maxDwell[1] = "60";
                    },
                    "edMinHaltering2",
                    "Haltezeit min (Links nach Rechts)"},
        RefusalCase{{"SpeedAboveRange"},
                    [](BlockFields& f) { f.maxSpeed[0] = "1000"; },
                    "edMaxSnelheid1",
                    "Höchstgeschwindigkeit (Rechts nach Links)"},
        RefusalCase{{"DetectorAboveRange"},
                    [](BlockFields& f) { f.detector = "32767"; },
                    "edIdUnit",
                    "Zugnummer-Melder"},
        RefusalCase{{"NameTooLong"},
                    [](BlockFields& f) { f.name = "Siebzehn Zeichen!"; },
                    "edNaam",
                    "Name"},
        RefusalCase{{"NameOutsideWindows1252"},
                    [](BlockFields& f) { f.name = "\u0141odz"; },
                    "edNaam",
                    "Name"}),
    PrintedCaseName());

// Empty means none, -1, for a sensor and for the length, but a default for the speed (120) and the
// shortest stop (15). A lone space counts as empty too. A length of "0", by contrast, is refused.
TEST_F(BlockModel, EmptyFieldsStoreNoneOrTheirDefault) {
    ASSERT_EQ(Take(0,
                   [](BlockFields& f) {
                       f.direction = 2;
                       f.occupancy[0] = "";
                       f.length = "";
                       f.maxSpeed[1] = "";
                       f.minDwell[0] = "";
                       f.releasePause = " ";
                   }),
              std::nullopt);
    const BlockRecord& b = model_.Copy();
    EXPECT_EQ(b.OccupancySensor[0], -1);
    EXPECT_EQ(b.Length, -1);
    EXPECT_EQ(b.MaximumSpeed[1], 120);
    EXPECT_EQ(b.MinimumDwell[0], 15);
    EXPECT_EQ(b.ReleasePause, 0);
}

// Rule 7 has no name to show, so the field holds DepartureUnnamed. Storing that choice must bring
// back the 7 and not the placeholder, while choosing 2 replaces index 0 and leaves index 1 alone.
TEST_F(BlockModel, ADepartureRuleTheNamesDoNotHoldIsKeptUnlessAnotherIsChosen) {
    Block(2).DepartureRule = {7, 1};
    ASSERT_EQ(
        Take(2,
             [](BlockFields& f) { EXPECT_EQ(f.departureRule[0], BlockFields::DepartureUnnamed); }),
        std::nullopt);
    EXPECT_EQ(model_.Copy().DepartureRule, (DirectionPair{7, 1}));
    ASSERT_EQ(Take(2, [](BlockFields& f) { f.departureRule[0] = 2; }), std::nullopt);
    EXPECT_EQ(model_.Copy().DepartureRule, (DirectionPair{2, 1}));
}

// A block as a layout file holds it, with the fields the dialog shows set away from their
// defaults, survives showing and storing unchanged.
TEST_F(BlockModel, ShowingAndStoringAStoredBlockChangesNothing) {
    // The record is written in the form that storing yields, or it could not come back equal: a
    // stub to the left uses group 0 and ExitSignal[1], with -1 in the unused places.
    BlockRecord& b = Block(9);
    b.Type = BLOCK_CENTRAL;
    b.Name = "Gleis 3ä";
    b.ConfiguredDirection = DIR_LEFT;
    b.Stub = 1;
    b.OccupancySensor = {100, -1};
    b.EntrySignal = {7, -1};
    b.StopPoint = {299, -1};
    b.StopByDistance = {1, 0};
    b.BrakePoint = {101, -1};
    b.ExitSignal = {-1, 8};
    b.ReleaseSensor = {5, 6};
    // The two fixed bits plus those for brake right to left and release left, 0x0065 in all.
    b.SensorPolarity = 0x0041 | 0x0020 | 0x0004;
    b.Detector = 0x8010;
    b.IlluminationTurnout = 30;
    b.IlluminationPosition = 1;
    b.Length = 320;
    b.RuleFlags[0][4] = 0x20 | RULE_MAY_STOP;  // "Endpunkt" stays although no row shows it
    b.RuleProbability[1][5] = 40;
    b.DepartureRule = {1, 2};
    b.SpeedometerType = 1;
    b.MeasuringStartSensor = 10;
    b.MeasuringEndSensor = 11;
    b.MeasuringDistance = 55;
    // The 0 beside BLAW_ALL is not the -1 that a typed "-" gives, so storing has to keep what the
    // list held.
    AppendBlockAction(b.Actions, BLAM_VOORBLOKKEN, BLAW_ALL, 0, BLAA_PLAY_SOUND, 4);
    AppendBlockAction(b.Actions, BLAM_VERLATEN, BLAW_CATEGORY, 40, BLAA_FUNCTION_ON, 90);
    AppendBlockAction(b.Actions, BLAM_STOPPEN, BLAW_LOCO_TYPE, 1, BLAA_FUNCTION_OFF, 6);
    const BlockRecord stored = b;

    ASSERT_EQ(Take(9, [](BlockFields&) {}), std::nullopt);
    EXPECT_EQ(model_.Copy(), stored);
}

TEST_F(BlockModel, ANewBlockMayBeEnteredByEveryCategoryAtFullProbability) {
    model_.Load(0);
    for (int d = 0; d < 2; ++d) {
        for (int c = 1; c < TrainCategoryCount; ++c) {
            EXPECT_EQ(model_.Copy().RuleFlags[d][c], RULE_MAY_ENTER);
            EXPECT_EQ(model_.Copy().RuleProbability[d][c], 100);
        }
    }
}

TEST_F(BlockModel, ARuleCellClickedTwiceIsUnchangedAndNeitherTouchesTheStore) {
    model_.Load(0);
    // The arguments are direction, row and category; row 2 flips RULE_MUST_STOP.
    model_.ToggleRule(1, 2, 3);
    EXPECT_EQ(model_.Copy().RuleFlags[1][3], RULE_MAY_ENTER | RULE_MUST_STOP);
    EXPECT_EQ(Block(0).RuleFlags[1][3], RULE_MAY_ENTER);
    model_.ToggleRule(1, 2, 3);
    EXPECT_EQ(model_.Copy().RuleFlags[1][3], RULE_MAY_ENTER);
}

TEST_F(BlockModel, ProbabilityTextThatIsNoNumberCountsFullAndOutOfRangeIsRefused) {
    model_.Load(0);
    EXPECT_EQ(model_.SetProbability(0, 4, "50"), std::nullopt);
    EXPECT_EQ(model_.Copy().RuleProbability[0][4], 50);
    EXPECT_EQ(model_.SetProbability(0, 4, "abc"), std::nullopt);
    EXPECT_EQ(model_.Copy().RuleProbability[0][4], 100);
    // 30 differs from the fallback of 100, so it shows that a refused 101 changes nothing.
    model_.SetProbability(0, 4, "30");
    EXPECT_TRUE(model_.SetProbability(0, 4, "101").has_value());
    EXPECT_EQ(model_.Copy().RuleProbability[0][4], 30);
}

TEST_F(BlockModel, CopyingTakesSpeedsStopsLongTrainsAndRulesButNotDeparturesOrProbabilities) {
    BlockRecord& b = Block(0);
    b.MaximumSpeed = {80, 60};
    b.MinimumDwell = {10, 20};
    b.MaximumDwell = {30, 40};
    b.LongTrainAllowed = {0, 1};
    b.DepartureRule = {0, 2};
    b.RuleFlags[1][3] = RULE_MAY_ENTER | RULE_MUST_STOP;
    b.RuleProbability[1][3] = 25;
    model_.Load(0);
    // The argument is the direction written to: index 0 receives the values of index 1, so {80,
    // 60} becomes {60, 60}.
    model_.CopyDirection(0);
    const BlockRecord& c = model_.Copy();
    EXPECT_EQ(c.MaximumSpeed, (DirectionPair{60, 60}));
    EXPECT_EQ(c.MinimumDwell, (DirectionPair{20, 20}));
    EXPECT_EQ(c.MaximumDwell, (DirectionPair{40, 40}));
    EXPECT_EQ(c.LongTrainAllowed, (FlagPair{1, 1}));
    EXPECT_EQ(c.RuleFlags[0], c.RuleFlags[1]);
    EXPECT_EQ(c.DepartureRule, (DirectionPair{0, 2}));
    EXPECT_EQ(c.RuleProbability[0][3], 100);
}

TEST_F(BlockModel, ClearingGivesTheCopyTheDefaultsAndLeavesTheStore) {
    Block(6).Name = "x";
    model_.Load(6);
    model_.Clear();
    EXPECT_EQ(model_.Copy().Name, "");
    // The number tells which block the copy stands for, so it has to outlast Clear().
    EXPECT_EQ(model_.Copy().Number, 6);
    EXPECT_EQ(Block(6).Name, "x");
}

ActionRow Row(const char* when, const char* who, const char* whoValue, const char* what,
              const char* value) {
    return {{when, who, whoValue, what, value}, std::nullopt};
}

TEST(BlockActionRows, StoreTheirCodesAndShowTheSameTextsAgain) {
    const ActionNames names = ActionNames::FromTables();
    BlockActionList list;
    const std::vector<ActionRow> rows = {Row("Einfahrt", "Zug", "12", "Makro starten", "5")};
    ASSERT_EQ(StoreActions(rows, names, list), std::nullopt);
    // Plain numbers stand here instead of the constants, so a renumbered code fails the test. The
    // texts 12 and 5 are stored as 11 and 4.
    EXPECT_EQ(list, (BlockActionList{{1, 2, 11, 5, 4}}));
    EXPECT_EQ(ShowActions(list, names)[0].cells, rows[0].cells);
}

TEST(BlockActionRows, EmptiedRowsDisappearAndTheOthersKeepTheirOrder) {
    const ActionNames names = ActionNames::FromTables();
    BlockActionList list;
    const std::vector<ActionRow> rows = {Row("abfahrt", "Lok", "3", "Geräusch spielen", "7"),
                                         Row("", "", "", "", ""),
                                         Row("Wenden", "Alles", "-", "Direktfunktion AUS", "2")};
    ASSERT_EQ(StoreActions(rows, names, list), std::nullopt);
    // The first and third rows close up without a gap, and the lower-case "abfahrt" is recognised
    // as well. Typed numbers are one lower here, and "-" becomes -1.
    EXPECT_EQ(list, (BlockActionList{{BLAM_VERTREKKEN, BLAW_LOCO, 2, BLAA_PLAY_SOUND, 6},
                                     {BLAM_KEREN, BLAW_ALL, -1, BLAA_OUTPUT_OFF, 1}}));
}

struct ActionRefusalCase : NamedCase {
    ActionRow row;
    const char* caption;
};

class ActionRefusals : public testing::TestWithParam<ActionRefusalCase> {};

TEST_P(ActionRefusals, NameTheRowAndLeaveTheListAsItWas) {
    // The list starts with one action of its own, so both an append and a reset would show.
    BlockActionList list{{0, 0, 0, 0, 0}};
    // The first row is valid: if rows were stored as they are read, it would already have changed
    // the list when the second is refused.
    const std::vector<ActionRow> rows = {Row("Einfahrt", "Alles", "-", "Geräusch spielen", "1"),
                                         GetParam().row};
    const Validation refusal = StoreActions(rows, ActionNames::FromTables(), list);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->caption, GetParam().caption);
    EXPECT_EQ(list, (BlockActionList{{0, 0, 0, 0, 0}}));
}

// Captions count rows from 1, so the spoiled second row is "Aktion 2". A wrong name is reported by
// its column, a wrong value as "Wert von" with the chosen name. A loco number of 0 is refused, and
// 65, 1000, 33 and 201 lie above the ranges of train, sound, function and macro.
INSTANTIATE_TEST_SUITE_P(
    Rows, ActionRefusals,
    testing::Values(ActionRefusalCase{{"WhoNotAName"},
                                      Row("Bremsen", "Jeder", "-", "Makro starten", "1"),
                                      "Aktion 2, Was"},
                    ActionRefusalCase{{"ActionNotAName"},
                                      Row("Bremsen", "Alles", "-", "Hupen", "1"),
                                      "Aktion 2, Aktion"},
                    ActionRefusalCase{{"TrainAboveRange"},
                                      Row("Bremsen", "Zug", "65", "Makro starten", "1"),
                                      "Aktion 2, Wert von Zug"},
                    ActionRefusalCase{{"LocoZero"},
                                      Row("Bremsen", "Lok", "0", "Makro starten", "1"),
                                      "Aktion 2, Wert von Lok"},
                    ActionRefusalCase{{"SoundAboveRange"},
                                      Row("Bremsen", "Alles", "-", "Geräusch spielen", "1000"),
                                      "Aktion 2, Wert von Geräusch spielen"},
                    ActionRefusalCase{{"FunctionNumberAboveRange"},
                                      Row("Bremsen", "Alles", "-", "Direktfunktion EIN", "33"),
                                      "Aktion 2, Wert von Direktfunktion EIN"},
                    ActionRefusalCase{{"MacroAboveRange"},
                                      Row("Bremsen", "Alles", "-", "Makro starten", "201"),
                                      "Aktion 2, Wert von Makro starten"},
                    ActionRefusalCase{{"CategoryNotAName"},
                                      Row("Bremsen", "Zuggattung", "Rakete", "Makro starten", "1"),
                                      "Aktion 2, Wert von Zuggattung"}),
    PrintedCaseName());

}  // namespace
