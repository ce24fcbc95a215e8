/*
 * Types a start bit into the TD88 window, presses OK and checks what reaches the input: an
 * accepted value is stored and reported once, a refused one changes nothing and keeps the window
 * open.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "interfaces/Td88.h"
#include "ui/Td88Venster.h"

namespace {

struct StartBitCase {
    const char* name;
    const char* typed;
    bool stored;
    int startBit;
};

class Td88Window : public testing::TestWithParam<StartBitCase> {};

TEST_P(Td88Window, OkStoresAWholeStartBitRoundedDown) {
    const StartBitCase& c = GetParam();
    TD88 input;
    // No accepted case ends at 16, so finding it afterwards means nothing was stored.
    input.SetStartBit(16);
    int modified = 0;
    TfrmTD88 window(input, [&] { ++modified; });
    window.show();
    EXPECT_EQ(window.edStartBit->text(), "16");
    EXPECT_FALSE(window.edStartBit->isEnabled());
    window.cbEnbled->click();
    EXPECT_TRUE(window.edStartBit->isEnabled());
    window.edStartBit->clear();
    QTest::keyClicks(window.edStartBit, c.typed);
    window.btnOK->click();
    EXPECT_EQ(input.IsEnabled(), c.stored);
    EXPECT_EQ(input.StartBit(), c.startBit);
    EXPECT_EQ(modified, c.stored ? 1 : 0);
    EXPECT_EQ(window.isVisible(), !c.stored);
}

// 13 is stored as 8. 2070 would round down to the permitted 2064, yet is refused: the limit
// applies to the typed number.
INSTANTIATE_TEST_SUITE_P(
    Typed, Td88Window,
    testing::Values(StartBitCase{"ThirteenBecomesEight", "13", true, 8},
                    StartBitCase{"TheLastStartBit", "2064", true, 2064},
                    StartBitCase{"EmptyIsZero", "", true, 0},
                    StartBitCase{"BeyondTheBytesIsRefused", "2070", false, 16}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
