/*
 * Runs TfrmEcos against a real TInterface and TEcos driver that talk to a simulated station. A
 * test scripts the station's replies by their exact command text, shows the window and clicks its
 * buttons. Results are read from the window's fields and lists, the bytes the station received,
 * the shared loco list and the boxes collected by the main window. The info reply must be scripted
 * before the window is shown, because showing it already sends that query.
 */
#include "interfaces/windows/Ecosform.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <memory>

#include "interfaces/Ecos.h"
#include "interfaces/Interface.h"
#include "interfaces/StationTypes.h"
#include "operation/Lok.h"
#include "support/RecordingMainWindow.h"
#include "support/SimulatedStation.h"
#include "support/TestStations.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Only the REPLY and END lines get their line end here, so each line of the body must bring its
// own; an empty body leaves just those two lines. A failure is scripted through the end text, such
// as "15 (busy)".
void Answer(SimulatedStation& station, const std::string& command, const std::string& body,
            const std::string& end = "0 (OK)") {
    station.Answer(Bytes(command), Bytes("<REPLY " + command + ">\r\n" + body + "<END " + end + ">\r\n"));
}

// Sends the event straight to the list, so the result does not depend on the test's window being
// the active one.
void Enter(QWidget* list) {
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(list, &in);
}

// The window beside an ECoS station in slot 1 on loopback TCP.
class EcosWindow : public testing::Test {
  protected:
    // These take indexes 0 and 1, so locos taken over from the station later start at index 2.
    EcosWindow() {
        locos_.AddLoco("Taurus", 3, STEPS_DCC128);
        locos_.AddLoco("Krokodil", 12, STEPS_MM14);
    }
    // The global slot is emptied before its interface is destroyed, so it never points to a dead
    // object. The interface goes while ecos_ still exists and can answer the last command.
    ~EcosWindow() override {
        Interface[0] = nullptr;
        interface_.reset();
    }
    // Called by each test that wants a station, not by the constructor, so that one test can open
    // the window without any.
    void Connect() {
        StationConnection connection = TestConnection(0, "none", FAMILY_ECOS, 1);
        connection.Host = "127.0.0.1";
        interface_ = std::make_unique<TInterface>(
            connection, [this](const StationConnection&, StationReports& reports) {
                auto driver = std::make_unique<TEcos>(reports, TheSystemClock(), ecos_.Port());
                // The plain pointer has to be taken before the next line moves the ownership to
                // the interface.
                EcosDriver = driver.get();
                return std::unique_ptr<StationDriver>(std::move(driver));
            });
        Interface[0] = interface_.get();
        // The station that never ran hears its STOP when it goes.
        Answer(ecos_, "set(1, stop)", "");
    }
    void AnswerInfo() {
        Answer(ecos_, "get(1, info)",
               "1 ECoS\r\n1 ProtocolVersion[0.5]\r\n1 ApplicationVersion[4.2.1]\r\n1 HardwareVersion[2.0]\r\n");
    }
    // The two replies belong together: a size of 2 makes the driver ask for the range 0 to 1. The
    // second loco has a protocol the system does not know.
    void AnswerStationList() {
        Answer(ecos_, "get(10, size)", "10 size[2]\r\n");
        Answer(ecos_, "queryObjects(10, nr[0, 1], addr, protocol, name)",
               "1000 addr[7] protocol[MM28] name[\"Ae 6/6\"]\r\n1001 addr[8] protocol[XYZ] name[\"Tm\"]\r\n");
    }
    std::string Received() const {
        const std::vector<uint8_t> bytes = ecos_.Received();
        return {bytes.begin(), bytes.end()};
    }

    RecordingMainWindow mainWindow_;
    SimulatedStation ecos_{SimulatedStation::Transport::Tcp};
    TLoks locos_;
    std::unique_ptr<TInterface> interface_;
};

TEST_F(EcosWindow, WithoutAnEcosItSaysSoAndOffersNoMove) {
    TfrmEcos window(locos_);
    window.show();
    EXPECT_EQ(window.edSysteem->text(), "Keine Verbindung");
    for (QPushButton* button : {window.btnLeesLoks, window.btnToEcos, window.btnToQrlx, window.btnDelete})
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    // A missing station is shown in the field only and is not reported as an error.
    EXPECT_TRUE(mainWindow_.boxes.empty());
}

TEST_F(EcosWindow, ShowingReadsTheStationOnceAndListsTheSystemsLocos) {
    Connect();
    AnswerInfo();
    TfrmEcos window(locos_);
    window.show();
    EXPECT_EQ(window.edSysteem->text(), "ECoS");
    EXPECT_EQ(window.edProtokol->text(), "0.5");
    EXPECT_EQ(window.edApplikation->text(), "4.2.1");
    EXPECT_EQ(window.edHardware->text(), "2.0");
    ASSERT_EQ(window.lbLokLijstQrlx->count(), 2);
    EXPECT_EQ(window.lbLokLijstQrlx->item(0)->text(), "Taurus (3)");
    // Painting again must not query the station again; the comparison with the whole received text
    // would show any second command.
    window.repaint();
    QApplication::processEvents();
    EXPECT_EQ(Received(), "get(1, info)");
}

TEST_F(EcosWindow, EachListEnablesItsOwnMoves) {
    Connect();
    AnswerInfo();
    TfrmEcos window(locos_);
    window.show();
    // The list that got the focus last decides: the system's list allows only the move to the
    // station, the station's list allows taking over and deleting.
    Enter(window.lbLokLijstQrlx);
    EXPECT_TRUE(window.btnToEcos->isEnabled());
    EXPECT_FALSE(window.btnToQrlx->isEnabled());
    EXPECT_FALSE(window.btnDelete->isEnabled());
    Enter(window.lbLokLijstEcos);
    EXPECT_FALSE(window.btnToEcos->isEnabled());
    EXPECT_TRUE(window.btnToQrlx->isEnabled());
    EXPECT_TRUE(window.btnDelete->isEnabled());
}

TEST_F(EcosWindow, StationLocosJoinTheSystemByTheirProtocol) {
    Connect();
    AnswerInfo();
    AnswerStationList();
    TfrmEcos window(locos_);
    window.show();
    window.btnLeesLoks->click();
    ASSERT_EQ(window.lbLokLijstEcos->count(), 2);
    EXPECT_EQ(window.lbLokLijstEcos->item(0)->text(), "Ae 6/6 (7)");
    window.lbLokLijstEcos->item(0)->setSelected(true);
    window.lbLokLijstEcos->item(1)->setSelected(true);
    window.btnToQrlx->click();
    // The system's own two plus the two taken over, so "Ae 6/6" has index 2 and "Tm" index 3, as
    // the checks below use them.
    ASSERT_EQ(window.lbLokLijstQrlx->count(), 4);
    EXPECT_EQ(window.lbLokLijstQrlx->item(2)->text(), "Ae 6/6 (7)");
    EXPECT_EQ(locos_.GetDecoderType(2), DECODER_MM27);  // what the loco list makes of MM28
    EXPECT_EQ(locos_.GetSpeedStepKind(3), STEPS_MM14);  // an unknown protocol
}

TEST_F(EcosWindow, SystemLocosAreCreatedWithTheirProtocolName) {
    Connect();
    AnswerInfo();
    const std::string create = "create(10, addr[3], name[\"Taurus\"], protocol[DCC128], append)";
    Answer(ecos_, create, "10 id[1005]\r\n");
    // After creating the loco the window reads the station's list again. The two rows expected
    // below come from this reply, which does not contain the new loco.
    AnswerStationList();
    TfrmEcos window(locos_);
    window.show();
    window.lbLokLijstQrlx->item(0)->setSelected(true);
    window.btnToEcos->click();
    EXPECT_NE(Received().find(create), std::string::npos);
    EXPECT_EQ(window.lbLokLijstEcos->count(), 2);
    EXPECT_TRUE(mainWindow_.boxes.empty());
}

TEST_F(EcosWindow, AMotorola27LocoGoesToTheStationAsMM14) {
    Connect();
    AnswerInfo();
    // Krokodil was added with 14 steps; only its decoder changes here, and the command must still
    // name MM14.
    locos_.GetRecord(1)->Decoder = DECODER_MM27;
    const std::string create = "create(10, addr[12], name[\"Krokodil\"], protocol[MM14], append)";
    Answer(ecos_, create, "10 id[1006]\r\n");
    AnswerStationList();
    TfrmEcos window(locos_);
    window.show();
    window.lbLokLijstQrlx->item(1)->setSelected(true);
    window.btnToEcos->click();
    EXPECT_NE(Received().find(create), std::string::npos);
}

TEST_F(EcosWindow, AFailedReadShowsOneBox) {
    Connect();
    Answer(ecos_, "get(1, info)", "", "15 (busy)");
    TfrmEcos window(locos_);
    window.show();
    // A failed read is not tried again on each paint, otherwise more than one box would be there.
    window.repaint();
    QApplication::processEvents();
    ASSERT_EQ(mainWindow_.boxes.size(), 1u);
    EXPECT_EQ(mainWindow_.boxes[0].text, "Sysinfo: 15 (busy)");
    // A read the user asks for does report its failure again, which makes the second box.
    window.btnLeesLoks->click();
    EXPECT_EQ(mainWindow_.boxes.size(), 2u);
}

}  // namespace
