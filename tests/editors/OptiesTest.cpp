/*
 * Tests the options dialog from its widgets through to the global options, the train categories
 * and the configuration file. The dialog edits a copy of the options; OK checks the fields and
 * hands the copy to the `apply` seam, which here assigns it to the global, while Abbruch drops it.
 * Slot, file and font dialogs are also seams, so a test decides their answers and counts their
 * calls. Options must be set before Open() or before the next show(), because that is when the
 * dialog loads them.
 */
#include "editors/Opties.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <map>
#include <string>
#include <vector>

#include "interfaces/StationTypes.h"
#include "model/SerialPorts.h"
#include "model/TrainCategories.h"
#include "support/RecordingMainWindow.h"
#include "support/SavedGlobals.h"
#include "support/ScratchFolder.h"

namespace {

constexpr int LenzLi101 = 8;  // a serial product with settings

// The real dialog on the options, with the slot, file and font dialogs answered by the test
// and the main window's part done as the main window does it.
class OptionsDialog : public testing::Test {
  protected:
    // Starts from default values rather than those of an earlier test. The file name points into
    // the scratch folder, so OK writes its configuration there.
    OptionsDialog() {
        Options = OPTIES();
        Options.FileName = (folder_ / "Quorailix.cfg").string();
        TrainCategories = TrainCategoryList();
    }

    TfrmOpties::Seams Seams() {
        TfrmOpties::Seams seams;
        // The dialog does not assign the global options itself. Each call is noted with its flag,
        // so an empty list means that nothing was applied.
        seams.apply = [this](const OPTIES& edited, bool stationsChanged) {
            applied_.push_back(stationsChanged);
            Options = edited;
        };
        // Stands for the settings dialog of a slot. Returning false means cancelled; otherwise the
        // port becomes 5, a value the tests can recognise later.
        seams.editSlot = [this](StationSlot& slot) {
            ++slotDialogs_;
            if (!confirmSlot_) return false;
            slot.Port = 5;
            return true;
        };
        seams.chooseFile = [this](int filter) -> std::optional<std::string> {
            filters_.push_back(filter);
            return chosenFile_;
        };
        // Changes only name and size and keeps the rest of the font it was given.
        seams.chooseFont = [](const TMyFont& current) -> std::optional<TMyFont> {
            TMyFont font = current;
            font.Name = "DejaVu Sans";
            font.Size = 14;
            return font;
        };
        seams.layoutFile = [] { return std::string("/anlagen/Haupt.zvw"); };
        return seams;
    }

    // Looks a control up by its object name. A missing one is reported with that name, and the
    // caller gets null.
    template <class T>
    T* Find(const char* name) {
        T* widget = dialog_->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Accepts line edits as well as editable lists, so the test tables can name either kind of
    // field.
    void Type(const char* field, const QString& text) {
        if (auto* edit = dialog_->findChild<QLineEdit*>(QString::fromLatin1(field))) {
            edit->setText(text);
        } else {
            Find<QComboBox>(field)->setEditText(text);
        }
    }
    void Choose(int slot, const char* product) {
        QComboBox* list = dialog_->cbSysteem[static_cast<size_t>(slot)];
        const int item = list->findText(QString::fromUtf8(product));
        ASSERT_GE(item, 0) << product;
        list->setCurrentIndex(item);
        // Qt sends activated() only for a choice by the user, not for setCurrentIndex(), so it is
        // emitted by hand to make the dialog react to the new product.
        emit list->activated(item);
    }
    void Ok() { QTest::mouseClick(dialog_->btnEinde, Qt::LeftButton); }
    void Open() {
        dialog_ = std::make_unique<TfrmOpties>(Seams(), ports_);
        dialog_->show();
    }

    SavedValue<OPTIES> savedOptions_{Options};
    SavedValue<TrainCategoryList> savedCategories_{TrainCategories};
    ScratchFolder folder_{"options"};
    RecordingMainWindow main_;
    SerialPortMap ports_;
    std::vector<bool> applied_;
    int slotDialogs_ = 0;
    bool confirmSlot_ = true;
    std::vector<int> filters_;
    std::optional<std::string> chosenFile_;
    // Declared last so that it is destroyed first; its seams use the members above.
    std::unique_ptr<TfrmOpties> dialog_;
};

TEST_F(OptionsDialog, ShowsFivePagesAndEveryProductInTableOrder) {
    Open();
    EXPECT_EQ(dialog_->windowTitle(), "Einstellungen");
    EXPECT_EQ(dialog_->size(), QSize(489, 645));
    const QStringList pages = {"Allgemein", "Zentralen", "Verarbeitung", "Gestaltung",
                               "Zuggattungen"};
    ASSERT_EQ(dialog_->pcOpties->count(), pages.size());
    for (int page = 0; page < pages.size(); ++page)
        EXPECT_EQ(dialog_->pcOpties->tabText(page), pages[page]);
    for (QComboBox* list : dialog_->cbSysteem) {
        ASSERT_EQ(list->count(), StationTypeTable::RowCount);
        // The list index doubles as the row of the product table, so the order matters as well as
        // the names.
        for (int row = 0; row < StationTypeTable::RowCount; ++row)
            EXPECT_EQ(list->itemText(row), QString::fromUtf8(StationTypes.Row(row).Name));
        EXPECT_EQ(list->currentText(), "keine");
    }
    EXPECT_EQ(dialog_->lblSysteem[0]->text(), "-");
    // The loco file follows the layout's name while it has none.
    EXPECT_EQ(dialog_->Model().Edited().StartupFiles[LocoFile], "/anlagen/Haupt.lok");
    const int background = dialog_->colbWslNrAchtergrond->findText("Tischhintergrund");
    ASSERT_GE(background, 0);
    EXPECT_EQ(dialog_->colbWslNrAchtergrond->itemData(background).toUInt(), 0xC0DCC1U);
    EXPECT_EQ(dialog_->cbSymboolGrootte->count(), PanelStyleCount);
    EXPECT_EQ(dialog_->cbSymboolGrootte->itemText(7), "Siemens CFL");
}

// Port 3 has a device path in the port map and shows it; port 4 has none and falls back on the
// general port text. A network product shows its address, and a slot without a product a dash.
TEST_F(OptionsDialog, SlotLabelsShowTheDeviceOfThePortFileOrTheAddress) {
    ASSERT_TRUE(ports_.SetDevicePath(3, "/dev/ttyUSB0"));
    for (const auto& [slot, port] : {std::pair{0, 3}, {1, 4}}) {
        Options.Slots[slot].StationType = LenzLi101;
        Options.Slots[slot].Port = static_cast<int16_t>(port);
    }
    Options.Slots[2].StationType = 21;  // Z21
    Options.Slots[2].IpAddress = "192.168.0.111";
    Open();
    EXPECT_EQ(dialog_->lblSysteem[0]->text(), "/dev/ttyUSB0");
    EXPECT_EQ(dialog_->lblSysteem[1]->text(), QString::fromStdString(OPTIES::PortText(4)));
    EXPECT_EQ(dialog_->lblSysteem[2]->text(), "192.168.0.111");
    EXPECT_EQ(dialog_->lblSysteem[3]->text(), "-");
}

// Every list and check box moved off its value and every text typed: OK puts all of it into
// the options and the file, and the next showing shows all of it again.
TEST_F(OptionsDialog, EveryControlChangedReachesTheOptionsTheFileAndTheNextShowing) {
    Open();
    std::map<QString, bool> checks;
    for (QCheckBox* box : dialog_->findChildren<QCheckBox*>()) {
        // The web interface box is ticked separately below, together with its port.
        if (box == dialog_->cbRelatief || box == dialog_->cbWebIf) continue;
        box->setChecked(!box->isChecked());
        checks[box->objectName()] = box->isChecked();
    }
    std::map<QString, int> items;
    for (QComboBox* list : dialog_->findChildren<QComboBox*>()) {
        // Editable lists get a typed text further down, and the product lists need Choose()
        // because a change there also opens the slot dialog.
        if (list->isEditable() || list->objectName().startsWith("cbSysteem")) continue;
        // Moves to the next entry and wraps from the last one to the first, so the index stays
        // valid and differs wherever a list has more than one entry.
        list->setCurrentIndex((list->currentIndex() + 1) % list->count());
        items[list->objectName()] = list->currentIndex();
    }
    Find<QRadioButton>("rbWaagerecht")->setChecked(true);
    Choose(1, "Lenz LI101");
    for (const auto& [field, text] : std::vector<std::pair<const char*, QString>>{
             {"edBestandZvw", "a.zvw"}, {"edBestandStw", "a.stw"}, {"edBestandPrg", "a.prg"},
             {"edBestandDrg", "a.drg"}, {"edBestandZug", "a.zug"}, {"edMeldTijd", "500"},
             {"edServernaam", "stellwerk"}, {"edTCPPort", "10090"}, {"edSecPerMinuut", "30"},
             {"edVertrekpause", "12"}, {"edKansKeren", "20"}, {"cbSchaal", "160"},
             {"edS88Filter", "2500"}})
        Type(field, text);
    dialog_->cbWebIf->setChecked(true);
    Type("edWebIfPort", "8081");
    // Table row 2 is category 3, since the rows count from 0 and the categories from 1. Column 1
    // is the name, column 2 the passenger mark.
    dialog_->sgZuggattung->item(2, 1)->setText("Eilzug");
    dialog_->sgZuggattung->item(2, 2)->setText("ja");
    QTest::mouseClick(dialog_->btnTrnNrFontDlg, Qt::LeftButton);

    Ok();
    ASSERT_FALSE(dialog_->isVisible());
    EXPECT_TRUE(main_.boxes.empty());
    // One entry in the list also proves that OK applied the options exactly once.
    EXPECT_EQ(applied_, std::vector<bool>{true});  // slot 2 differs
    EXPECT_EQ(Options, dialog_->Model().Edited());
    EXPECT_EQ(Options.Slots[1].StationType, LenzLi101);
    EXPECT_EQ(Options.Slots[1].Port, 5);
    EXPECT_EQ(Options.SensorPollMs, 500);
    EXPECT_EQ(Options.ServerName, "stellwerk");
    EXPECT_EQ(Options.NetworkTcpPort, 10090);
    EXPECT_EQ(Options.WebInterfacePort, 8081);
    EXPECT_EQ(Options.SecondsPerModelMinute, 30);
    EXPECT_EQ(Options.DeparturePause, 12);
    EXPECT_EQ(Options.ReversingProbability, 20);
    EXPECT_EQ(Options.Scale, 160);
    // The field takes milliseconds and the option stores steps of 100: 2500 / 100 = 25.
    EXPECT_EQ(Options.SensorDebounce, 25);
    EXPECT_EQ(Options.LocoSelectionLayout, 1);
    EXPECT_EQ(Options.StartupFiles[TrainFile], "a.zug");
    EXPECT_EQ(Options.DefaultAppearance.TrainNumberFont.Name, "DejaVu Sans");
    // The font seam does not touch the escapement, so the 900 of the rotated font comes from the
    // dialog's side.
    EXPECT_EQ(Options.DefaultAppearance.RotatedTrainNumberFont.Escapement, 900);
    EXPECT_EQ(TrainCategories.GetName(3), "Eilzug");
    EXPECT_TRUE(TrainCategories.IsPassengerCategory(3));

    OPTIES written = Options;
    written.StartupFiles[LocoFile].clear();  // the layout file carries the loco file's name
    const TrainCategoryList categories = TrainCategories;
    // Both globals go back to their defaults first, so that the comparisons below can only succeed
    // with what was read from the file.
    Options = OPTIES();
    TrainCategories = TrainCategoryList();
    ASSERT_TRUE(Options.ReadFile(written.FileName));
    EXPECT_EQ(Options, written);
    EXPECT_EQ(TrainCategories, categories);

    // The same dialog is shown again. It has to reload its controls from the options, which by now
    // come from the file.
    dialog_->show();
    for (const auto& [name, checked] : checks)
        EXPECT_EQ(Find<QCheckBox>(name.toLatin1().constData())->isChecked(), checked) << name.toStdString();
    for (const auto& [name, item] : items)
        EXPECT_EQ(Find<QComboBox>(name.toLatin1().constData())->currentIndex(), item) << name.toStdString();
}

// Both kinds of sub-dialog have already changed the edited copy, as port 5 shows. Cancelling must
// leave the options as they were, call no `apply` and write no file.
TEST_F(OptionsDialog, AbbruchAfterASlotDialogAndAFontChangeKeepsTheOptions) {
    Options.Slots[0].StationType = LenzLi101;
    const OPTIES before = Options;
    Open();
    QTest::mouseClick(dialog_->BtnSysteem[0], Qt::LeftButton);
    QTest::mouseClick(dialog_->btnWslNrFontDlg, Qt::LeftButton);
    QTest::mouseClick(dialog_->btnTrnNrFontDlg, Qt::LeftButton);
    EXPECT_EQ(slotDialogs_, 1);
    EXPECT_EQ(dialog_->Model().Edited().Slots[0].Port, 5);

    QTest::mouseClick(dialog_->btnAbbruch, Qt::LeftButton);
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_EQ(Options, before);
    EXPECT_TRUE(applied_.empty());
    EXPECT_FALSE(std::filesystem::exists(Options.FileName));
}

// A product chosen in slot 1, from a client that also serves.
struct ClientModeRow {
    const char* name;
    const char* product;
    bool client;
    bool server;
    bool slotDialog;
    const char* label;
};

class ClientMode : public OptionsDialog, public testing::WithParamInterface<ClientModeRow> {};

// Starts with both network roles on. Only the network product keeps the client role, and it ends
// the server role; other products end the client role and leave the server role alone.
TEST_P(ClientMode, FollowsTheProductOfSlotOne) {
    const ClientModeRow& row = GetParam();
    Options.NetworkClient = 1;
    Options.NetworkServerRole = 1;
    Options.Slots[0].StationType = LenzLi101;
    Open();
    Choose(0, row.product);
    const OPTIES& edited = dialog_->Model().Edited();
    EXPECT_EQ(edited.NetworkClient != 0, row.client);
    EXPECT_EQ(edited.NetworkServerRole != 0, row.server);
    EXPECT_EQ(Find<QCheckBox>("cbNetwerkServer")->isChecked(), row.server);
    EXPECT_EQ(slotDialogs_, row.slotDialog ? 1 : 0);
    EXPECT_EQ(dialog_->lblSysteem[0]->text(), row.label);
    // A client leaves the further slots to the server it connects to, so they are disabled along
    // with the option cbProgUitv, while the server name becomes editable.
    for (int slot = 1; slot < StationSlotCount; ++slot)
        EXPECT_EQ(dialog_->cbSysteem[static_cast<size_t>(slot)]->isEnabled(), !row.client);
    EXPECT_EQ(Find<QLineEdit>("edServernaam")->isEnabled(), row.client);
    EXPECT_EQ(Find<QCheckBox>("cbProgUitv")->isEnabled(), !row.client);
}

// The serial product opens the slot dialog, whose answer of port 5 appears as "COM 5". The network
// product and "keine" open none and show a dash.
INSTANTIATE_TEST_SUITE_P(
    Products, ClientMode,
    testing::Values(ClientModeRow{"Keine", "keine", false, true, false, "-"},
                    ClientModeRow{"Network", "- PC Netzwerk -", true, false, false, "-"},
                    ClientModeRow{"Serial", "Intellibox I Extended", false, true, true, "COM 5"}),
    [](const auto& info) { return std::string(info.param.name); });

// A text that OK refuses: the message names the field, its page comes forward and nothing
// is stored.
struct RangeRow {
    const char* name;
    const char* field;
    QString text;
    const char* message;
};

class RangeRefusal : public OptionsDialog, public testing::WithParamInterface<RangeRow> {};

TEST_P(RangeRefusal, LeavesTheOptionsAlone) {
    const RangeRow& row = GetParam();
    const OPTIES before = Options;
    Open();
    // The web port is switched on with a valid value, so the row for that port has a live field to
    // spoil and the other rows fail on their own field alone.
    dialog_->cbWebIf->setChecked(true);
    Type("edWebIfPort", "80");
    // Category names are table cells rather than fields of their own, so this row empties the name
    // of the first category.
    if (std::string_view(row.field) == "sgZuggattung") {
        dialog_->sgZuggattung->item(0, 1)->setText(row.text);
    } else {
        Type(row.field, row.text);
    }
    // Starting from the first page shows that OK itself brings the page with the refused field to
    // the front.
    dialog_->pcOpties->setCurrentIndex(0);
    Ok();
    EXPECT_TRUE(dialog_->isVisible());
    ASSERT_EQ(main_.boxes.size(), 1U);
    EXPECT_EQ(main_.boxes[0].text, row.message);
    QWidget* field = Find<QWidget>(row.field);
    EXPECT_TRUE(dialog_->pcOpties->currentWidget()->isAncestorOf(field));
    EXPECT_EQ(Options, before);
    EXPECT_TRUE(applied_.empty());
}

// Most numbers lie one past a limit, such as 19 against 20 or 65536 against 65535. For the
// debounce time, 150 is within the range but no multiple of 100, while 25100 is a multiple but too
// high. The server name has 80 characters against a limit of 79.
INSTANTIATE_TEST_SUITE_P(
    Fields, RangeRefusal,
    testing::Values(
        RangeRow{"PollTooShort", "edMeldTijd", "19", "Melder abfragen (ms): 20 bis 10000"},
        RangeRow{"PollNoNumber", "edMeldTijd", "abc", "Melder abfragen (ms): 20 bis 10000"},
        RangeRow{"NoSeconds", "edSecPerMinuut", "0", "Sek. pro Minute: 1 bis 3600"},
        RangeRow{"LongPause", "edVertrekpause", "3601", "Basis Abfahrtspause (Sek): 0 bis 3600"},
        RangeRow{"Chance", "edKansKeren", "101", "Wahrscheinlichkeit für Wenden (%): 0 bis 100"},
        RangeRow{"ScaleZero", "cbSchaal", "0", "Baugrösse: 1 bis 1000"},
        RangeRow{"TcpPort", "edTCPPort", "65536", "PC Netzwerk Port: 1 bis 65535"},
        RangeRow{"WebPort", "edWebIfPort", "0", "Webinterface Port: 1 bis 65535"},
        RangeRow{"DebounceStep", "edS88Filter", "150",
                 "Rückmelder Entprellungszeit (ms): 0 bis 25000 in Schritten von 100"},
        RangeRow{"DebounceHigh", "edS88Filter", "25100",
                 "Rückmelder Entprellungszeit (ms): 0 bis 25000 in Schritten von 100"},
        RangeRow{"ServerName", "edServernaam", QString(80, 'x'),
                 "Server IP-adresse: höchstens 79 Zeichen"},
        RangeRow{"Category", "sgZuggattung", "", "Namen der Zuggattungen: 1 bis 255 Zeichen"}),
    [](const auto& info) { return std::string(info.param.name); });

// The debounce time of 1000 ms is stored as 1000 / 100 = 10. The passenger mark is compared with
// case, so "Ja" in the first row does not count and "ja" in the second does.
TEST_F(OptionsDialog, StoresDebounceInTenthsAndOnlyAnExactJaAsPassengerTrain) {
    Open();
    Type("edS88Filter", "1000");
    Type("edKansKeren", "");
    dialog_->sgZuggattung->item(0, 2)->setText("Ja");
    dialog_->sgZuggattung->item(1, 2)->setText("ja");
    Ok();
    EXPECT_EQ(Options.SensorDebounce, 10);
    EXPECT_EQ(Options.ReversingProbability, 50);  // empty: the default
    EXPECT_FALSE(TrainCategories.IsPassengerCategory(1));
    EXPECT_TRUE(TrainCategories.IsPassengerCategory(2));
}

// A port in the options ticks the box on loading, and switching it off and on keeps 8080. Only
// with port 0, where the box loads unticked, does ticking it fill in 80.
TEST_F(OptionsDialog, TickingTheWebInterfaceFillsOnlyAMissingPort) {
    Options.WebInterfacePort = 8080;
    Open();
    dialog_->pcOpties->setCurrentIndex(1);  // "Zentralen"
    dialog_->cbSRCPServer->click();
    EXPECT_EQ(dialog_->edWebIfPort->text(), "8080");
    dialog_->cbWebIf->click();  // off
    dialog_->cbWebIf->click();  // on again: the port stays
    EXPECT_EQ(dialog_->edWebIfPort->text(), "8080");
    Ok();
    EXPECT_EQ(Options.WebInterfacePort, 8080);
    EXPECT_EQ(Options.SrcpServer, 1);

    Options.WebInterfacePort = 0;
    // Showing the dialog again reloads the changed options, so the second case needs no new
    // dialog.
    dialog_->show();
    dialog_->pcOpties->setCurrentIndex(1);
    EXPECT_FALSE(dialog_->cbWebIf->isChecked());
    dialog_->cbWebIf->click();
    EXPECT_EQ(dialog_->edWebIfPort->text(), "80");
}

// Goes through every panel style, so the box must be disabled again after style 4 as well as
// enabled on it.
TEST_F(OptionsDialog, TheSbbSignalsGoWithTheDominoStyleOnly) {
    Open();
    for (int style = 0; style < PanelStyleCount; ++style) {
        dialog_->cbSymboolGrootte->setCurrentIndex(style);
        EXPECT_EQ(dialog_->cbSBBSeinen->isEnabled(), style == 4) << style;
    }
}

TEST_F(OptionsDialog, AFileButtonStartsOnItsKindAndGivesARelativePathWhenAsked) {
    // The test makes this folder the current one, because the relative path is taken from there.
    const ScratchFolder current{"options-current", ScratchFolder::Enter::Yes};
    chosenFile_ = (current / "plans" / "Haupt.stw").string();
    Open();
    QTest::mouseClick(Find<QPushButton>("btnSelectFileSeinhuis"), Qt::LeftButton);
    EXPECT_EQ(Find<QLineEdit>("edBestandStw")->text().toStdString(), *chosenFile_);
    // The box affects only files chosen after it is ticked; the path picked before stays absolute.
    dialog_->cbRelatief->setChecked(true);
    QTest::mouseClick(Find<QPushButton>("btnSelectFileTrein"), Qt::LeftButton);
    EXPECT_EQ(Find<QLineEdit>("edBestandZug")->text(), "plans/Haupt.stw");
    // The filter numbers start at 1, which is why the lookup below subtracts one: filter 6 is list
    // entry 5, the train file.
    EXPECT_EQ(filters_, (std::vector<int>{3, 6}));
    EXPECT_EQ(TfrmOpties::FileFilters.value(filters_[1] - 1), "*.zug (*.zug)");
}

// An unknown name gives 0, the same as "keine", so a caller cannot tell the two apart by the
// number.
TEST(OptionsModel, FindsAProductByNameFromTheEndAndNoneAsKeine) {
    EXPECT_EQ(OptiesModel::TypeIdOfName("TAMS Redbox"), 25);
    EXPECT_EQ(OptiesModel::TypeIdOfName("- PC Netzwerk -"), 7);
    EXPECT_EQ(OptiesModel::TypeIdOfName("Unbekannt"), 0);
    EXPECT_EQ(OptiesModel::TypeIdOfName("keine"), 0);
}

}  // namespace
