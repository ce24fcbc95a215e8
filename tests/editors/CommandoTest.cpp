/*
 * Types commands into the small command window and checks what they do to a sensor store, what the
 * block listener hears and which message box appears. Type fills the field and presses Go; the
 * window parses the text and either sets or clears sensors, does nothing, or refuses with a box
 * that the recording main window keeps. The last test calls the parser alone, without a window.
 */
#include "editors/Commando.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <string>
#include <vector>

#include "model/Meld.h"
#include "support/RecordingMainWindow.h"
#include "support/SensorRecorder.h"

namespace {

// The sensor typed as 34: commands count from 1, the store from 0.
constexpr int Sensor34 = 33;

// The real window on a sensor store of its own, whose block listener records what the blocks
// would be told.
class CommandWindow : public testing::Test {
  protected:
    CommandWindow() {
        sensors_.SetListeners({.blocks = &blocks_});
        // The 10 set here is the state the tests expect after a clear command, as the debounce
        // starts from the sensor's filter value.
        sensors_.SetFilter(Sensor34, 10);
    }

    void Type(const std::string& text) {
        window_.edCmd->setText(QString::fromStdString(text));
        QTest::mouseClick(window_.btnGo, Qt::LeftButton);
    }

    RecordingMainWindow main_;
    MELD sensors_;
    SensorRecorder blocks_;
    // Read through the window's callback at the moment it is asked, so a test can switch it after
    // the window has been built.
    bool networkClient_ = false;
    TfrmCommando window_{sensors_, [this] { return networkClient_; }};
};

TEST_F(CommandWindow, IsTheSmallYellowKommandoWithGoAsItsDefault) {
    window_.show();
    EXPECT_EQ(window_.windowTitle(), "Kommando");
    EXPECT_EQ(window_.size(), QSize(170, 85));
    EXPECT_EQ(window_.palette().color(QPalette::Window), QColor(Qt::yellow));
    EXPECT_TRUE(window_.btnGo->isDefault());
    EXPECT_FALSE(window_.isModal());
    EXPECT_EQ(window_.edCmd->text(), " ");
}

TEST_F(CommandWindow, SettingAFreeSensorTellsTheBlocksAtOnce) {
    Type("M 34 1");
    EXPECT_TRUE(sensors_.IsOccupied(Sensor34));
    EXPECT_EQ(blocks_.Changes(), (std::vector<std::pair<int, bool>>{{Sensor34, true}}));
    EXPECT_EQ(window_.edCmd->text(), "M 34 1");
    EXPECT_TRUE(main_.boxes.empty());
}

TEST_F(CommandWindow, ClearingStartsTheDebounceInsteadOfFreeingAtOnce) {
    Type("M 34 1");
    Type("m 34 0");
    EXPECT_EQ(sensors_.GetState(Sensor34), 10);
    // Still the one change from setting the sensor: the blocks are not told of the clearing while
    // the debounce runs.
    EXPECT_EQ(blocks_.Changes().size(), 1u);
}

TEST_F(CommandWindow, AnotherFirstLetterDoesNothing) {
    Type("X 34 1");
    EXPECT_FALSE(sensors_.IsOccupied(Sensor34));
    EXPECT_TRUE(main_.boxes.empty());
}

TEST_F(CommandWindow, AllSetsEverySensor) {
    Type("M a 1");
    for (int s = 0; s < SensorCount; ++s)
        ASSERT_TRUE(sensors_.IsOccupied(s)) << s;
    Type("M A 0");
    EXPECT_EQ(sensors_.GetState(Sensor34), 10);
}

struct RefusedCommand {
    const char* text;
    const char* named;
};

// Deriving from CommandWindow gives each refused text a new window and store, so nothing carries
// over between cases.
class CommandRefusals : public CommandWindow, public testing::WithParamInterface<RefusedCommand> {
};

TEST_P(CommandRefusals, NameThePartAndChangeNothing) {
    Type(GetParam().text);
    ASSERT_EQ(main_.boxes.size(), 1u);
    // rfind from position 0 tests for a prefix, so a case may give just the part's name, such as
    // "Wert: ", or the whole message.
    EXPECT_EQ(main_.boxes[0].text.rfind(GetParam().named, 0), 0u) << main_.boxes[0].text;
    EXPECT_EQ(main_.boxes[0].icon, MessageIcon::Exclamation);
    for (int s = 0; s < SensorCount; ++s)
        ASSERT_FALSE(sensors_.IsOccupied(s)) << s;
    EXPECT_TRUE(blocks_.Changes().empty());
}

// 0 and 2081 lie just outside the range of 1 to 2080; a missing value and a non-numeric one are
// both blamed on the value.
INSTANTIATE_TEST_SUITE_P(CommandWindow, CommandRefusals,
                         testing::Values(RefusedCommand{"M 34", "Wert: "},
                                         RefusedCommand{"M 0 1", "Melder: 1 bis 2080"},
                                         RefusedCommand{"M 2081 1", "Melder: 1 bis 2080"},
                                         RefusedCommand{"M abc 1", "Melder: "},
                                         RefusedCommand{"M 34 x", "Wert: "},
                                         RefusedCommand{"", "Kommando: "}));

TEST_F(CommandWindow, ANetworkClientLeavesTheSensorsToItsServer) {
    networkClient_ = true;
    Type("M 34 1");
    EXPECT_FALSE(sensors_.IsOccupied(Sensor34));
    ASSERT_EQ(main_.boxes.size(), 1u);
    EXPECT_NE(main_.boxes[0].text.find("Server"), std::string::npos);
}

TEST(CommandParsing, ReadsSensorAndTheValuesFirstTwoCharacters) {
    using Parsed = CommandoModel::Parsed;
    EXPECT_EQ(CommandoModel::Parse("M 2080 1"), Parsed(SensorCommand{2079, true}));
    EXPECT_EQ(CommandoModel::Parse("m 1 0"), Parsed(SensorCommand{0, false}));
    EXPECT_EQ(CommandoModel::Parse("M 5 -3"), Parsed(SensorCommand{4, true}));
    // Only "10" of 1000 is read, which is not zero and so sets the sensor; "00x" is cut to "00"
    // and clears it. A leading blank means the text does not start with M, which gives no command
    // and no refusal.
    EXPECT_EQ(CommandoModel::Parse("M 5 1000"), Parsed(SensorCommand{4, true}));
    EXPECT_EQ(CommandoModel::Parse("M 5 00x"), Parsed(SensorCommand{4, false}));
    EXPECT_EQ(CommandoModel::Parse(" M 5 1"), Parsed(std::monostate{}));
}

}  // namespace
