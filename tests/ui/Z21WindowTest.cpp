/*
 * Checks the station window against a simulated Z21 that answers over UDP on loopback, so that
 * requests, reply decoding and displayed text are tested together. Each test queues replies with
 * AnswerOneRound, then shows the window or clicks its refresh button, and reads the controls by
 * object name. Replies have to be queued before the action that asks for them, because the texts
 * are compared right after it returns.
 */
#include "interfaces/windows/Z21Window.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "interfaces/Z21Interface.h"
#include "interfaces/Z21Protocol.h"
#include "support/Hex.h"
#include "support/RecordingStationReports.h"
#include "support/SimulatedStation.h"

using namespace z21;

namespace {

// A Z21 on loopback UDP that answers one round of the window's requests: X-Bus 3.0, a Z21,
// firmware 1.23, serial number 1234, 250 mA, 10 mA, 35 °C, 15.75 V.
class Z21Window : public testing::Test {
  protected:
    Z21Window() : driver_(reports_, Z21Network{"127.0.0.1", 0, station_.Port()}) {
        EXPECT_EQ(driver_.OpenUDP("127.0.0.1"), 0);
    }
    void AnswerOneRound(uint8_t stationId) {
        station_.Expect(XBusVersionRequest(), XBusMessage({0x63, 0x21, 0x30, stationId}));
        station_.Expect(FirmwareVersionRequest(), XBusMessage({0xF3, 0x0A, 0x01, 0x23}));
        station_.Expect(SerialNumberRequest(), Hex("08 00 10 00 D2 04 00 00"));
        station_.Expect(SystemStateRequest(),
                        Hex("14 00 84 00 FA 00 0A 00 F0 00 23 00 50 46 86 3D 00 00 00 00"));
    }
    // Looks for a line edit first, then for a label. An unknown name fails the test without
    // aborting it and yields an empty text.
    QString Text(const char* name) const {
        if (auto* edit = window_.findChild<QLineEdit*>(name)) return edit->text();
        if (auto* label = window_.findChild<QLabel*>(name)) return label->text();
        ADD_FAILURE() << "no control " << name;
        return {};
    }

    // The order of declaration matters: the station comes first because the driver's constructor
    // needs its port, and the window comes last so that it is destroyed before the driver it
    // points to.
    SimulatedStation station_{SimulatedStation::Transport::Udp};
    RecordingStationReports reports_;
    Z21Interface driver_;
    TfrmZ21 window_{&driver_};
};

TEST_F(Z21Window, ShowingItFillsInWhatTheStationTells) {
    AnswerOneRound(0x12);
    window_.show();
    EXPECT_EQ(window_.windowTitle(), "Roco Z21");
    EXPECT_EQ(Text("edFwVersie"), "1.23");
    EXPECT_EQ(Text("edID"), "Z21");
    EXPECT_EQ(Text("edXBusVersie"), "3.0");
    EXPECT_EQ(Text("edSerienummer"), "1234");
    EXPECT_EQ(Text("lblHGStroom"), "250 mA");
    EXPECT_EQ(Text("lblPGStroom"), "10 mA");
    EXPECT_EQ(Text("lblSpanning"), "15.75 V");
    EXPECT_EQ(Text("lblTemperatuur"), QString::fromUtf8("35 °C"));
}

TEST_F(Z21Window, RefreshAsksAgainAndAFailedReadKeepsTheControls) {
    AnswerOneRound(0x12);
    window_.show();
    // Only the station id differs from the first round, so the changed edID below proves that the
    // click read the station again.
    AnswerOneRound(0x13);
    auto* refresh = window_.findChild<QPushButton*>("btnRefresh");
    ASSERT_NE(refresh, nullptr);
    EXPECT_EQ(refresh->text(), "Refresh");
    QTest::mouseClick(refresh, Qt::LeftButton);
    EXPECT_EQ(Text("edID"), "Unbekannt");
    // Nobody answers now: every control keeps its text.
    QTest::mouseClick(refresh, Qt::LeftButton);
    EXPECT_EQ(Text("edID"), "Unbekannt");
    EXPECT_EQ(Text("edFwVersie"), "1.23");
    EXPECT_EQ(Text("lblSpanning"), "15.75 V");
}

}  // namespace
