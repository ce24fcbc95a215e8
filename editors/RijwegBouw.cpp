/*
 * Lets the user search for routes from a signal or key and edit, remove or save the candidates
 * found. The candidates live in the model; the grid is only a picture of them and is redrawn after
 * steps that may change the list. OpenRouteBuilder sets the start and drops old candidates, Search
 * fills the list, and the buttons act on the selected row. Saving goes through the model, and OK
 * discards what is left there before hiding the dialog.
 */
#include "editors/RijwegBouw.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Sets the object name and hands the widget back, so that it can be created and named within the
// initialiser list.
template <typename W>
W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QPushButton* Button(const char* name, const QString& caption) {
    return Named(new QPushButton(caption), name);
}

void SetCell(QTableWidget& grid, int row, int column, const QString& text) {
    auto* cell = new QTableWidgetItem(text);
    // Cells are editable by default; the flag is cleared because typed text would not reach the
    // model.
    cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
    grid.setItem(row, column, cell);
}

}  // namespace

// The model is built from stores_, not from the moved-from parameter, so stores_ must be declared
// before model_ in the class.
TfrmRijwegBouw::TfrmRijwegBouw(Stores stores, QWidget* parent)
    : QDialog(parent),
      lblSeinTitel(Named(new QLabel(QStringLiteral("Signal:")), "lblSeinTitel")),
      edSein(Named(new QLineEdit, "edSein")),
      lblSeinNaam(Named(new QLabel, "lblSeinNaam")),
      btnZoekTrein(Button("btnZoekTrein", QStringLiteral("Suche Zugstrassen"))),
      btnZoekRangeer(Button("btnZoekRangeer", QStringLiteral("Suche Rangierstrassen"))),
      lblRijwegtype(Named(new QLabel(QStringLiteral("Zugstrassen")), "lblRijwegtype")),
      sgRijweglijst(Named(new QTableWidget(1, 2), "sgRijweglijst")),
      btnEdit(Button("btnEdit", QStringLiteral("Bearbeiten"))),
      btnWis(Button("btnWis", QStringLiteral("Entfernen"))),
      btnOpslaan(Button("btnOpslaan", QStringLiteral("Speichern"))),
      btnOpslaanAlle(Button("btnOpslaanAlle", QStringLiteral("Alle Speichern"))),
      btnClose(Button("btnClose", QStringLiteral("OK"))),
      stores_(std::move(stores)),
      model_(stores_.routes, stores_.turnouts, stores_.search, stores_.labelKind,
             stores_.markLayoutModified) {
    setObjectName(QStringLiteral("frmRijwegBouw"));
    setWindowTitle(QStringLiteral("Fahrstrassen"));
    edSein->setReadOnly(true);
    sgRijweglijst->horizontalHeader()->hide();
    sgRijweglijst->verticalHeader()->hide();
    sgRijweglijst->horizontalHeader()->setStretchLastSection(true);
    sgRijweglijst->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgRijweglijst->setSelectionMode(QAbstractItemView::SingleSelection);

    auto* start = new QHBoxLayout;
    start->addWidget(lblSeinTitel);
    start->addWidget(edSein);
    start->addWidget(lblSeinNaam);
    start->addStretch();
    auto* searches = new QHBoxLayout;
    searches->addWidget(btnZoekTrein);
    searches->addWidget(btnZoekRangeer);
    auto* actions = new QVBoxLayout;
    for (QPushButton* button : {btnEdit, btnWis, btnOpslaan, btnOpslaanAlle})
        actions->addWidget(button);
    actions->addStretch();
    actions->addWidget(btnClose);
    auto* list = new QHBoxLayout;
    list->addWidget(sgRijweglijst);
    list->addLayout(actions);
    // The widgets are created without a parent; installing this layout on the dialog and adding
    // the others to it makes them its children.
    auto* page = new QVBoxLayout(this);
    page->addLayout(start);
    page->addLayout(searches);
    page->addWidget(lblRijwegtype);
    page->addLayout(list);

    connect(btnZoekTrein, &QPushButton::clicked, this, [this] { Search(false); });
    connect(btnZoekRangeer, &QPushButton::clicked, this, [this] { Search(true); });
    connect(btnEdit, &QPushButton::clicked, this, [this] {
        RouteRecord* candidate = model_.Candidate(SelectedCandidate());
        // The candidate is edited in place, so the list is redrawn afterwards in case its goal
        // changed.
        if (candidate != nullptr && stores_.editCandidate) stores_.editCandidate(*candidate);
        ShowCandidates();
    });
    connect(btnWis, &QPushButton::clicked, this, [this] {
        model_.Remove(SelectedCandidate());
        ShowCandidates();
    });
    connect(btnOpslaan, &QPushButton::clicked, this,
            [this] { model_.SaveOne(SelectedCandidate()); });
    connect(btnOpslaanAlle, &QPushButton::clicked, this, [this] { model_.SaveAll(); });
    connect(btnClose, &QPushButton::clicked, this, [this] {
        // The candidates go before the dialog hides, so the hidden grid keeps no rows for routes
        // the model has dropped.
        model_.Discard();
        ShowCandidates();
        hide();
    });
}

TfrmRijwegBouw::~TfrmRijwegBouw() = default;

void TfrmRijwegBouw::OpenRouteBuilder(int element, bool startIsSignal) {
    // Must come before StartName, which names the start set here. Elements count from 0 but are
    // shown from 1, so element 4 appears as 5.
    model_.SetStart(element, startIsSignal);
    edSein->setText(QString::number(element + 1));
    lblSeinTitel->setText(startIsSignal ? QStringLiteral("Signal:") : QStringLiteral("Taste:"));
    lblSeinNaam->setText(QString::fromStdString(model_.StartName()));
    // Candidates of an earlier start would not fit the new one, and the dialog can also be closed
    // without OK, which discards them too.
    model_.Discard();
    ShowCandidates();
    show();
    raise();
}

void TfrmRijwegBouw::Search(bool shunting) {
    model_.Search(shunting);
    // The heading is taken from the model after the search, so it names the kind of list the model
    // really holds.
    lblRijwegtype->setText(model_.ShuntingList() ? QStringLiteral("Rangierstrassen")
                                                 : QStringLiteral("Zugstrassen"));
    ShowCandidates();
}

void TfrmRijwegBouw::ShowCandidates() {
    const std::vector<RouteRecord>& candidates = model_.Candidates();
    sgRijweglijst->clearContents();
    // Row 0 is the heading, so three candidates need four rows and candidate 0 stands in row 1.
    sgRijweglijst->setRowCount(static_cast<int>(candidates.size()) + 1);
    SetCell(*sgRijweglijst, 0, 1, QStringLiteral("Nach:"));
    for (int i = 0; i < static_cast<int>(candidates.size()); ++i) {
        SetCell(*sgRijweglijst, i + 1, 0, QString::number(i + 1));
        // The end is worded by the model, which needs GoalIsKey to know what the goal number
        // refers to.
        SetCell(
            *sgRijweglijst, i + 1, 1,
            QString::fromStdString(model_.EndText(candidates[i].Goal, candidates[i].GoalIsKey)));
    }
}

int TfrmRijwegBouw::SelectedCandidate() const {
    // Undoes the heading's offset: row 1 gives candidate 0. The heading row gives -1, and no
    // current row, which Qt reports as -1, gives -2. The button handlers pass these on as they
    // are, so the model has to deal with negative numbers.
    return sgRijweglijst->currentRow() - 1;
}
