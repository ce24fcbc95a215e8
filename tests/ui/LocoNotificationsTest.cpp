/*
 * Tests how the main window reacts to loco reports that worker threads post. The reports wait
 * until the GUI thread runs its event loop, so the tests post, join the worker and then process
 * events. New locos lead to a modal question, which a polling timer answers from inside the box's
 * own event loop. After a Yes, the loco dialog is replaced by a callback that notes the loco index
 * and accepts or cancels.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "model/Baan.h"
#include "model/Blok.h"
#include "model/Notifications.h"
#include "model/Opties.h"
#include "operation/Lok.h"
#include "support/Eventually.h"
#include "support/ScratchFolder.h"
#include "ui/Hoofdwin.h"
#include "ui/ModifiedFlags.h"

namespace {

class LocoNotifications : public testing::Test {
  protected:
    void SetUp() override {
        Options = OPTIES();
        window_ = std::make_unique<THoofdForm>(nullptr, (options_ / "Quorailix.cfg").string(),
                                               std::vector<std::string>{"-V"});
        // Stands in for the loco dialog, which would otherwise wait for a user. The loco index is
        // noted before the answer, so a cancelled loco appears in dialogs_ too.
        Locos->SetLocoDialog([this](int loco, bool numberEditable, bool browseEnabled) {
            EXPECT_FALSE(numberEditable);
            EXPECT_FALSE(browseEnabled);
            dialogs_.push_back(loco);
            return loco == cancelledLoco_ ? THoofdForm::DialogCancelled
                                          : THoofdForm::DialogAccepted;
        });
    }
    // The timer goes first, so that it can't tick while the window is being taken down. Without a
    // call of AnswerQuestions the pointer is null and the delete does nothing.
    void TearDown() override {
        delete answerer_;
        window_.reset();
        Options = OPTIES();
    }

    struct Box {
        std::string caption;
        std::string text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
    };

    // Answers every question with `button` once it asks about `addresses` (or after a while,
    // so that a test that fails does not hang), keeping what each box showed.
    void AnswerQuestions(QMessageBox::StandardButton button, const std::string& addresses) {
        const auto deadline = std::chrono::steady_clock::now() + Patience;
        answerer_ = new QTimer;
        QObject::connect(answerer_, &QTimer::timeout, [this, button, addresses, deadline] {
            // The question blocks its caller, but its nested event loop still runs timers, which
            // is how this code gets to see the box. A tick without an active message box does
            // nothing.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            const std::string text = box->text().toStdString();
            // The text may name just the first addresses while later reports are still arriving.
            // Returning here leaves the box open until a later tick finds the whole list.
            if (text.find(addresses) == std::string::npos &&
                std::chrono::steady_clock::now() < deadline) {
                return;
            }
            boxes_.push_back(
                {box->windowTitle().toStdString(), text, box->icon(), box->standardButtons()});
            box->button(button)->click();
        });
        answerer_->start(5);
    }

    // Three reports in a row from a worker thread: addresses 3, 4, 5 in blocks 10, 11, 12.
    void ReportThreeNewLocos() {
        std::thread worker([] {
            for (int i = 0; i < 3; ++i)
                PostRailComNewLoco(3 + i, 10 + i);
        });
        // The question opens while the worker may still be posting.
        QApplication::processEvents();
        // The GUI thread is blocked during the join, so posting a report must not wait for the GUI
        // thread.
        worker.join();
        // Delivers what the worker posted after the first round of events had ended.
        QApplication::processEvents();
    }

    ScratchFolder options_{"ui"};
    std::unique_ptr<THoofdForm> window_;
    QTimer* answerer_ = nullptr;
    std::vector<Box> boxes_;
    std::vector<int> dialogs_;
    // No loco has the index -1, so by default every dialog is accepted.
    int cancelledLoco_ = -1;
};

TEST_F(LocoNotifications, ALocoChangeIsPassedOnForLocosOnly) {
    QSignalSpy spy(window_.get(), &THoofdForm::LocoChanged);
    std::thread worker([] {
        PostLocoChanged(5, LOCO_SHOW_SPEED | LOCO_SHOW_DIRECTION);
        // LocoCount is one past the last loco index. This change must be dropped, which leaves one
        // signal for the two posts.
        PostLocoChanged(LocoCount, LOCO_SHOW_SPEED);
    });
    worker.join();
    QApplication::processEvents();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toInt(), 5);
    EXPECT_EQ(spy[0][1].toInt(), LOCO_SHOW_SPEED | LOCO_SHOW_DIRECTION);
}

TEST_F(LocoNotifications, NewLocosReportedInARowAreAskedAboutInOneQuestion) {
    AnswerQuestions(QMessageBox::Yes, "3, 4, 5");
    ReportThreeNewLocos();
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, "RailCom neue Lok");
    EXPECT_EQ(boxes_[0].text,
              "RailCom\r\nNeue Lok mit Adresse 3, 4, 5 gefunden\r\nDiese Lok zufügen ?");
    EXPECT_EQ(boxes_[0].icon, QMessageBox::Question);
    EXPECT_EQ(boxes_[0].buttons, QMessageBox::Yes | QMessageBox::No);

    // The list starts empty, so the new locos take the indexes 0, 1 and 2, and address 3 + i ends
    // up at index i in block 10 + i.
    EXPECT_EQ(dialogs_, (std::vector<int>{0, 1, 2}));
    for (int loco = 0; loco < 3; ++loco) {
        SCOPED_TRACE(loco);
        const LocoRecord& record = *Locos->GetRecord(loco);
        EXPECT_STREQ(record.Name.data(), ("Neu (" + std::to_string(3 + loco) + ")").c_str());
        EXPECT_EQ(record.Address, 3 + loco);
        EXPECT_EQ(record.Decoder, DECODER_DCC28);
        EXPECT_EQ(Blocks->GetTrainNumber(10 + loco), loco);
    }
    EXPECT_NE(window_->ModifiedFlags() & MODIFIED_LOCOS, 0);
}

TEST_F(LocoNotifications, ANoAddsNoLoco) {
    AnswerQuestions(QMessageBox::No, "3, 4, 5");
    ReportThreeNewLocos();
    EXPECT_EQ(boxes_.size(), 1u);
    EXPECT_FALSE(Locos->GetRecord(0)->InUse());
    EXPECT_TRUE(dialogs_.empty());
    EXPECT_EQ(Blocks->GetTrainNumber(10), -1);
    EXPECT_EQ(window_->ModifiedFlags() & MODIFIED_LOCOS, 0);
}

TEST_F(LocoNotifications, ACancelledDialogForgetsTheLocoAndLeavesItsBlock) {
    cancelledLoco_ = 2;
    // A number already in block 12 makes it visible whether the cancelled third loco was written
    // there.
    Blocks->GetBlock(12)->TrainNumber = 1500;
    AnswerQuestions(QMessageBox::Yes, "3, 4, 5");
    ReportThreeNewLocos();
    EXPECT_EQ(dialogs_, (std::vector<int>{0, 1, 2}));
    // A forgotten record is not blank in all fields: its address equals its index, here 2.
    LocoRecord empty;
    empty.Address = 2;
    EXPECT_EQ(*Locos->GetRecord(2), empty);
    EXPECT_EQ(Blocks->GetTrainNumber(12), 1500);
    EXPECT_EQ(Blocks->GetTrainNumber(11), 1);
}

TEST_F(LocoNotifications, AFullLocoListStopsTheAdding) {
    // Leaves a single free record. Address 3 takes it, and addresses 4 and 5 find no room, so no
    // dialog opens for them and block 11 stays at -1.
    for (int loco = 0; loco < LocoCount - 1; ++loco)
        Locos->AddLoco("L", 100 + loco, STEPS_DCC28);
    AnswerQuestions(QMessageBox::Yes, "3, 4, 5");
    ReportThreeNewLocos();
    EXPECT_EQ(dialogs_, (std::vector<int>{LocoCount - 1}));
    EXPECT_EQ(Blocks->GetTrainNumber(10), LocoCount - 1);
    EXPECT_EQ(Blocks->GetTrainNumber(11), -1);
}

}  // namespace
