/*
 * Checks the editing of panel settings at two levels. SeinhuisEditModel::Read is called directly
 * and turns typed boxes into either a panel or a refusal that names the control at fault. The
 * dialog tests then run the dialog on a panel store, with their steps queued before EditPanel
 * starts and the outcome read once it has returned. Boxes count rows and columns from 1, the
 * stored rectangle from 0.
 */
#include "editors/SeinhuisEdit.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <vector>

#include "support/RecordingMainWindow.h"
#include "support/ScratchFolder.h"

namespace {

struct RefusedBox {
    const char* name;
    PanelFields fields;
    const char* control;
};

class PanelBoxes : public testing::TestWithParam<RefusedBox> {};

TEST_P(PanelBoxes, OutsideWhatThePanelFileHoldsAreRefused) {
    const auto read = SeinhuisEditModel::Read(TSeinhuis(), GetParam().fields);
    ASSERT_TRUE(std::holds_alternative<Refusal>(read));
    EXPECT_EQ(std::get<Refusal>(read).control, GetParam().control);
}

// Name and vertical zoom are valid here, so a refusal can come only from the values passed in.
PanelFields Boxes(const char* top, const char* left, const char* bottom, const char* right,
                  const char* zoom) {
    return {"P", top, left, bottom, right, zoom, "100"};
}

// Column 201 and row 101 are the first values past the limits, since 200 and 100 are accepted
// further down. When the edges are the wrong way round, as with top 30 and bottom 20, the refusal
// points at the bottom or right box, not at the top or left one.
INSTANTIATE_TEST_SUITE_P(
    PanelSettings, PanelBoxes,
    testing::Values(RefusedBox{"Column201", Boxes("1", "1", "20", "201", "100"), "edRechts"},
                    RefusedBox{"Row101", Boxes("1", "1", "101", "20", "100"), "edOnder"},
                    RefusedBox{"TopBelowBottom", Boxes("30", "1", "20", "20", "100"), "edOnder"},
                    RefusedBox{"LeftOfLeft", Boxes("1", "30", "20", "20", "100"), "edRechts"},
                    RefusedBox{"Zoom5", Boxes("1", "1", "20", "20", "5"), "edZoomX"},
                    RefusedBox{"NameOf64Bytes",
                               {QString(64, QLatin1Char('x')), "1", "1", "20", "20", "100", "100"},
                               "edNaam"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PanelSettings, EmptyBoxesGiveTheWholeDefaultRectangleAndFullZoom) {
    const auto read = SeinhuisEditModel::Read(TSeinhuis(), {"", "", "", "", "", "", ""});
    ASSERT_TRUE(std::holds_alternative<TSeinhuis>(read));
    const TSeinhuis& panel = std::get<TSeinhuis>(read);
    // Empty right and bottom boxes count as 20, stored from 0 as 19.
    EXPECT_EQ(panel.CellRect, (PanelCellRect{0, 0, 19, 19}));
    EXPECT_EQ(panel.ZoomX, 100);
    EXPECT_EQ(panel.ZoomY, 100);
}

// The real dialog on a panel store of its own, in EDIT, with a font chooser that answers in
// place of the user.
class PanelDialog : public testing::Test {
  protected:
    PanelDialog() { main_.mode = OperatingMode::EDIT; }

    void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // The step must be queued first, because EditPanel returns only after the dialog has closed.
    // It runs inside that call and has to end with a button that closes the dialog, or the test
    // hangs.
    void WhileOpen(int panel, std::function<void()> step) {
        QTimer::singleShot(0, &dialog_, [step = std::move(step)] { step(); });
        dialog_.EditPanel(panel);
    }

    RecordingMainWindow main_;
    TSeinhuizen panels_;
    int marked_ = 0;
    std::vector<int> repainted_;
    TMyFont chosen_;
    // Declared last, so the store and the members its callbacks touch are built before it and
    // destroyed after it. The chooser reads chosen_ when called, so a test can set it after
    // construction.
    TfrmSeinhuisEdit dialog_{panels_, [this] { ++marked_; },
                             [this](int panel) { repainted_.push_back(panel); },
                             [this](const TMyFont&, QWidget*) { return std::optional(chosen_); }};
};

TEST_F(PanelDialog, NextOnTheLastPanelStoresItAndShowsTheFirstAndPreviousWrapsBack) {
    WhileOpen(24, [this] {
        EXPECT_EQ(dialog_.windowTitle(), "Stellwerk");
        EXPECT_EQ(dialog_.size(), QSize(435, 530));
        dialog_.edNaam->setText("Nord");
        Click(dialog_.btnVolgend);
        EXPECT_EQ(dialog_.edSeinhuisInEdit->text(), "1");
        Click(dialog_.btnVorig);
        EXPECT_EQ(dialog_.edSeinhuisInEdit->text(), "25");
        EXPECT_EQ(dialog_.edNaam->text(), "Nord");
        // Cancel drops only what is pending for the panel on show; "Nord" was already stored when
        // Next left panel 25.
        Click(dialog_.BtnAnnuleer);
    });
    EXPECT_EQ(panels_.Panels[24].Name, "Nord");
    EXPECT_EQ(dialog_.Result(), -1);
    // Each move stores the panel it leaves: index 24 on Next, then index 0 on Previous, though
    // nothing was typed there.
    EXPECT_EQ(repainted_, (std::vector<int>{24, 0}));
}

TEST_F(PanelDialog, DeleteOrANewFontThenCancelLeavesThePanel) {
    panels_.Panels[3].Name = "Süd";
    panels_.Panels[3].CellRect = {2, 3, 40, 30};
    const TSeinhuis before = panels_.Panels[3];
    chosen_.Name = "DejaVu Sans";
    chosen_.Size = 14;
    WhileOpen(3, [this] {
        Click(dialog_.btnWis);
        EXPECT_TRUE(dialog_.edNaam->text().isEmpty());
        EXPECT_EQ(dialog_.edRechts->text(), "1");
        Click(dialog_.btnTrnNrFontDlg);
        EXPECT_EQ(dialog_.Edited().Appearance.TrainNumberFont, chosen_);
        EXPECT_EQ(dialog_.Edited().Appearance.RotatedTrainNumberFont.Escapement, 900);
        Click(dialog_.BtnAnnuleer);
    });
    EXPECT_EQ(panels_.Panels[3], before);
    EXPECT_EQ(marked_, 0);
}

TEST_F(PanelDialog, OkStoresStyleColourAndFontInOneStep) {
    chosen_.Name = "DejaVu Serif";
    WhileOpen(2, [this] {
        dialog_.edNaam->setText("Mitte");
        dialog_.cbSymboolGrootte->setCurrentIndex(static_cast<int>(PanelStyle::Domino));
        EXPECT_TRUE(dialog_.cbSBBSeinen->isEnabled());
        dialog_.cbSBBSeinen->setChecked(true);
        dialog_.cbSymboolGrootte->setCurrentIndex(static_cast<int>(PanelStyle::Estw));
        // Estw disables the box but does not clear it: the tick set under Domino is still stored
        // as 1.
        EXPECT_FALSE(dialog_.cbSBBSeinen->isEnabled());
        // The background is picked before the font, so the checks below also cover that taking a
        // new font keeps BackColour.
        dialog_.colbWslNrAchtergrond->setCurrentIndex(
            dialog_.colbWslNrAchtergrond->findText("Tischhintergrund"));
        Click(dialog_.btnWslNrFontDlg);
        Click(dialog_.btnOK);
    });
    const TSeinhuis& panel = panels_.Panels[2];
    EXPECT_EQ(dialog_.Result(), 2);
    EXPECT_EQ(panel.Name, "Mitte");
    EXPECT_EQ(panel.IndexText, "2");
    EXPECT_EQ(panel.Appearance.Style, static_cast<int16_t>(PanelStyle::Estw));
    EXPECT_EQ(panel.Appearance.SbbSignals, 1);
    EXPECT_EQ(panel.Appearance.NumberFont.Name, "DejaVu Serif");
    EXPECT_EQ(panel.Appearance.NumberFont.BackColour, PanelBackgroundMarker);
    EXPECT_EQ(marked_, 1);
    EXPECT_EQ(repainted_, std::vector<int>{2});
}

TEST_F(PanelDialog, ARefusedBoxKeepsTheDialogOpenAndAStoredPanelReadsBackFromItsFile) {
    WhileOpen(0, [this] {
        dialog_.edNaam->setText("Bahnhof");
        dialog_.edZoomX->setText("5");
        Click(dialog_.btnOK);
        EXPECT_TRUE(dialog_.isVisible());
        dialog_.edZoomX->setText("150");
        dialog_.edRechts->setText("200");
        dialog_.edOnder->setText("100");
        Click(dialog_.btnOK);
    });
    // One box only: zoom 5 was refused, and the corrected values went through on the second OK.
    ASSERT_EQ(main_.boxes.size(), 1u);
    EXPECT_EQ(main_.boxes[0].text, "Zoom X: 10 bis 1000");
    ScratchFolder folder("panelsettings");
    const std::string file = (folder / "panels.stw").string();
    ASSERT_TRUE(panels_.SaveToFile(file));
    TSeinhuizen read;
    ASSERT_TRUE(read.LoadFromFile(file));
    EXPECT_EQ(read.Panels, panels_.Panels);
    EXPECT_EQ(read.Panels[0].CellRect, (PanelCellRect{0, 0, 199, 99}));
}

}  // namespace
