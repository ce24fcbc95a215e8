/*
 * Tests the sound window as part of a real main window, with a queue in place of the file dialog
 * and a recorder in place of the sound output. Clicks and keys go to the real widgets, and the
 * outcome is checked in the list shown, in the global Sounds list behind it and in the recorded
 * paths. Since Sounds and Options are shared by the whole process, the fixture saves the sound
 * list and puts it back, and resets the options before and after each test.
 */
#include "ui/Geluiden.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "model/Baan.h"
#include "model/Opties.h"
#include "operation/Geluid.h"
#include "operation/GeluidSpelen.h"
#include "support/ScratchFolder.h"
#include "ui/GeluidSpeler.h"
#include "ui/Hoofdwin.h"
#include "ui/ModifiedFlags.h"

namespace {

class RecordingFilePlayer : public SoundFilePlayer {
  public:
    // Only notes the path, in the order of the calls, so the files need not exist.
    void PlayFile(const std::string& path) override { played.push_back(path); }
    std::vector<std::string> played;
};

// The sound window as the main window's "Geräusch wählen" opens it, over the layout's list
// numbered 1, 2 and 4; the files the user picks come from a queue.
class SoundWindow : public testing::Test {
  protected:
    void SetUp() override {
        // Has to be read before the list is cleared below.
        savedEntries_ = Sounds->Entries();
        savedSelected_ = Sounds->SelectedIndex();
        Options = OPTIES();
        main_ = std::make_unique<THoofdForm>(nullptr, (options_ / "Quorailix.cfg").string(),
                                             std::vector<std::string>{"-V"});
        Sounds->Clear();
        // The gap at 3 is what the test of the lowest free number fills.
        for (int number : {1, 2, 4})
            Sounds->Add(SoundList::FormatEntry(number, "/snd/" + std::to_string(number) + ".wav"));
        // Comes after the main window is built, since that window has a player of its own which
        // the recorder must replace.
        SoundOutput->SetPlayer(&player_);
        main_->sbGeluidEdit->trigger();
        window_ = main_->SoundWindow();
        window_->SetFileChooser([this] {
            // With the queue used up the chooser returns no path, which the window takes as a
            // cancelled dialog.
            if (picked_.empty()) return std::string();
            std::string path = picked_.front();
            picked_.pop_front();
            return path;
        });
    }
    void TearDown() override {
        main_.reset();  // it takes its player from the playback
        Sounds->Clear();
        for (const std::string& entry : savedEntries_)
            Sounds->Add(entry);
        // Set after the entries are back, because the index refers to a place in that list.
        Sounds->SetSelectedIndex(savedSelected_);
        Options = OPTIES();
    }
    // Reads the rows from the widget and not from Sounds, so a window that lags behind its list is
    // noticed.
    QStringList Shown() const {
        QStringList rows;
        for (int row = 0; row < window_->lbGeluiden->count(); ++row)
            rows << window_->lbGeluiden->item(row)->text();
        return rows;
    }

    std::vector<std::string> savedEntries_;
    int savedSelected_ = -1;
    ScratchFolder options_{"geluiden"};
    std::unique_ptr<THoofdForm> main_;
    RecordingFilePlayer player_;
    std::deque<std::string> picked_;
    TfrmGeluiden* window_ = nullptr;
};

TEST_F(SoundWindow, OpensOnTheSortedListOfTheLayout) {
    ASSERT_TRUE(window_->isVisible());
    EXPECT_EQ(window_->windowTitle(), QString::fromUtf8("Geräusche"));
    EXPECT_EQ(Shown(), (QStringList{"  1 : /snd/1.wav", "  2 : /snd/2.wav", "  4 : /snd/4.wav"}));
}

TEST_F(SoundWindow, AnAdditionTakesTheLowestFreeNumberAndACancelledOneNothing) {
    // With 1, 2 and 4 taken, the first file gets 3 and the second gets 5. The third click finds
    // the queue empty and adds nothing.
    picked_ = {"/snd/horn.wav", "/snd/bell.wav"};
    QTest::mouseClick(window_->btnZufuegen, Qt::LeftButton);
    QTest::mouseClick(window_->btnZufuegen, Qt::LeftButton);
    QTest::mouseClick(window_->btnZufuegen, Qt::LeftButton);  // the chooser cancelled
    EXPECT_EQ(Shown(), (QStringList{"  1 : /snd/1.wav", "  2 : /snd/2.wav", "  3 : /snd/horn.wav",
                                    "  4 : /snd/4.wav", "  5 : /snd/bell.wav"}));
    // The new entry is selected, so "Spielen" plays it.
    EXPECT_EQ(window_->lbGeluiden->currentRow(), 4);
    QTest::mouseClick(window_->btnSpielen, Qt::LeftButton);
    EXPECT_EQ(player_.played, (std::vector<std::string>{"/snd/bell.wav"}));
}

TEST_F(SoundWindow, TheButtonAndTheDeleteKeyRemoveTheCurrentEntry) {
    // Rows count from 0, so row 1 is the sound with number 2. Selecting it in the widget also sets
    // the index in Sounds.
    window_->lbGeluiden->setCurrentRow(1);
    EXPECT_EQ(Sounds->SelectedIndex(), 1);
    QTest::mouseClick(window_->btnLoeschen, Qt::LeftButton);
    EXPECT_EQ(Shown(), (QStringList{"  1 : /snd/1.wav", "  4 : /snd/4.wav"}));
    // A deletion leaves nothing selected; the next one needs a new selection first.
    EXPECT_EQ(Sounds->SelectedIndex(), -1);

    window_->lbGeluiden->setCurrentRow(0);
    // Sent to the list itself, which has to handle the key just as the button does.
    QTest::keyClick(window_->lbGeluiden, Qt::Key_Delete);
    EXPECT_EQ(Shown(), (QStringList{"  4 : /snd/4.wav"}));
    // The remaining sound keeps its number 4; deleting does not renumber.
    EXPECT_EQ(Sounds->Entries(), (std::vector<std::string>{"  4 : /snd/4.wav"}));
    // Nothing selected: "Spielen" plays nothing, and a deletion deletes nothing.
    QTest::mouseClick(window_->btnSpielen, Qt::LeftButton);
    QTest::mouseClick(window_->btnLoeschen, Qt::LeftButton);
    EXPECT_TRUE(player_.played.empty());
    EXPECT_EQ(Sounds->Count(), 1);
}

TEST_F(SoundWindow, ThePlayButtonsPlayTheSelectedSound) {
    // Row 2 is the last entry, number 4.
    window_->lbGeluiden->setCurrentRow(2);
    QTest::mouseClick(window_->btnSpielen, Qt::LeftButton);
    // "Letztes Geräusch abspielen" plays the same sound, with the window closed too.
    window_->close();
    // Triggering a disabled action does nothing in Qt, so it must be enabled first.
    main_->sbGeluid->setEnabled(true);  // as in GO
    main_->sbGeluid->trigger();
    // One entry from the window's button and one from the main window's action.
    EXPECT_EQ(player_.played, (std::vector<std::string>{"/snd/4.wav", "/snd/4.wav"}));
}

TEST_F(SoundWindow, OkMarksTheLayoutModifiedAndCloses) {
    // Starts with the flags cleared, so that the layout flag can only come from the OK button.
    main_->ClearModified(0xFFFF);
    QTest::mouseClick(window_->btnOk, Qt::LeftButton);
    EXPECT_NE(main_->ModifiedFlags() & MODIFIED_LAYOUT, 0);
    EXPECT_FALSE(window_->isVisible());
}

}  // namespace
