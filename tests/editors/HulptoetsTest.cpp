/*
 * Exercises the auxiliary key editor at two levels. A table of target lines goes straight into
 * HulptoetsModel::Read, which returns either a record or a refusal, and a fixture drives the real
 * dialog on a private key store. Dialog tests prepare the store and the operating mode first, then
 * hand their clicks to WhileOpen, because EditKey blocks until the dialog closes. The outcome is
 * read afterwards from the store, the notification counter and the messages and boxes the main
 * window recorded. Keys and targets count from 0 in the store and from 1 on screen.
 */
#include "editors/Hulptoets.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <vector>

#include "support/RecordingMainWindow.h"

namespace {

// Pads a short list to the full array with -1, the mark for an unused place: {2, 4} becomes 2, 4,
// -1, -1 and so on. The list may hold at most TargetCount entries.
std::array<int16_t, AuxKeyRecord::TargetCount> Targets(std::vector<int16_t> first) {
    std::array<int16_t, AuxKeyRecord::TargetCount> targets;
    targets.fill(-1);
    std::copy(first.begin(), first.end(), targets.begin());
    return targets;
}

struct TargetRow {
    const char* name;
    int kind;
    QStringList lines;
    // Stored numbers are one below the typed ones, and -2 stands for "*". An accepted row without
    // targets must say {-1}, since an empty vector already means refusal.
    std::vector<int16_t> stored;  // empty: refused
    uint8_t defined = 1;
};

class TargetLines : public testing::TestWithParam<TargetRow> {};

TEST_P(TargetLines, AreStoredCompactedOrRefusedByTheKindsRange) {
    const TargetRow& row = GetParam();
    const auto read = HulptoetsModel::Read(row.kind, row.lines);
    // Refused rows end here; going on would ask the variant for a record it does not hold, and
    // std::get would throw.
    if (row.stored.empty()) {
        ASSERT_TRUE(std::holds_alternative<Refusal>(read));
        EXPECT_EQ(std::get<Refusal>(read).control, "mmoWissels");
        return;
    }
    // The streamed message is evaluated only when the assertion fails, so std::get<Refusal> does
    // not throw on an accepted row.
    ASSERT_TRUE(std::holds_alternative<AuxKeyRecord>(read))
        << RefusalMessage(std::get<Refusal>(read));
    const AuxKeyRecord& record = std::get<AuxKeyRecord>(read);
    EXPECT_EQ(record.Targets, Targets(row.stored));
    EXPECT_EQ(record.Defined, row.defined);
    EXPECT_EQ(record.Kind, row.kind);
}

QStringList ThirtyThreeLines() {
    QStringList lines;
    // Each line is a distinct positive number, so the row tests how many lines there are and not a
    // malformed one.
    for (int i = 1; i <= 33; ++i)
        lines.append(QString::number(i));
    return lines;
}

// The range depends on the kind: for AUXKEY_ROUTE_AUX "512" is stored as 511 while "513" is
// refused. The last argument turns the row names into test names, so they must be unique and free
// of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    AuxKeyEditor, TargetLines,
    testing::Values(
        TargetRow{"ThreeAndFive", AUXKEY_TURNOUT_LOCK, {"3", "5"}, {2, 4}},
        TargetRow{"StarAlone", AUXKEY_SIGNAL_GROUP, {"*"}, {-2}},
        TargetRow{"EmptyLinesDropped", AUXKEY_TURNOUT_LOCK, {"3", "", " ", "5"}, {2, 4}},
        TargetRow{"NoneWithoutTargetsIsDefined", AUXKEY_NONE, {}, {-1}, 1},
        TargetRow{"TurnoutGroupWithoutTargetsIsNot", AUXKEY_TURNOUT_GROUP, {""}, {-1}, 0},
        TargetRow{"Route512", AUXKEY_ROUTE_AUX, {"512"}, {511}},
        TargetRow{"StarWithAnotherLine", AUXKEY_TURNOUT_GROUP, {"*", "4"}, {}},
        TargetRow{"Route513", AUXKEY_ROUTE_AUX, {"513"}, {}},
        TargetRow{"Macro201", AUXKEY_MACRO_START, {"201"}, {}},
        TargetRow{"Station17", AUXKEY_STATION, {"17"}, {}},
        TargetRow{"Block1001", AUXKEY_LINE_BLOCK, {"1001"}, {}},
        TargetRow{"ZeroIsNoElement", AUXKEY_TURNOUT_LOCK, {"0"}, {}},
        TargetRow{"NotANumber", AUXKEY_TURNOUT_LOCK, {"x"}, {}},
        TargetRow{"ThirtyThirdLine", AUXKEY_TURNOUT_LOCK, ThirtyThreeLines(), {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The real dialog on a key store of its own, in EDIT.
class AuxKeyDialog : public testing::Test {
  protected:
    AuxKeyDialog() { main_.mode = OperatingMode::EDIT; }

    void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Runs `step` while EditKey shows the dialog modally.
    void WhileOpen(int key, bool browsing, std::function<void()> step) {
        // Queued before EditKey is entered and run by the event loop inside it. The step has to
        // close the dialog at its end, or EditKey does not return and the test hangs.
        QTimer::singleShot(0, &dialog_, [step = std::move(step)] { step(); });
        dialog_.EditKey(key, browsing);
    }

    // Declared before dialog_, as are the store and the counter, so that they exist when the
    // dialog is built and outlive it.
    RecordingMainWindow main_;
    HULPTOETSEN keys_;
    int marked_ = 0;
    TfrmHulptoets dialog_{keys_, [this] { ++marked_; }};
};

TEST_F(AuxKeyDialog, ShowsTheKeyWithItsKindsLabelAndStarForEveryElement) {
    AuxKeyRecord key;
    key.Defined = 1;
    key.Kind = AUXKEY_ROUTE_RELEASE;
    key.Targets = Targets({-2});
    keys_.SetRecord(6, key);
    WhileOpen(6, false, [this] {
        EXPECT_EQ(dialog_.windowTitle(), "Hilfstasten");
        EXPECT_EQ(dialog_.size(), QSize(421, 391));
        EXPECT_EQ(dialog_.edToetsInEdit->text(), "7");
        EXPECT_EQ(dialog_.cbToetsType->count(), AuxKeyKindCount);
        EXPECT_EQ(dialog_.cbToetsType->currentIndex(), AUXKEY_ROUTE_RELEASE);
        EXPECT_EQ(dialog_.mmoWissels->toPlainText(), "*");
        // Compares every label, so one that stays visible from another kind fails as surely as a
        // missing "Fahrstrassen:".
        for (QLabel* label : dialog_.targetLabels)
            EXPECT_EQ(label->isVisibleTo(&dialog_), label->text() == "Fahrstrassen:");
        // The key was opened with browsing off, which disables Next even in EDIT.
        EXPECT_FALSE(dialog_.btnVolgend->isEnabled());
        Click(dialog_.BtnAnnuleer);
    });
}

// Pressed and UseCount are set before opening and never touched by the steps. OK has to carry them
// over from the old record when it writes the new targets.
TEST_F(AuxKeyDialog, OkStoresTheTargetsKeepingPressedStateAndCountWithOneNotification) {
    AuxKeyRecord key;
    key.Defined = 1;
    key.Kind = AUXKEY_TURNOUT_LOCK;
    key.Pressed = 1;
    key.UseCount = 3;
    keys_.SetRecord(4, key);
    WhileOpen(4, true, [this] {
        dialog_.mmoWissels->setPlainText("3\n\n5");
        Click(dialog_.btnOK);
    });
    const AuxKeyRecord stored = keys_.GetRecord(4);
    EXPECT_EQ(stored.Targets, Targets({2, 4}));
    EXPECT_EQ(stored.Pressed, 1);
    EXPECT_EQ(stored.UseCount, 3);
    EXPECT_EQ(marked_, 1);
    // Comparing the whole list proves a single message, carrying the key's index 4.
    EXPECT_EQ(main_.posted, (std::vector<RecordingMainWindow::Posted>{{WM_AUXKEY_CHANGED, 4, 0}}));
}

TEST_F(AuxKeyDialog, ARefusedListKeepsTheDialogOpenAndStoresNothing) {
    WhileOpen(0, true, [this] {
        dialog_.cbToetsType->setCurrentIndex(AUXKEY_ROUTE_AUX);
        dialog_.mmoWissels->setPlainText("513");
        Click(dialog_.btnOK);
        EXPECT_TRUE(dialog_.isVisible());
        // Next is refused like OK, so the dialog stays on key 0. Each of the two clicks raises its
        // own box.
        Click(dialog_.btnVolgend);
        EXPECT_EQ(dialog_.Key(), 0);
        Click(dialog_.BtnAnnuleer);
    });
    EXPECT_EQ(keys_.GetRecord(0), AuxKeyRecord());
    ASSERT_EQ(main_.boxes.size(), 2u);
    EXPECT_EQ(main_.boxes[0].text, "Fahrstrassen: 1 bis 512 oder \"*\"");
}

// Index 127 is the last key, shown as "128". Next stores it and wraps to "1", and Previous wraps
// back the other way.
TEST_F(AuxKeyDialog, NextOnTheLastKeyStoresItAndWrapsToTheFirst) {
    WhileOpen(127, true, [this] {
        dialog_.cbToetsType->setCurrentIndex(AUXKEY_PANEL_LIGHT);
        Click(dialog_.btnVolgend);
        EXPECT_EQ(dialog_.edToetsInEdit->text(), "1");
        Click(dialog_.btnVorig);
        EXPECT_EQ(dialog_.edToetsInEdit->text(), "128");
        Click(dialog_.BtnAnnuleer);
    });
    EXPECT_EQ(keys_.GetKind(127), AUXKEY_PANEL_LIGHT);
}

TEST_F(AuxKeyDialog, TypingANumberShowsThatKeyWithoutStoringAndOutsideTheKeysIsRefused) {
    AuxKeyRecord five;
    five.Defined = 1;
    five.Kind = AUXKEY_SIGNAL_GROUP;
    five.Targets = Targets({8});
    keys_.SetRecord(4, five);
    WhileOpen(0, true, [this] {
        dialog_.cbToetsType->setCurrentIndex(AUXKEY_TURNOUT_LOCK);
        dialog_.edToetsInEdit->clear();
        // Real key strokes are sent because typing is what switches the key. "5" selects index 4,
        // whose target 8 appears as "9".
        QTest::keyClicks(dialog_.edToetsInEdit, "5");
        EXPECT_EQ(dialog_.cbToetsType->currentIndex(), AUXKEY_SIGNAL_GROUP);
        EXPECT_EQ(dialog_.mmoWissels->toPlainText(), "9");
        // The field now reads "500", beyond the last key 128, so OK is refused and the dialog
        // stays open.
        QTest::keyClicks(dialog_.edToetsInEdit, "00");
        Click(dialog_.btnOK);
        EXPECT_TRUE(dialog_.isVisible());
        Click(dialog_.BtnAnnuleer);
    });
    // The kind chosen for key 0 was dropped when typing moved on to another key.
    EXPECT_EQ(keys_.GetRecord(0), AuxKeyRecord());
    EXPECT_EQ(keys_.GetRecord(4), five);
    ASSERT_EQ(main_.boxes.size(), 1u);
    EXPECT_EQ(main_.boxes[0].text, "Hilfstaste: 1 bis 128");
}

TEST_F(AuxKeyDialog, DeleteThenCancelLeavesTheKey) {
    AuxKeyRecord key;
    key.Defined = 1;
    key.Kind = AUXKEY_SIGNAL_GROUP;
    key.Targets = Targets({1, 2});
    keys_.SetRecord(2, key);
    WhileOpen(2, false, [this] {
        // Delete only empties the fields; the record stays as it was until the dialog stores.
        Click(dialog_.btnWis);
        EXPECT_EQ(dialog_.cbToetsType->currentIndex(), AUXKEY_NONE);
        EXPECT_TRUE(dialog_.mmoWissels->toPlainText().isEmpty());
        Click(dialog_.BtnAnnuleer);
    });
    EXPECT_EQ(keys_.GetRecord(2), key);
    EXPECT_EQ(marked_, 0);
}

TEST_F(AuxKeyDialog, OutsideEditItOnlyShows) {
    main_.mode = OperatingMode::GO;
    WhileOpen(3, true, [this] {
        EXPECT_FALSE(dialog_.mmoWissels->isEnabled());
        EXPECT_FALSE(dialog_.btnVolgend->isEnabled());
        // Setting text from code works on a disabled field too, so OK has a changed list before it
        // and must still store nothing.
        dialog_.mmoWissels->setPlainText("7");
        Click(dialog_.btnOK);
    });
    EXPECT_EQ(keys_.GetRecord(3), AuxKeyRecord());
    EXPECT_TRUE(main_.posted.empty());
}

}  // namespace
