/*
 * Tests the main window through its life, from reading the options to closing. Construction reads
 * the options file and then applies the command line, the first show loads files and sets the
 * clock rate and logging, and close asks, saves and ends the owner's thread. The tests check the
 * state between these steps. Options, Logger and Layout are globals, so tests reset Options
 * between phases to be sure that values come from the file.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <filesystem>

#include "AnswerBox.h"
#include "model/Baan.h"
#include "model/Blok.h"
#include "model/Log.h"
#include "model/MessageBoxes.h"
#include "model/MessageTable.h"
#include "model/Opties.h"
#include "model/TrackPlan.h"
#include "model/Wissel.h"
#include "operation/Klok.h"
#include "operation/Lok.h"
#include "support/ScratchFolder.h"
#include "ui/Hoofdwin.h"
#include "ui/ModifiedFlags.h"

namespace {

class Shell : public testing::Test {
  protected:
    void SetUp() override {
        optionsPath_ = (folder_ / "Quorailix.cfg").string();
        layoutPath_ = (folder_ / "Anlage.zvw").string();
        Options = OPTIES();
    }
    void TearDown() override {
        // The test with -L8 leaves the global logger running, which would carry over into later
        // tests.
        Logger.Off();
        Options = OPTIES();
    }

    // A layout file with one named block, and options that name it as the last layout.
    void PrepareLastLayout() {
        {
            // Blocks and Layout are filled in by a main window, so a first one is made just to
            // name the block and write the file. The inner scope ends it before the test builds
            // its own.
            THoofdForm first(nullptr, optionsPath_, {"-V"});
            Blocks->GetBlock(4)->Name = "Gleis 5";
            ASSERT_TRUE(Layout->WriteLayoutFile(layoutPath_));
        }
        Options = OPTIES();
        Options.FileName = optionsPath_;
        Options.StartupFiles[LayoutFile] = layoutPath_;
        ASSERT_TRUE(Options.WriteFile());
        // Fresh options again, so that what the test sees must have come from the file just
        // written.
        Options = OPTIES();
    }

    ScratchFolder folder_{"shell", ScratchFolder::Enter::Yes};
    std::string optionsPath_, layoutPath_;
};

TEST_F(Shell, TheLastLayoutIsLoadedWhenTheWindowIsFirstShown) {
    PrepareLastLayout();
    THoofdForm window(nullptr, optionsPath_, {"-V"});
    EXPECT_EQ(Layout->FileNames.LayoutFileName, layoutPath_);
    EXPECT_EQ(window.SplashWindow(), nullptr);
    // The layout's name is known after construction, but the file itself is read at the first
    // show.
    EXPECT_EQ(Blocks->GetBlock(4)->Name, "");
    window.show();
    EXPECT_EQ(Blocks->GetBlock(4)->Name, "Gleis 5");
    EXPECT_EQ(window.windowTitle().toStdString(), "Quorailix [ " + layoutPath_ + " ]");
}

TEST_F(Shell, ConstructionReadsTheOptionsBeforeTheCommandLineAndLeavesTheOwnerWaiting) {
    Options.FileName = optionsPath_;
    Options.SrcpServer = 0;
    Options.StartupFiles[LayoutFile] = layoutPath_;
    // Both names go into the file, but the command line gives just a layout, so the timetable name
    // must survive from the options.
    Options.StartupFiles[TimetableFile] = "alt.drg";
    ASSERT_TRUE(Options.WriteFile());
    Options = OPTIES();

    THoofdForm window(nullptr, optionsPath_, {"neu.zvw", "-SRCP", "-V"});
    // The main window is the core's window, and the layout owner holds every store.
    EXPECT_EQ(MainWindow(), &window);
    ASSERT_NE(Layout, nullptr);
    EXPECT_NE(TrackPlan, nullptr);
    EXPECT_NE(Locos, nullptr);
    // Options read, then the command line on top of them.
    EXPECT_EQ(Layout->FileNames.LayoutFileName, "neu.zvw");
    EXPECT_EQ(Layout->FileNames.TimetableFileName, "alt.drg");
    EXPECT_EQ(Options.SrcpServer, 1);
    // Nothing runs before the first show: no file loaded, the owner's thread waiting.
    EXPECT_TRUE(Layout->Suspended());
    EXPECT_EQ(window.GetOperatingMode(), OperatingMode::STOP);
}

TEST_F(Shell, TheFirstShowSetsTheClockRateAndTheModeButtonsFromTheOptions) {
    for (const bool client : {false, true}) {
        Options = OPTIES();
        Options.FileName = optionsPath_;
        Options.SecondsPerModelMinute = client ? 15 : 20;
        Options.NetworkClient = client ? 1 : 0;
        ASSERT_TRUE(Options.WriteFile());
        Options = OPTIES();
        THoofdForm window(nullptr, optionsPath_, {"-M", "-V"});
        window.show();
        EXPECT_EQ(ModelClock->Rate(), client ? 15 : 20);
        EXPECT_EQ(window.sbGo->isEnabled(), !client);
        EXPECT_EQ(window.sbStop->isEnabled(), !client);
        EXPECT_EQ(window.sbEdit->isEnabled(), !client);
    }
}

TEST_F(Shell, TheCommandLineChoosesSplashLoggingAndFiles) {
    THoofdForm window(nullptr, optionsPath_, {"-L8", "-T", "fahrplan.drg"});
    // Without -V the splash window appears, and -T switches fault mode on.
    EXPECT_NE(window.SplashWindow(), nullptr);
    EXPECT_TRUE(window.FaultMode());
    // The layout owner reads it through the main-window interface at the start of operation.
    ASSERT_NE(MainWindow(), nullptr);
    EXPECT_TRUE(MainWindow()->FaultMode());
    EXPECT_EQ(Layout->FileNames.TimetableFileName, "fahrplan.drg");
    // The logging asked for by -L8 starts at the first show, not in the constructor. The 8 selects
    // LOG_BLK, and LOG_ALWAYS comes on top.
    EXPECT_FALSE(Logger.IsOn());
    window.show();  // the timetable file is missing: it reports that itself
    EXPECT_TRUE(Logger.IsOn());
    EXPECT_EQ(Logger.Mask(), LOG_BLK | LOG_ALWAYS);
}

TEST_F(Shell, TheExitQuestionDecidesWhatIsSaved) {
    PrepareLastLayout();
    for (QMessageBox::StandardButton answer :
         {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Yes}) {
        THoofdForm window(nullptr, optionsPath_, {"-V"});
        window.show();
        std::filesystem::remove(layoutPath_);  // loaded; written again only by a save
        Options.SaveOnExit = 1;
        window.MarkModified(MODIFIED_LAYOUT);
        // Set up first, because close() waits for the answer to its question.
        AnswerNextBox(answer);
        const bool closed = window.close();
        EXPECT_EQ(closed, answer != QMessageBox::Cancel) << answer;
        EXPECT_EQ(std::filesystem::exists(layoutPath_), answer == QMessageBox::Yes) << answer;
        if (answer == QMessageBox::Yes) {
            EXPECT_EQ(window.ModifiedFlags() & MODIFIED_LAYOUT, 0);
        }
        if (!closed) {
            // After Cancel the window is still open. Without the modified mark it closes with no
            // second question to answer.
            window.ClearModified(MODIFIED_LAYOUT);
            EXPECT_TRUE(window.close());
        }
        // After Cancel and No the file is gone, and the next round loads it again at its first
        // show.
        if (!std::filesystem::exists(layoutPath_)) {
            ASSERT_TRUE(Layout->WriteLayoutFile(layoutPath_));
        }
    }
}

TEST_F(Shell, ClosingWritesTheOptionsAndEndsTheThreads) {
    {
        THoofdForm window(nullptr, optionsPath_, {"-V"});
        window.show();
        Options.Scale = 45;
        EXPECT_TRUE(window.close());
        // The owner still exists after close, with its thread told to end; destroying the window
        // then sets Layout to null.
        EXPECT_TRUE(Layout->Terminated());
    }
    EXPECT_EQ(Layout, nullptr);
    Options = OPTIES();
    ASSERT_TRUE(Options.ReadFile(optionsPath_));
    EXPECT_EQ(Options.Scale, 45);
}

TEST_F(Shell, TheMainWindowOpensMaximised) {
    THoofdForm window(nullptr, optionsPath_, {"-V"});
    window.show();
    EXPECT_TRUE(window.isMaximized());
}

// Every message box that comes up is noted (caption, text) and closed with OK, until the object
// goes.
class BoxCloser {
  public:
    BoxCloser() {
        // A modal box keeps its caller waiting but runs an event loop, so this timer still fires.
        // A tick without a message box on top does nothing.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            // Noted before the click, which closes the box.
            boxes.emplace_back(box->windowTitle().toStdString(), box->text().toStdString());
            box->button(QMessageBox::Ok)->click();
        });
        timer_.start(10);
    }
    std::vector<std::pair<std::string, std::string>> boxes;

  private:
    QTimer timer_;
};

TEST_F(Shell, OwnTurnoutPicturesAreLoadedWithTheLayoutAndAMissingOneIsReported) {
    THoofdForm window(nullptr, optionsPath_, {"-V"});
    // Two positions side by side.
    QImage picture(48, 24, QImage::Format_RGB32);
    // 48 x 24 pixels hold two pictures of 24 x 24, matching PositionCount 2 below.
    picture.fill(Qt::darkGreen);
    const std::string present = (folder_ / "eigen.bmp").string();
    const std::string missing = (folder_ / "fehlt.bmp").string();
    ASSERT_TRUE(picture.save(QString::fromStdString(present)));
    for (const auto& [n, file] : {std::pair{3, present}, std::pair{4, missing}}) {
        WISSELGEGEVENS record = Turnouts->GetRecord(n);
        record.Defined = 1;
        record.Type = TURNOUT_OWN_DEFINITION;
        record.PositionCount = 2;
        record.PictureFile = file;
        Turnouts->SetRecord(n, record);
    }
    // The pictures are loaded when a layout is read, so the records go through a file and back.
    ASSERT_TRUE(Layout->WriteLayoutFile(layoutPath_));

    // Must exist before the read, which stops at a box until it is answered.
    BoxCloser closer;
    ASSERT_TRUE(Layout->ReadLayoutFile(layoutPath_));
    EXPECT_NE(Turnouts->GetPicture(3), nullptr);
    EXPECT_EQ(Turnouts->GetPicture(4), nullptr);
    // The sheet says it is missing, then the turnout store which turnout it was for.
    ASSERT_EQ(closer.boxes.size(), 2u);
    EXPECT_EQ(closer.boxes[0].second, "Bitmap \"" + missing + "\" nicht gefunden.");
    // Turnout 4 is reported as 5, since the message counts from 1.
    EXPECT_EQ(closer.boxes[1], std::pair(GetMessageText(79), FormatText(GetMessageText(78).c_str(),
                                                                        missing.c_str(), 5)));
}

}  // namespace
