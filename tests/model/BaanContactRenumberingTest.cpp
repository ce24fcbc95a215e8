/*
 * Checks that inserting or removing feedback contacts renumbers everything that refers to them.
 * SetUp plants one or two references in each kind of record and sets two debounce values. Each
 * test then makes one shift on Sensors and reads the records back. Records hold indexes from 0,
 * while the macro text counts from 1, so contact 26 is index 25.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/Baan.h"
#include "model/Blok.h"
#include "model/MeasuringSettings.h"
#include "model/Meld.h"
#include "model/Rijweg.h"
#include "model/Wissel.h"
#include "operation/Prog.h"

namespace {

// The layout owner as the program builds it, with references to contacts 17, 25 and above in
// a block, a route, a turnout, the measuring settings and a macro.
class ContactRenumbering : public testing::Test {
  protected:
    void SetUp() override {
        BlockRecord& block = *Blocks->GetBlock(0);
        block.OccupancySensor[0] = 16;  // contact 17
        block.ReleaseSensor[0] = 24;    // contact 25
        RouteRecord& route = *Routes->GetRoute(2);
        route.InUse = 1;
        // With this mode the release parameter is a contact, so the 20 below has to move with the
        // others.
        route.ReleaseMode = RELEASE_BY_SENSOR;
        route.ReleaseParameter = 20;
        // Turnout records are changed in a copy and stored with SetRecord, unlike blocks and
        // routes, which are changed in place.
        WISSELGEGEVENS turnout = Turnouts->GetRecord(4);
        turnout.Defined = 1;
        turnout.Type = TURNOUT_SIMPLE;
        turnout.OccupancySensor = 30;
        Turnouts->SetRecord(4, turnout);
        MeasuringSettings.LeftSensor = 40;
        MacroRecord macro;
        ASSERT_TRUE(PROG::ParseInstruction("contact(26, on)", macro.Lines[0]));
        Macros->SetMacro(0, macro);
        Sensors->SetFilter(24, 7);
        Sensors->SetFilter(16, 3);
    }
    // The measuring settings are global and outlive layout_, so the planted sensor would otherwise
    // reach later tests.
    void TearDown() override { MeasuringSettings = MeasuringSettingsRecord(); }

    static std::string MacroLine() { return PROG::FormatInstruction(Macros->GetMacro(0)->Lines[0]); }

    WINBAAN layout_;
};

// Indexes above 15 rise by 8: 16 becomes 24 and 40 becomes 48. The debounce values travel with
// their contacts, so the 7 from index 24 is found at 32.
TEST_F(ContactRenumbering, InsertingMovesEveryReferenceAndTheDebounceValuesUp) {
    EXPECT_EQ(Sensors->ShiftSensorsAfterInsert(15, 8), std::nullopt);  // after contact 16, eight contacts
    EXPECT_EQ(Blocks->GetBlock(0)->OccupancySensor[0], 24);
    EXPECT_EQ(Blocks->GetBlock(0)->ReleaseSensor[0], 32);
    EXPECT_EQ(Routes->GetRoute(2)->ReleaseParameter, 28);
    EXPECT_EQ(Turnouts->GetRecord(4).OccupancySensor, 38);
    EXPECT_EQ(MeasuringSettings.LeftSensor, 48);
    EXPECT_EQ(MacroLine(), "contact(34, on)");
    EXPECT_EQ(Sensors->GetFilter(32), 7);
    EXPECT_EQ(Sensors->GetFilter(24), 3);
    EXPECT_EQ(Sensors->GetFilter(16), MELD::DefaultFilter);  // a new contact
}

TEST_F(ContactRenumbering, RemovingClearsAndListsTheReferencesToTheRemovedContacts) {
    // Indexes 16 to 23 disappear. References to 16 and 20 become -1 and are listed with their old
    // index; those from 24 on drop by 8, so 30 becomes 22.
    const std::vector<SensorReference> cleared = Sensors->ShiftSensorsAfterRemove(15, 8);
    EXPECT_EQ(cleared, (std::vector<SensorReference>{{"Block 1", 16}, {"Fahrstrasse 3", 20}}));
    EXPECT_EQ(Blocks->GetBlock(0)->OccupancySensor[0], -1);
    EXPECT_EQ(Blocks->GetBlock(0)->ReleaseSensor[0], 16);
    EXPECT_EQ(Routes->GetRoute(2)->ReleaseParameter, -1);
    EXPECT_EQ(Turnouts->GetRecord(4).OccupancySensor, 22);
    EXPECT_EQ(MeasuringSettings.LeftSensor, 32);
    EXPECT_EQ(MacroLine(), "contact(18, on)");
    EXPECT_EQ(Sensors->GetFilter(16), 7);
}

}  // namespace
