/*
 * Checks the helpers that record editors share: reading and showing numbers, refusing a field,
 * stepping through records, asking before a delete, choosing in a grid cell and locking a form.
 * The tests build small forms from plain Qt widgets and drive them with clicks, keys and signals.
 * Where a message box is expected, a RecordingMainWindow is created first; it keeps the boxes for
 * inspection and gives the queued answers.
 */
#include "editors/EditorKit.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <vector>

#include "model/MessageTable.h"
#include "support/RecordingMainWindow.h"

namespace {

struct NumberRow {
    const char* text;
    int index;
};

class RecordNumbers : public testing::TestWithParam<NumberRow> {};

TEST_P(RecordNumbers, ReadAsIndexWithZeroAndOtherTextAsNone) {
    EXPECT_EQ(ReadRecordNumber(GetParam().text), GetParam().index);
}

// Reading subtracts one, so "1" gives 0 and "0" gives -1, the same value as for no record. Blanks
// around the digits are ignored, and "2.5" is refused as a whole rather than cut to 2.
INSTANTIATE_TEST_SUITE_P(NumberBox, RecordNumbers,
                         testing::Values(NumberRow{"0", -1}, NumberRow{"1", 0},
                                         NumberRow{"250", 249}, NumberRow{" 7 ", 6},
                                         NumberRow{"abc", -1}, NumberRow{"", -1},
                                         NumberRow{"2.5", -1}));

TEST(NumberBox, ShowsIndexPlusOneAndZeroForNone) {
    EXPECT_EQ(ShowRecordNumber(0), "1");
    EXPECT_EQ(ShowRecordNumber(249), "250");
    EXPECT_EQ(ShowRecordNumber(-1), "0");
}

// Unlike a record number, a count is not shifted, and 0 and -4 come back as typed. The default
// replaces only text that is no number, so a range has to be checked separately.
TEST(NumberBox, CountsKeepTheirValueAndTakeTheFieldsDefaultForOtherText) {
    EXPECT_EQ(ReadCount("0", 30), 0);
    EXPECT_EQ(ReadCount("-4", 30), -4);
    EXPECT_EQ(ReadCount("x", 30), 30);
    EXPECT_EQ(ReadCount("", 5), 5);
}

TEST(Refusal, OneMessageNamesTheFieldItsPageComesForwardAndItHasTheFocus) {
    RecordingMainWindow main;
    QDialog form;
    auto* tabs = new QTabWidget(&form);
    // The first page is in front at the start and the field lies on the second, so the page change
    // can be seen.
    tabs->addTab(new QWidget, "Eins");
    auto* page = new QWidget;
    auto* poll = new QLineEdit(QStringLiteral("5"), page);
    poll->setObjectName(QStringLiteral("edPoll"));
    tabs->addTab(page, "Zwei");
    form.show();
    // A widget reports focus only in the active window, so without this the hasFocus check below
    // would fail.
    QApplication::setActiveWindow(&form);

    // No refusal means false and no box, so a caller can pass on the result of its check
    // unconditionally.
    EXPECT_FALSE(Refused(form, std::nullopt));
    EXPECT_TRUE(main.boxes.empty());

    EXPECT_TRUE(Refused(form, Refusal{"edPoll", "Abfrage", "20 bis 10000 ms"}));
    ASSERT_EQ(main.boxes.size(), 1u);
    EXPECT_EQ(main.boxes[0].text, "Abfrage: 20 bis 10000 ms");
    EXPECT_EQ(main.boxes[0].caption, GetMessageText(0));
    EXPECT_EQ(main.boxes[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(tabs->currentWidget(), page);
    EXPECT_TRUE(poll->hasFocus());
    EXPECT_TRUE(form.isVisible());
}

// A record editor over five records with a field for the record's text.
class Navigation : public testing::Test {
  protected:
    Navigation() {
        form_.show();
        QApplication::setActiveWindow(&form_);
    }
    // The key goes to the field, as when the user is typing there, so the navigator has to react
    // although the form itself is not the receiver.
    void PressKey(Qt::Key key) { QTest::keyClick(field_, key); }

    std::vector<QString> records_{"a", "b", "c", "d", "e"};
    // Indexes in the order they were stored; this also reveals a store that wrote back unchanged
    // text.
    std::vector<int> stored_;
    QDialog form_;
    QLineEdit* field_ = new QLineEdit(&form_);
    QPushButton* previous_ = new QPushButton(QStringLiteral("Vorige"), &form_);
    QPushButton* next_ = new QPushButton(QStringLiteral("Nächste"), &form_);
    // The callbacks give the count, store a record from the field and show a record in the field.
    // Showing overwrites the field, so a step must store the old record before it shows the new
    // one.
    RecordNavigator navigator_{
        form_, *previous_, *next_,
        {[this] { return static_cast<int>(records_.size()); },
         [this](int r) {
             stored_.push_back(r);
             records_[r] = field_->text();
         },
         [this](int r) { field_->setText(records_[r]); }}};
};

// From 0 back leads to 4, and from 4 forward to 0. The list {0, 4} holds the records that were
// left, not those arrived at.
TEST_F(Navigation, ButtonsStoreTheShownRecordAndWrapAtBothEnds) {
    navigator_.GoTo(0);
    field_->setText("A");
    QTest::mouseClick(previous_, Qt::LeftButton);
    EXPECT_EQ(navigator_.Current(), 4);
    EXPECT_EQ(records_[0], "A");
    EXPECT_EQ(field_->text(), "e");
    QTest::mouseClick(next_, Qt::LeftButton);
    EXPECT_EQ(navigator_.Current(), 0);
    EXPECT_EQ(stored_, (std::vector<int>{0, 4}));
}

// The check runs before storing, and a refusal stops both the store and the move. Once the text is
// corrected, the same click stores record 1 and goes on to 2.
TEST_F(Navigation, ARecordTheCheckRefusesStaysShownAndUnstored) {
    navigator_.SetCheck([this](int) { return field_->text() != "refused"; });
    navigator_.GoTo(1);
    field_->setText("refused");
    QTest::mouseClick(next_, Qt::LeftButton);
    EXPECT_EQ(navigator_.Current(), 1);
    EXPECT_TRUE(stored_.empty());
    field_->setText("B");
    QTest::mouseClick(next_, Qt::LeftButton);
    EXPECT_EQ(navigator_.Current(), 2);
    EXPECT_EQ(records_[1], "B");
}

TEST_F(Navigation, PageKeysFollowTheButtonsEnabling) {
    navigator_.GoTo(4);
    PressKey(Qt::Key_PageDown);
    EXPECT_EQ(navigator_.Current(), 0);
    PressKey(Qt::Key_PageUp);
    EXPECT_EQ(navigator_.Current(), 4);
    navigator_.SetEnabled(false);
    PressKey(Qt::Key_PageUp);
    PressKey(Qt::Key_PageDown);
    EXPECT_EQ(navigator_.Current(), 4);
    // The two steps made while enabled stored records 4 and 0; the keys pressed after disabling
    // added nothing.
    EXPECT_EQ(stored_.size(), 2u);
}

// GoTo drops what was typed: "changed" never reaches record 2. Index 9 lies beyond the five
// records and leaves record 3 shown.
TEST_F(Navigation, GoingToANumberStoresNothing) {
    navigator_.GoTo(2);
    field_->setText("changed");
    navigator_.GoTo(3);
    navigator_.GoTo(9);
    EXPECT_EQ(navigator_.Current(), 3);
    EXPECT_TRUE(stored_.empty());
    EXPECT_EQ(records_[2], "c");
}

TEST(DeleteQuestion, AsksOkCancelWithAQuestionFromTheMessageTable) {
    RecordingMainWindow main;
    // The answer is queued beforehand because ConfirmDelete returns only once the question has
    // been answered.
    main.AnswerNext(MessageResult::Cancel);
    EXPECT_FALSE(ConfirmDelete(40, 0));
    main.AnswerNext(MessageResult::Ok);
    EXPECT_TRUE(ConfirmDelete(40, 0));
    ASSERT_EQ(main.boxes.size(), 2u);
    EXPECT_EQ(main.boxes[0].text, GetMessageText(40));
    EXPECT_EQ(main.boxes[0].caption, GetMessageText(0));
    EXPECT_EQ(main.boxes[0].buttons, MessageButtons::OkCancel);
    EXPECT_EQ(main.boxes[0].icon, MessageIcon::Question);
}

TEST(GridCellCombo, LiesOverTheSelectedChoiceCellAndWritesTheChoice) {
    QTableWidget grid(3, 2);
    grid.resize(300, 200);
    const QStringList choices = {"ja", "nein"};
    // An empty list marks a column without choices, where the combo stays hidden. The list is
    // captured by reference and so must outlive the combo.
    GridCellCombo combo(grid, [&choices](int, int column) {
        return column == 1 ? choices : QStringList();
    });
    grid.show();
    grid.setItem(1, 1, new QTableWidgetItem(QStringLiteral("nein")));

    grid.setCurrentCell(1, 1);
    ASSERT_TRUE(combo.Combo().isVisible());
    EXPECT_EQ(combo.Combo().geometry(), grid.visualRect(grid.model()->index(1, 1)));
    EXPECT_EQ(combo.Combo().currentText(), "nein");
    combo.Combo().setCurrentIndex(0);
    // Setting the index from code does not emit activated, which Qt sends only for a user's
    // choice, so the test emits it.
    emit combo.Combo().activated(0);
    EXPECT_EQ(grid.item(1, 1)->text(), "ja");

    // This cell has no item yet, so writing the choice has to create one; the index comes with the
    // signal alone.
    grid.setCurrentCell(2, 1);
    emit combo.Combo().activated(1);
    EXPECT_EQ(grid.item(2, 1)->text(), "nein");

    grid.setCurrentCell(2, 0);
    EXPECT_FALSE(combo.Combo().isVisible());
    // One combo is moved from cell to cell instead of one being made for each.
    EXPECT_EQ(grid.findChildren<QComboBox*>().size(), 1);
}

TEST(ReadOnlyMode, DisablesEveryInputButTheClosersAndOkStoresNothing) {
    QDialog form;
    auto* name = new QLineEdit(&form);
    auto* flag = new QCheckBox(&form);
    auto* kind = new QComboBox(&form);
    auto* grid = new QTableWidget(2, 2, &form);
    auto* alreadyOff = new QLineEdit(&form);
    // Disabled before the mode is set, so leaving the mode must restore the earlier state and not
    // simply enable everything.
    alreadyOff->setEnabled(false);
    auto* ok = new QPushButton(QStringLiteral("OK"), &form);
    ReadOnlyMode mode(form, {ok});

    mode.Set(true);
    for (QWidget* input : std::vector<QWidget*>{name, flag, kind, grid})
        EXPECT_FALSE(input->isEnabled());
    EXPECT_TRUE(ok->isEnabled());
    int stores = 0;
    // Confirm reports success without calling the store function, so OK can still close the form.
    // The function would return true as well, so the counter is what proves it did not run.
    EXPECT_TRUE(mode.Confirm([&stores] { return ++stores > 0; }));
    EXPECT_EQ(stores, 0);

    mode.Set(false);
    for (QWidget* input : std::vector<QWidget*>{name, flag, kind, grid})
        EXPECT_TRUE(input->isEnabled());
    EXPECT_FALSE(alreadyOff->isEnabled());
    // Outside the mode the store function runs once and its result is passed on: 1 < 0 is false,
    // so Confirm returns false.
    EXPECT_FALSE(mode.Confirm([&stores] { return ++stores < 0; }));
    EXPECT_EQ(stores, 1);
}

}  // namespace
