// A layout text wider than its cell, drawn whole over its neighbours in a track window.

#include <QFontMetricsF>

#include "TrackWindowFixture.h"
#include "model/Tekst.h"
#include "ui/MyFontQt.h"

namespace {

constexpr int W = 40;  // the cell of "Siemens (gross)" at zoom 100
constexpr int H = 28;

class LayoutText : public TrackWindowTest {
  protected:
    // The columns of the picture's row band `row` that hold the number font's colour.
    static std::pair<int, int> TextColumns(const TfrmSpoor* window, int row) {
        const QColor ink = ColourFromWindows(Options.DefaultAppearance.NumberFont.Colour);
        int first = -1;
        int last = -1;
        for (int x = 0; x < window->BackingImage().width(); ++x)
            for (int y = row * H; y < (row + 1) * H; ++y) {
                const QColor c = window->BackingImage().pixelColor(x, y);
                if (std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) +
                        std::abs(c.blue() - ink.blue()) >
                    60)
                    continue;
                if (first < 0) first = x;
                last = x;
                break;
            }
        return {first, last};
    }
    static QImage Band(const TfrmSpoor* window, int row) {
        return window->BackingImage().copy(0, row * H, window->BackingImage().width(), H);
    }
};

TEST_F(LayoutText, IsDrawnWholeAndStaysWholeWhenANeighbourIsRepainted) {
    UsePlan(9, 3);
    const std::string text = "Bf Quelldorf N";
    ASSERT_EQ(text.size(), 14u);
    LayoutTexts->SetText(0, text);
    Put(4, 1, 0, KindLayoutText, 0);
    TfrmSpoor* window = Open(QSize(9 * W, 3 * H));
    window->FormPaint();

    const PanelFont font = MakePanelFont(Options.DefaultAppearance.NumberFont, 1);
    const double width = QFontMetricsF(font.Font).horizontalAdvance(QString::fromStdString(text));
    ASSERT_GT(width, 1.5 * W) << "the text must be wider than its cell";
    const auto [first, last] = TextColumns(window, 1);
    // Centred on its cell and no narrower than the text's letters.
    EXPECT_LT(first, 4 * W);
    EXPECT_GT(last, 5 * W);
    EXPECT_GE(last - first + 1, width * 0.85);  // the letters, without their side bearings
    EXPECT_NEAR((first + last) / 2.0, 4.5 * W, 3);

    const QImage whole = Band(window, 1);
    for (const int neighbour : {3, 5}) {
        window->RepaintCell(1, neighbour);
        EXPECT_EQ(Band(window, 1), whole) << "after a repaint of column " << neighbour;
    }
    LayoutTexts->SetText(0, "");
}

// Two texts side by side: repainting either keeps the letters of the other.
TEST_F(LayoutText, NeighbouringTextsDoNotEraseEachOther) {
    UsePlan(9, 3);
    LayoutTexts->SetText(0, "Quelldorf Nord");
    LayoutTexts->SetText(1, "Quelldorf Sued");
    Put(3, 1, 0, KindLayoutText, 0);
    Put(5, 1, 0, KindLayoutText, 1);
    TfrmSpoor* window = Open(QSize(9 * W, 3 * H));
    window->FormPaint();
    const QImage both = Band(window, 1);
    for (const int column : {3, 4, 5}) {
        window->RepaintCell(1, column);
        EXPECT_EQ(Band(window, 1), both) << "after a repaint of column " << column;
    }
    LayoutTexts->SetText(0, "");
    LayoutTexts->SetText(1, "");
}

}  // namespace
