#pragma once

#include <QWidget>
#include <functional>

#include "editors/OverzichtModel.h"

class EditorAccess;
class QComboBox;
class QLabel;
class QPushButton;

// "Übersicht": the turnouts, blocks, routes or keys of the layout, page by page, in compact
// columns; a double click opens the item's editor on that one item. A tool window of a fixed
// size, made at start-up. GUI thread.
class TfrmOverzicht : public QWidget {
    Q_OBJECT

  public:
    static constexpr QSize ClientSize{618, 473};

    // `editors` gives the main window's editors at the time of the double click.
    TfrmOverzicht(std::function<EditorAccess&()> editors, QWidget* parent = nullptr);

    QLabel* const lblAdres;
    QComboBox* const cbItemKeuze;
    QPushButton* const btnVorig;
    QPushButton* const btnVolgend;

    int Page() const { return page_; }
    // The item under the last press, -1 for none.
    int Selected() const { return selected_; }
    OverviewList List() const;
    // The items the current page shows, with their texts, in drawing order.
    QStringList PageTexts() const;

    void btnVolgendClick();
    void btnVorigClick();

  protected:
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

  private:
    OverviewGrid Grid() const;

    std::function<EditorAccess&()> editors_;
    int page_ = 0;
    int selected_ = -1;
};
