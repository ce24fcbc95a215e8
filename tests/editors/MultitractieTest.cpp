/*
 * Tests the dialog that lists which locos follow a leading loco. A test sets up followers directly
 * in the store, shows the dialog for the leader, types into its four fields, and checks the store
 * after OK or closing. The store counts locos from 0 and the fields from 1, so follower 4 appears
 * as "5". OK replaces the complete list or, if one entry is refused, changes nothing.
 */
#include "editors/Multitractie.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <vector>

#include "operation/Lok.h"
#include "support/RecordingMainWindow.h"

namespace {

constexpr int Leader = 0;

// The dialog on loco 1 of a store of its own with locos 1 to 12 defined.
class Traction : public testing::Test {
  protected:
    // A decoder type is what makes a loco count as defined, so numbers above 12 stay undefined.
    // The listener counts change notices; linking locos with SetTractionLeader() does not raise
    // the count, so it shows what the dialog itself reports.
    Traction() {
        for (int loco = 0; loco < 12; ++loco)
            locos_.GetRecord(loco)->Decoder = DECODER_DCC28;
        locos_.SetModifiedListener([this] { ++modified_; });
    }
    void Follow(std::vector<int> followers) {
        for (int loco : followers) locos_.SetTractionLeader(Leader, loco);
    }
    void Show() {
        dialog_.SetLeader(Leader);
        dialog_.show();
    }
    void Type(int field, const char* text) { dialog_.edLok[field]->setText(text); }
    void Ok() { QTest::mouseClick(dialog_.btnClose, Qt::LeftButton); }
    // Reads the followers from the store through a model of its own, not from the dialog's fields.
    std::vector<int> Followers() const { return MultitractieModel(locos_).Followers(Leader); }

    RecordingMainWindow main_;
    mutable TLoks locos_;
    TfrmMultitractie dialog_{locos_};
    int modified_ = 0;
};

TEST_F(Traction, ShowsTheFollowersByNumberAndLeavesTheRestEmpty) {
    Follow({4, 6});
    Show();
    EXPECT_EQ(dialog_.windowTitle(), "Vorspann");
    EXPECT_EQ(dialog_.size(), QSize(140, 190));
    EXPECT_EQ(dialog_.edLok[0]->text(), "5");
    EXPECT_EQ(dialog_.edLok[1]->text(), "7");
    EXPECT_EQ(dialog_.edLok[2]->text(), "");
    EXPECT_EQ(dialog_.edLok[3]->text(), "");
    EXPECT_EQ(dialog_.lblMore->text(), "");
}

// Six followers on four fields leave two that are only counted in the label. Emptying the fields
// removes these as well, and the whole change is reported once.
TEST_F(Traction, EmptiedFieldsClearEveryFollowerAlsoThoseNotShown) {
    Follow({1, 2, 3, 4, 5, 6});
    Show();
    EXPECT_EQ(dialog_.lblMore->text(), "+ 2 weitere");
    for (QPushButton* clear : dialog_.clearButtons)
        QTest::mouseClick(clear, Qt::LeftButton);
    Ok();
    EXPECT_TRUE(Followers().empty());
    EXPECT_FALSE(dialog_.isVisible());
    EXPECT_EQ(modified_, 1);
}

TEST_F(Traction, TheTypedListReplacesTheFollowersAndDuplicatesCollapse) {
    Follow({4});
    Show();
    Type(0, "9");
    Type(1, "9");
    Type(2, "0");
    Type(3, "3");
    Ok();
    // The two 9s become one follower with index 8, the 0 counts as an empty field, 3 becomes index
    // 2, and the earlier follower 4 is gone because it was not typed again.
    EXPECT_EQ(Followers(), (std::vector<int>{2, 8}));
}

struct RefusedFollower {
    const char* typed;
    const char* allowed;
};

class RefusedFollowers : public Traction, public testing::WithParamInterface<RefusedFollower> {};

TEST_P(RefusedFollowers, StayOpenAndChangeNothing) {
    locos_.SetTractionLeader(10, 11);  // loco 11 leads loco 12
    Follow({4});
    Show();
    // Emptying the first field would remove follower 4, so a dialog that stored the good fields
    // before finding the bad one would fail here.
    Type(0, "");
    Type(2, GetParam().typed);
    Ok();
    EXPECT_TRUE(dialog_.isVisible());
    EXPECT_EQ(Followers(), std::vector<int>{4});
    ASSERT_EQ(main_.boxes.size(), 1u);
    EXPECT_NE(main_.boxes[0].text.find(GetParam().allowed), std::string::npos);
    EXPECT_EQ(modified_, 0);
}

// In turn: the leader itself, a number above the range, no number, a loco without a decoder, and
// loco 11, which already leads loco 12.
INSTANTIATE_TEST_SUITE_P(Traction, RefusedFollowers,
                         testing::Values(RefusedFollower{"1", "nicht die führende Lok"},
                                         RefusedFollower{"251", "1 bis 250"},
                                         RefusedFollower{"x", "1 bis 250"},
                                         RefusedFollower{"40", "eine angelegte Lok"},
                                         RefusedFollower{"11", "selbst Loks folgen"}));

TEST_F(Traction, TheCloseBoxStoresNothing) {
    Follow({4});
    Show();
    Type(0, "");
    // Closes the window without the OK button, so the emptied field is dropped.
    dialog_.close();
    EXPECT_EQ(Followers(), std::vector<int>{4});
}

}  // namespace
