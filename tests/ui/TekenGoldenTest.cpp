// One small station drawn in every style and compared with its stored picture.
//
// QUORAILIX_WRITE_GOLDEN=1 writes the pictures anew into tests/ui/golden/ instead of comparing.

#include <QPainter>
#include <cstdlib>
#include <filesystem>

#include "model/TrackPlan.h"
#include "support/CaseNames.h"
#include "tests/ui/TekenFixture.h"

namespace {

class StationNames : public TrainNameSource {
  public:
    std::string NameForTrainNumber(int number) const override { return number == 5 ? "Lok" : ""; }
};

std::filesystem::path GoldenFile(int style) {
    return std::filesystem::path(__FILE__).parent_path() / "golden" /
           ("station_style" + std::to_string(style) + ".png");
}

// Pixels whose colour differs by more than a small step in any channel.
int DifferingPixels(const QImage& a, const QImage& b) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            count += std::abs(qRed(p) - qRed(q)) > 48 || std::abs(qGreen(p) - qGreen(q)) > 48 ||
                     std::abs(qBlue(p) - qBlue(q)) > 48;
        }
    return count;
}

class GoldenStation : public TekenTest, public ::testing::WithParamInterface<int> {
  protected:
    void SetUp() override {
        TekenTest::SetUp();
        context.stores.trainNames = &names;
        context.sheets = nullptr;
        context.stores.plan = &plan;
        texts.SetText(0, "Bf Nord");
        // Entry signal 0 cleared for the route over turnout 1 into track 1 (block 1).
        DefineAccessory(0, TURNOUT_ENTRY_SIGNAL, 1);
        turnouts.SetRouteStatus(0, BRS_TRAIN, 1);
        DefineAccessory(1, TURNOUT_SIMPLE, 0);
        turnouts.SetStateWithoutCommand(1, 0, 1);
        turnouts.SetRouteStatus(1, BRS_TRAIN, 0);
        DefineAccessory(2, TURNOUT_SIMPLE, 1);
        DefineAccessory(3, TURNOUT_BLOCK_SIGNAL, 0);
        SetBlock(0, false, BRS_TRAIN);
        SetBlock(1, false, BRS_TRAIN);
        SetBlock(2, true, 0, 5);
        SetBlock(3, false, 0);
        keys.SetKindFromSymbol(0, 25);

        // Row 0: a text; row 1: the main track; row 2: the passing track; row 3: panel keys.
        Put(0, 4, Cell(0, 3, 0));
        const std::array<TrackCell, 10> main = {
            Cell(4, 0, 255, 0), Cell(4, 2, 0, 0, 6 * 4), Cell(22, 2, 1),
            Cell(4, 0, 255, 1), Cell(4, 11, 0, 1),       Cell(4, 0, 255, 1),
            Cell(4, 0, 255, 1), Cell(29, 2, 2),          Cell(4, 2, 3, 3, 5 * 4 + 2),
            Cell(52, 0, 255, 3)};
        for (int column = 0; column < 10; ++column)
            if (column != 5) Put(1, column, main[column]);
        Put(2, 3, Cell(6, 0, 255, 2));
        Put(2, 4, Cell(4, 11, 0, 2));
        Put(2, 6, Cell(3, 0, 255, 2));
        Put(3, 1, Cell(4, 25, 0));
        Put(3, 2, Cell(4, 30, 0));
        Put(3, 5, Cell(4, 1, 0, 1, 4));
    }

    void Put(int row, int column, const TrackCell& cell) { plan.At(row, column) = cell; }

    QImage DrawStation(int style) {
        context.style = style;
        appearance.Style = static_cast<int16_t>(style);
        const QSize size = context.CellSize();
        QImage window(size.width() * 10, size.height() * 4, QImage::Format_RGB32);
        window.fill(ColourFromWindows(GetPanelBackgroundColour(style)));
        QPainter canvas(&window);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 10; ++column) {
                TrackCell& cell = plan.At(row, column);
                // As the track window: an empty cell only where it carries part of a
                // neighbour's diagonal.
                if (cell.Glyph == 0 && cell.Kind == 0 && !CrossedCorners(plan, row, column))
                    continue;
                DrawTrackCell(cell, canvas,
                              QRect(QPoint(column * size.width(), row * size.height()), size),
                              context);
            }
        return window;
    }

    StationNames names;
    RAILPLAN plan;
};

TEST_P(GoldenStation, LooksAsStored) {
    const int style = GetParam();
    const QImage picture = DrawStation(style);
    const std::filesystem::path file = GoldenFile(style);
    if (std::getenv("QUORAILIX_WRITE_GOLDEN")) {
        std::filesystem::create_directories(file.parent_path());
        ASSERT_TRUE(picture.save(QString::fromStdString(file.string())));
        return;
    }
    QImage golden(QString::fromStdString(file.string()));
    ASSERT_FALSE(golden.isNull()) << file;
    golden = golden.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(golden.size(), picture.size());
    // Font rendering may differ in a few edge pixels.
    EXPECT_LE(DifferingPixels(golden, picture), picture.width() * picture.height() / 200);
}

INSTANTIATE_TEST_SUITE_P(Styles, GoldenStation, ::testing::Range(0, 8), PrintedCaseName());

}  // namespace
