/*
 * Draws one page of a numbered list in columns and turns mouse presses back into item numbers. The
 * choice box and page_ decide what is shown; nothing else is cached, since painting, PageTexts and
 * the hit test each work out the grid anew and ask OverzichtModel for positions and texts. A press
 * sets selected_, and a double click passes it to the matching editor. Changes of list or page
 * only request a repaint.
 */
#include "editors/Overzicht.h"

#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <utility>

#include "ui/Dpi.h"
#include "ui/EditorAccess.h"

TfrmOverzicht::TfrmOverzicht(std::function<EditorAccess&()> editors, QWidget* parent)
    : QWidget(parent, Qt::Window),
      lblAdres(new QLabel(QStringLiteral("Übersicht von:"), this)),
      cbItemKeuze(new QComboBox(this)),
      btnVorig(new QPushButton(QStringLiteral("Vorige"), this)),
      btnVolgend(new QPushButton(QStringLiteral("Nächste"), this)),
      editors_(std::move(editors)) {
    setObjectName(QStringLiteral("frmOverzicht"));
    setWindowTitle(QStringLiteral("Übersicht"));
    lblAdres->setObjectName(QStringLiteral("lblAdres"));
    cbItemKeuze->setObjectName(QStringLiteral("cbItemKeuze"));
    btnVorig->setObjectName(QStringLiteral("btnVorig"));
    btnVolgend->setObjectName(QStringLiteral("btnVolgend"));
    QFont bold = lblAdres->font();
    bold.setBold(true);
    lblAdres->setFont(bold);
    QPalette blue = lblAdres->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    lblAdres->setPalette(blue);
    // Must stay in the order of OverviewList, because List() casts the index of the chosen entry.
    // The first entry becomes current as soon as it is added, so there is a list from the start.
    cbItemKeuze->addItems({QStringLiteral("Weichen"), QStringLiteral("Blöcke"),
                           QStringLiteral("Fahrstrassen"), QStringLiteral("Tasten")});
    lblAdres->setGeometry(10, 14, 110, 16);
    cbItemKeuze->setGeometry(124, 10, 150, 22);
    btnVorig->setGeometry(300, 8, 75, 25);
    btnVolgend->setGeometry(385, 8, 75, 25);
    setFixedSize(ScaleByDpi(ClientSize.width()), ScaleByDpi(ClientSize.height()));
    connect(btnVorig, &QPushButton::clicked, this, [this] { btnVorigClick(); });
    connect(btnVolgend, &QPushButton::clicked, this, [this] { btnVolgendClick(); });
    connect(cbItemKeuze, &QComboBox::currentIndexChanged, this, [this] { update(); });
}

OverviewList TfrmOverzicht::List() const {
    return static_cast<OverviewList>(cbItemKeuze->currentIndex());
}

QStringList TfrmOverzicht::PageTexts() const {
    const OverviewGrid grid = Grid();
    const OverviewList list = List();
    QStringList texts;
    // Runs down a column before going to the next, as paintEvent does; both loops must agree for
    // the texts to come in drawing order.
    for (int c = 0; c < grid.columns; ++c) {
        for (int r = 0; r < grid.rows; ++r) {
            const int item = OverzichtModel::ItemAt(grid, page_, c, r);
            if (item < OverzichtModel::ItemCount(list))
                texts.append(OverzichtModel::ItemText(list, item));
        }
    }
    return texts;
}

void TfrmOverzicht::btnVolgendClick() {
    ++page_;
    update();
}

void TfrmOverzicht::btnVorigClick() {
    // Stops at page 0; a negative page would give negative item numbers.
    if (page_ > 0) --page_;
    update();
}

void TfrmOverzicht::paintEvent(QPaintEvent*) {
    QPainter canvas(this);
    canvas.setPen(Qt::black);
    canvas.drawLine(0, 40, width(), 40);
    const OverviewGrid grid = Grid();
    const OverviewList list = List();
    for (int c = 0; c < grid.columns; ++c) {
        for (int r = 0; r < grid.rows; ++r) {
            const int item = OverzichtModel::ItemAt(grid, page_, c, r);
            // The last page is rarely full, and cells past the list's end stay blank.
            if (item >= OverzichtModel::ItemCount(list)) continue;
            // Uses the same offsets and sizes as HitItem, so a press on a text finds that item.
            // Unscaled, with columns 100 wide, column 1 and row 2 start at x 110 and y 105.
            const QRect cell(grid.columnWidth * c + OverzichtModel::Left,
                             grid.rowHeight * r + OverzichtModel::Top, grid.columnWidth,
                             grid.rowHeight);
            canvas.drawText(cell, Qt::AlignLeft | Qt::AlignTop,
                            OverzichtModel::ItemText(list, item));
        }
    }
}

void TfrmOverzicht::showEvent(QShowEvent* e) {
    // The stores may have changed while the window was hidden, so the texts are read again.
    update();
    QWidget::showEvent(e);
}

void TfrmOverzicht::mousePressEvent(QMouseEvent* e) {
    // A press outside the items gives -1 and so drops an earlier selection.
    selected_ = OverzichtModel::HitItem(List(), Grid(), page_, e->position().toPoint());
}

void TfrmOverzicht::mouseDoubleClickEvent(QMouseEvent* e) {
    // Qt delivers the second press of a double click as this event instead of a press, so the item
    // is looked up again at the present position.
    mousePressEvent(e);
    if (selected_ < 0) return;
    switch (List()) {
        case OverviewList::Turnouts:
            // An undefined turnout opens with no type rather than one no row of the editor has.
            editors_().EditTurnout(selected_, 0);
            break;
        case OverviewList::Blocks: editors_().ShowBlockDialog(selected_); break;
        case OverviewList::Routes: editors_().OpenRouteEditor(selected_); break;
        // Keys have no editor to open, so there is nothing to repaint either.
        case OverviewList::Keys: return;
    }
    // The editor may have changed the item's type or kind, which is part of its text.
    update();
}

OverviewGrid TfrmOverzicht::Grid() const {
    return OverzichtModel::GridFor(List(), size());
}
