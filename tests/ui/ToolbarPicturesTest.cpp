/*
 * Checks that the tool bar of a newly built main window has a distinct, visible picture on every
 * button, and that three keys change theirs with the style. Buttons picks the actions to look at,
 * Picture turns an icon into an image, and CoveredPixels counts what can be seen in it. The
 * fixture keeps a copy of the global Options and puts it back once the window is gone.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>
#include <map>
#include <vector>

#include "model/Opties.h"
#include "support/ScratchFolder.h"
#include "ui/Hoofdwin.h"

namespace {

// The tool bar's buttons: every action but the separators and the loco panel.
std::vector<QAction*> Buttons(const THoofdForm& main) {
    std::vector<QAction*> buttons;
    for (QAction* action : main.pnlSpeedbar->actions()) {
        if (!action->isSeparator() && !qobject_cast<QWidgetAction*>(action))
            buttons.push_back(action);
    }
    return buttons;
}

// The fixed pixel format makes the raw bytes and alpha values of different icons comparable.
QImage Picture(const QAction* button) {
    return button->icon().pixmap(QSize(24, 24)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// A picture that is there but draws nothing would still leave the button blank.
int CoveredPixels(const QImage& picture) {
    int covered = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            covered += qAlpha(picture.pixel(x, y)) > 128;
    return covered;
}

class ToolbarPictures : public testing::Test {
  protected:
    void SetUp() override {
        saved_ = Options;
        main_ = std::make_unique<THoofdForm>(nullptr, (folder_ / "Quorailix.cfg").string(),
                                             std::vector<std::string>{"-V"});
    }
    void TearDown() override {
        main_.reset();
        Options = saved_;
    }

    ScratchFolder folder_{"toolbar-pictures"};
    OPTIES saved_;
    std::unique_ptr<THoofdForm> main_;
};

TEST_F(ToolbarPictures, EveryButtonOfAFreshMainWindowShowsAPictureOfItsOwn) {
    // Built but neither shown nor styled: the pictures come with the buttons.
    const std::vector<const char*> named = {
        "sbFileOpen",    "sbFileSave",    "sbRailplan",        "sbLok",
        "sbTreinen",     "sbLokLijst",    "sbSeinhuis",        "sbKlok",
        "sbDraaischijf", "sbGeluidEdit",  "sbMeldmonitor",     "spMeldingen",
        "sbEdit",        "sbStop",        "sbGo",              "sbConnectServer",
        "sbGeluid",      "sbDienst",      "sbAutoTrein",       "sbMacro",
        "sbWisselToets", "sbSRT",         "sbRijwegHulpToets", "btnVergroot",
        "sbEigenschap",  "sbEditWijs",    "sbEditTeken",       "sbEditNummer",
        "sbEditRijweg",  "sbEditBlok"};
    const std::vector<QAction*> buttons = Buttons(*main_);
    std::map<QString, QAction*> byName;
    for (QAction* button : buttons)
        byName[button->objectName()] = button;
    // This list only guards against a missing button; the picture checks below run over everything
    // Buttons returned, listed or not.
    for (const char* name : named)
        EXPECT_TRUE(byName.contains(QString::fromLatin1(name))) << name << " is not on the bar";

    std::map<QByteArray, QString> seen;
    for (QAction* button : buttons) {
        const std::string name = button->objectName().toStdString();
        ASSERT_FALSE(button->icon().isNull()) << name;
        auto* shown = qobject_cast<QToolButton*>(main_->pnlSpeedbar->widgetForAction(button));
        ASSERT_NE(shown, nullptr) << name;
        EXPECT_EQ(shown->toolButtonStyle(), Qt::ToolButtonIconOnly) << name;
        const QImage picture = Picture(button);
        // 24 * 24 / 8 is 72, so at least 73 pixels must have an alpha above 128.
        EXPECT_GT(CoveredPixels(picture), 24 * 24 / 8) << name;
        // This constructor copies the bytes, so the keys in `seen` outlive the picture of each
        // round.
        const QByteArray pixels(reinterpret_cast<const char*>(picture.constBits()),
                                static_cast<qsizetype>(picture.sizeInBytes()));
        // emplace keeps an existing entry, so on a repeated picture `fresh` is false and `first`
        // names the button that had it earlier.
        const auto [first, fresh] = seen.emplace(pixels, button->objectName());
        EXPECT_TRUE(fresh) << name << " looks like " << first->second.toStdString();
    }
}

TEST_F(ToolbarPictures, TheGroupKeysTakeTheSwissPicturesWithTheSwissPanels) {
    QAction* keys[] = {main_->sbWisselToets, main_->sbSRT, main_->sbRijwegHulpToets};
    // Taken before the style changes, since ApplyToolbarStyle is expected to replace the pictures
    // on these same actions.
    std::vector<QImage> german;
    for (QAction* key : keys)
        german.push_back(Picture(key));
    Options.DefaultAppearance.Style = 4;
    main_->ApplyToolbarStyle();
    for (size_t i = 0; i < std::size(keys); ++i) {
        const QImage swiss = Picture(keys[i]);
        EXPECT_GT(CoveredPixels(swiss), 24 * 24 / 8) << i;
        EXPECT_NE(swiss, german[i]) << i;
    }
}

}  // namespace
