/*
 * Checks how a block gets, passes on and loses its train number. Numbers come from typed text,
 * from the block before or from a detector report, and the tests call the store directly instead
 * of stepping the state machine. One number range holds several kinds of train: in these cases
 * locos stand at their own index, table names from 1000, trains from 1500, short labels from 2000
 * and bare addresses from 3000.
 */
#include <gtest/gtest.h>

#include "model/Blok.h"
#include "model/BlokFakes.h"
#include "support/CaseNames.h"
#include "support/RecordingMainWindow.h"

namespace {

class TrainNumbers : public testing::Test, protected BlockTestLayout {
  protected:
    TrainNumbers() {
        ConfigureBlock(1);
        ConfigureBlock(2);
        Start();
    }
    RecordingMainWindow window;
};

struct TypedCase {
    const char* text;
    int number;
};

// The word "space" keeps " BR" apart from "BR" in the printed case.
void PrintTo(const TypedCase& c, std::ostream* out) {
    *out << (c.text[0] == ' ' ? "space " : "") << c.text;
}

class TypedTrainNumber : public TrainNumbers, public testing::WithParamInterface<TypedCase> {};

// Names match by their beginning: "BR" finds "BR 218" and gives 4, "IC" gives 1500 + 6 and "RE"
// gives 1000 + 2. L with 1 to 250 is a loco counted from 1, so "l250" gives 249. "L251" and "Lx"
// fit no such rule and become a label in free slot 3, 2003. A with a number is an address: 3000 +
// 12.
TEST_P(TypedTrainNumber, TheFirstMatchingRuleGivesTheNumber) {
    locos.names[4] = "BR 218";
    trains.trains[6].name = "IC 701";
    trains.tableNames[2] = "RE 12";
    locos.freeShortSlot = 3;
    store->BewaarTreinnummer(1, GetParam().text);
    EXPECT_EQ(Block(1).TrainNumber, GetParam().number);
}

INSTANTIATE_TEST_SUITE_P(Table, TypedTrainNumber,
                         testing::Values(TypedCase{"BR", 4}, TypedCase{"IC", 1506},
                                         TypedCase{"RE", 1002}, TypedCase{"L1", 0},
                                         TypedCase{"l250", 249}, TypedCase{"L0", -1},
                                         TypedCase{"L251", 2003}, TypedCase{"A12", 3012},
                                         TypedCase{"a9999", 12999}, TypedCase{" BR", -1},
                                         TypedCase{"Lx", 2003}),
                         PrintedCaseName());

TEST_F(TrainNumbers, ALabelWithoutAFreeSlotIsUnidentified) {
    // 255 stands for no free slot.
    locos.freeShortSlot = 255;
    store->BewaarTreinnummer(1, "Rangier");
    EXPECT_EQ(Block(1).TrainNumber, UnidentifiedLoco);
    store->BewaarTreinnummer(1000, "L1");  // ignored
}

TEST_F(TrainNumbers, HandedOnToTheNextBlockUnlessItHoldsAnotherTrain) {
    Block(1).TrainNumber = 12;
    // Returns the block that now holds the train, or -1 when the number was not handed on.
    EXPECT_EQ(store->VolgTrein(1, DIR_RIGHT, false), 2);
    EXPECT_EQ(Block(2).TrainNumber, 12);
    EXPECT_EQ(Block(1).TrainNumber, 12);  // kept until the block is released
    EXPECT_EQ(Block(2).CurrentDirection, DIR_RIGHT);

    Block(2).TrainNumber = 13;
    Block(2).RunFlags = RUN_OCCUPIED;
    EXPECT_EQ(store->VolgTrein(1, DIR_RIGHT, false), -1);
    EXPECT_EQ(Block(2).TrainNumber, 13);

    EXPECT_EQ(store->VolgTrein(1, DIR_UNKNOWN, false), -1);
    Options.TrainFollowing = 0;
    // Removes train 13 first, so that the option is what keeps the number from being handed on.
    Block(2).TrainNumber = -1;
    EXPECT_EQ(store->VolgTrein(1, DIR_RIGHT, false), -1);
    EXPECT_EQ(Block(2).TrainNumber, -1);
    EXPECT_EQ(store->GetFollowedTrain(), -1);
}

TEST_F(TrainNumbers, ABlockRunThroughTakesTheNumberOnTheWay) {
    turnouts.mainSignals.erase(52);  // no main signal holds the train in block 2
    Block(1).TrainNumber = 5;
    // A result of -1 does not always mean that nothing happened: block 2 has still taken the
    // number.
    EXPECT_EQ(store->VolgTrein(1, DIR_RIGHT, true), -1);  // nothing holds it before the edge
    EXPECT_EQ(Block(2).TrainNumber, 5);
}

TEST_F(TrainNumbers, MovedSavedRestoredAndFound) {
    for (int n : {0, 2}) {
        Block(n).TrainNumber = 1501;
        Block(n).RunFlags = RUN_OCCUPIED;
    }
    EXPECT_EQ(store->FindNextBlockWithTrain(1501), 2);
    // The search goes on from the last hit, so the same question gives the other block the second
    // time.
    EXPECT_EQ(store->FindNextBlockWithTrain(1501), 0);
    EXPECT_EQ(store->FindNextBlockWithTrain(1502), -1);

    store->SaveTrainNumbers();
    Block(2).TrainNumber = 9;
    store->RestoreTrainNumbers();
    EXPECT_EQ(Block(2).TrainNumber, 1501);
    EXPECT_EQ(store->GetSavedTrainNumber(1), -1);

    store->MoveTrainNumber(2, 1);
    EXPECT_EQ(Block(1).TrainNumber, 1501);
    EXPECT_EQ(Block(2).TrainNumber, -1);
    // A target out of range leaves the number where it is instead of clearing the source.
    store->MoveTrainNumber(1, 1000);
    EXPECT_EQ(Block(1).TrainNumber, 1501);
}

TEST_F(TrainNumbers, DetectorReports) {
    locos.byAddress[3] = 20;
    // Train 1 has the number 1501 and is drawn by loco 20, which has address 3.
    trains.trains[1].loco = 20;
    Block(1).TrainNumber = 1501;
    store->ReportDetectorLoco(10, 3, "Ecos RailCom");  // the train's own loco
    EXPECT_EQ(Block(1).TrainNumber, 1501);
    // Sensors 10, 11 and 12 all belong to block 1. Address 44 has no loco, so the number becomes
    // 3000 + 44.
    store->ReportDetectorLoco(11, 44, "Ecos RailCom");  // a loco known only by its address
    EXPECT_EQ(Block(1).TrainNumber, 3044);
    // The same address 3 now gives loco 20, because the block no longer holds the train that this
    // loco draws.
    store->ReportDetectorLoco(12, 3, "Ecos RailCom");
    EXPECT_EQ(Block(1).TrainNumber, 20);
    store->ReportDetectorLoco(99, 3, "Ecos RailCom");  // no block uses the sensor
}

TEST_F(TrainNumbers, ALocoChangingDirectionTurnsTwoWayBlocksRound) {
    Block(0).TrainNumber = 20;
    Block(0).RunFlags = RUN_OCCUPIED;
    Block(0).CurrentDirection = DIR_LEFT;
    Block(1).TrainNumber = 20;
    Block(1).RunFlags = RUN_OCCUPIED;
    store->ReverseLocoDirection(20, -1);
    // Only the block that turns round also loses its right to request routes; block 1 keeps both
    // direction and right.
    EXPECT_EQ(Block(0).CurrentDirection, DIR_RIGHT);
    EXPECT_FALSE(Block(0).MayRequestRoutes);
    EXPECT_EQ(Block(1).CurrentDirection, DIR_RIGHT);  // configured for one direction
    EXPECT_TRUE(Block(1).MayRequestRoutes);
    store->ReverseLocoDirection(255, -1);
}

}  // namespace
