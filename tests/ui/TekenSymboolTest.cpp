// Element symbols: fixed pictures, auxiliary keys, counters, texts, labels and clocks.

#include "support/CaseNames.h"
#include "tests/ui/TekenFixture.h"

namespace {

// One drawing and the full list of sheet cells it must ask for, in order. An empty list means that
// no sheet is touched.
struct SymbolCase {
    int kind;
    int glyph;
    int orientation;
    int style;
    bool pressed;
    std::vector<SheetCall> expected;
};

// Found by the test library when it prints a parameter; the expected calls are left out to keep
// the text short.
void PrintTo(const SymbolCase& c, std::ostream* out) {
    *out << "kind " << c.kind << " glyph " << c.glyph << " orientation " << c.orientation
         << " style " << c.style << (c.pressed ? " pressed" : "");
}

class ElementSymbols : public TekenTest, public ::testing::WithParamInterface<SymbolCase> {};

TEST_P(ElementSymbols, DrawTheirPictureFromTheExtraAndKeySheets) {
    const SymbolCase& c = GetParam();
    // Key 0 gets the kind even where the symbol is not a key, so that one test body serves all
    // cases. The cell refers to that key through element 0.
    keys.SetKindFromSymbol(0, c.kind);
    // The key starts released in a fresh store, so one toggle presses it.
    if (c.pressed) keys.TogglePressed(0);
    Draw(Cell(c.glyph, c.kind, 0, -1, c.orientation), c.style);
    EXPECT_EQ(recorder.calls, c.expected);
}

const std::string X1 = "1/extra", A1 = "1/aussentasten", X4 = "4/extra", A2 = "2/aussentasten";

// The cases vary one input at a time where a rule matters. Kind 25 takes column 0 when released
// and column 1 when pressed; kind 9 takes column 3 on glyph 4 but column 2 on glyph 10. Kind 76
// draws nothing in style 1 and cell 1,12 in style 4.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ElementSymbols,
    ::testing::Values(SymbolCase{5, 4, 0, 1, false, {{X1, 1, 0, SRCCOPY}}},
                      SymbolCase{6, 10, 0, 1, false, {{X1, 2, 0, SRCCOPY}}},
                      SymbolCase{8, 7, 0, 1, false, {{X1, 4, 2, SRCCOPY}}},
                      SymbolCase{79, 4, 0, 1, false, {{X1, 2, 1, SRCCOPY}}},
                      SymbolCase{10, 4, 6, 1, false, {{X1, 3, 6, SRCCOPY}}},
                      SymbolCase{24, 4, 9, 1, false, {{X1, 1, 11, SRCCOPY}}},
                      SymbolCase{22, 4, 2, 1, false, {{X1, 1, 16, SRCCOPY}}},
                      SymbolCase{30, 4, 0, 1, false, {{X1, 2, 7, SRCCOPY}}},
                      SymbolCase{9, 4, 1, 1, false, {{X1, 3, 3, SRCCOPY}}},
                      SymbolCase{9, 10, 1, 1, false, {{X1, 2, 3, SRCCOPY}}},
                      SymbolCase{76, 4, 0, 1, false, {}},
                      SymbolCase{76, 4, 0, 4, false, {{X4, 1, 12, SRCCOPY}}},
                      SymbolCase{71, 4, 0, 1, false, {{X1, 1, 17, SRCCOPY}}},
                      SymbolCase{25, 4, 0, 1, false, {{A1, 0, 0, SRCCOPY}}},
                      SymbolCase{25, 4, 0, 1, true, {{A1, 1, 0, SRCCOPY}}},
                      SymbolCase{26, 4, 0, 2, true, {{A2, 3, 0, SRCCOPY}}},
                      SymbolCase{39, 4, 0, 1, false, {{A1, 2, 5, SRCCOPY}}},
                      SymbolCase{60, 4, 0, 1, true, {{A1, 3, 10, SRCCOPY}}},
                      SymbolCase{60, 4, 0, 0, true, {}}, SymbolCase{73, 4, 0, 3, false, {}},
                      SymbolCase{48, 4, 0, 1, true, {{A1, 1, 7, SRCCOPY}}},
                      SymbolCase{55, 4, 0, 4, true, {{"4/aussentasten", 1, 9, SRCCOPY}}}),
    PrintedCaseName());

// The cell itself is drawn in style 1 throughout, so only the style held in the options can make
// the lamp vanish. The last drawing proves that the same cell does show otherwise.
TEST_F(TekenTest, PanelLampsVanishWhenTheOptionsStyleIsDominoOrIltis) {
    for (int optionsStyle : {4, 5}) {
        options.DefaultAppearance.Style = static_cast<int16_t>(optionsStyle);
        Draw(Cell(4, 43), 1);
        EXPECT_TRUE(recorder.calls.empty());
    }
    options.DefaultAppearance.Style = 1;
    Draw(Cell(4, 43), 1);
    EXPECT_EQ(recorder.calls, (std::vector<SheetCall>{{"1/aussentasten", 1, 9, SRCCOPY}}));
}

// Pixels close to a colour.
int CountColour(const QImage& image, QColor colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The three channel differences are summed and the comparison adds 0 or 1. Against
            // pure blue, (0, 0, 200) differs by 55 and counts, while (0, 0, 190) differs by 65 and
            // does not. This lets slightly blended text pixels count.
            count += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                         std::abs(c.blue() - colour.blue()) <
                     60;
        }
    return count;
}

TEST_F(TekenTest, ACounterOfNineShowsSixDots) {
    TrackCell cell = Cell(4, 61);
    // The count is held in RunA; nine is more than the symbol can show, so it stops at six dots.
    cell.RunA = 9;
    const QImage image = Draw(cell, 1);
    const int w = image.width();
    const int h = image.height();
    // Probes the middle of each field in a grid of three columns and two rows. For i = 4 that is
    // column 1, row 1: x = w/3 + w/6, half the width, and y = h/2 + h/4, three quarters of the
    // height.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(image.pixelColor(w * (i % 3) / 3 + w / 6, h * (i / 3) / 2 + h / 4),
                  QColor(Qt::red))
            << i;
    cell.RunA = 2;
    // With a count of two the fourth field, first in the lower row, must stay without a dot.
    EXPECT_NE(Draw(cell, 1).pixelColor(w / 6, h * 3 / 4), QColor(Qt::red));
}

TEST_F(TekenTest, ALayoutTextOutsideTheSlotsShowsOnlyItsFrame) {
    // Number 200 has no text slot, yet the cell is still drawn and nothing is read from the store.
    Draw(Cell(4, 3, 200), 1);
    EXPECT_EQ(recorder.calls, (std::vector<SheetCall>{{"1/extra", 0, 7, SRCCOPY}}));
    // A text is drawn as it is, never read as a format.
    texts.SetText(1, "%s%n%x");
    const QImage withText = Draw(Cell(4, 3, 1), 1);
    EXPECT_EQ(recorder.calls, (std::vector<SheetCall>{{"1/extra", 0, 12, SRCCOPY}}));
    texts.SetText(1, "");
    // The recorder sees sheet cells only, so comparing pictures is what shows that the characters
    // were drawn.
    EXPECT_NE(Draw(Cell(4, 3, 1), 1), withText);
}

TEST_F(TekenTest, AConnectionShowsItsLetterInLime) {
    const QImage image = Draw(Cell(4, 9, 2), 1);
    int lime = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Green must be above 120 and more than twice red and blue: (60, 130, 60) counts, (70,
            // 130, 70) does not. Blended edges of the letter are thus included.
            lime += c.green() > 120 && c.green() > 2 * c.red() && c.green() > 2 * c.blue();
        }
    EXPECT_GT(lime, 8);
}

// Knows two trains; any other number gets an empty name, which leaves the label to show the number
// itself.
class TrainNames : public TrainNameSource {
  public:
    std::string NameForTrainNumber(int number) const override {
        return number == 5 ? "Lok" : number == 1500 ? "IC 5" : "";
    }
};

TEST_F(TekenTest, ABlockLabelShowsItsTrainNumber) {
    TrainNames names;
    // The context keeps the address of this local, so it must live until the last drawing of the
    // test.
    context.stores.trainNames = &names;
    // 3017 has no name, so the label is formed from the number: a letter for the thousands and
    // then 17.
    SetBlock(4, true, 0, 3017);
    const TrackCell label = Cell(4, 11, 0, 4);
    EXPECT_GT(CountColour(Draw(label, 1), QColor(0, 0, 255)), 20);  // "A17" in blue on white
    SetBlock(4, true, 0, 1500);
    EXPECT_GT(CountColour(Draw(label, 1), QColor(0, 128, 0)), 20);
    // The train number stays in the block, but a free block does not show it until
    // ShowTrainNumberAlways is set.
    SetBlock(4, false, 0, 1500);
    EXPECT_EQ(CountColour(Draw(label, 1), QColor(0, 128, 0)), 0);
    options.ShowTrainNumberAlways = 1;
    EXPECT_GT(CountColour(Draw(label, 1), QColor(0, 128, 0)), 20);
    // Turned for a vertical label.
    SetBlock(4, true, 0, 5);
    // Glyph 10 is the vertical track. Its label covers two cells in height, measured here against
    // a plain cell of the same glyph.
    const QImage vertical = Draw(Cell(10, 11, 0, 4), 1);
    EXPECT_EQ(vertical.height(), 2 * Draw(Cell(10), 1).height());
    EXPECT_GT(CountColour(vertical, QColor(Qt::black)), 20);
}

TEST_F(TekenTest, TheDirectionPrefixFollowsTheBlocksDirection) {
    options.ShowDirection = 1;
    SetBlock(4, true, 0, 3001);
    // SetBlock does not touch the direction, so it is set on the block directly.
    blocks.GetBlock(4)->CurrentDirection = 0;
    const QImage left = Draw(Cell(4, 11, 0, 4), 1);
    blocks.GetBlock(4)->CurrentDirection = 1;
    const QImage right = Draw(Cell(4, 11, 0, 4), 1);
    EXPECT_NE(left, right);
    // Element number 1 swaps the directions.
    EXPECT_EQ(Draw(Cell(4, 11, 1, 4), 1), left);
}

TEST_F(TekenTest, TheClockShowsTheModelTimeOnlyOnAHorizontalCell) {
    // Minutes since midnight: 787, that is 13:07.
    clockMinutes = 13 * 60 + 7;
    const QImage horizontal = Draw(Cell(4, 74), 1);
    EXPECT_GT(CountColour(horizontal, QColor(Qt::red)), 50);
    const QImage vertical = Draw(Cell(10, 74), 1);
    EXPECT_EQ(CountColour(vertical, QColor(Qt::red)), 0);
}

TEST_F(TekenTest, TheSpeedBoxShowsTheMeasuredSpeedOfAnOccupiedBlock) {
    SetBlock(2, true, 0);
    // Taken as a baseline because the box may already hold red before a speed is set; the later
    // picture needs more than ten red pixels on top.
    const QImage still = Draw(Cell(4, 51, 0, 2), 1);
    blocks.GetBlock(2)->MeasuredSpeed = 500;
    EXPECT_GT(CountColour(Draw(Cell(4, 51, 0, 2), 1), QColor(Qt::red)),
              CountColour(still, QColor(Qt::red)) + 10);
}

TEST_F(TekenTest, ALevelCrossingShowsItsPositionAndLock) {
    DefineAccessory(3, TURNOUT_LEVEL_CROSSING, 1);
    turnouts.SetLocked(3, true);
    // Position 1 selects column 1 of the crossing's row. The lock comes second and is combined by
    // OR, so it adds to the crossing instead of replacing it.
    Draw(Cell(4, 49, 3), 1);
    EXPECT_EQ(recorder.calls,
              (std::vector<SheetCall>{{"1/extra", 1, 13, SRCCOPY}, {"1/extra", 3, 13, SRCPAINT}}));
}

TEST_F(TekenTest, AScreenStatusOverlayMarksACellBeingSet) {
    SetBlock(1, false, BRS_SETTING);
    Draw(Cell(4, 0, 255, 1), 5);
    // The track keeps the column of a free block, and the state shows in the overlay alone. That
    // overlay is asked for twice; as positions are not recorded, the list does not tell where the
    // two land.
    EXPECT_EQ(recorder.calls, (std::vector<SheetCall>{{"5/gleis", 1, 0, SRCCOPY},
                                                      {"5/stellung", 8, 5, SRCPAINT},
                                                      {"5/stellung", 8, 5, SRCPAINT}}));
}

}  // namespace
