/*
 * Drives the main window through its menu and tool bar actions and checks the effect on layout
 * data, file names, modified flags, window list and caption. A shared fixture builds a new window
 * per test and swaps the file dialogs for a queue of scripted answers and the tool windows for a
 * recorder. A test puts its answers in place first, then triggers an action by its object name and
 * compares the result. Layout, Blocks, Options and SignalBoxPanels are globals used by window and
 * test alike, so what a test writes there is what the command works on.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMessageBox>
#include <QPrinter>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <deque>
#include <filesystem>

#include "AnswerBox.h"
#include "model/Baan.h"
#include "model/Blok.h"
#include "model/MessageBoxes.h"
#include "model/MessageTable.h"
#include "model/Opties.h"
#include "model/Seinhuis.h"
#include "model/TrackPlan.h"
#include "operation/Lok.h"
#include "support/EventuallyOnGui.h"
#include "support/ScratchFolder.h"
#include "ui/Hoofdwin.h"
#include "ui/ModifiedFlags.h"
#include "ui/Seinhuiswin.h"
#include "ui/Spoorwin.h"

namespace {

// Answers the file dialogs from a queue of names (an empty one cancels) and records each.
class ScriptedDialogs : public FileDialogAccess {
  public:
    // Taken from the front, so the names must stand in the order in which the test triggers its
    // commands. A question that finds the queue empty counts as cancelled too.
    std::deque<std::string> answers;
    // Grows over the whole test, one entry per question: the dialog and the name it was to start
    // with.
    std::vector<std::pair<FileDialog, std::string>> asked;
    std::string pdf;  // the print dialog prints into this file; empty cancels
    std::optional<std::string> AskFileName(FileDialog dialog, const std::string& start,
                                           QWidget*) override {
        // Noted before the answer is looked at, so cancelled questions are counted as well. A size
        // that stays the same therefore proves that no dialog was asked for.
        asked.emplace_back(dialog, start);
        if (answers.empty()) return std::nullopt;
        // A copy, because front() gives a reference that pop_front() makes invalid.
        std::string answer = answers.front();
        answers.pop_front();
        if (answer.empty()) return std::nullopt;
        return answer;
    }
    bool AskPrinter(QPrinter& printer, QWidget*) override {
        if (pdf.empty()) return false;
        // Turns the caller's printer into a PDF writer, so printing needs no device and leaves a
        // file that the test can read.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        return true;
    }
};

// Stands in for the windows of other parts of the program and records what was asked.
class RecordingToolWindows : public ToolWindowAccess {
  public:
    // Takes the list by reference: the main window owns this recorder, while the test reads the
    // calls from its own vector.
    explicit RecordingToolWindows(std::vector<ToolWindowCall>& calls) : calls_(calls) {}
    bool Show(const ToolWindowCall& call) override {
        calls_.push_back(call);
        // True counts as shown, also for a request to hide, and keeps a toggle button down. With
        // the plain ToolWindowAccess the button goes up again.
        return true;
    }

  private:
    std::vector<ToolWindowCall>& calls_;
};

class MainMenu : public testing::Test {
  protected:
    void SetUp() override {
        // Comes before the window is built, because the constructor reads the option file into
        // this same global object. Without the reset, a setting such as NetworkClient from one
        // test would reach the next.
        Options = OPTIES();
        main_ = std::make_unique<THoofdForm>(nullptr, (folder_ / "Quorailix.cfg").string(),
                                             std::vector<std::string>{"-V"});
        auto dialogs = std::make_unique<ScriptedDialogs>();
        // Taken before the move. From then on the window owns the object, so this pointer is good
        // only as long as main_ lives.
        dialogs_ = dialogs.get();
        main_->SetFileDialogs(std::move(dialogs));
        main_->SetToolWindows(std::make_unique<RecordingToolWindows>(calls_));
        main_->resize(1200, 800);
        main_->show();
    }
    void TearDown() override {
        // Ends the window while calls_ still exists. As a member declared after main_, calls_
        // would otherwise be destroyed first and leave the recorder with a dangling reference.
        main_.reset();
        Options = OPTIES();
    }
    QAction* Item(const char* name) const {
        auto* item = main_->findChild<QAction*>(QString::fromLatin1(name));
        // EXPECT rather than ASSERT, since ASSERT needs a function returning void. A wrong name is
        // reported here and the null pointer still goes back to the caller.
        EXPECT_NE(item, nullptr) << name;
        return item;
    }
    std::string Path(const char* name) const { return (folder_ / name).string(); }
    // A layout file holding one named block.
    std::string WriteLayout(const char* name, const char* blockName) {
        // The name goes into the live block, is written with the layout and is cleared again. When
        // a test later finds it in block 2, it must have come from reading the file.
        Blocks->GetBlock(2)->Name = blockName;
        EXPECT_TRUE(Layout->WriteLayoutFile(Path(name)));
        Blocks->GetBlock(2)->Name.clear();
        return Path(name);
    }
    std::string Caption() const { return main_->windowTitle().toStdString(); }

    // Declared first, so the folder is there before the window and is removed after it.
    ScratchFolder folder_{"menus", ScratchFolder::Enter::Yes};
    std::unique_ptr<THoofdForm> main_;
    ScriptedDialogs* dialogs_ = nullptr;
    std::vector<ToolWindowCall> calls_;
};

// Walks one window through the three modes and compares each listed item with its row. This also
// covers the change from one mode to the next, not just the state after the start.
TEST_F(MainMenu, ItemsAndButtonsAreUsableByMode) {
    // One flag per mode: LokProg with false, false, true is usable in GO alone, Bewerken1 with
    // true, false, false in EDIT alone.
    struct Row {
        const char* name;
        bool edit, stop, go;
    };
    const Row rows[] = {
        {"NieuweBaan1", true, true, false},   {"BaanLaden1", true, true, false},
        {"sbFileOpen", true, true, false},    {"L1", true, true, false},
        {"MacrosLaden1", true, true, false},  {"Dienstregelingladen1", true, true, false},
        {"Seinhuizenladen1", true, true, false}, {"treinenInlezen1", true, true, false},
        {"BaanBewaren1", true, true, true},   {"MacrosBewaren1", true, true, true},
        {"Treinenbewaren1", true, true, true}, {"Afdrukken1", true, true, true},
        {"Bewerken1", true, false, false},    {"Dienstregeling1", true, true, true},
        {"Schaduwstations1", true, false, false}, {"Macros1", true, false, false},
        {"Meldmonitor1", false, false, true}, {"LokProg", false, false, true},
        {"sbDienst", false, false, true},     {"sbMacro", false, false, true},
        {"sbGeluid", false, false, true},     {"sbConnectServer", true, true, true},
    };
    for (const OperatingMode mode : {OperatingMode::EDIT, OperatingMode::STOP, OperatingMode::GO}) {
        main_->SetOperatingMode(mode);
        for (const Row& row : rows) {
            const bool expected = mode == OperatingMode::EDIT   ? row.edit
                                  : mode == OperatingMode::STOP ? row.stop
                                                                : row.go;
            EXPECT_EQ(Item(row.name)->isEnabled(), expected)
                << row.name << " in mode " << static_cast<int>(mode);
        }
    }
}

TEST_F(MainMenu, WindowCommandsOpenTheirWindowsThroughTheToolWindows) {
    // The mode belongs to the row because it can change the call: Dienstregeling1 asks for a free
    // window in EDIT and for a child window in STOP.
    struct Row {
        const char* name;
        OperatingMode mode;
        ToolWindow window;
        bool asChild;
    };
    const Row rows[] = {
        {"sbTreinen", OperatingMode::STOP, ToolWindow::Trains, false},
        {"mnuTreinen", OperatingMode::STOP, ToolWindow::Trains, false},
        {"mnuNieuwTrein", OperatingMode::STOP, ToolWindow::Trains, false},
        {"sbLokLijst", OperatingMode::STOP, ToolWindow::LocoList, true},
        {"Dienstregeling1", OperatingMode::EDIT, ToolWindow::TimetableEditor, false},
        {"Dienstregeling1", OperatingMode::STOP, ToolWindow::TimetableEditor, true},
        {"Schaduwstations1", OperatingMode::EDIT, ToolWindow::ShadowStations, false},
        {"Macros1", OperatingMode::EDIT, ToolWindow::MacroEditor, false},
        {"Meldunits1", OperatingMode::EDIT, ToolWindow::SensorBus, false},
        {"LDTTD881", OperatingMode::EDIT, ToolWindow::Td88, false},
        {"RailCom1", OperatingMode::EDIT, ToolWindow::RailCom, false},
        {"Opties1", OperatingMode::STOP, ToolWindow::Options, false},
        {"sbEigenschap", OperatingMode::STOP, ToolWindow::Options, false},
        {"Adreszoeken1", OperatingMode::STOP, ToolWindow::Search, false},
        {"Overzichten", OperatingMode::STOP, ToolWindow::Overviews, false},
        {"Netwerk1", OperatingMode::STOP, ToolWindow::NetworkServer, false},
        {"sbMeldmonitor", OperatingMode::STOP, ToolWindow::SensorMonitor, false},
    };
    for (const Row& row : rows) {
        // Must come before the trigger, since a disabled action ignores trigger(). Macros1, for
        // example, is disabled in STOP and would record no call.
        main_->SetOperatingMode(row.mode);
        // Emptied per row, so that a size of 1 means exactly one call from this item.
        calls_.clear();
        Item(row.name)->trigger();
        ASSERT_EQ(calls_.size(), 1u) << row.name;
        EXPECT_EQ(calls_[0].window, row.window) << row.name;
        EXPECT_EQ(calls_[0].asChild, row.asChild) << row.name;
        EXPECT_TRUE(calls_[0].visible) << row.name;
    }
    // A toggle put up again closes its window.
    calls_.clear();
    // The last row of the loop pressed this button, so the second trigger releases it and the
    // request carries visible = false.
    Item("sbMeldmonitor")->trigger();
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_FALSE(calls_[0].visible);
    // The timetable button opens nothing in STOP and keeps showing the option.
    Options.TimetableOn = 1;
    calls_.clear();
    // The window is still in STOP from the last row, so the mode is not set again here.
    main_->findChild<QAction*>("sbDienst")->trigger();
    EXPECT_TRUE(calls_.empty());
    EXPECT_TRUE(Item("sbDienst")->isChecked());
}

TEST_F(MainMenu, ToggleButtonsOfWindowsThatDoNotExistGoUpAgain) {
    // Replaces the recorder from SetUp with the base class, which has no window to show. A button
    // that stayed down would then claim an open window.
    main_->SetToolWindows(std::make_unique<ToolWindowAccess>());
    Item("sbMeldmonitor")->trigger();
    EXPECT_FALSE(Item("sbMeldmonitor")->isChecked());
    Item("sbTreinen")->trigger();  // harmless without the window
}

TEST_F(MainMenu, TileCascadeAndThePanelWindowCommand) {
    // Two track windows give tile and cascade something to arrange, and they are the 2 that the
    // count below starts from.
    main_->sbRailplanClick();
    main_->sbRailplanClick();
    Item("mnuTile")->trigger();
    Item("mnuCascade")->trigger();
    EXPECT_FALSE(Item("sbSeinhuis")->isEnabled());
    Item("mnuNieuwSeinhuis")->trigger();  // no panel file read yet: nothing opens
    EXPECT_EQ(main_->TrackWindows().size(), 2u);
    SignalBoxPanels->Panels[0].Name = "Nord";
    // Gives the load command a real file. Once that has been read, the button becomes usable and
    // the panel window joins the same list as the track windows, which goes from 2 to 3.
    ASSERT_TRUE(SignalBoxPanels->SaveToFile(Path("a.stw")));
    dialogs_->answers = {Path("a.stw")};
    Item("Seinhuizenladen1")->trigger();
    EXPECT_TRUE(Item("sbSeinhuis")->isEnabled());
    EXPECT_EQ(Layout->FileNames.PanelFileName, Path("a.stw"));
    Item("mnuNieuwSeinhuis")->trigger();
    EXPECT_EQ(main_->TrackWindows().size(), 3u);
}

TEST_F(MainMenu, ANewLayoutAsksAboutUnsavedChanges) {
    // The expected outcome per answer: `saved` is whether the file exists afterwards, `cleared`
    // whether the block name and the track windows are gone. Yes does both, No only clears, Cancel
    // does neither.
    struct Case {
        QMessageBox::StandardButton answer;
        bool saved;
        bool cleared;
    };
    const Case cases[] = {
        {QMessageBox::Yes, true, true},
        {QMessageBox::No, false, true},
        {QMessageBox::Cancel, false, false},
    };
    for (const Case& c : cases) {
        // The Yes round leaves this file behind. Without the removal, the No round would find it
        // and look as if it had saved.
        std::filesystem::remove(Path("neu.zvw"));
        // Set in each round, because a cleared layout has lost its name. With a name in place Yes
        // can save directly; the dialog queue is empty here and would cancel.
        Layout->FileNames.LayoutFileName = Path("neu.zvw");
        Blocks->GetBlock(1)->Name = "Gleis 2";
        main_->sbRailplanClick();
        main_->MarkModified(MODIFIED_LAYOUT);
        std::string question;
        // Has to be set up before the trigger, because the command comes back only after its
        // question has been answered.
        AnswerNextBox(c.answer, &question);
        Item("NieuweBaan1")->trigger();
        EXPECT_NE(question.find("Bahndaten"), std::string::npos) << question;
        EXPECT_EQ(std::filesystem::exists(Path("neu.zvw")), c.saved) << c.answer;
        EXPECT_EQ(Blocks->GetBlock(1)->Name.empty(), c.cleared) << c.answer;
        EXPECT_EQ(main_->TrackWindows().empty(), c.cleared) << c.answer;
        if (c.cleared) {
            // A dash stands in the caption where the file name would be.
            EXPECT_EQ(Caption(), main_->BaseCaption() + " [ - ]");
            EXPECT_EQ(main_->ModifiedFlags() & MODIFIED_LAYOUT, 0);
        } else {
            EXPECT_EQ(Layout->FileNames.LayoutFileName, Path("neu.zvw"));
            EXPECT_NE(main_->ModifiedFlags() & MODIFIED_LAYOUT, 0);
        }
    }
    // Without changes the plain question comes; No keeps everything.
    main_->ClearModified(0xFFFF);
    Blocks->GetBlock(1)->Name = "Gleis 2";
    std::string question;
    AnswerNextBox(QMessageBox::No, &question);
    Item("NieuweBaan1")->trigger();
    EXPECT_EQ(question, GetMessageText(15));
    EXPECT_EQ(Blocks->GetBlock(1)->Name, "Gleis 2");
}

TEST_F(MainMenu, OpeningALayoutOpensATrackWindowOnlyWhenNoneIsOpen) {
    // WriteLayout clears the block name each time, so both files are ready while the layout in
    // memory has no name in block 2.
    const std::string first = WriteLayout("eins.zvw", "Eins");
    const std::string second = WriteLayout("zwei.zvw", "Zwei");
    dialogs_->answers = {first};
    Item("BaanLaden1")->trigger();
    EXPECT_EQ(Blocks->GetBlock(2)->Name, "Eins");
    EXPECT_EQ(Caption(), main_->BaseCaption() + " [ " + first + " ]");
    EXPECT_EQ(main_->TrackWindows().size(), 1u);
    // ASSERT, because back() on an empty vector is undefined.
    ASSERT_FALSE(dialogs_->asked.empty());
    EXPECT_EQ(dialogs_->asked.back().first, FileDialog::BaanOpen);

    dialogs_->answers = {second};
    // The tool button takes the same way as the menu item. One track window is already open, so
    // the count stays at 1 while the contents change from "Eins" to "Zwei".
    Item("sbFileOpen")->trigger();
    EXPECT_EQ(Blocks->GetBlock(2)->Name, "Zwei");
    EXPECT_EQ(main_->TrackWindows().size(), 1u);
    EXPECT_EQ(dialogs_->asked.back().second, first);  // the dialog starts with the current name

    // Cancelled: nothing changes.
    dialogs_->answers = {""};
    Item("BaanLaden1")->trigger();
    EXPECT_EQ(Layout->FileNames.LayoutFileName, second);
}

TEST_F(MainMenu, AFailedOpenOrSaveShowsTheFilesOwnErrorCode) {
    std::string text;
    // This file does not exist, so the message must carry ENOENT together with the full name.
    dialogs_->answers = {Path("fehlt.zvw")};
    AnswerNextBox(QMessageBox::Ok, &text);
    Item("BaanLaden1")->trigger();
    EXPECT_EQ(text, FormatText(GetMessageText(12).c_str(), Path("fehlt.zvw").c_str(), ENOENT));
    // The failed name is kept as the layout's file name, although the caption shows none.
    EXPECT_EQ(Layout->FileNames.LayoutFileName, Path("fehlt.zvw"));
    EXPECT_EQ(Caption(), main_->BaseCaption() + " [ - ]");

    // The folders in between do not exist, so the file cannot be created.
    const std::string unwritable = Path("kein/Ordner/a.zvw");
    main_->MarkModified(MODIFIED_LAYOUT);
    dialogs_->answers = {unwritable};
    AnswerNextBox(QMessageBox::Ok, &text);
    Item("BaanBewaren1")->trigger();
    // The expected text is built from the error code that the save left behind. The next check is
    // needed with it: a code of 0 in both places would match as well.
    EXPECT_EQ(text, FormatText(GetMessageText(13).c_str(), unwritable.c_str(),
                               Layout->LayoutWriteError));
    EXPECT_NE(Layout->LayoutWriteError, 0);
    // A failed save keeps the flag, so the changes still count as unsaved. Only the successful
    // save below takes it away.
    EXPECT_NE(main_->ModifiedFlags() & MODIFIED_LAYOUT, 0);

    dialogs_->answers = {Path("gut.zvw")};
    Item("sbFileSave")->trigger();
    EXPECT_EQ(main_->ModifiedFlags() & MODIFIED_LAYOUT, 0);
    EXPECT_EQ(Caption(), main_->BaseCaption() + " [ " + Path("gut.zvw") + " ]");
}

TEST_F(MainMenu, CompanionFilesKeepTheirNamesAndExportsLeaveThemAlone) {
    main_->MarkModified(MODIFIED_MACROS | MODIFIED_SIGNAL_BOXES);
    // One name for each of the four commands below, in the same order: macros, panels, loco
    // export, magnet export.
    dialogs_->answers = {Path("m.prg"), Path("s.stw"), Path("export.txt"), Path("weichen.txt")};
    Item("MacrosBewaren1")->trigger();
    Item("Seinhuizenbewaren1")->trigger();
    Item("exportLok")->trigger();
    Item("Magnetartikel1")->trigger();
    EXPECT_EQ(Layout->FileNames.MacroFileName, Path("m.prg"));
    EXPECT_EQ(main_->ModifiedFlags() & MODIFIED_MACROS, 0);
    // Saving the panels leaves their flag for the exit question.
    EXPECT_NE(main_->ModifiedFlags() & MODIFIED_SIGNAL_BOXES, 0);
    EXPECT_TRUE(std::filesystem::exists(Path("export.txt")));
    EXPECT_TRUE(std::filesystem::exists(Path("weichen.txt")));
    // ASSERT, since entries 2 and 3 are read next.
    ASSERT_EQ(dialogs_->asked.size(), 4u);
    // Both exports use the same dialog and differ in the name they propose.
    EXPECT_EQ(dialogs_->asked[2], std::make_pair(FileDialog::SaveExportLok,
                                                 std::string("Quorailix_LokExport")));
    EXPECT_EQ(dialogs_->asked[3], std::make_pair(FileDialog::SaveExportLok,
                                                 std::string("Quorailix_MagnetExport")));
    // A client taking its trains from the server reads none and asks for no file.
    Options.NetworkClient = 1;
    Options.TrainsFromServer = 1;
    // Called directly instead of through the menu item. The count stays at 4, and since cancelled
    // questions are recorded too, no dialog came up.
    main_->treinenInlezen1Click();
    EXPECT_EQ(dialogs_->asked.size(), 4u);
}

TEST_F(MainMenu, TheDialogsHaveTheirTitlesExtensionsAndFilters) {
    EXPECT_STREQ(DialogSetup(FileDialog::BaanOpen).title, "Anlagedatei öffnen");
    EXPECT_STREQ(DialogSetup(FileDialog::SeinhuisSave).defaultSuffix, "stw");
    // NameFilters turns one filter text into a list with an entry per file type. The comparison is
    // exact, including the two spaces in the filter for saving below.
    EXPECT_EQ(NameFilters(DialogSetup(FileDialog::BaanOpen).filter),
              QStringList({"Quorailix Anlage (*.zvw)", QString::fromUtf8("Quorailix für DOS (*.zvt)"),
                           "Alle Dateien (*.*)"}));
    EXPECT_EQ(NameFilters(DialogSetup(FileDialog::BaanSave).filter),
              QStringList({"Quorailix Anlage  (*.zvw)"}));
    EXPECT_EQ(NameFilters(DialogSetup(FileDialog::SaveExportLok).filter),
              QStringList({"Textdatei (*.txt)"}));
    EXPECT_FALSE(DialogSetup(FileDialog::SaveExportLok).startInCurrentFolder);
}

TEST_F(MainMenu, PrintingTheTrackPlanGivesOnePageWithThePlan) {
    TfrmSpoor* window = main_->sbRailplanClick();
    // Lets the waiting show and paint events run, so that the window has drawn its backing image
    // before it is printed.
    QApplication::processEvents();
    ASSERT_FALSE(window->BackingImage().isNull());
    dialogs_->pdf = Path("plan.pdf");
    Item("Afdrukken1")->trigger();
    QFile pdf(QString::fromStdString(dialogs_->pdf));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // Counts the page objects. The character after "/Page" is part of each pattern because the
    // page tree's "/Type /Pages" would be counted otherwise; the three variants cover a line feed,
    // a carriage return and a space.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") +
                  bytes.count("/Type /Page "),
              1);
    // The plan arrives in the PDF as a picture, so at least one image object must be there.
    EXPECT_GE(bytes.count("/Subtype /Image"), 1);
}

TEST_F(MainMenu, TheLocoPanelShowsTheLocoAndDrivesItThroughTheFacade) {
    const int loco = Locos->AddLoco("Taurus", 3, STEPS_DCC28);
    ASSERT_NE(loco, NoLoco);
    main_->UpdateLocoPanel(static_cast<int16_t>(loco));
    EXPECT_EQ(main_->lblLokNaam->text(), "Taurus");
    // indexOf gives -1 when the colour does not occur in the style sheet.
    EXPECT_NE(main_->lblLokNaam->styleSheet().indexOf("#FFFF00"), -1);
    EXPECT_EQ(main_->tbLokSnelheid->maximum(), Locos->MaxSpeedStep(loco));
    // Setting the value from code sends the same change signal as a drag, so the speed has to
    // arrive at the loco.
    main_->tbLokSnelheid->setValue(12);
    EXPECT_EQ(Locos->GetRequestedSpeed(loco), 12);
    main_->btnLokFunktie->click();
    // Bit 0 of the mask belongs to the function that the button switches.
    EXPECT_NE(Locos->GetLocoFunctionMask(loco) & 1, 0u);

    // No loco: "-", and moving the slider sends nothing.
    main_->UpdateLocoPanel(THoofdForm::NoSelectedLoco);
    EXPECT_EQ(main_->lblLokNaam->text(), "-");
    main_->tbLokSnelheid->setValue(3);
    // Still the 12 from above: the 3 must not reach the loco that the panel showed before.
    EXPECT_EQ(Locos->GetRequestedSpeed(loco), 12);
}

TEST_F(MainMenu, TheInfoMenuShowsTheAboutBox) {
    Item("About1")->trigger();
    // Repeats the search while events are processed, because the box need not be visible as soon
    // as trigger() returns. It is found by class name among the top-level windows.
    EXPECT_TRUE(EventuallyOnGui([] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->inherits("TAboutBox") && top->isVisible()) return true;
        }
        return false;
    }));
}

}  // namespace

namespace {

// The operator's evening: a layout opened from "Datei", a panel window, GO from the tool bar,
// the loco driven with the panel's slider, and the exit question at the end.
TEST_F(MainMenu, AnOperatingSessionFromOpeningToQuitting) {
    SignalBoxPanels->Panels[0].Name = "Bahnhof";
    SignalBoxPanels->Panels[0].CellRect = {0, 0, 9, 4};
    ASSERT_TRUE(SignalBoxPanels->SaveToFile(Path("a.stw")));
    // Emptied after saving, so that the panel opened later has to come from the file.
    SignalBoxPanels->Panels[0] = TSeinhuis{};
    const std::string layout = WriteLayout("abend.zvw", "Gleis 3");
    // The layout is asked for first and the panels second, as the two commands below run.
    dialogs_->answers = {layout, Path("a.stw")};
    Item("BaanLaden1")->trigger();
    Item("Seinhuizenladen1")->trigger();
    Item("sbSeinhuis")->trigger();
    ASSERT_EQ(main_->TrackWindows().size(), 2u);
    // Opening the layout brought the first window, a track window; the panel window was added
    // behind it.
    EXPECT_NE(qobject_cast<TfrmSeinhuis*>(main_->TrackWindows().back()), nullptr);

    Item("sbGo")->trigger();
    ASSERT_EQ(main_->GetOperatingMode(), OperatingMode::GO);
    const int loco = Locos->AddLoco("V 200", 5, STEPS_DCC28);
    main_->UpdateLocoPanel(static_cast<int16_t>(loco));
    main_->tbLokSnelheid->setFocus();
    // Each key press moves the slider by one step, so a new loco goes from 0 to 4.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(main_->tbLokSnelheid, Qt::Key_Right);
    EXPECT_EQ(Locos->GetRequestedSpeed(loco), 4);

    // Modified panels together with SaveOnExit make the exit command ask; the text must then name
    // the panel data.
    main_->MarkModified(MODIFIED_SIGNAL_BOXES);
    Options.SaveOnExit = 1;
    std::string question;
    AnswerNextBox(QMessageBox::No, &question);
    Item("Einde1")->trigger();
    EXPECT_NE(question.find("Stellwerksdaten"), std::string::npos) << question;
    // Polls, since the window may disappear only after further events. The object itself lives on
    // until TearDown.
    EXPECT_TRUE(EventuallyOnGui([&] { return !main_->isVisible(); }));
}

}  // namespace
