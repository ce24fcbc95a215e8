/*
 * Checks how symbol sheets are loaded, cut into cells, stored and drawn, and how panel fonts get
 * their size, colours and direction. The tests on the built sheets share the globals StyleSheets
 * and PanelSymbols, which the fixture fills once for its suite and frees afterwards. The test of
 * loading on first use moves both globals aside and puts them back, so that it does not disturb
 * the others. The drawing tests make small sheets in memory, draw a cell onto a canvas of one
 * known colour and compare pixels, so they need no files.
 */
#include <gtest/gtest.h>

#include <QPainter>

#include "../support/RecordingMainWindow.h"
#include "model/Vormgeving.h"
#include "platform/Paths.h"
#include "support/CaseNames.h"
#include "ui/MyFontQt.h"
#include "ui/Symbolen.h"

namespace {

// The sheets the build drew, loaded once for all tests here.
class SymbolSheets : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(LoadStyleSheets());
        PanelSymbols = TSymbolen::Load(TSymbolen::Group::PanelStyles);
        ASSERT_NE(PanelSymbols, nullptr);
    }
    static void TearDownTestSuite() {
        PanelSymbols.reset();
        FreeStyleSheets();
    }
};

// A style's sheets come when the style is first asked for, once; the other styles stay out.
TEST(SheetLoading, AStyleIsLoadedOnItsFirstUseAndOnlyThen) {
    // A moved-from unique_ptr is null, so the test starts as if no style had ever been loaded,
    // whatever ran before it.
    std::unique_ptr<TSymbolen> savedStatic = std::move(StyleSheets);
    std::unique_ptr<TSymbolen> savedPanel = std::move(PanelSymbols);
    ASSERT_TRUE(LoadStyleSymbols(5));
    ASSERT_NE(PanelSymbols, nullptr);
    EXPECT_NE(PanelSymbols->Sheet(5, SheetRole::Gleis), nullptr);
    EXPECT_EQ(PanelSymbols->Sheet(7, SheetRole::Gleis), nullptr);
    // The two holders fill separately: style 5 has gone to PanelSymbols and left StyleSheets null,
    // while style 2 below goes to StyleSheets.
    EXPECT_EQ(StyleSheets, nullptr);
    const uint64_t generation = TSelBitmap::Generation();
    EXPECT_TRUE(LoadStyleSymbols(5));
    // An unchanged generation shows that the second request loaded nothing anew.
    EXPECT_EQ(TSelBitmap::Generation(), generation);
    // Drawing a style not loaded yet loads it.
    EXPECT_NE(SymbolSheet(2, SheetRole::Stellung), nullptr);
    // Asking for one role brought in the style's other sheets as well, but not those of style 1.
    EXPECT_NE(StyleSheets->Sheet(2, SheetRole::Gleis), nullptr);
    EXPECT_EQ(StyleSheets->Sheet(1, SheetRole::Gleis), nullptr);
    StyleSheets = std::move(savedStatic);
    PanelSymbols = std::move(savedPanel);
}

TEST_F(SymbolSheets, EverySheetOfEveryStyleIsCutIntoWholeCellsOfTheStyleSize) {
    for (const SymbolSheetEntry& entry : SymbolSheetTable) {
        SCOPED_TRACE(SheetFileName(entry));
        const TSelBitmap* sheet = SymbolSheet(entry.style, entry.role);
        ASSERT_NE(sheet, nullptr);
        // Cell sizes come from a whole division, so a remainder would mean pixel columns that are
        // never drawn.
        EXPECT_EQ(sheet->Picture().width() % entry.columns, 0);
        EXPECT_EQ(sheet->Picture().height() % entry.rows, 0);
        // GetSymbolSize() leaves both numbers alone for a style it does not know; starting from 0
        // makes such a style fail the comparison below.
        int width = 0, height = 0;
        GetSymbolSize(entry.style, width, height);
        EXPECT_EQ(sheet->GetCellWidth(), width);
        EXPECT_EQ(sheet->GetCellHeight(), height);
        EXPECT_EQ(sheet->IsTransparent(), entry.transparent);
        if (entry.transparent) {
            // The key colour is magenta, which is the same number whether red or blue stands in
            // the low byte.
            EXPECT_EQ(sheet->TransparentColour(), 0xFF00FFu);
        }
    }
}

TEST_F(SymbolSheets, ThePanelBackgroundIsTheTrackSheetsGround) {
    for (int style = 0; style < 7; ++style) {
        const QImage& track = SymbolSheet(style, SheetRole::Gleis)->Picture();
        // The ground is uniform in the second row, where the colour is read.
        EXPECT_EQ(track.pixel(1, 1), track.pixel(2, 1)) << style;
        // A pixel has red in its high colour byte, a panel colour has it in the low one: pure red
        // is 0xFF0000 in the picture and 0x0000FF here. Hence the conversion before comparing.
        EXPECT_EQ(GetPanelBackgroundColour(style), WindowsFromColour(QColor(track.pixel(1, 1))))
            << style;
    }
    // Style 7 takes the colour of style 2 and not one from its own track sheet, which is why the
    // loop ends at 6.
    EXPECT_EQ(GetPanelBackgroundColour(7), GetPanelBackgroundColour(2));
    // The element drawer fills cells of the screen styles black: their panel is black too.
    EXPECT_EQ(GetPanelBackgroundColour(3), 0u);
    EXPECT_EQ(GetPanelBackgroundColour(5), 0u);
}

TEST_F(SymbolSheets, AnUnknownStyleLeavesTheSymbolSizeAlone) {
    // Two different start values show that neither output is written or swapped. Callers have to
    // set both before the call, since an unknown style gives no other sign.
    int width = 7, height = 9;
    GetSymbolSize(9, width, height);
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 9);
    GetSymbolSize(4, width, height);
    EXPECT_EQ(width, SymbolStyles[4].cellWidth);
}

// ---- tiny sheets made in memory ----

constexpr QRgb Target = 0xFF3C5A78;

// Two cells of 2 x 2 pixels side by side.
QImage TwoCells(QRgb first, QRgb second) {
    QImage image(4, 2, QImage::Format_RGB32);
    // Columns 0 and 1 get the first colour, columns 2 and 3 the second.
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x)
            image.setPixel(x, y, x < 2 ? first : second);
    }
    return image;
}

QImage DrawnOnto(const TSelBitmap& sheet, int column, int row, uint32_t mode) {
    QImage canvas(4, 4, QImage::Format_RGB32);
    canvas.fill(Target);
    QPainter painter(&canvas);
    // The cell's corner goes to (1, 1), so a cell of 2 x 2 pixels covers 1 to 2 in both directions
    // and leaves a rim of Target that shows any spill.
    sheet.Draw(painter, column, row, 1, 1, mode);
    return canvas;
}

struct CopyCase {
    uint32_t mode;
    QRgb expected;
};

// GoogleTest prints the parameter through this overload instead of as raw bytes.
void PrintTo(const CopyCase& c, std::ostream* out) {
    *out << (c.mode == SRCCOPY    ? "SRCCOPY"
             : c.mode == SRCPAINT ? "SRCPAINT"
             : c.mode == SRCAND   ? "SRCAND"
                                  : "other");
}

class CopyModes : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyModes, CombineTheCellWithTheTargetBitByBit) {
    // Cell 1 is drawn, and cell 0 has another colour so that a wrong column shows. With Target
    // 3C5A78 the colour F0A5C3 gives FCFFFB for SRCPAINT and 300040 for SRCAND; the alpha stays FF
    // in both.
    const TSelBitmap sheet(TwoCells(0xFF0F0F0F, 0xFFF0A5C3), 2, 1, false);
    const QImage canvas = DrawnOnto(sheet, 1, 0, GetParam().mode);
    EXPECT_EQ(canvas.pixel(1, 1), GetParam().expected);
    EXPECT_EQ(canvas.pixel(2, 2), GetParam().expected);
    EXPECT_EQ(canvas.pixel(0, 0), Target);  // outside the cell
    EXPECT_EQ(canvas.pixel(3, 3), Target);
}

INSTANTIATE_TEST_SUITE_P(SymbolSheets, CopyModes,
                         ::testing::Values(CopyCase{SRCCOPY, 0xFFF0A5C3},
                                           CopyCase{SRCPAINT, 0xFFF0A5C3 | Target},
                                           CopyCase{SRCAND, 0xFFF0A5C3 & Target}),
                         PrintedCaseName());

TEST(TransparentSheet, LeavesTheKeyColourOutWhateverTheCopyMode) {
    QImage image = TwoCells(0xFFFF00FF, 0xFF102030);
    // Pixel (3, 1) is the lower right one of the second cell and lands on (2, 2) of the canvas,
    // where Target must remain.
    image.setPixel(3, 1, 0xFFFF00FF);
    const TSelBitmap sheet(image, 2, 1, true);
    EXPECT_EQ(sheet.TransparentColour(), 0xFF00FFu);
    for (uint32_t mode : {SRCCOPY, SRCPAINT, SRCAND}) {
        const QImage canvas = DrawnOnto(sheet, 1, 0, mode);
        EXPECT_EQ(canvas.pixel(1, 1), 0xFF102030u);
        EXPECT_EQ(canvas.pixel(2, 2), Target);                                  // the key pixel
        // Cell (5, 5) lies outside the grid and draws nothing, so equality means that a cell made
        // up of the key colour draws nothing either.
        EXPECT_EQ(DrawnOnto(sheet, 0, 0, mode), DrawnOnto(sheet, 5, 5, mode));  // all key
    }
}

// A sheet is kept in the smallest format that gives back its pixels; whatever the format, each
// copy mode puts down what the picture as drawn holds.
TEST(SheetStorage, TheSmallestFormatDrawsTheSamePixels) {
    struct Case {
        int colours;
        bool transparent;
        QImage::Format kept;
    };
    // One index byte tells 256 colours apart, the key among them, so 257 is the first count that
    // needs whole pixels. With more colours and a key, the format must also carry alpha.
    for (const Case& c :
         {Case{256, false, QImage::Format_Indexed8}, Case{257, false, QImage::Format_RGB888},
          Case{256, true, QImage::Format_Indexed8},
          Case{300, true, QImage::Format_ARGB32_Premultiplied}}) {
        SCOPED_TRACE(c.colours);
        QImage picture(32, 20, QImage::Format_RGB32);
        // The 640 pixels run through all the colours, up to 300. The factor is odd, so no two of
        // these numbers give the same low 24 bits, and the leading 0xFF keeps the pixels opaque.
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(
                    x, y, 0xFF000000u | static_cast<QRgb>((y * 32 + x) % c.colours) * 0x010307u);
        const TSelBitmap sheet(picture, 8, 5, c.transparent);
        EXPECT_EQ(sheet.Picture().format(), c.kept);
        for (uint32_t mode : {SRCCOPY, SRCPAINT, SRCAND}) {
            QImage canvas(4, 4, QImage::Format_RGB32);
            canvas.fill(Target);
            QPainter painter(&canvas);
            sheet.Draw(painter, 5, 3, 0, 0, mode);
            painter.end();
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    // 32 x 20 pixels in 8 columns and 5 rows make cells of 4 x 4, so cell (5, 3)
                    // starts at (20, 12).
                    const QRgb source = picture.pixel(20 + x, 12 + y);
                    const bool key = c.transparent && source == picture.pixel(0, 0);
                    // On a transparent sheet the mode plays no part: a pixel is either copied or,
                    // if it has the key colour of pixel (0, 0), left out. Only an opaque sheet is
                    // combined with the target.
                    const QRgb expected = key || c.transparent || mode == SRCCOPY
                                              ? (key ? Target : source)
                                          : mode == SRCPAINT ? (source | Target)
                                                             : (source & Target);
                    EXPECT_EQ(canvas.pixel(x, y), expected) << mode << " at " << x << ", " << y;
                }
        }
    }
}

TEST(SheetGrid, CutsWholeCellsAndDrawsNothingOutsideIt) {
    const TSelBitmap sheet(QImage(100, 9, QImage::Format_RGB32), 12, 1, false);
    EXPECT_EQ(sheet.GetCellWidth(), 8);  // the last 4 pixel columns are never shown
    EXPECT_EQ(sheet.GetCellHeight(), 9);
    const TSelBitmap small(TwoCells(0xFF000000, 0xFFFFFFFF), 2, 1, false);
    QImage untouched(4, 4, QImage::Format_RGB32);
    untouched.fill(Target);
    // The sheet has columns 0 and 1 and the single row 0, so these are the first cells beyond each
    // of its four edges.
    for (auto [column, row] : {std::pair{2, 0}, {0, 1}, {-1, 0}, {0, -1}})
        EXPECT_EQ(DrawnOnto(small, column, row, SRCCOPY), untouched);
}

TEST(SheetLoading, AMissingFileIsReportedAndFails) {
    RecordingMainWindow window;
    EXPECT_EQ(TSelBitmap::Load("symbol\\nicht_da.bmp", 2, 2, false), nullptr);
    // The next lines read boxes[0], so the test must stop here if no box was recorded.
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text,
              "Bitmap \"" + SymbolFilePath("symbol/nicht_da.bmp") + "\" nicht gefunden.");
    EXPECT_EQ(window.boxes[0].caption, "Fehler");
    EXPECT_EQ(window.boxes[0].buttons, MessageButtons::Ok);
}

TEST(SheetLoading, NamesAreTakenBelowTheProgramsFolderWithForwardSlashes) {
    EXPECT_EQ(SymbolFilePath("symbol\\Iltis\\91_ilt_gleis.bmp"),
              ExecutableFolder() + "/symbol/Iltis/91_ilt_gleis.bmp");
    // An absolute path is taken as it stands; only relative ones go below the program's folder.
    EXPECT_EQ(SymbolFilePath("/tmp/own.bmp"), "/tmp/own.bmp");
}

// ---- fonts ----

TEST(PanelFonts, SizesStylesAndColoursFollowTheDescription) {
    TMyFont font;
    font.Name = "DejaVu Sans";
    font.Size = 12;  // points: 16 pixels at 96 dpi
    font.Style = FontBold | FontUnderline;
    font.Colour = 0x0000FF;  // red, in the low byte
    const QFont points = MakeQFont(font);
    EXPECT_EQ(points.pixelSize(), 16);
    EXPECT_TRUE(points.bold());
    EXPECT_TRUE(points.underline());
    EXPECT_FALSE(points.italic());

    font.Size = PointSizeForPixelHeight(20);  // a cell height of 20 pixels
    EXPECT_EQ(FontPixelHeight(font), 20);
    const QFont cell = MakeQFont(font);
    // The 20 pixels are the height of a whole line, ascent and descent together, so the font's own
    // pixel size has to be smaller. The tolerance of 2 allows for rounding to whole pixels.
    EXPECT_LT(cell.pixelSize(), 20);
    EXPECT_NEAR(QFontMetricsF(cell).height(), 20, 2);

    const PanelFont red = MakePanelFont(font, 1);
    EXPECT_EQ(red.Colour, QColor(255, 0, 0));
    // The red above fixes the byte order; three different bytes here show that none is lost or
    // swapped on the way there and back.
    EXPECT_EQ(WindowsFromColour(ColourFromWindows(0x123456)), 0x123456u);
}

TEST_F(SymbolSheets, TheTableBackgroundMarkerTakesTheStylesPanelColour) {
    TMyFont font;
    font.BackColour = PanelBackgroundMarker;
    const PanelFont onPanel = MakePanelFont(font, 4);
    EXPECT_TRUE(onPanel.OnPanelBackground);
    // The marker is replaced by the panel colour of the style passed in, which is read from that
    // style's sheet, so this test needs the loaded sheets. An ordinary colour leaves the flag
    // unset.
    EXPECT_EQ(WindowsFromColour(onPanel.BackColour), GetPanelBackgroundColour(4));
    font.BackColour = 0xFFFFFF;
    EXPECT_FALSE(MakePanelFont(font, 4).OnPanelBackground);
}

// The extent of the non-white pixels.
QRect InkOf(const QImage& image) {
    // A default QRect is empty and adds nothing to a union, so an all-white image gives an empty
    // extent.
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != 0xFFFFFFFF) ink |= QRect(x, y, 1, 1);
    }
    return ink;
}

TEST(PanelFonts, TheRotatedTrainNumberFontRunsUpward) {
    const TVormgeving appearance;
    QImage image(80, 80, QImage::Format_RGB32);
    for (const TMyFont* font : {&appearance.TrainNumberFont, &appearance.RotatedTrainNumberFont}) {
        image.fill(Qt::white);
        QPainter painter(&image);
        DrawPanelText(painter, MakePanelFont(*font, 1), QStringLiteral("1234"), QPointF(40, 40),
                      false);
        painter.end();
        const QRect ink = InkOf(image);
        // Escapement counts tenths of a degree, so 900 is a quarter turn: the four digits then
        // stand higher than they are wide, still centred on (40, 40).
        if (font->Escapement == 900)
            EXPECT_GT(ink.height(), ink.width());
        else
            EXPECT_GT(ink.width(), ink.height());
        EXPECT_NEAR(ink.center().x(), 40, 3);
        EXPECT_NEAR(ink.center().y(), 40, 3);
    }
}

}  // namespace
