// A first station built and run as a newcomer does it: on the program's main window with its
// editors, a small station is drawn in the track window, its accessories, blocks, sensor bus,
// route and loco are entered in their dialogs, the layout is saved, cleared and read back, and
// in GO clicking the route's start and goal signals sets it over both turnouts curved.
//
//   row 3:  ==S3===[block 1]==W1=============S4==
//   row 5:  ==S5===============W2==[block 2]==S6==
//
// W1 and W2 form the crossover; its diagonal is not drawn, the route's turnout entries carry
// it.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "editors/Blokgegevens.h"
#include "editors/Commando.h"
#include "editors/InstallEditors.h"
#include "editors/LokEdit.h"
#include "editors/Overzicht.h"
#include "editors/SensorBusDialog.h"
#include "editors/Straat.h"
#include "editors/WisselEdit.h"
#include "interfaces/Interface.h"
#include "model/Meld.h"
#include "model/MessageTable.h"
#include "model/Rijweg.h"
#include "model/SerialPorts.h"
#include "model/TurnoutKinds.h"
#include "model/Wissel.h"
#include "operation/Lok.h"
#include "support/FakeStationDriver.h"
#include "support/SavedGlobals.h"
#include "ui/AnswerBox.h"
#include "ui/AnswerPrompt.h"
#include "ui/FileDialogs.h"
#include "ui/InterfaceLink.h"
#include "ui/Spoorelementen.h"
#include "ui/TrackWindowFixture.h"

namespace {

// The command station of slot 1 as the program connects it, with a driver that writes each
// command it is given into its journal.
class JournalledStation : public StationLink {
  public:
    explicit JournalledStation(FakeStationDriver*& driver) : driver_(driver) {}
    ~JournalledStation() override { Disconnect(); }

    std::string DisplayName() const override { return "Zentrale 1"; }
    int Family() const override { return 1; }
    int Connect() override {
        // The driver opens nothing; a slot without a device would keep the station idle.
        SerialPortMap ports;
        ports.SetDevicePath(1, "/dev/ttyUSB0");
        station_ = std::make_unique<TInterface>(ConnectionOfSlot(0, ports),
                                                FakeStationDriver::Maker(driver_));
        Interface[0] = station_.get();
        Turnouts->SetCommandStation(0, station_.get());
        return station_->LastError();
    }
    void StartUpBus() override { station_->StartUpBus(); }
    int Initialise() override { return station_->InitInterface(); }
    int RequestGo() override { return station_->RequestGo(); }
    void RequestStop() override { station_->RequestStop(); }
    void PauseAfterStop() override { station_->PauseAfterStop(); }
    void RequestEmergencyStop() override { station_->RequestEmergencyStop(); }
    void SendClock(int hours, int minutes, int rate) override {
        station_->SendClock(hours, minutes, rate);
    }
    void SetFeedbackQueryOnce(bool query) override { station_->SetSensorReportsOn(query); }
    bool HasOwnWindow() const override { return false; }
    void ShowOwnWindow() override {}
    void Disconnect() override {
        if (!station_) return;
        Interface[0] = nullptr;
        Turnouts->SetCommandStation(0, nullptr);
        station_->Shutdown();
        station_.reset();
        driver_ = nullptr;
    }

  private:
    FakeStationDriver*& driver_;
    std::unique_ptr<TInterface> station_;
};

// Answers the layout's file dialogs with one name.
class OneFileName : public FileDialogAccess {
  public:
    explicit OneFileName(std::string name) : name_(std::move(name)) {}
    std::optional<std::string> AskFileName(FileDialog, const std::string&, QWidget*) override {
        return name_;
    }

  private:
    std::string name_;
};

// Runs `steps` on the modal dialog of type Dialog once it is up.
template <class Dialog>
void WhenShown(THoofdForm& main, std::function<void(Dialog&)> steps) {
    auto* timer = new QTimer(&main);
    QObject::connect(timer, &QTimer::timeout, [&main, timer, steps] {
        auto* dialog = main.findChild<Dialog*>();
        if (dialog == nullptr || !dialog->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        steps(*dialog);
    });
    timer->start(10);
}

int TypeRow(int code) {
    for (int row = 0; row < TurnoutTypeTable::GetCount(); ++row)
        if (TurnoutTypeTable::GetRow(row).Code == code) return row;
    return -1;
}

constexpr int PlanColumns = 20;
constexpr int PlanRows = 8;
constexpr int Top = 3;
constexpr int Bottom = 5;

// Where each accessory stands, in the order they are double-clicked: records 0..5.
struct Placed {
    int column, row;
    int type;
};
// The track window's question whether to make a route its clicked ends do not have yet.
constexpr int NoRouteQuestion = 28;

const std::vector<Placed> Accessories = {
    {8, Top, TURNOUT_SIMPLE},          {9, Bottom, TURNOUT_SIMPLE},
    {3, Top, TURNOUT_BLOCK_SIGNAL},    {15, Top, TURNOUT_BLOCK_SIGNAL},
    {3, Bottom, TURNOUT_BLOCK_SIGNAL}, {15, Bottom, TURNOUT_BLOCK_SIGNAL},
};

class FirstStation : public TrackWindowTest {
  protected:
    void SetUp() override {
        TrackWindowTest::SetUp();
        InstallEditors(*main_);
        main_->SetFileDialogs(std::make_unique<OneFileName>((options_ / "Bahnhof.zvw").string()));
        Options.FileName = (options_ / "Quorailix.cfg").string();
        Options.Slots[0].StationType = 8;  // Lenz LI101
        Options.Slots[0].Port = 1;
        main_->SetStationFactory([this](int slot) -> std::unique_ptr<StationLink> {
            if (slot != 0) return nullptr;
            return std::make_unique<JournalledStation>(driver_);
        });
        UsePlan(PlanColumns, PlanRows);
        window_ = Open({PlanColumns * 32, PlanRows * 32});
        main_->sbEditClick();
        window_->SetZoom(50, 50);
        ASSERT_EQ(main_->GetOperatingMode(), OperatingMode::EDIT);
        ASSERT_TRUE(ProcessUntil([this] { return window_->Mode() == OperatingMode::EDIT; }));
    }
    void TearDown() override {
        if (main_->GetOperatingMode() == OperatingMode::GO)
            main_->SetOperatingMode(OperatingMode::EDIT);
        TrackWindowTest::TearDown();
    }

    QPoint CentreOf(int column, int row) const {
        const CellRect& visible = window_->VisibleCells();
        return {window_->OffsetX() + (column - visible.Left) * window_->CellWidth() +
                    window_->CellWidth() / 2,
                window_->OffsetY() + (row - visible.Top) * window_->CellHeight() +
                    window_->CellHeight() / 2};
    }
    void Click(int column, int row) {
        QTest::mouseClick(window_->viewport(), Qt::LeftButton, {}, CentreOf(column, row));
    }
    // The platform's double click: a click, then the second press as a double click.
    void DoubleClick(int column, int row) {
        const QPoint at = CentreOf(column, row);
        Click(column, row);
        QMouseEvent second(QEvent::MouseButtonDblClick, at, window_->viewport()->mapToGlobal(at),
                           Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window_->viewport(), &second);
    }
    void DragAlong(int row, int first, int last) {
        QWidget* viewport = window_->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, CentreOf(first, row));
        for (int column = first; column <= last; ++column) {
            const QPoint at = CentreOf(column, row);
            QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
        }
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, CentreOf(last, row));
    }
    void Pick(int tab, int column, int row) {
        frmSpoorelementen->TabControl()->setCurrentIndex(tab);
        const QRect display = frmSpoorelementen->DisplayRect();
        const QSize pitch = frmSpoorelementen->Pitch();
        QTest::mouseClick(frmSpoorelementen, Qt::LeftButton, {},
                          display.topLeft() + QPoint(column * pitch.width() + pitch.width() / 2,
                                                     row * pitch.height() + pitch.height() / 2));
    }
    QAction* Item(const char* name) const {
        return main_->findChild<QAction*>(QString::fromLatin1(name));
    }

    void DrawStation() {
        main_->sbEditTekenClick();
        Pick(0, 0, 0);  // straight track
        DragAlong(Top, 1, 16);
        DragAlong(Bottom, 1, 16);
        Pick(0, 0, 6);  // turnout
        for (int k = 0; k < 2; ++k)
            Click(Accessories[k].column, Accessories[k].row);
        Pick(1, 4, 0);  // signal
        for (int k = 2; k < 6; ++k)
            Click(Accessories[k].column, Accessories[k].row);
    }
    // Each accessory double-clicked in turn gets the next free record: its type, and its
    // record number as the address of each of its outputs.
    void EnterAccessories() {
        main_->sbEditWijsClick();
        for (int k = 0; k < 6; ++k) {
            WhenShown<TfrmWisselEdit>(*main_, [k](TfrmWisselEdit& form) {
                form.cbWisselType->setCurrentIndex(TypeRow(Accessories[k].type));
                for (int row = 0; row < form.sgWisselAdressen->rowCount(); ++row)
                    form.sgWisselAdressen->item(row, 1)->setText(QString::number(k + 1));
                form.btnOK->click();
            });
            DoubleClick(Accessories[k].column, Accessories[k].row);
        }
    }
    // Block 1 on the upper track before its turnout, block 2 on the lower one after its turnout;
    // each is occupied by the sensor of its number and ends at the next signal to the right.
    void EnterBlocks() {
        AnswerNextPrompt(QStringLiteral("1"));
        main_->sbEditBlokClick();
        DragAlong(Top, 5, 7);
        AnswerNextPrompt(QStringLiteral("2"));
        main_->sbEditBlokClick();
        DragAlong(Bottom, 11, 13);
        main_->sbEditWijsClick();
        for (const auto& [column, row, block, exitSignal] :
             std::vector<std::tuple<int, int, int, int>>{{6, Top, 1, 4}, {12, Bottom, 2, 6}}) {
            WhenShown<TfrmBlokgegevens>(*main_, [block, exitSignal](TfrmBlokgegevens& dialog) {
                EXPECT_EQ(dialog.CurrentBlock(), block - 1);
                dialog.edBezet[1]->setText(QString::number(block));
                dialog.edSSein[1]->setText(QString::number(exitSignal));
                dialog.btnOK->click();
            });
            DoubleClick(column, row);
        }
    }
    void EnterSensorBus() {
        Item("Meldunits1")->trigger();
        auto* dialog = main_->findChild<TfrmMeld*>();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->isVisible());
        dialog->bus[0].edAantalUnits->setText(QStringLiteral("1"));
        QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
        ASSERT_FALSE(dialog->isVisible());
    }
    // With the route tool, start and goal signal clicked; the question whether to make the
    // missing route is answered OK, and the editor it opens gets both turnouts curved and the
    // lower block as its path.
    void EnterRoute() {
        main_->sbEditRijwegClick();
        std::string question;
        AnswerNextBox(QMessageBox::Ok, &question);
        Click(Accessories[2].column, Accessories[2].row);
        Click(Accessories[4].column, Accessories[4].row);
        EXPECT_EQ(question, GetMessageText(NoRouteQuestion));
        auto* editor = main_->findChild<TfrmStraat*>();
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->isVisible());
        EXPECT_EQ(editor->edKnop1->text(), "3");
        EXPECT_EQ(editor->edKnop2->text(), "5");
        for (const int row : {0, 1}) {
            SetCell(*editor->vlWissels, row, 0, QString::number(row + 1));
            SetCell(*editor->vlWissels, row, 1, QStringLiteral("Gebogen"));
        }
        SetCell(*editor->vlBaanvakken, 0, 0, QStringLiteral("2"));
        QTest::mouseClick(editor->btnOK, Qt::LeftButton);
        EXPECT_FALSE(editor->isVisible());
    }
    static void SetCell(QTableWidget& list, int row, int column, const QString& text) {
        if (list.item(row, column) == nullptr) list.setItem(row, column, new QTableWidgetItem);
        list.item(row, column)->setText(text);
    }
    void EnterLoco() {
        WhenShown<TfrmLokEdit>(*main_, [](TfrmLokEdit& dialog) {
            dialog.edNaam->setText(QStringLiteral("V 100"));
            dialog.edAdres->setText(QStringLiteral("3"));
            dialog.btnOK->click();
        });
        Item("Lokomotieven1")->trigger();
    }

    TfrmSpoor* window_ = nullptr;
    FakeStationDriver* driver_ = nullptr;
    SavedValue<int> savedColumn_{PaletteSelectionColumn};
    SavedValue<int> savedRow_{PaletteSelectionRow};
};

// What the newcomer entered, to compare after reading the layout back.
struct Entered {
    std::vector<TrackCell> cells;
    std::vector<WISSELGEGEVENS> accessories;
    std::vector<std::pair<DirectionPair, DirectionPair>> blocks;
    RouteRecord route;
    SensorBus bus;
};

Entered Snapshot() {
    Entered e;
    for (int row = 0; row < PlanRows; ++row)
        for (int column = 0; column < PlanColumns; ++column)
            e.cells.push_back(TrackPlan->At(row, column));
    for (int n = 0; n < 6; ++n)
        e.accessories.push_back(Turnouts->GetRecord(n));
    for (int b = 0; b < 2; ++b)
        e.blocks.emplace_back(Blocks->GetBlock(b)->OccupancySensor,
                              Blocks->GetBlock(b)->ExitSignal);
    e.route = *Routes->GetRoute(0);
    e.bus = Sensors->GetBus(0);
    return e;
}

void ExpectSame(const Entered& read, const Entered& entered) {
    ASSERT_EQ(read.cells.size(), entered.cells.size());
    for (size_t i = 0; i < read.cells.size(); ++i) {
        const TrackCell& a = read.cells[i];
        const TrackCell& b = entered.cells[i];
        EXPECT_EQ(std::tie(a.Glyph, a.Kind, a.Element, a.Block, a.Orientation),
                  std::tie(b.Glyph, b.Kind, b.Element, b.Block, b.Orientation))
            << "cell " << i;
    }
    for (size_t n = 0; n < entered.accessories.size(); ++n) {
        EXPECT_EQ(read.accessories[n].Type, entered.accessories[n].Type) << n;
        EXPECT_EQ(read.accessories[n].Addresses, entered.accessories[n].Addresses) << n;
        EXPECT_EQ(read.accessories[n].Outputs, entered.accessories[n].Outputs) << n;
    }
    EXPECT_EQ(read.blocks, entered.blocks);
    EXPECT_EQ(read.route.Turnouts, entered.route.Turnouts);
    EXPECT_EQ(read.route.Blocks, entered.route.Blocks);
    EXPECT_EQ(std::tie(read.route.InUse, read.route.Start, read.route.Goal),
              std::tie(entered.route.InUse, entered.route.Start, entered.route.Goal));
    EXPECT_EQ(read.bus, entered.bus);
}

TEST_F(FirstStation, IsDrawnEnteredSavedReopenedAndRun) {
    DrawStation();
    for (const Placed& placed : Accessories)
        EXPECT_EQ(TrackPlan->At(placed.row, placed.column).Kind, KindTurnoutElement)
            << placed.column << "," << placed.row;
    EnterAccessories();
    for (int k = 0; k < 6; ++k) {
        const Placed& placed = Accessories[k];
        EXPECT_EQ(TrackPlan->At(placed.row, placed.column).Element, k);
        EXPECT_EQ(Turnouts->GetRecord(k).Type, placed.type) << k;
        EXPECT_EQ(Turnouts->GetRecord(k).Addresses[0], k + 1) << k;
    }
    EnterBlocks();
    EXPECT_EQ(Blocks->GetBlock(0)->OccupancySensor[1], 0);
    EXPECT_EQ(Blocks->GetBlock(0)->ExitSignal[1], 3);
    EXPECT_EQ(Blocks->GetBlock(1)->OccupancySensor[1], 1);
    EXPECT_EQ(TrackPlan->At(Bottom, 12).Block, 1);
    EnterSensorBus();
    ASSERT_NO_FATAL_FAILURE(EnterRoute());
    const RouteRecord& route = *Routes->GetRoute(0);
    EXPECT_TRUE(route.InUse);
    EXPECT_EQ((std::tuple<int, int, int>(route.Start, route.Goal, route.StartSignal)),
              std::tuple(2, 4, 2));
    EXPECT_EQ(route.Turnouts[0].Element, 0);
    EXPECT_EQ(route.Turnouts[0].Position, 1);
    EXPECT_EQ(route.Turnouts[1].Element, 1);
    EXPECT_EQ(route.Turnouts[1].Position, 1);
    EXPECT_EQ(route.Blocks[0].Block, -1) << "no start block was typed";
    EXPECT_EQ(route.Blocks[1].Block, 1);
    EnterLoco();
    EXPECT_STREQ(Locos->GetLocoName(0), "V 100");
    const Entered entered = Snapshot();

    Item("BaanBewaren1")->trigger();
    AnswerNextBox(QMessageBox::Yes);
    Item("NieuweBaan1")->trigger();
    ASSERT_EQ(Turnouts->GetRecord(0).Type, TURNOUT_NONE);
    ASSERT_EQ(Routes->GetRoute(0)->InUse, 0);
    Item("BaanLaden1")->trigger();
    ExpectSame(Snapshot(), entered);
    EXPECT_STREQ(Locos->GetLocoName(0), "V 100");

    // The new layout closed the track window.
    window_ = Open({PlanColumns * 32, PlanRows * 32});
    window_->SetZoom(50, 50);
    // The start-up connected the stations of the options it found; the newcomer's station
    // goes in through the factory when connecting by hand.
    if (main_->sbConnectServer->isChecked()) main_->sbConnectServer->trigger();
    ASSERT_FALSE(main_->StationsConnected());
    main_->sbConnectServer->trigger();
    ASSERT_TRUE(main_->StationsConnected());
    main_->sbGo->trigger();
    ASSERT_EQ(main_->GetOperatingMode(), OperatingMode::GO);
    ASSERT_NE(driver_, nullptr);
    ASSERT_TRUE(ProcessUntil([this] { return window_->Mode() == OperatingMode::GO; }));
    Click(Accessories[2].column, Accessories[2].row);
    Click(Accessories[4].column, Accessories[4].row);
    EXPECT_TRUE(ProcessUntil([] { return Routes->GetRoute(0)->State == ROUTE_LOCKED; }));
    EXPECT_TRUE(ProcessUntil([] {
        return Turnouts->GetRecord(0).InPosition == 1 && Turnouts->GetRecord(1).InPosition == 1;
    }));
    // The line the station records for accessory n in position p: the address and output of
    // that position in the accessory's address grid.
    const auto sent = [](int n, int position) {
        const WISSELGEGEVENS& record = Turnouts->GetRecord(n);
        return "accessory " + std::to_string(record.Addresses[position]) + " " +
               std::to_string(record.Outputs[position]);
    };
    const auto recordedAt = [this](const std::string& line) {
        const std::vector<std::string> journal = driver_->Journal();
        return std::ranges::find(journal, line) - journal.begin();
    };
    const std::string firstDiverging = sent(0, Routes->GetRoute(0)->Turnouts[0].Position);
    const std::string secondDiverging = sent(1, Routes->GetRoute(0)->Turnouts[1].Position);
    const std::string proceed = sent(2, AspectHp1);
    EXPECT_TRUE(firstDiverging.starts_with("accessory 1 "));
    EXPECT_TRUE(secondDiverging.starts_with("accessory 2 "));
    EXPECT_TRUE(proceed.starts_with("accessory 3 "));
    // Both turnouts and then the start signal reach the station through its thread.
    EXPECT_TRUE(ProcessUntil([&] { return recordedAt(proceed) < std::ssize(driver_->Journal()); }))
        << testing::PrintToString(driver_->Journal());
    EXPECT_LT(recordedAt(firstDiverging), recordedAt(proceed));
    EXPECT_LT(recordedAt(secondDiverging), recordedAt(proceed));

    // The overview's route list shows the route between its signals.
    Item("Overzichten")->trigger();
    auto* overview = main_->findChild<TfrmOverzicht*>();
    ASSERT_NE(overview, nullptr);
    ASSERT_TRUE(overview->isVisible());
    overview->cbItemKeuze->setCurrentIndex(static_cast<int>(OverviewList::Routes));
    ASSERT_FALSE(overview->PageTexts().isEmpty());
    EXPECT_EQ(overview->PageTexts().first(), QStringLiteral("  1: S:3 -> S:5"));

    // The occupancy sensor typed into the command window occupies the first block.
    main_->HandleHotKey(Qt::Key_C, Qt::AltModifier);
    auto* command = main_->findChild<TfrmCommando*>();
    ASSERT_NE(command, nullptr);
    command->edCmd->setText(QStringLiteral("M 1 1"));
    QTest::keyClick(command->edCmd, Qt::Key_Return);
    EXPECT_TRUE(ProcessUntil([] { return Blocks->IsOccupied(0); }));
}

}  // namespace
