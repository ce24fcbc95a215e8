/*
 * Checks the turnout editor twice, first through its model and then through the modal form. The
 * model loads a record, applies a type that decides which fields and address rows are in use,
 * shows the result as text, and after a valid Read writes it with Apply. The form tests go through
 * the same cycle with clicks and typed cells, run from a timer while the dialog is open. Both
 * halves share one fixture with the turnout, block and route stores, so that references to a
 * deleted turnout can be followed.
 */
#include "editors/WisselEdit.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <memory>
#include <vector>

#include "editors/TurnoutFieldLabels.h"
#include "model/Blok.h"
#include "model/Rijweg.h"
#include "support/RecordingMainWindow.h"

namespace {

// The configuration of a record, to see that nothing of it changed.
void ExpectSameConfiguration(const WISSELGEGEVENS& a, const WISSELGEGEVENS& b) {
    EXPECT_EQ(a.Defined, b.Defined);
    EXPECT_EQ(a.Type, b.Type);
    EXPECT_EQ(a.Addresses, b.Addresses);
    EXPECT_EQ(a.Outputs, b.Outputs);
    EXPECT_EQ(a.Interface, b.Interface);
    EXPECT_EQ(a.Protocol, b.Protocol);
    EXPECT_EQ(a.PositionCount, b.PositionCount);
    EXPECT_EQ(a.Name, b.Name);
    EXPECT_EQ(a.Coupled, b.Coupled);
    EXPECT_EQ(a.Dependency, b.Dependency);
}

// The type box and ApplyType take a row of the type table, not a type code, so tests translate the
// code here. A code missing from the table gives -1.
int RowOf(int code) {
    for (int row = 0; row < TurnoutTypeTable::GetCount(); ++row)
        if (TurnoutTypeTable::GetRow(row).Code == code) return row;
    return -1;
}

class TurnoutModel : public testing::Test {
  protected:
    TurnoutModel() : routes_(turnouts_) {}

    // The first callback says whether a station uses Selectrix addressing; here it ignores its
    // argument and gives one answer for all of them. The flag is captured by value because the
    // model outlives this call.
    WisselEditModel Model(bool selectrix = false) {
        return WisselEditModel({turnouts_, &blocks_, &routes_, nullptr},
                               [selectrix](int) { return selectrix; }, [this] { ++modified_; });
    }
    // Loads record n as type `code` and reads the fields the model shows back.
    static TurnoutFields Typed(WisselEditModel& model, int n, int code) {
        // Nothing is stored here: the type change stays in the model's copy until a test calls
        // Apply, which is why a refused record can still be expected to be undefined.
        model.Load(n);
        model.ApplyType(RowOf(code), "2");
        return model.Show();
    }

    RecordingMainWindow main_;
    WISSELS turnouts_;
    TBLOKKEN blocks_;
    RIJWEGEN routes_;
    int modified_ = 0;
};

// Expected address rows for one type. slotOfRow gives, for each grid row, the index in the
// record's Addresses array, which need not equal the row number.
struct GridRow {
    int code;
    std::vector<std::string> positions;  // "-" for a row that is not loaded
    std::vector<int> slotOfRow;
};

class AddressGrid : public TurnoutModel, public testing::WithParamInterface<GridRow> {};

TEST_P(AddressGrid, RowsNameThePositionsAndTheirSlots) {
    WisselEditModel model = Model();
    Typed(model, 3, GetParam().code);
    const std::vector<AddressRow> rows = model.AddressRows();
    ASSERT_EQ(rows.size(), GetParam().positions.size());
    for (size_t k = 0; k < rows.size(); ++k) {
        // An unused row still takes its place and keeps its slot; only its name is replaced by "-"
        // for the comparison.
        EXPECT_EQ(rows[k].used ? rows[k].position : "-", GetParam().positions[k]) << k;
        EXPECT_EQ(rows[k].slot, GetParam().slotOfRow[k]) << k;
    }
}

// The "Zs1" row is the fourth one in the grid but belongs to slot 7. The exit signal leaves out
// "Hp1" without moving the rows after it, and a crossing has no address rows at all.
INSTANTIATE_TEST_SUITE_P(
    Types, AddressGrid,
    testing::Values(GridRow{TURNOUT_ENTRY_SIGNAL, {"Hp0", "Hp1", "Hp2", "Zs1"}, {0, 1, 2, 7}},
                    GridRow{TURNOUT_EXIT_SIGNAL_HP2, {"Hp0", "-", "Hp2", "Zs1"}, {0, 1, 2, 7}},
                    GridRow{TURNOUT_CROSSING, {}, {}},
                    GridRow{TURNOUT_SLIP_TWO_COILS, {"Gerade", "Gebogen"}, {0, 1}}));

TEST_F(TurnoutModel, UnusedSlotsStoreNoAddressWhateverTheFieldsSay) {
    for (const int code : {TURNOUT_EXIT_SIGNAL_HP2, TURNOUT_CROSSING}) {
        WISSELGEGEVENS filled = turnouts_.GetRecord(4);
        // Every slot of the record gets a 9 before loading, so a zero found later must have been
        // written by the model and cannot be a leftover default.
        filled.Addresses.fill(9);
        turnouts_.SetRecord(4, filled);
        WisselEditModel model = Model();
        TurnoutFields f = Typed(model, 4, code);
        // Each address field is also set to "9", so an unused slot has a value both in the record
        // and in the fields and must be cleared despite both.
        for (auto& cells : f.addresses) cells[0].assign(1, '9');
        ASSERT_EQ(model.Read(f), std::nullopt);
        model.Apply();
        const WISSELGEGEVENS& stored = turnouts_.GetRecord(4);
        if (code == TURNOUT_CROSSING) {
            for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(stored.Addresses[slot], 0) << slot;
        } else {
            // Row 1 of this signal is unused and its slot becomes 0, while "Hp2" in slot 2 is in
            // use and keeps the 9 typed for it.
            EXPECT_EQ(stored.Addresses[1], 0);
            EXPECT_EQ(stored.Addresses[2], 9);
        }
    }
}

TEST_F(TurnoutModel, SelectrixChannelBusAndBitMakeTheAddressAndShowAgain) {
    WisselEditModel model = Model(true);
    TurnoutFields f = Typed(model, 0, TURNOUT_SIMPLE);
    f.addresses[0] = {"12", "1", "3", "1 (grün)"};
    ASSERT_EQ(model.Read(f), std::nullopt);
    model.Apply();
    // Channel 12 gives 12 * 8 = 96, bus 1 adds 2048, and bit 3 counts from 1 and so adds 2, which
    // makes 2146. Loading must split that number into the same three texts again.
    EXPECT_EQ(turnouts_.GetRecord(0).Addresses[0], 12 * 8 + 2048 + 2);
    model.Load(0);
    const TurnoutFields shown = model.Show();
    EXPECT_EQ(shown.addresses[0][0], "12");
    EXPECT_EQ(shown.addresses[0][1], "1");
    EXPECT_EQ(shown.addresses[0][2], "3");
    EXPECT_EQ(shown.addresses[0][3], "1 (grün)");
}

TEST_F(TurnoutModel, DivergingSpeedFortyAndHeldOnlyBasicPositionRoundTrip) {
    WisselEditModel model = Model();
    TurnoutFields f = Typed(model, 2, TURNOUT_SIMPLE);
    // A record without a diverging speed is shown with 40 as a proposal, and that number is stored
    // once the fields are applied.
    EXPECT_EQ(f.dependency, "40");  // no diverging speed yet
    EXPECT_EQ(model.BasicItems()[3], "Nur Gebogen");
    f.basic = 3;
    ASSERT_EQ(model.Read(f), std::nullopt);
    model.Apply();
    EXPECT_EQ(turnouts_.GetRecord(2).Dependency, 40);
    // "Nur Gebogen" is stored as position 1 plus 128. The added 128 sets it apart from plain
    // "Gebogen", and loading must lead back to item 3 of the list.
    EXPECT_EQ(turnouts_.GetRecord(2).BasicPosition, 1 + 128);
    model.Load(2);
    EXPECT_EQ(model.Show().basic, 3);
    EXPECT_EQ(model.Show().dependency, "40");
}

// One refused input: the type and protocol to start from, the kind of addressing, the single
// change to make, and the control that must be named.
struct RefusalRow {
    const char* what;
    int code;
    int protocol;
    bool selectrix;
    void (*change)(TurnoutFields&);
    const char* control;
};

class TurnoutRefusals : public TurnoutModel, public testing::WithParamInterface<RefusalRow> {};

TEST_P(TurnoutRefusals, NameTheFieldAndStoreNothing) {
    const RefusalRow& row = GetParam();
    WisselEditModel model = Model(row.selectrix);
    TurnoutFields f = Typed(model, 6, row.code);
    // The protocol is set before the change because the permitted address range depends on it.
    f.protocol = row.protocol;
    row.change(f);
    const Validation refused = model.Read(f);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->control, row.control);
    EXPECT_FALSE(turnouts_.IsDefined(6));
    EXPECT_EQ(modified_, 0);
}

// The address limits differ by protocol: 321 is refused under protocol 0 and 2049 under protocol
// 1, while the first row needs 65536 under protocol 5. "Elf Zeichen" has eleven characters, which
// is too long for a name. The monitor at index 3 is reported as "edStandMelder4", since the
// control names count from 1.
INSTANTIATE_TEST_SUITE_P(
    Fields, TurnoutRefusals,
    testing::Values(
        RefusalRow{"Address", TURNOUT_SIMPLE, 5, false,
                   [](TurnoutFields& f) { f.addresses[0][0] = "65536"; }, "sgWisselAdressen"},
        RefusalRow{"Motorola", TURNOUT_SIMPLE, 0, false,
                   [](TurnoutFields& f) { f.addresses[0][0] = "321"; }, "sgWisselAdressen"},
        RefusalRow{"Dcc", TURNOUT_SIMPLE, 1, false,
                   [](TurnoutFields& f) { f.addresses[1][0] = "2049"; }, "sgWisselAdressen"},
        RefusalRow{"Channel", TURNOUT_SIMPLE, 3, true,
                   [](TurnoutFields& f) { f.addresses[0] = {"112", "0", "1", "0 (rot)"}; },
                   "sgWisselAdressen"},
        RefusalRow{"Bit", TURNOUT_SIMPLE, 3, true,
                   [](TurnoutFields& f) { f.addresses[0] = {"5", "0", "9", "0 (rot)"}; },
                   "sgWisselAdressen"},
        RefusalRow{"Coupled", TURNOUT_SIMPLE, 1, false,
                   [](TurnoutFields& f) { f.coupled = "1001"; }, "edCombinatie"},
        RefusalRow{"StandsAt", TURNOUT_DISTANT_SIGNAL, 1, false,
                   [](TurnoutFields& f) { f.dependency = "1001"; }, "edAfhankelijk"},
        RefusalRow{"Occupancy", TURNOUT_SIMPLE, 1, false,
                   [](TurnoutFields& f) { f.occupancy = "2081"; }, "edBezet"},
        RefusalRow{"Monitor", TURNOUT_SIMPLE, 1, false,
                   [](TurnoutFields& f) { f.monitors[3] = "-2"; }, "edStandMelder4"},
        RefusalRow{"Name", TURNOUT_SIMPLE, 1, false,
                   [](TurnoutFields& f) { f.name = "Elf Zeichen"; }, "edNaam"},
        RefusalRow{"OwnPositions", TURNOUT_OWN_DEFINITION, 1, false,
                   [](TurnoutFields& f) { f.count = "11"; }, "edAantal"},
        RefusalRow{"NoOwnPositions", TURNOUT_OWN_DEFINITION, 1, false,
                   [](TurnoutFields& f) { f.count = "0"; }, "edAantal"}),
    [](const testing::TestParamInfo<RefusalRow>& info) { return std::string(info.param.what); });

TEST_F(TurnoutModel, DeleteWithReferencesClearsThemWhenStored) {
    WisselEditModel model = Model();
    // The signal is stored first, so that the block and the route below point at a defined record
    // when it is deleted.
    TurnoutFields f = Typed(model, 8, TURNOUT_BLOCK_SIGNAL);
    ASSERT_EQ(model.Read(f), std::nullopt);
    model.Apply();
    blocks_.GetBlock(2)->ExitSignal[1] = 8;
    RouteRecord& route = *routes_.GetRoute(5);
    route.Turnouts[0].Element = 8;

    model.Load(8);
    // The report counts from 1, so block index 2 is listed as 3 and route index 5 as 6. The
    // references are only reported at this point; Apply removes them together with the record.
    const std::string report = model.Delete(true);
    EXPECT_NE(report.find("Blöcke: 3"), std::string::npos) << report;
    EXPECT_NE(report.find("Fahrstrassen: 6"), std::string::npos) << report;
    EXPECT_EQ(blocks_.GetBlock(2)->ExitSignal[1], 8) << "nothing goes before OK";
    model.Apply();
    EXPECT_FALSE(turnouts_.IsDefined(8));
    // Cleared references become -1, because 0 would point at the first turnout.
    EXPECT_EQ(blocks_.GetBlock(2)->ExitSignal[1], -1);
    EXPECT_EQ(routes_.GetRoute(5)->Turnouts[0].Element, -1);
}

// The form, driven through its widgets.
class TurnoutForm : public TurnoutModel {
  protected:
    TurnoutForm()
        : form_({turnouts_, &blocks_, &routes_, nullptr}, [](int) { return false; },
                [this] { ++modified_; }) {}

    // Opens record n; `steps` run while the modal form is shown.
    int Open(int n, int kind, const std::function<void()>& steps, bool readOnly = false) {
        // EditTurnout blocks until the form closes, so the steps are queued first and run inside
        // its event loop. If they leave the form open, it is cancelled afterwards; without that
        // the call would not return. This also holds when an ASSERT ends the steps early, as it
        // leaves only their own lambda.
        QTimer::singleShot(0, &form_, [this, steps] {
            steps();
            if (form_.isVisible()) form_.BtnAnnuleer->click();
        });
        return form_.EditTurnout(n, false, false, kind, readOnly);
    }
    void SetCell(int row, int column, const QString& text) {
        form_.sgWisselAdressen->item(row, column)->setText(text);
    }

    TfrmWisselEdit form_;
};

TEST_F(TurnoutForm, ASignalsAddressesTypedAndStoredShowAgain) {
    const int answer = Open(11, TURNOUT_ENTRY_SIGNAL, [this] {
        ASSERT_EQ(form_.sgWisselAdressen->rowCount(), 4);
        EXPECT_TRUE(form_.lblSeinnummer->isVisibleTo(&form_));
        // The double click goes to the middle of the address cell in the last row, which therefore
        // has to exist and be laid out before its text is set.
        QTest::mouseDClick(form_.sgWisselAdressen->viewport(), Qt::LeftButton, {},
                           form_.sgWisselAdressen->visualItemRect(form_.sgWisselAdressen->item(3, 1))
                               .center());
        SetCell(0, 1, "101");
        SetCell(3, 1, "104");
        SetCell(3, 2, "1 (grün)");
        form_.edNaam->setText("Einfahrt");
        form_.btnOK->click();
    });
    // After OK the call returns the number of the record; cancelling gives -1 instead.
    EXPECT_EQ(answer, 11);
    const WISSELGEGEVENS& stored = turnouts_.GetRecord(11);
    EXPECT_EQ(stored.Type, TURNOUT_ENTRY_SIGNAL);
    EXPECT_EQ(stored.Addresses[0], 101);
    // The last grid row is stored in slot 7, output included. Slot 3 must stay 0, which would fail
    // if the row number were used as the slot.
    EXPECT_EQ(stored.Addresses[7], 104);
    EXPECT_EQ(stored.Outputs[7], 1);
    EXPECT_EQ(stored.Addresses[3], 0);
    EXPECT_EQ(modified_, 1);

    // TURNOUT_NONE as the kind leaves the stored type in force, so the same four rows come back
    // with their texts.
    Open(11, TURNOUT_NONE, [this] {
        EXPECT_EQ(form_.sgWisselAdressen->item(3, 1)->text(), "104");
        EXPECT_EQ(form_.sgWisselAdressen->item(3, 2)->text(), QString::fromUtf8("1 (grün)"));
        EXPECT_EQ(form_.edNaam->text(), "Einfahrt");
    });
}

TEST_F(TurnoutForm, CancelAfterTypeStationAndDeleteLeavesTheRecord) {
    // A copy taken before opening, so that it cannot follow changes to the stored record.
    const WISSELGEGEVENS before = turnouts_.GetRecord(12);
    const int answer = Open(12, TURNOUT_NONE, [this] {
        // The type change must reach the grid at once, with three rows for a three-way turnout.
        // Type, station and delete all act on the form's copy, and Cancel has to discard the three
        // together.
        form_.cbWisselType->setCurrentIndex(RowOf(TURNOUT_THREE_WAY));
        EXPECT_EQ(form_.sgWisselAdressen->rowCount(), 3);
        form_.cbCentrale->setCurrentIndex(3);
        form_.btnWis->click();
        form_.BtnAnnuleer->click();
    });
    EXPECT_EQ(answer, -1);
    ExpectSameConfiguration(turnouts_.GetRecord(12), before);
    EXPECT_FALSE(turnouts_.IsDefined(12));
    EXPECT_EQ(modified_, 0);
}

TEST_F(TurnoutForm, EveryTypeEnablesAndCaptionsItsFieldsByTheTable) {
    Open(13, TURNOUT_NONE, [this] {
        // Walks through all types in a single opening, so a field left enabled or captioned by the
        // previous type would be noticed at the next one.
        for (int row = 0; row < TurnoutTypeTable::GetCount(); ++row) {
            form_.cbWisselType->setCurrentIndex(row);
            const int code = TurnoutTypeTable::GetRow(row).Code;
            const TurnoutFieldRow& labels = TurnoutFieldLabels(code);
            const auto caption = [](uint8_t label) { return QString::fromUtf8(PositionLabel[label]); };
            // Label 0 means the type does not use the field, so the field must be disabled while
            // its caption shows whatever text stands at label 0. Occupancy is a plain yes or no
            // and has no label to compare.
            EXPECT_EQ(form_.edCombinatie->isEnabled(), labels.coupling != 0) << code;
            EXPECT_EQ(form_.lblCombinatie->text(), caption(labels.coupling)) << code;
            EXPECT_EQ(form_.edAfhankelijk->isEnabled(), labels.dependency != 0) << code;
            EXPECT_EQ(form_.lblAfhankelijk->text(), caption(labels.dependency)) << code;
            EXPECT_EQ(form_.cbInitstand->isEnabled(), labels.basic != 0) << code;
            EXPECT_EQ(form_.edPulsduur->isEnabled(), labels.pulse != 0) << code;
            EXPECT_EQ(form_.edPlaatje->isEnabled(), labels.picture != 0) << code;
            EXPECT_EQ(form_.edBezet->isEnabled(), labels.occupancy) << code;
            EXPECT_EQ(form_.lblStandmelder[0]->text(), caption(labels.monitors[0])) << code;
            // The dependency field serves several purposes, and the speed unit applies only when
            // it holds the diverging speed.
            EXPECT_EQ(form_.lblKMH->isEnabled(), labels.dependency == LabelVmaxDiverging) << code;
        }
    });
    // The steps press no button, so Open cancels the form and none of the types tried may be
    // stored.
    EXPECT_FALSE(turnouts_.IsDefined(13));
}

TEST_F(TurnoutForm, ARefusedFieldKeepsTheFormOpenAndStoresNothing) {
    Open(14, TURNOUT_SIMPLE, [this] {
        form_.btnDetail->click();
        form_.edBezet->setText("3000");
        form_.btnOK->click();
        // Checked inside the steps, because Open cancels a form that is still showing once they
        // end.
        EXPECT_TRUE(form_.isVisible());
        ASSERT_EQ(main_.boxes.size(), 1u);
    });
    EXPECT_FALSE(turnouts_.IsDefined(14));
}

TEST_F(TurnoutForm, ReadOnlyOkStoresNothing) {
    const int answer = Open(15, TURNOUT_SIMPLE, [this] {
        EXPECT_FALSE(form_.edNaam->isEnabled());
        form_.btnOK->click();
    }, true);
    // OK on a read-only form gives the same -1 as Cancel, so a caller cannot take it for a stored
    // record.
    EXPECT_EQ(answer, -1);
    EXPECT_FALSE(turnouts_.IsDefined(15));
}

}  // namespace
