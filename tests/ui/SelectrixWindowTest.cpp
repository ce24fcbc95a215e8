/*
 * Tests the Selectrix window against a simulated station on a pseudo-terminal. A test scripts the
 * requests it expects with their replies, opens the window over a real driver, works it through
 * mouse clicks and focus, and then reads the lists, the loco store, the message boxes or the bytes
 * sent. Replies have to be scripted before the action that needs them. The global Locos points to
 * a store of the fixture while a test runs.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "interfaces/SxInterface.h"
#include "interfaces/windows/SelectrixWindow.h"
#include "operation/Lok.h"
#include "support/EventuallyOnGui.h"
#include "support/Hex.h"
#include "support/RecordingMainWindow.h"
#include "support/RecordingStationReports.h"
#include "support/SimulatedStation.h"

using namespace sx;

namespace {

// A station loco as it appears in a list reply: address in two bytes, high byte first, then value,
// format and the name without a terminator. Address 1234 becomes 04 D2.
std::vector<uint8_t> Entry(int address, int value, int format, const std::string& name) {
    std::vector<uint8_t> data{static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
                              static_cast<uint8_t>(value), static_cast<uint8_t>(format)};
    data.insert(data.end(), name.begin(), name.end());
    return RmxFrame(0x08, data);
}
// Code 0 means success; the failure tests send the same frame with another code, such as 7.
const std::vector<uint8_t> Accepted = RmxFrame(0x01, {0x00});
const std::vector<uint8_t> ListRequest = RmxFrame(0x08, {0x02});

// The Selectrix window of a station of a subtype on a pseudo-terminal, over a loco store of
// its own.
class SelectrixWindow : public testing::Test {
  protected:
    void SetUp() override {
        savedLocos_ = Locos;
        Locos = &locos_;
    }
    void TearDown() override {
        // The window was built on the driver, so it goes first. Both are gone before the global
        // gets its old store back.
        window_.reset();
        driver_.reset();
        Locos = savedLocos_;
    }
    void Open(int subtype) {
        driver_ = std::make_unique<SxInterface>(0, subtype, reports_);
        ASSERT_EQ(driver_->OpenPort(station_.DevicePath(), 9600, 0), 0);
        if (subtype == SUBTYPE_RMX950) {
            // Init talks to the station, so its three replies must be waiting before the call.
            station_.Expect(RmxFrame(0x00, {0x00}), Accepted);
            station_.Expect(RmxFrame(0x03, {0x00, 0x20}), RmxFrame(0x04, {0x20}));
            station_.Expect(RmxFrame(0x03, {0x01, 0x20}), RmxFrame(0x04, {0x20}));
            ASSERT_EQ(driver_->Init(0, 0), 0);
        }
        window_ = std::make_unique<TfrmSelectrix>(*driver_);
        window_->show();
        ASSERT_TRUE(EventuallyOnGui([&] { return !window_->Busy(); }));
    }
    template <typename Control>
    Control* Find(const char* name) {
        return window_->findChild<Control*>(name);
    }
    QPushButton* Button(const char* name) { return Find<QPushButton>(name); }
    QListWidget* List(const char* name) { return Find<QListWidget>(name); }
    // The station work can go on after the click itself, so this returns when the window is idle
    // again and the result can be checked. It returns void because the ASSERT_ macros need that.
    void Click(const char* name) {
        QTest::mouseClick(Button(name), Qt::LeftButton);
        ASSERT_TRUE(EventuallyOnGui([&] { return !window_->Busy(); }));
    }
    // Entering a list enables its transfer buttons.
    void Enter(const char* list, const char* button) {
        List(list)->setFocus();
        ASSERT_TRUE(EventuallyOnGui([&] { return Button(button)->isEnabled(); }));
    }
    void ReadList(std::initializer_list<std::vector<uint8_t>> entries) {
        // The reply is one run of bytes: a start frame, the entries and an end frame. All of it is
        // scripted before the click that asks for it.
        std::vector<uint8_t> reply = RmxFrame(0x00, {0x01});
        for (const auto& entry : entries) reply.insert(reply.end(), entry.begin(), entry.end());
        const std::vector<uint8_t> end = RmxFrame(0x00, {0x00});
        reply.insert(reply.end(), end.begin(), end.end());
        station_.Expect(ListRequest, reply);
        Click("btnLeesLoks");
    }
    std::vector<std::string> Rows(const char* name) {
        std::vector<std::string> rows;
        QListWidget* list = List(name);
        for (int row = 0; row < list->count(); ++row) rows.push_back(list->item(row)->text().toStdString());
        return rows;
    }

    RecordingMainWindow mainWindow_;
    SimulatedStation station_{SimulatedStation::Transport::Pty};
    RecordingStationReports reports_;
    TLoks locos_;
    TLoks* savedLocos_ = nullptr;
    std::unique_ptr<SxInterface> driver_;
    std::unique_ptr<TfrmSelectrix> window_;
};

// What a subtype shows: format stands for the rail format field with its label and button, lists
// for both loco lists with their four buttons.
struct ControlsCase {
    const char* name;
    int subtype;
    bool format;
    bool lists;
};

class SelectrixWindowControls : public SelectrixWindow,
                                public testing::WithParamInterface<ControlsCase> {};

TEST_P(SelectrixWindowControls, ShowWhatTheSubtypeOffers) {
    const ControlsCase& c = GetParam();
    // The FCC is asked for its rail format while the window opens; the answer 0B has to appear as
    // the four formats checked below.
    if (c.subtype == SUBTYPE_FCC) station_.Expect({0x00, 0x6E, 0x00}, {0x0B});
    Open(c.subtype);
    EXPECT_EQ(window_->windowTitle(), "Selectrix");
    EXPECT_TRUE(Button("btnClose")->isVisible());
    EXPECT_EQ(Button("btnClose")->y(), window_->height() - 65);
    for (const char* name : {"btnChangeRailFormat"})
        EXPECT_EQ(Button(name)->isVisible(), c.format) << name;
    EXPECT_EQ(Find<QLineEdit>("edRailformaat")->isVisible(), c.format);
    EXPECT_EQ(Find<QLabel>("lblGleisformat")->isVisible(), c.format);
    for (const char* name : {"btnToQrlx", "btnToCentrale", "btnDelete", "btnLeesLoks"})
        EXPECT_EQ(Button(name)->isVisible(), c.lists) << name;
    EXPECT_EQ(List("lbLokLijstQrlx")->isVisible(), c.lists);
    EXPECT_EQ(List("lbLokLijstCentrale")->isVisible(), c.lists);
    if (c.subtype == SUBTYPE_FCC) {
        EXPECT_EQ(Find<QLabel>("lblGleisformat")->text(), "Gleisformat (FCC Zentrale)");
        EXPECT_EQ(Find<QLineEdit>("edRailformaat")->text(), "SX1 + SX2 + DCC + MM");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Subtypes, SelectrixWindowControls,
    testing::Values(ControlsCase{"Selectrix", SUBTYPE_SELECTRIX, false, false},
                    ControlsCase{"Muet", SUBTYPE_MUET, false, false},
                    ControlsCase{"Zs1", SUBTYPE_ZS1, false, false},
                    ControlsCase{"Fcc", SUBTYPE_FCC, true, false},
                    ControlsCase{"Rmx950", SUBTYPE_RMX950, false, true}),
    [](const testing::TestParamInfo<ControlsCase>& info) { return std::string(info.param.name); });

TEST_F(SelectrixWindow, TransferButtonsFollowTheListEntered) {
    // Added before opening, as the window's own list is checked without a reload.
    locos_.AddLoco("BR 01", 3, STEPS_DCC28);
    Open(SUBTYPE_RMX950);
    for (const char* name : {"btnToQrlx", "btnToCentrale", "btnDelete"})
        EXPECT_FALSE(Button(name)->isEnabled()) << name;
    List("lbLokLijstQrlx")->setFocus();
    // Focus arrives through events, hence the wait. A transfer goes away from the list entered:
    // the program's list offers sending to the station, the station's list offers taking over and
    // deleting.
    ASSERT_TRUE(EventuallyOnGui([&] { return Button("btnToCentrale")->isEnabled(); }));
    EXPECT_FALSE(Button("btnToQrlx")->isEnabled());
    EXPECT_FALSE(Button("btnDelete")->isEnabled());
    List("lbLokLijstCentrale")->setFocus();
    ASSERT_TRUE(EventuallyOnGui([&] { return Button("btnToQrlx")->isEnabled(); }));
    EXPECT_TRUE(Button("btnDelete")->isEnabled());
    EXPECT_FALSE(Button("btnToCentrale")->isEnabled());
    EXPECT_EQ(Rows("lbLokLijstQrlx"), std::vector<std::string>{locos_.FormatLocoLabel(0)});
}

TEST_F(SelectrixWindow, StationLocosAreListedAndTakenIntoTheSystem) {
    Open(SUBTYPE_RMX950);
    ReadList({Entry(1234, 0, 16, "BR 218"), Entry(7, 25, 12, "V 100")});
    // Names are padded to 13 characters, addresses to 4 and values to 3. Format 16 reads as DCC126
    // here but is stored as STEPS_DCC128.
    EXPECT_EQ(Rows("lbLokLijstCentrale"), (std::vector<std::string>{
                                              "BR 218       (1234-  0, DCC126)",
                                              "V 100        (   7- 25, DCC28)",
                                          }));
    List("lbLokLijstCentrale")->item(0)->setSelected(true);
    List("lbLokLijstCentrale")->item(1)->setSelected(true);
    Enter("lbLokLijstCentrale", "btnToQrlx");
    Click("btnToQrlx");
    ASSERT_EQ(locos_.GetUsedCount(), 2);
    EXPECT_STREQ(locos_.GetLocoName(0), "BR 218");
    EXPECT_EQ(locos_.GetLocoAddress(0), 1234);
    EXPECT_EQ(locos_.GetSpeedStepKind(0), STEPS_DCC128);
    // With format 12 the loco's address comes from the value byte, 25, and the address field 7 is
    // passed over; the format 16 loco above took its address field, 1234.
    EXPECT_EQ(locos_.GetLocoAddress(1), 25) << "the value, not the address field";
    EXPECT_EQ(locos_.GetSpeedStepKind(1), STEPS_DCC28);
    EXPECT_EQ(Rows("lbLokLijstQrlx").size(), 2u);
    EXPECT_TRUE(List("lbLokLijstCentrale")->item(0)->isSelected()) << "selections survive";
}

TEST_F(SelectrixWindow, AFailingAddStopsAndShowsTheError) {
    locos_.AddLoco("BR 01", 3, STEPS_DCC28);
    locos_.AddLoco("BR 02", 4, STEPS_DCC28);
    Open(SUBTYPE_RMX950);
    // Just the first loco has a scripted reply, the error code 7, and the window must stop on it.
    station_.Expect(RmxAddLocoFrame("BR 01", 3, 12), RmxFrame(0x01, {0x07}));
    List("lbLokLijstQrlx")->item(0)->setSelected(true);
    List("lbLokLijstQrlx")->item(1)->setSelected(true);
    // Received() also holds the traffic of opening, so the count is noted to compare just what the
    // transfer sends.
    const size_t before = station_.Received().size();
    Enter("lbLokLijstQrlx", "btnToCentrale");
    Click("btnToCentrale");
    ASSERT_EQ(mainWindow_.boxes.size(), 1u);
    EXPECT_EQ(mainWindow_.boxes[0].text, "Lok anlegen Fehler: Eingabe Lokomotiven Datenbank voll (7)");
    const std::vector<uint8_t> all = station_.Received();
    EXPECT_EQ(HexText({all.begin() + static_cast<long>(before), all.end()}),
              HexText(RmxAddLocoFrame("BR 01", 3, 12)))
        << "neither the second loco nor a list read";
}

TEST_F(SelectrixWindow, CancelKeepsALocoAndTheNextIsAskedFor) {
    Open(SUBTYPE_RMX950);
    ReadList({Entry(1234, 0, 16, "BR 218"), Entry(7, 25, 12, "V 100")});
    List("lbLokLijstCentrale")->item(0)->setSelected(true);
    List("lbLokLijstCentrale")->item(1)->setSelected(true);
    // Answers are used in order: Cancel keeps BR 218, Ok deletes V 100.
    mainWindow_.AnswerNext(MessageResult::Cancel);
    mainWindow_.AnswerNext(MessageResult::Ok);
    // The delete frame carries the address field 7, not the value 25 that becomes the address when
    // this loco is taken over.
    station_.Expect(RmxFrame(0x08, {0x00, 0x07, 0x00, 0x1F}), Accepted);
    Enter("lbLokLijstCentrale", "btnDelete");
    Click("btnDelete");
    ASSERT_EQ(mainWindow_.boxes.size(), 2u);
    EXPECT_EQ(mainWindow_.boxes[0].text, "Diese Lok aus der Zentrale löschen ?");
    EXPECT_EQ(mainWindow_.boxes[0].caption, "BR 218");
    EXPECT_EQ(mainWindow_.boxes[0].icon, MessageIcon::Question);
    EXPECT_EQ(mainWindow_.boxes[1].caption, "V 100");
    // Nothing left means that the delete frame was really sent.
    EXPECT_EQ(station_.ExpectedLeft(), 0u);
    EXPECT_EQ(Rows("lbLokLijstCentrale").size(), 2u) << "the list is not read again";
}

TEST_F(SelectrixWindow, FailureTextsForEveryCode) {
    EXPECT_EQ(RmxFailureText(0), "Erfolg");
    EXPECT_EQ(RmxFailureText(9), "falsche Checksumme");
    EXPECT_EQ(RmxFailureText(258), "keine Antwort");
    EXPECT_FALSE(RmxFailureText(13).empty());
    Open(SUBTYPE_RMX950);
    // A status frame with code 3 comes in place of the list: text and code appear in one box, the
    // list stays empty and the button can be used again.
    station_.Expect(ListRequest, RmxFrame(0x01, {0x03}));
    Click("btnLeesLoks");
    ASSERT_EQ(mainWindow_.boxes.size(), 1u);
    EXPECT_EQ(mainWindow_.boxes[0].text, "Lokliste lesen Fehler: Loknummer nicht in Datenbank (3)");
    EXPECT_TRUE(Rows("lbLokLijstCentrale").empty());
    EXPECT_TRUE(Button("btnLeesLoks")->isEnabled());
}

}  // namespace
