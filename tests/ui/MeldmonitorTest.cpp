/*
 * Tests the sensor monitor as part of a whole main window: where its pictures lie, what clicks,
 * scrolling and check boxes do, and how it follows changes reported by sensors. The fixture opens
 * it through the tool button, and the tests draw it into images or send it mouse and key events.
 * Sensors is a global shared with the window; a change made there reaches the monitor as a
 * notification, so tests wait for it with EventuallyOnGui. Buses have to be set before opening,
 * because the scroll range is checked on a monitor opened after them.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "model/Baan.h"
#include "model/Meld.h"
#include "model/Opties.h"
#include "model/WindowLayout.h"
#include "platform/BinaryFile.h"
#include "support/EventuallyOnGui.h"
#include "support/RecordingNetworkClient.h"
#include "support/ScratchFolder.h"
#include "ui/Hoofdwin.h"
#include "ui/Meldmonitor.h"
#include "ui/SensorMonitorSink.h"

namespace {

// Four rows of sixteen pictures are visible at a time, and sensor indexes count from 0 while the
// numbers shown count from 1.
constexpr int Rows = SensorMonitorGeometry::Rows;
constexpr int Columns = SensorMonitorGeometry::Columns;

// The monitor of a whole main window, opened as the tool button opens it.
class SensorMonitor : public testing::Test {
  protected:
    void SetUp() override {
        Options = OPTIES();
        main_ = std::make_unique<THoofdForm>(nullptr, (folder_ / "Quorailix.cfg").string(),
                                             std::vector<std::string>{"-V"});
        main_->show();
    }
    void TearDown() override {
        main_.reset();
        Options = OPTIES();
    }

    // The button is a toggle: triggered while the monitor is open, it closes it and the result is
    // null.
    TfrmMeldmonitor* Open() {
        main_->sbMeldmonitor->trigger();
        return main_->SensorMonitor().Window();
    }
    // One bus of `bytes` sensor bytes from byte `first`, before the monitor opens.
    static void SetBus(int b, int first, int bytes) {
        SensorBus bus;
        bus.Source = 0;
        bus.FirstByte = static_cast<int16_t>(first);
        bus.ByteCount = static_cast<int16_t>(bytes);
        ASSERT_TRUE(Sensors->SetBus(b, bus));
    }
    // The monitor as drawn at a device pixel ratio.
    static QImage Drawn(TfrmMeldmonitor& monitor, double ratio = 1.0) {
        // The image has device pixels, so the window size is multiplied by the ratio; setting the
        // ratio on the image makes render() scale to fill it.
        QImage image(monitor.size() * ratio, QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        monitor.render(&image);
        return image;
    }
    // The rows of pictures with their numbers, without the row labels.
    static QImage Cells(const QImage& drawn, const TfrmMeldmonitor& monitor, int firstRow,
                        int rows) {
        const SensorMonitorGeometry& g = monitor.Geometry();
        const QRect first = g.Cell(firstRow, 0);
        const QRect last = g.Cell(firstRow + rows - 1, Columns - 1);
        // The rectangle spanning the first and the last cell takes in the cells between them.
        return drawn.copy(first.united(last));
    }
    static QImage Area(const QImage& drawn, const TfrmMeldmonitor& monitor) {
        return drawn.copy(monitor.Geometry().area);
    }
    static QString Field(const TfrmMeldmonitor& monitor) { return monitor.edNummer->text(); }

    ScratchFolder folder_{"meldmonitor"};
    // Declared before main_ and so destroyed after it, because the facade is given its address.
    RecordingNetworkClient client_;
    std::unique_ptr<THoofdForm> main_;
};

// The left edges, in device pixels, of the runs of exactly this colour along one line.
std::vector<int> RunStarts(const QImage& image, int y, const QColor& colour) {
    std::vector<int> starts;
    bool inside = false;
    for (int x = 0; x < image.width(); ++x) {
        const bool match = image.pixelColor(x, y) == colour;
        // A run starts where a match follows a mismatch: matches at x = 3, 4, 5 and 9 give 3 and
        // 9.
        if (match && !inside) starts.push_back(x);
        inside = match;
    }
    return starts;
}

class SensorMonitorAtRatio : public SensorMonitor, public testing::WithParamInterface<double> {};

}  // namespace

// Sensors 8, 9 and 17 set by hand (blue), every other one free (green).
TEST_P(SensorMonitorAtRatio, PicturesLieWhereTheirClicksToggleThem) {
    const double ratio = GetParam();
    TfrmMeldmonitor* monitor = Open();
    ASSERT_NE(monitor, nullptr);
    // Indexes 7, 8 and 16 are the sensors numbered 8, 9 and 17.
    for (int s : {7, 8, 16})
        Sensors->SetManualState(s, true);
    const QImage drawn = Drawn(*monitor, ratio);
    const QColor blue = SensorStateColour(3);
    const SensorMonitorGeometry& g = monitor->Geometry();
    // The middle of a row's pictures, turned from logical into device pixels to fit the drawn
    // image.
    const auto line = [&](int row) {
        return static_cast<int>(g.Picture(row, 0).center().y() * ratio);
    };

    // Row 0: sensors 8 and 9, the second one 55 pixels on across the gap after 8 sensors.
    const std::vector<int> row0 = RunStarts(drawn, line(0), blue);
    ASSERT_EQ(row0.size(), 2u);
    // Neighbours are 30 pixels apart, and the gap after eight adds 25. The distance is measured in
    // device pixels, 82.5 at a ratio of 1.5, and divided back to 55.
    EXPECT_NEAR((row0[1] - row0[0]) / ratio, 55.0, 1.0);
    // Row 1: sensor 17 alone, in the first column, left of everything else in its row.
    const std::vector<int> row1 = RunStarts(drawn, line(1), blue);
    ASSERT_EQ(row1.size(), 1u);
    const std::vector<int> free1 = RunStarts(drawn, line(1), SensorStateColour(0));
    ASSERT_FALSE(free1.empty());
    EXPECT_LT(row1[0], free1.front());
    // Sensor 17 is in column 0 and sensor 8 in column 7 of the row above, seven steps of 30
    // further right.
    EXPECT_NEAR(row1[0] / ratio, row0[0] / ratio - 7 * 30, 1.0);

    // A click where sensor 9 was drawn, in logical pixels, frees exactly that one.
    const QPoint nine(static_cast<int>((row0[1] + 5) / ratio), line(0) / ratio);
    QTest::mouseClick(monitor, Qt::LeftButton, {}, nine);
    EXPECT_FALSE(Sensors->IsManual(8));
    EXPECT_TRUE(Sensors->IsManual(7));
    EXPECT_TRUE(Sensors->IsManual(16));
    const QPoint seventeen(static_cast<int>((row1[0] + 5) / ratio), line(1) / ratio);
    // The right button toggles just like the left one.
    QTest::mouseClick(monitor, Qt::RightButton, {}, seventeen);
    EXPECT_FALSE(Sensors->IsManual(16));
    EXPECT_TRUE(Sensors->IsManual(7));
}

INSTANTIATE_TEST_SUITE_P(Dpi, SensorMonitorAtRatio, testing::Values(1.0, 1.5),
                         [](const testing::TestParamInfo<double>& info) {
                             // Test names may hold only letters, digits and underscores, so 1.5
                             // cannot be used as it is. The names give the resolution instead: 96
                             // times 1.5 is 144.
                             return info.param == 1.0 ? std::string("At96") : "At144";
                         });

TEST_F(SensorMonitor, EachOfTheSixtyFourPicturesTogglesItsSensorThroughTheFacade) {
    SetBus(0, 0, 20);  // 10 rows
    Options.NetworkClient = 1;
    // As a network client, the program sends a toggle to the server instead of carrying it out,
    // and the recorder keeps each message.
    main_->Facade().SetNetworkClient(&client_);
    TfrmMeldmonitor* monitor = Open();
    ASSERT_NE(monitor, nullptr);
    // Scrolled by two rows, the first picture stands for index 32 and the last, row 3 and column
    // 15, for 5 * 16 + 15 = 95.
    monitor->scrbMelders->setValue(2);
    ASSERT_EQ(monitor->ScrollPosition(), 2);

    std::vector<std::string> expected;
    const SensorMonitorGeometry& g = monitor->Geometry();
    for (int row = 0; row < Rows; ++row) {
        for (int column = 0; column < Columns; ++column) {
            QTest::mouseClick(monitor, Qt::LeftButton, {}, g.Picture(row, column).center());
            expected.push_back("SensorState " + std::to_string((2 + row) * 16 + column) + " 1");
        }
    }
    // Beside the pictures: the gap after 8 sensors, the row labels, the number field.
    for (const QPoint miss : {QPoint(g.Picture(0, 7).right() + 10, g.Picture(0, 7).center().y()),
                              QPoint(g.area.left() + 5, g.Picture(1, 0).center().y()),
                              QPoint(g.Picture(0, 0).center().x(), g.area.top() - 20)}) {
        // These clicks add nothing to `expected`, so a message sent for one of them would make the
        // lists differ.
        QTest::mouseClick(monitor, Qt::LeftButton, {}, miss);
    }
    EXPECT_EQ(client_.sent, expected);
    // A client changes nothing here; its server's sensors come back as notifications.
    EXPECT_FALSE(Sensors->IsManual(2 * 16));
}

TEST_F(SensorMonitor, TheScrollRangeCoversTheRowsOfEveryConfiguredBus) {
    struct Case {
        const char* name;
        std::vector<std::array<int, 3>> buses;  // bus, first byte, byte count
        int last;
    };
    // A row shows two bytes, and four rows fit without scrolling. Bus 2 ends at byte 33, which
    // needs 17 rows, so the last position is 13; bytes 10 to 13 end at 14, 7 rows, and give 3.
    const Case cases[] = {
        {"no bus", {}, 0},
        {"4 rows", {{0, 0, 8}}, 0},
        {"10 bytes from byte 0", {{0, 0, 10}}, 1},
        {"4 bytes from byte 10", {{1, 10, 4}}, 3},
        {"the farther of two", {{0, 0, 10}, {2, 30, 3}}, 13},
        {"every sensor", {{3, 0, MELD::ByteCount}}, SensorCount / 16 - 4},
    };
    for (const Case& c : cases) {
        // Removes the buses of the round before, which would otherwise count in the range.
        Sensors->Clear();
        for (const auto& [b, first, bytes] : c.buses)
            SetBus(b, first, bytes);
        TfrmMeldmonitor* monitor = Open();
        ASSERT_NE(monitor, nullptr) << c.name;
        EXPECT_EQ(monitor->scrbMelders->minimum(), 0) << c.name;
        EXPECT_EQ(monitor->scrbMelders->maximum(), c.last) << c.name;
        // Needed for the next round too: Open() would close a monitor that is still there.
        main_->sbMeldmonitor->trigger();  // closes it
        ASSERT_EQ(main_->SensorMonitor().Window(), nullptr) << c.name;
    }
}

TEST_F(SensorMonitor, WithoutContinuousNumberingEveryRowIsNumberedOneToSixteen) {
    SetBus(0, 0, 20);
    TfrmMeldmonitor* monitor = Open();
    ASSERT_NE(monitor, nullptr);
    EXPECT_TRUE(monitor->cbDoorlopend->isChecked());
    // Kept as the pattern to compare with. No sensor is set, so rows can differ in their numbers
    // alone.
    const QImage firstRow = Cells(Drawn(*monitor), *monitor, 0, 1);  // 1 to 16

    monitor->scrbMelders->setValue(1);
    EXPECT_EQ(monitor->lblRegel[0]->text(), "2:");
    EXPECT_EQ(monitor->lblRegel[3]->text(), "5:");
    EXPECT_NE(Cells(Drawn(*monitor), *monitor, 0, 1), firstRow);  // 17 to 32
    monitor->cbDoorlopend->click();
    const QImage drawn = Drawn(*monitor);
    // Scrolled to row 2 and without continuous numbering, each visible row must look exactly like
    // the row numbered 1 to 16.
    for (int row = 0; row < Rows; ++row)
        EXPECT_EQ(Cells(drawn, *monitor, row, 1), firstRow) << row;
}

TEST_F(SensorMonitor, TheFieldFollowsTheNotificationsAndTheirBoxesNotTheRepaints) {
    TfrmMeldmonitor* monitor = Open();
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(Field(*monitor), "-");
    const QImage before = Area(Drawn(*monitor), *monitor);

    // Outside the rows shown: the field changes, the picture does not.
    Sensors->SetManualState(100, true);
    // Index 100 lies in row 6, below rows 0 to 3 on show, and the field gives it as 101.
    ASSERT_TRUE(EventuallyOnGui([&] { return Field(*monitor) == "101"; }));
    EXPECT_EQ(monitor->edNummer->palette().color(QPalette::Text), QColor(Qt::red));
    EXPECT_EQ(Area(Drawn(*monitor), *monitor), before);
    // Neither painting again nor setting the scroll position may put another number into the
    // field.
    monitor->repaint();
    monitor->scrbMelders->setValue(0);
    QApplication::processEvents();
    EXPECT_EQ(Field(*monitor), "101");

    // Inside: both.
    Sensors->SetManualState(5, true);
    ASSERT_TRUE(EventuallyOnGui([&] { return Field(*monitor) == "6"; }));
    EXPECT_NE(Area(Drawn(*monitor), *monitor), before);
    Sensors->SetManualState(5, false);
    // Waits for the colour, because the text is "6" before and after this change.
    ASSERT_TRUE(EventuallyOnGui(
        [&] { return monitor->edNummer->palette().color(QPalette::Text) == QColor(0, 128, 0); }));
    EXPECT_EQ(Area(Drawn(*monitor), *monitor), before);

    // The boxes choose which changes the field shows.
    struct Case {
        bool showOn;
        bool showOff;
        int sensor;
        bool manual;
        const char* field;
    };
    // Traced from the field's "6": 40 is on and shown as 41. 41 is off and 42 on, each with its
    // box unticked, so 41 stays. 43 is off and now wanted, which gives 44, and with both boxes off
    // nothing follows.
    const Case cases[] = {
        {true, false, 40, true, "41"},  {true, false, 41, false, "41"},
        {false, true, 42, true, "41"},  {false, true, 43, false, "44"},
        {false, false, 44, true, "44"}, {false, false, 45, false, "44"},
    };
    for (const Case& c : cases) {
        monitor->cbToonAan->setChecked(c.showOn);
        monitor->cbToonUit->setChecked(c.showOff);
        if (c.manual) Sensors->SetManualState(c.sensor, true);
        // Called directly, so the field can be checked at once without processing events.
        monitor->PaintSensor(c.sensor);
        EXPECT_EQ(Field(*monitor), c.field) << c.sensor;
    }
}

TEST_F(SensorMonitor, ClosingWhileAThreadReportsEndsCleanlyAndTheNextMonitorHearsAgain) {
    TfrmMeldmonitor* monitor = Open();
    ASSERT_NE(monitor, nullptr);
    constexpr int Changes = 10000;
    std::atomic<int> reported{0};
    std::thread driver([&] {
        for (int n = 0; n < Changes; ++n) {
            // Sets sensors 0 to 63 and then frees them in the next 64 steps, so each call is a
            // real change.
            Sensors->SetManualState(n % 64, n % 128 < 64);
            ++reported;
        }
    });
    // Waits for more than 2000 of the 10000 changes, so that the close falls into the middle of
    // the reports.
    ASSERT_TRUE(EventuallyOnGui([&] { return reported > Changes / 5; }));
    QTest::mouseClick(monitor->btnOk, Qt::LeftButton);
    EXPECT_EQ(main_->SensorMonitor().Window(), nullptr);
    // The driver never waits for this thread, which is not processing its events.
    driver.join();
    // Carries out the deletion of the closed window, after which its frame must be gone from the
    // MDI area.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    EXPECT_TRUE(main_->MdiArea()->subWindowList().isEmpty());
    EXPECT_FALSE(main_->sbMeldmonitor->isChecked());

    monitor = Open();
    ASSERT_NE(monitor, nullptr);
    EXPECT_TRUE(main_->sbMeldmonitor->isChecked());
    Sensors->SetManualState(70, true);
    EXPECT_TRUE(EventuallyOnGui([&] { return Field(*monitor) == "71"; }));
}

TEST_F(SensorMonitor, KeysGoToTheMainWindowsHotKeysOnce) {
    TfrmMeldmonitor* monitor = Open();
    ASSERT_NE(monitor, nullptr);
    main_->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(monitor->parentWidget()));
    monitor->btnOk->setFocus();
    // Sent to the native window rather than to a widget, so the key takes the way of real input,
    // with the focus inside the monitor.
    QTest::keyClick(main_->windowHandle(), Qt::Key_F12);
    // Handled twice, the toggle would be up again.
    EXPECT_TRUE(main_->btnVergroot->isChecked());
    main_->SetOperatingMode(OperatingMode::GO);
    QTest::keyClick(main_->windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(main_->IsHalted());
    EXPECT_NE(main_->SensorMonitor().Window(), nullptr);  // Esc did not close it
}

TEST_F(SensorMonitor, TheWindowLayoutBringsTheMonitorBackAsKindSeven) {
    TfrmMeldmonitor* monitor = Open();
    ASSERT_NE(monitor, nullptr);
    QWidget* frame = monitor->parentWidget();
    frame->move(30, 40);
    const QRect geometry = frame->geometry();
    BinaryWriter out;
    main_->WriteWindowLayout(out);
    const std::vector<uint8_t> bytes = out.Bytes();
    // Index 10 and a copy of the first 11 bytes are read below.
    ASSERT_GT(bytes.size(), 11u);
    // Two bytes of count and eight of geometry come first, so the kind is the byte at index 10.
    EXPECT_EQ(bytes[2 + 8], WINDOW_SENSOR_MONITOR);  // after the count and the geometry

    main_->MdiArea()->closeAllSubWindows();
    // The monitor has to be really gone, so that the one found after reading comes from the stored
    // layout.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(main_->SensorMonitor().Window(), nullptr);
    ASSERT_FALSE(main_->sbMeldmonitor->isChecked());
    BinaryReader in(bytes);
    ASSERT_TRUE(main_->ReadWindowLayout(in, 18));
    monitor = main_->SensorMonitor().Window();
    ASSERT_NE(monitor, nullptr);
    EXPECT_TRUE(monitor->isVisible());
    EXPECT_EQ(monitor->parentWidget()->geometry(), geometry);
    EXPECT_EQ(monitor->size(), QSize(TfrmMeldmonitor::ClientWidth, TfrmMeldmonitor::ClientHeight));
    EXPECT_TRUE(main_->sbMeldmonitor->isChecked());
    // The same entry again; the section's time stamp after it is new.
    BinaryWriter again;
    main_->WriteWindowLayout(again);
    // Count, geometry and kind make 11 bytes; the comparison stops there, before the time stamp.
    constexpr size_t Entry = 2 + 8 + 1;
    EXPECT_EQ(std::vector<uint8_t>(again.Bytes().begin(), again.Bytes().begin() + Entry),
              std::vector<uint8_t>(bytes.begin(), bytes.begin() + Entry));
}
