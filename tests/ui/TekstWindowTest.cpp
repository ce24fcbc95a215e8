/*
 * Drives the texts window over a TTeksten of the test's own and checks that edits in the grid
 * reach it through btnOKClick but not through reject, and that the cell editor limits the length
 * of what is typed.
 */
#include "ui/Tekst.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTableWidget>

#include "model/Tekst.h"

namespace {

TEST(TextsWindow, ListsEverySlotAndStoresOnOkOnly) {
    TTeksten texts;
    texts.SetText(0, "Bahnhof Süd");
    texts.SetText(199, "Ende");
    TfrmTekst window(texts);
    window.show();
    QTableWidget* grid = window.Grid();
    ASSERT_EQ(grid->rowCount(), 200);
    EXPECT_EQ(grid->item(0, 0)->text(), "1");
    EXPECT_EQ(grid->item(0, 1)->text(), "Bahnhof Süd");
    EXPECT_EQ(grid->item(199, 1)->text(), "Ende");

    grid->item(5, 1)->setText("Lokschuppen");  // a slot no cell uses is kept all the same
    window.reject();
    EXPECT_EQ(texts.GetText(5), "");
    window.show();
    // The same edit as before the reject, so the way of closing is what decides whether slot 5 is
    // stored.
    grid->item(5, 1)->setText("Lokschuppen");
    grid->item(199, 1)->setText("");
    window.btnOKClick();
    EXPECT_EQ(texts.GetText(5), "Lokschuppen");
    EXPECT_EQ(texts.GetText(199), "");
    EXPECT_EQ(texts.GetText(0), "Bahnhof Süd");
}

TEST(TextsWindow, ATextIsCutToWhatTheFileKeepsWhileTyped) {
    TTeksten texts;
    TfrmTekst window(texts);
    window.show();
    QTableWidget* grid = window.Grid();
    grid->setCurrentCell(3, 1);
    grid->editItem(grid->item(3, 1));
    // The grid creates its line editor on demand, so it can be found only after editItem.
    auto* editor = grid->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->maxLength(), 79);
}

}  // namespace
