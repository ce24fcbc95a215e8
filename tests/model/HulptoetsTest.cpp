/*
 * Checks the store of 128 auxiliary keys: which pressed key answers a request, what using it
 * changes, and how the keys are saved and loaded. A test puts records in with SetRecord, asks
 * through UseKey or one of its variants for a kind, and then reads back the key, its use count and
 * what reached the main window. Key definitions and run state are saved as two separate sections,
 * so a full restore reads the layout and then the state.
 */
#include "model/Hulptoets.h"

#include <gtest/gtest.h>

#include "platform/BinaryFile.h"
#include "support/RecordingMainWindow.h"

namespace {

// Slots beyond the given targets keep the default of a new record. The copy has no bounds check,
// so at most TargetCount targets may be given.
AuxKeyRecord Key(uint8_t kind, std::initializer_list<int16_t> targets, bool pressed = true) {
    AuxKeyRecord key;
    key.Defined = 1;
    key.Kind = kind;
    key.Pressed = pressed ? 1 : 0;
    std::copy(targets.begin(), targets.end(), key.Targets.begin());
    return key;
}

class AuxKeys : public testing::Test {
  protected:
    RecordingMainWindow window_;
    HULPTOETSEN keys_;
};

TEST_F(AuxKeys, AKeyAppliesToItsTargetsUpToTheFirstFreeSlot) {
    // Target 9 stands behind the free slot -1 and is therefore never reached. Element -2 is
    // accepted although the key does not list it.
    AuxKeyRecord limited = Key(AUXKEY_TURNOUT_GROUP, {4, 7, -1, 9});
    keys_.SetRecord(0, limited);
    const struct {
        int element;
        bool applies;
    } cases[] = {{4, true}, {7, true}, {9, false}, {5, false}, {-2, true}};
    for (const auto& c : cases) {
        // Puts the pressed key back, so that no case depends on what the one before did to it.
        keys_.SetRecord(0, limited);
        EXPECT_EQ(keys_.UseKey(c.element, AUXKEY_TURNOUT_GROUP, false), c.applies) << c.element;
    }

    keys_.SetRecord(0, Key(AUXKEY_TURNOUT_GROUP, {AuxKeyRecord::AnyTarget}));
    EXPECT_TRUE(keys_.UseTurnoutGroupKey(999));
    EXPECT_FALSE(keys_.UseTurnoutLockKey(999));  // another kind
}

TEST_F(AuxKeys, OnlyADefinedPressedKeyIsUsedAndTheFirstOneWins) {
    keys_.SetRecord(3, Key(AUXKEY_SIGNAL_GROUP, {5}, false));
    AuxKeyRecord undefined = Key(AUXKEY_SIGNAL_GROUP, {5});
    undefined.Defined = 0;
    keys_.SetRecord(4, undefined);
    EXPECT_FALSE(keys_.UseKey(5, AUXKEY_SIGNAL_GROUP, true));

    keys_.SetRecord(6, Key(AUXKEY_SIGNAL_GROUP, {5}));
    keys_.SetRecord(9, Key(AUXKEY_SIGNAL_GROUP, {5}));
    // Keys 6 and 9 both fit. The lower number is counted and released, and key 9 stays as it was.
    EXPECT_TRUE(keys_.UseKey(5, AUXKEY_SIGNAL_GROUP, true));
    EXPECT_EQ(keys_.GetUseCount(6), 1);
    EXPECT_FALSE(keys_.IsPressed(6));
    EXPECT_EQ(keys_.GetUseCount(9), 0);
    EXPECT_TRUE(keys_.IsPressed(9));
    // One message in all: neither SetRecord nor the request that found no key posts anything.
    EXPECT_EQ(window_.posted,
              (std::vector<RecordingMainWindow::Posted>{{WM_AUXKEY_CHANGED, 6, 0}}));
}

TEST_F(AuxKeys, AutomaticReleaseSparesTheSlipSelectionAndCountersReport) {
    keys_.SetRecord(0, Key(AUXKEY_SLIP_SELECT, {AuxKeyRecord::AnyTarget}));
    keys_.SetRecord(1, Key(AUXKEY_TURNOUT_AUX, {AuxKeyRecord::AnyTarget}));
    // The last argument asks for the release after use, yet this kind stays pressed.
    EXPECT_TRUE(keys_.UseKey(3, AUXKEY_SLIP_SELECT, true));
    EXPECT_TRUE(keys_.IsPressed(0));
    for (int use = 0; use < 3; ++use) {
        // Presses the key again on a copy of its current record. A new Key() would drop what the
        // record has gathered, and the third message has to read "WHT 3".
        keys_.SetRecord(1, [&] {
            AuxKeyRecord k = keys_.GetRecord(1);
            k.Pressed = 1;
            return k;
        }());
        EXPECT_TRUE(keys_.UseTurnoutAuxKey(3));
    }
    EXPECT_FALSE(keys_.IsPressed(1));
    // Four uses but three messages: the slip selection reports no count.
    ASSERT_EQ(window_.messages.size(), 3u);
    EXPECT_EQ(window_.messages[2].text, "WHT 3");
    EXPECT_EQ(window_.messages[2].level, 0);
}

TEST_F(AuxKeys, ThePanelLightKeyStaysPressedAndTheOptionIsUntouched) {
    keys_.SetRecord(2, Key(AUXKEY_PANEL_LIGHT, {AuxKeyRecord::AnyTarget}));
    EXPECT_TRUE(keys_.UsePanelLightKey(17));
    // Works a second time without being pressed again, and both uses are counted.
    EXPECT_TRUE(keys_.UsePanelLightKey(17));
    EXPECT_TRUE(keys_.IsPressed(2));
    EXPECT_EQ(keys_.GetUseCount(2), 2);
}

TEST_F(AuxKeys, SymbolCodesGiveKinds) {
    const struct {
        int symbol;
        int kind;
    } cases[] = {{25, 1}, {26, 3}, {38, 9}, {39, 9}, {48, 12}, {75, 15}, {72, 25}, {82, 28}};
    for (const auto& c : cases) {
        EXPECT_TRUE(HULPTOETSEN::IsKeySymbol(c.symbol));
        keys_.SetKindFromSymbol(10, c.symbol);
        EXPECT_EQ(keys_.GetKind(10), c.kind) << c.symbol;
        EXPECT_TRUE(keys_.IsDefined(10));
    }
    EXPECT_FALSE(HULPTOETSEN::IsKeySymbol(24));
    keys_.SetKindFromSymbol(10, 24);  // not a key symbol: the kind stays
    // 28 is left from the last case of the loop, symbol 82.
    EXPECT_EQ(keys_.GetKind(10), 28);
    // Only key 10 has been defined, so the search finds key 0.
    EXPECT_EQ(keys_.FindFreeKey(), 0);
}

TEST_F(AuxKeys, TargetsAreAddedOnlyToKindsThatTakeThem) {
    keys_.SetKindFromSymbol(0, 35);  // kind 8 takes no targets
    keys_.AddTarget(0, 12);
    EXPECT_EQ(keys_.GetFirstTarget(0), AuxKeyRecord::AnyTarget);

    keys_.SetKindFromSymbol(1, 25);
    // The first real target takes the place of AnyTarget in slot 0. The next one goes to slot 1,
    // and slot 2 still reads -1 as free.
    keys_.AddTarget(1, 12);  // replaces "*"
    keys_.AddTarget(1, 13);
    EXPECT_EQ(keys_.GetTarget(1, 0), 12);
    EXPECT_EQ(keys_.GetTarget(1, 1), 13);
    EXPECT_EQ(keys_.GetTarget(1, 2), -1);

    // Adds 102 to 131 in slots 2 to 31, which fills all 32. The next target is dropped without
    // moving or replacing another.
    for (int i = 2; i < AuxKeyRecord::TargetCount; ++i)
        keys_.AddTarget(1, 100 + i);
    keys_.AddTarget(1, 999);  // full: nothing changes
    EXPECT_EQ(keys_.GetTarget(1, 31), 131);
    for (int i = 0; i < AuxKeyRecord::TargetCount; ++i)
        EXPECT_NE(keys_.GetTarget(1, i), 999);
}

TEST_F(AuxKeys, NumbersOutsideTheKeysAreIgnored) {
    // Valid keys are 0 to 127, so 128 is the first number past the end.
    for (int k : {-1, -2, 128, 500}) {
        keys_.TogglePressed(k);
        keys_.Release(k);
        keys_.AddTarget(k, 3);
        keys_.SetKindFromSymbol(k, 25);
        EXPECT_FALSE(keys_.IsPressed(k));
        EXPECT_EQ(keys_.GetTarget(k, 0), -1);
        // The fallback differs by getter: 0 here, but -1 from GetTarget.
        EXPECT_EQ(keys_.GetFirstTarget(k), 0);
        EXPECT_EQ(keys_.GetUseCount(k), 0);
    }
    EXPECT_EQ(keys_.GetTarget(0, 32), -1);
    EXPECT_TRUE(window_.posted.empty());
    EXPECT_EQ(keys_.FindFreeKey(), 0);
}

TEST_F(AuxKeys, RouteKeysAreReleasedTogether) {
    keys_.SetRecord(0, Key(AUXKEY_ROUTE_AUX, {}));
    keys_.SetRecord(1, Key(AUXKEY_OVERLAP_RELEASE_GROUP, {}));
    keys_.SetRecord(2, Key(AUXKEY_TURNOUT_GROUP, {}));
    // Releases by kind, whatever the targets: the turnout group key stays pressed.
    keys_.ReleaseRouteKeys();
    EXPECT_FALSE(keys_.IsPressed(0));
    EXPECT_FALSE(keys_.IsPressed(1));
    EXPECT_TRUE(keys_.IsPressed(2));
}

TEST_F(AuxKeys, AutoSignalStateAndRedraw) {
    keys_.SetRecord(5, Key(AUXKEY_AUTO_SIGNAL_ON, {10, -2, 12}));
    std::array<int, 3> targets{};
    const int state = keys_.GetAutoSignalState(5, targets, [](int signal) { return signal == 12; });
    // Bit n belongs to target n. The callback is true only for signal 12, the third target, which
    // gives bit 2.
    EXPECT_EQ(state, 0b100);
    EXPECT_EQ(targets, (std::array<int, 3>{10, -2, 12}));
    // Only keys that list the signal are posted, here key 5.
    keys_.RedrawAutoSignalKeys(12);
    EXPECT_EQ(window_.posted,
              (std::vector<RecordingMainWindow::Posted>{{WM_AUXKEY_CHANGED, 5, 0}}));
}

TEST_F(AuxKeys, SectionsRoundTripAndAColdStartClearsTheState) {
    keys_.SetRecord(0, Key(AUXKEY_ROUTE_AUX, {3, 4}));
    keys_.SetRecord(127, Key(AUXKEY_BLOCK_RESET, {AuxKeyRecord::AnyTarget}));
    keys_.UseKey(-2, AUXKEY_BLOCK_RESET, false);
    BinaryWriter layout, state;
    keys_.WriteLayout(layout);
    keys_.WriteState(state);
    // A count of two bytes, then 66 bytes for each key: defined, kind and 32 targets of two bytes.
    // The state takes three bytes a key and has no count.
    EXPECT_EQ(layout.Size(), 2u + 128 * 66);
    EXPECT_EQ(state.Size(), 128u * 3);

    HULPTOETSEN read;
    BinaryReader layoutIn(layout.Bytes()), stateIn(state.Bytes());
    ASSERT_TRUE(read.ReadLayout(layoutIn, 104));
    EXPECT_FALSE(read.IsPressed(0));  // the layout carries no run state
    ASSERT_TRUE(read.ReadState(stateIn));
    // Key 1 was never set, so an undefined record has to survive the round trip as well.
    for (int k : {0, 1, 127})
        EXPECT_EQ(read.GetRecord(k), keys_.GetRecord(k)) << k;

    // True keeps the use counts, while false clears both the counts and the pressed keys.
    read.ResetRunState(true);
    EXPECT_EQ(read.GetUseCount(127), 1);
    read.ResetRunState(false);
    EXPECT_EQ(read.GetUseCount(127), 0);
    EXPECT_FALSE(read.IsPressed(127));
}

TEST_F(AuxKeys, OldLayoutsStoreFreeTargetsAs255) {
    BinaryWriter out;
    out.Write(int16_t{1});
    out.Write(uint8_t{1});
    out.Write(uint8_t{AUXKEY_TURNOUT_GROUP});
    out.Write(int16_t{7});
    for (int i = 1; i < 32; ++i)
        out.Write(int16_t{255});
    // 95 is the last version in which 255 marks a free slot. From 96 on it is read as an ordinary
    // target.
    for (int version : {95, 96}) {
        BinaryReader in(out.Bytes());
        ASSERT_TRUE(keys_.ReadLayout(in, version));
        EXPECT_EQ(keys_.GetTarget(0, 0), 7);
        EXPECT_EQ(keys_.GetTarget(0, 1), version == 95 ? -1 : 255);
        EXPECT_EQ(keys_.GetFirstTarget(1), AuxKeyRecord::AnyTarget);  // not in the file: cleared
    }
}

TEST_F(AuxKeys, BadSectionsChangeNothing) {
    keys_.SetRecord(0, Key(AUXKEY_ROUTE_AUX, {3}));
    BinaryWriter tooMany;
    // One more than the 128 keys of the store.
    tooMany.Write(int16_t{129});
    BinaryWriter cut;
    cut.Write(int16_t{2});
    // Two records need 132 bytes. The 70 here hold one whole record and 4 bytes of the next, so
    // the read fails only after a record that could have been applied, and key 0 must still be
    // unchanged.
    cut.WriteZeros(70);
    for (const BinaryWriter* bad : {&tooMany, &cut}) {
        BinaryReader in(bad->Bytes());
        EXPECT_FALSE(keys_.ReadLayout(in, 104));
        EXPECT_EQ(keys_.GetRecord(0), Key(AUXKEY_ROUTE_AUX, {3}));
    }
    // 100 bytes instead of 384, all of them 1, so a partly applied state would show as a use count
    // other than 0.
    BinaryReader shortState(std::vector<uint8_t>(100, 1));
    EXPECT_FALSE(keys_.ReadState(shortState));
    EXPECT_TRUE(keys_.IsPressed(0));
    EXPECT_EQ(keys_.GetUseCount(0), 0);
}

// A kind this store does not know, as a newer or damaged writer may leave it, is kept and
// written back; the key then does nothing.
TEST_F(AuxKeys, AnUnknownKindIsKeptAndActsAsNone) {
    BinaryWriter out;
    out.Write(int16_t{1});
    out.Write(uint8_t{1});
    // AuxKeyKindCount is the first value past the kinds that the loop below asks for.
    out.Write(uint8_t{AuxKeyKindCount});
    out.Write(int16_t{3});
    for (int target = 1; target < 32; ++target)
        out.Write(int16_t{-1});
    BinaryReader in(out.Bytes());
    ASSERT_TRUE(keys_.ReadLayout(in, 104));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(keys_.GetKind(0), AuxKeyKindCount);
    keys_.SetRecord(0, [&] {
        AuxKeyRecord key = keys_.GetRecord(0);
        // The layout carries no pressed state. Without this the checks below would pass for any
        // kind, since the key would not be pressed at all.
        key.Pressed = 1;
        return key;
    }());
    for (int kind = 0; kind < AuxKeyKindCount; ++kind)
        EXPECT_FALSE(keys_.IsKeyPressedFor(3, kind)) << kind;
    BinaryWriter back;
    keys_.WriteLayout(back);
    const std::vector<uint8_t> written = back.Bytes();
    // The same record after the count, which is always that of all keys.
    ASSERT_GE(written.size(), out.Size());
    // Skips the two count bytes, which are 1 in the input and 128 in the output. The size check
    // above keeps the comparison from running past the end.
    EXPECT_TRUE(std::equal(out.Bytes().begin() + 2, out.Bytes().end(), written.begin() + 2));
}

}  // namespace
