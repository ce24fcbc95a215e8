/*
 * Runs the uCon window against a station held in memory and checks what it asks, on which thread,
 * and what its grid, version label and switch button show. A refresh asks for the version and, if
 * that succeeds, for the booster values. This happens away from the GUI thread, so the tests with
 * the fake wait until IsAsking is false before they read a widget. Switching sends both outputs of
 * a booster, then fetches the booster list and refreshes. The last test checks that a station of
 * the uCon family gets this window.
 */
#include "interfaces/windows/UconWindow.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "interfaces/Interface.h"
#include "interfaces/StationTypes.h"
#include "interfaces/windows/StationWindows.h"
#include "support/EventuallyOnGui.h"
#include "support/TestStations.h"

namespace {

// A uCon manager for the window: it records each request with the thread it came on, and its
// lists change only when the window asks for them again.
class FakeUcon : public UconStation {
  public:
    // Zero is success, anything else a failure. These results and the boosters below are written
    // by tests without the lock, so change them only while the window is not asking.
    int versionResult = 0;
    int valuesResult = 0;
    // The second value holds output A in its high byte and output B in its low byte: 0x0102 is
    // shown as A normal and B short-circuited, 0x0001 as A off and B normal.
    std::vector<UconBooster> boosters{{5, 0x0102, 146, 15, 2}, {6, 0x0001, 98, 0, 0}};
    std::vector<int16_t> modules{9};

    int GetVersion(std::string& text) override {
        Record("version");
        text = versionResult == 0 ? "µCon V1.2" : "µCon error";
        return versionResult;
    }
    int RequestList(bool boosterList) override {
        // Record takes the mutex itself and the mutex is not recursive, so this call has to be
        // finished before the lock below is taken.
        Record(boosterList ? "booster list" : "module list");
        std::lock_guard lock(mutex_);
        // Only here does a changed booster reach the window. A request for the module list is
        // merely recorded, as Modules reads its field directly.
        if (boosterList) shown_ = boosters;
        return 0;
    }
    int RequestBoosterValues() override {
        Record("values");
        return valuesResult;
    }
    int SetBoosterOutputs(int address, bool a, bool b) override {
        Record("outputs " + std::to_string(address) + " " + std::to_string(a) + " " +
               std::to_string(b));
        return 0;
    }
    std::vector<UconBooster> Boosters() const override {
        std::lock_guard lock(mutex_);
        // A copy made under the lock, so the caller can go through it while a request on another
        // thread replaces the list.
        return shown_;
    }
    std::vector<int16_t> Modules() const override { return modules; }

    std::vector<std::string> Requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // True as well when nothing was recorded, so it means something only beside a check of
    // Requests. It covers every request since the station was built, because Clear leaves the
    // threads in place.
    bool AllOffTheGuiThread() const {
        std::lock_guard lock(mutex_);
        for (const std::thread::id id : threads_) {
            if (id == gui_) return false;
        }
        return true;
    }
    // Makes the boosters visible without a recorded request, which would otherwise turn up in the
    // expected lists.
    void ListAsItIs() {
        std::lock_guard lock(mutex_);
        shown_ = boosters;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        requests_.clear();
    }

  private:
    void Record(const std::string& request) {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        threads_.push_back(std::this_thread::get_id());
    }

    mutable std::mutex mutex_;
    std::vector<UconBooster> shown_;
    std::vector<std::string> requests_;
    std::vector<std::thread::id> threads_;
    // Taken when the station is constructed, which must therefore happen on the GUI thread.
    const std::thread::id gui_ = std::this_thread::get_id();
};

class UconWindow : public testing::Test {
  protected:
    // Fills the list after window_ has been built, so the window can show boosters on its first
    // refresh without asking for the list.
    UconWindow() { station_.ListAsItIs(); }
    QString Cell(int row, int column) const {
        // A cell without an item reads as an empty text, so tests cannot tell the two apart.
        const QTableWidgetItem* item = window_.sgBoosters->item(row, column);
        return item != nullptr ? item->text() : QString();
    }
    std::vector<QString> Row(int row) const {
        std::vector<QString> cells;
        for (int c = 0; c < Tfrm_uCon::ColumnCount; ++c)
            cells.push_back(Cell(row, c));
        return cells;
    }
    void ShowAndWait() {
        window_.show();
        // IsAsking alone could be false before the asking has begun; a filled first row shows that
        // an answer has arrived.
        ASSERT_TRUE(EventuallyOnGui([&] { return !window_.IsAsking() && Cell(1, 1) != ""; }));
    }

    FakeUcon station_;
    // Declared after the station it refers to, so it is destroyed first.
    Tfrm_uCon window_{station_};
};

TEST_F(UconWindow, ShowsTheBoostersAndModulesAskedOffTheGuiThread) {
    ShowAndWait();
    EXPECT_EQ(window_.windowTitle(), "LS Digital uCon System");
    EXPECT_EQ(window_.lblVersie->text(), QString::fromUtf8("µCon V1.2"));
    // Two boosters and one module, plus two rows: the headings and one below the modules.
    EXPECT_EQ(window_.sgBoosters->rowCount(), 2 + 1 + 2);
    EXPECT_EQ(Row(0), (std::vector<QString>{"", "Modul", "Adresse", "Status A", "Status B",
                                            "Spannung", "Strom A", "Strom B"}));
    // Currents are shown at 20 mA a unit: 15 becomes 300 mA and 2 becomes 40 mA.
    EXPECT_EQ(Row(1), (std::vector<QString>{"1", "Booster", "5", "Normal", "Kurzschluss",
                                            "17.00 V", "300 mA", "40 mA"}));
    EXPECT_EQ(Row(2), (std::vector<QString>{"2", "Booster", "6", "Aus", "Normal", "12.00 V",
                                            "0 mA", "0 mA"}));
    // The modules are numbered on after the boosters and have no states or values.
    EXPECT_EQ(Row(3), (std::vector<QString>{"3", "Railspeed", "9", "", "", "", "", ""}));
    EXPECT_EQ(station_.Requests(), (std::vector<std::string>{"version", "values"}));
    EXPECT_TRUE(station_.AllOffTheGuiThread());

    station_.Clear();
    window_.repaint();
    EXPECT_TRUE(station_.Requests().empty()) << "painting asks nothing";
}

TEST_F(UconWindow, FailedValuesShowFehlerAndAFailedVersionAsksNoValues) {
    // The version still succeeds, so the boosters keep their rows and only the measured columns
    // report the failure.
    station_.valuesResult = 258;
    ShowAndWait();
    EXPECT_EQ(Cell(1, 5), "Fehler");
    EXPECT_EQ(Cell(2, 7), "Fehler");

    station_.Clear();
    station_.versionResult = 258;
    window_.btnRefresh->click();
    // Without the wait for a request the condition could hold at once, before the click has had
    // its effect.
    ASSERT_TRUE(EventuallyOnGui([&] { return !window_.IsAsking() && !station_.Requests().empty(); }));
    // The text from GetVersion is shown even when its result is a failure.
    EXPECT_EQ(window_.lblVersie->text(), "µCon error");
    EXPECT_EQ(station_.Requests(), (std::vector<std::string>{"version"}));
}

TEST_F(UconWindow, TheSwitchButtonFollowsTheSelectedOutput) {
    ShowAndWait();
    EXPECT_EQ(window_.sgBoosters->currentRow(), 1);
    EXPECT_EQ(window_.sgBoosters->currentColumn(), Tfrm_uCon::StateAColumn);
    EXPECT_TRUE(window_.btnAanUit->isEnabled());
    EXPECT_EQ(window_.btnAanUit->text(), "Ausschalten");  // A of booster 5 is on
    window_.sgBoosters->setCurrentCell(1, Tfrm_uCon::StateBColumn);
    EXPECT_EQ(window_.btnAanUit->text(), "Einschalten");  // B is short-circuited
    // Column 5 is the voltage, which cannot be switched.
    window_.sgBoosters->setCurrentCell(1, 5);
    EXPECT_FALSE(window_.btnAanUit->isEnabled());
    window_.sgBoosters->setCurrentCell(3, Tfrm_uCon::StateAColumn);
    EXPECT_FALSE(window_.btnAanUit->isEnabled()) << "a RailSpeed module has no outputs";
}

TEST_F(UconWindow, SwitchingAnOutputKeepsTheOtherAndShowsTheNewList) {
    ShowAndWait();
    window_.sgBoosters->setCurrentCell(2, Tfrm_uCon::StateAColumn);  // booster 6: A off, B on
    station_.Clear();
    // Not visible until the window asks for the booster list again. "Normal" in row 2 therefore
    // proves that the list was fetched after the switching.
    station_.boosters[1].State = 0x0101;
    window_.btnAanUit->click();
    ASSERT_TRUE(EventuallyOnGui([&] { return !window_.IsAsking() && Cell(2, 3) == "Normal"; }));
    // A goes from 0 to 1, while B is sent again as the 1 it already had.
    EXPECT_EQ(station_.Requests(), (std::vector<std::string>{"outputs 6 1 1", "booster list",
                                                              "version", "values"}));
    EXPECT_TRUE(station_.AllOffTheGuiThread());
    EXPECT_EQ(window_.btnAanUit->text(), "Ausschalten");
}

TEST(UconStationWindow, IsTheWindowOfAUconStation) {
    StationConnection connection = TestConnection(0, "none", FAMILY_UCON, 1);
    connection.Host = "127.0.0.1";
    TInterface station(connection, CreateStationDriver);
    ASSERT_EQ(station.LastError(), 0);
    // Declared after the station, so it is destroyed before it.
    const std::unique_ptr<QWidget> window = CreateStationWindow(station, nullptr);
    ASSERT_NE(dynamic_cast<Tfrm_uCon*>(window.get()), nullptr);
    EXPECT_EQ(window->windowTitle(), "LS Digital uCon System");
    EXPECT_TRUE(station.Shutdown());
}

}  // namespace
