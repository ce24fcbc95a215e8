/*
 * Shows one route record in a dialog, checks what the user types and stores it, either in the
 * route store or in a candidate record owned by the caller. ShowRoute carries the model's copy
 * through RouteFields into the widgets; ReadFields collects the widgets again, model_.Read checks
 * them into the copy, and model_.Apply stores it. The snapshot shownFromStore_ tells whether the
 * fields differ from what was loaded, so that opening another route can first ask about unstored
 * changes. The Apply...Rules methods enable or hide fields that the chosen start, aspect, release
 * mode or route type does not use.
 */
#include "editors/Straat.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "editors/EditorKit.h"
#include "model/MainWindowInterface.h"
#include "model/Vormgeving.h"
#include "model/Wissel.h"
#include "ui/Dpi.h"

namespace {

constexpr int DeleteQuestionText = 74;
constexpr int RouteCaptionText = 66;
constexpr int ShuntingItem = 1;
// Item index of "Taste" in both cbKnopSein1 and cbKnopSein2; like ShuntingItem for cbType, it has
// to follow the order of the items.
constexpr int KeyItem = 1;

// Returns the widget with its own type, so that creating and naming fit into one expression of the
// constructor's initialiser list.
template <typename W>
W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QComboBox* Combo(const char* name, const QStringList& items) {
    auto* box = Named(new QComboBox, name);
    box->addItems(items);
    return box;
}

// A list of rows with a key column and, for most lists, a value column. The last row stays
// empty, so typing into it adds a row; a row whose key is cleared is left out when read.
QTableWidget* RowList(const char* name, const QStringList& headings) {
    auto* list = Named(new QTableWidget(1, static_cast<int>(headings.size())), name);
    list->setHorizontalHeaderLabels(headings);
    list->verticalHeader()->hide();
    list->horizontalHeader()->setStretchLastSection(true);
    // A change in either column tests the key of that row, so a value typed first adds no row
    // until its key is there. The list itself is the context object, which ends the connection
    // with the list.
    QObject::connect(list, &QTableWidget::cellChanged, list, [list](int row, int) {
        const QTableWidgetItem* key = list->item(row, 0);
        if (row == list->rowCount() - 1 && key != nullptr && !key->text().isEmpty())
            list->insertRow(list->rowCount());
    });
    return list;
}

// The spin button beside a number box: it steps the number typed, reaching every number the
// stores hold.
QSpinBox* SpinButton(QLineEdit& edit, const char* name, int maximum) {
    // The edit field holds the real value; ReadFields never asks the spin box. The two are linked
    // both ways, so a step up after typing 12 gives 13.
    auto* spin = Named(new QSpinBox, name);
    spin->setRange(0, maximum);
    spin->setFixedWidth(18);
    QObject::connect(spin, &QSpinBox::valueChanged, &edit,
                     [&edit](int value) { edit.setText(QString::number(value)); });
    QObject::connect(&edit, &QLineEdit::textChanged, spin, [spin](const QString& text) {
        // Blocks the echo: without it, typing "007" would set the spin box to 7, whose
        // valueChanged would rewrite the text to "7" while the user is typing. Text that is no
        // number sets the spin box to 0, and numbers above its maximum are limited, but the typed
        // text stays.
        const QSignalBlocker quiet(spin);
        spin->setValue(text.toInt());
    });
    return spin;
}

std::string S(const QString& text) {
    return text.toStdString();
}
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

void FillRows(QTableWidget& list, const std::vector<RouteRow>& rows) {
    const QSignalBlocker quiet(list);
    // Old items have to go first. If the list held four rows and now gets one, row 2 becomes the
    // spare row and would otherwise still show an old key.
    list.clearContents();
    // One row more than the data: three entries give four rows, and the spare one takes the next
    // entry.
    list.setRowCount(static_cast<int>(rows.size()) + 1);
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        list.setItem(r, 0, new QTableWidgetItem(Q(rows[r].key)));
        // The one-column list for overlap blocks has no place for a value.
        if (list.columnCount() > 1) list.setItem(r, 1, new QTableWidgetItem(Q(rows[r].value)));
    }
}

// Gaps close up: rows without a key, the spare one included, are skipped, so a list read back may
// be shorter than it looks. Keys are trimmed, values are kept as typed.
std::vector<RouteRow> ReadRows(const QTableWidget& list) {
    std::vector<RouteRow> rows;
    for (int r = 0; r < list.rowCount(); ++r) {
        // A cell that was never filled has no item at all, so null is normal here and counts as
        // empty.
        const QTableWidgetItem* key = list.item(r, 0);
        if (key == nullptr || key->text().trimmed().isEmpty()) continue;
        const QTableWidgetItem* value = list.columnCount() > 1 ? list.item(r, 1) : nullptr;
        rows.push_back({S(key->text().trimmed()), value ? S(value->text()) : std::string()});
    }
    return rows;
}

QStringList Items(const std::vector<std::string>& names) {
    QStringList items;
    for (const std::string& name : names)
        items << Q(name);
    return items;
}

}  // namespace

// The widgets start without a parent and get the dialog as parent once their layouts are added to
// the page. model_ is built from stores_, not from the parameter, which has been moved from by
// then, so stores_ has to be initialised before it.
TfrmStraat::TfrmStraat(Stores stores, QWidget* parent)
    : QDialog(parent),
      lblHeader(Named(new QLabel(QStringLiteral("Fahrstraße:")), "lblHeader")),
      edStrInEdit(Named(new QLineEdit, "edStrInEdit")),
      cbKnopSein1(Combo("cbKnopSein1", {"Signal", "Taste"})),
      edKnop1(Named(new QLineEdit, "edKnop1")),
      cbKnopSein2(Combo("cbKnopSein2", {"Signal", "Taste"})),
      edKnop2(Named(new QLineEdit, "edKnop2")),
      cbType(
          Combo("cbType", {QStringLiteral("Zugfahrstraße"), QStringLiteral("Rangierfahrstraße")})),
      lblSeinStand(Named(new QLabel(QStringLiteral("Signalstellung:")), "lblSeinStand")),
      cbSeinStand(Named(new QComboBox, "cbSeinStand")),
      lblSnelheid(Named(new QLabel(QStringLiteral("Geschwindigkeit:")), "lblSnelheid")),
      edHp2Snelheid(Named(new QLineEdit, "edHp2Snelheid")),
      lblKmu(Named(new QLabel(QStringLiteral("kmh")), "lblKmu")),
      cbManier(Combo("cbManier", {QStringLiteral("- nicht -"), QStringLiteral("Mit Melder"),
                                  QStringLiteral("Alle Blöcke frei"),
                                  QStringLiteral("Block erreicht"), QStringLiteral("Zeit")})),
      edVrij(Named(new QLineEdit, "edVrij")),
      cbUit(Named(new QCheckBox(QStringLiteral("aus")), "cbUit")),
      lblWissels(Named(new QLabel(QStringLiteral("Weichen in Fahrstraße")), "lblWissels")),
      vlWissels(RowList("vlWissels", {"Weiche", "Stellung"})),
      lblFlankWissels(Named(new QLabel(QStringLiteral("Flankenschutz")), "lblFlankWissels")),
      vlFlankWissels(RowList("vlFlankWissels", {"Weiche", "Stellung"})),
      lblDWegWissels(Named(new QLabel(QStringLiteral("D-Weg")), "lblDWegWissels")),
      vlDWegWissels(RowList("vlDWegWissels", {"Weiche", "Stellung"})),
      edStartbaanvak(Named(new QLineEdit, "edStartbaanvak")),
      cbMeekleuren(Named(new QCheckBox(QStringLiteral("Einfarben")), "cbMeekleuren")),
      vlBaanvakken(RowList("vlBaanvakken", {"Block", "Fahrtrichtung"})),
      lblBlokDWeg(Named(new QLabel(QStringLiteral("D-Weg")), "lblBlokDWeg")),
      vlBlokDWeg(RowList("vlBlokDWeg", {"Block"})),
      edGeluid(Named(new QLineEdit, "edGeluid")),
      edMakro(Named(new QLineEdit, "edMakro")),
      btnPrev(Named(new QPushButton(QStringLiteral("Vorige")), "btnPrev")),
      btnNext(Named(new QPushButton(QStringLiteral("Nächste")), "btnNext")),
      btnOK(Named(new QPushButton(QStringLiteral("OK")), "btnOK")),
      btnCancel(Named(new QPushButton(QStringLiteral("Abbruch")), "btnCancel")),
      btnWis(Named(new QPushButton(QStringLiteral("Löschen")), "btnWis")),
      btnWizard(Named(new QPushButton(QStringLiteral("Wizard")), "btnWizard")),
      stores_(std::move(stores)),
      model_(stores_.routes, stores_.turnouts, stores_.blocks, stores_.markLayoutModified) {
    setObjectName(QStringLiteral("frmStraat"));
    setWindowTitle(QStringLiteral("Fahrstraße"));
    btnWizard->setToolTip(QStringLiteral("Starten des grafischen Fahrstrasseneditors"));
    btnOK->setDefault(true);

    auto* ends = new QGridLayout;
    int row = 0;
    // Puts the widgets of one call side by side in the next grid row; the shared row counter makes
    // the order of the calls the order on screen.
    const auto line = [&](std::initializer_list<QWidget*> widgets) {
        int column = 0;
        for (QWidget* w : widgets)
            ends->addWidget(w, row, column++);
        ++row;
    };
    line({lblHeader, edStrInEdit});
    line({new QLabel(QStringLiteral("Anfang:")), cbKnopSein1, edKnop1,
          SpinButton(*edKnop1, "udKnop1", TurnoutCount)});
    line({new QLabel(QStringLiteral("Ziel:")), cbKnopSein2, edKnop2,
          SpinButton(*edKnop2, "udKnop2", TurnoutCount)});
    line({new QLabel(QStringLiteral("Straßentyp:")), cbType});
    line({lblSeinStand, cbSeinStand});
    line({lblSnelheid, edHp2Snelheid, lblKmu});
    line({new QLabel(QStringLiteral("Freigeben:")), cbManier, edVrij,
          SpinButton(*edVrij, "udVrij", SensorCount), cbUit});

    auto* turnouts = new QGridLayout;
    turnouts->addWidget(lblWissels, 0, 0);
    turnouts->addWidget(vlWissels, 1, 0);
    turnouts->addWidget(lblFlankWissels, 0, 1);
    turnouts->addWidget(vlFlankWissels, 1, 1);
    turnouts->addWidget(lblDWegWissels, 0, 2);
    turnouts->addWidget(vlDWegWissels, 1, 2);

    auto* blocks = new QGridLayout;
    blocks->addWidget(new QLabel(QStringLiteral("Startblock")), 0, 0);
    blocks->addWidget(edStartbaanvak, 0, 1);
    blocks->addWidget(cbMeekleuren, 0, 2);
    blocks->addWidget(new QLabel(QStringLiteral("Blöcke")), 1, 0);
    blocks->addWidget(vlBaanvakken, 2, 0, 1, 3);
    blocks->addWidget(lblBlokDWeg, 1, 3);
    blocks->addWidget(vlBlokDWeg, 2, 3);

    auto* extras = new QGridLayout;
    extras->addWidget(new QLabel(QStringLiteral("Geräusch beim Festlegen:")), 0, 0);
    extras->addWidget(edGeluid, 0, 1);
    extras->addWidget(new QLabel(QStringLiteral("Makro starten beim Festlegen:")), 1, 0);
    extras->addWidget(edMakro, 1, 1);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {btnPrev, btnNext, btnWis, btnWizard})
        buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto* page = new QVBoxLayout(this);
    page->addLayout(ends);
    page->addLayout(turnouts);
    page->addLayout(blocks);
    page->addLayout(extras);
    page->addLayout(buttons);

    // The store callback only applies the model's copy. It depends on the check having read the
    // fields into that copy first.
    navigator_ = new RecordNavigator(*this, *btnPrev, *btnNext,
                                     {.count = [] { return StraatModel::RecordCount; },
                                      .store = [this](int) { model_.Apply(); },
                                      .show = [this](int n) { LoadRoute(n); }});
    // In read-only mode the check fails before the fields are read. Otherwise it passes only if
    // the model refuses nothing. It uses readOnly_, which is created just below, so it must not
    // run before then.
    navigator_->SetCheck(
        [this](int) { return !readOnly_->IsOn() && !Refused(*this, model_.Read(ReadFields())); });
    readOnly_ = std::make_unique<ReadOnlyMode>(*this, QList<QWidget*>{btnOK, btnCancel});

    // The choices for the position depend on the turnout typed in the same row, so the key is read
    // each time they are asked for. An empty list stands for a column without choices.
    for (QTableWidget* list : {vlWissels, vlFlankWissels, vlDWegWissels}) {
        cellCombos_.push_back(new GridCellCombo(*list, [this, list](int r, int column) {
            if (column != 1) return QStringList();
            const QTableWidgetItem* key = list->item(r, 0);
            return Items(model_.PositionChoices(key ? S(key->text()) : std::string()));
        }));
    }
    // The same for the travel direction, with the block of the row as key.
    cellCombos_.push_back(new GridCellCombo(*vlBaanvakken, [this](int r, int column) {
        if (column != 1) return QStringList();
        const QTableWidgetItem* key = vlBaanvakken->item(r, 0);
        return Items(model_.DirectionChoices(key ? S(key->text()) : std::string()));
    }));

    // StoreRoute is handed to Confirm as the work to do, and the dialog ends only when Confirm
    // returns true.
    connect(btnOK, &QPushButton::clicked, this, [this] {
        if (readOnly_->Confirm([this] { return StoreRoute(); })) Finish(Accepted);
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] { Finish(Rejected); });
    connect(btnWis, &QPushButton::clicked, this, [this] {
        if (ConfirmDelete(DeleteQuestionText, RouteCaptionText)) model_.Clear();
        ShowRoute();
    });
    connect(btnWizard, &QPushButton::clicked, this, [this] {
        // The route is stored before the wizard opens; a refusal keeps it closed.
        if (StoreRoute() && openWizard_) openWizard_();
    });
    // Only the user's typing arrives here, not the setText in ShowRoute. Numbers outside
    // 1..RecordCount change nothing, and number 1 goes to record 0.
    connect(edStrInEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        const int number = ReadCount(text, model_.Index() + 1);
        if (number >= 1 && number <= StraatModel::RecordCount) navigator_->GoTo(number - 1);
    });
    const auto onChange = [this](QComboBox* box, auto rules) {
        connect(box, &QComboBox::currentIndexChanged, this, [this, rules] {
            // ShowRoute changes the combo boxes while other fields still belong to the previous
            // route, and runs the rules itself at the right moments.
            if (!loading_) rules();
        });
    };
    // The order matters: the start-kind rules enable the speed for every signal that is not an SBB
    // signal, then the aspect rules switch it off again for the first two aspects.
    onChange(cbKnopSein1, [this] {
        ApplyStartKindRules();
        ApplyAspectRules();
    });
    onChange(cbSeinStand, [this] { ApplyAspectRules(); });
    onChange(cbManier, [this] { ApplyReleaseRules(); });
    // Only the user's own change of type drops flank rows; ShowRoute passes false.
    onChange(cbType, [this] { ApplyTypeRules(true); });
}

TfrmStraat::~TfrmStraat() = default;

// Either callback may be empty; both are tested before they are called.
void TfrmStraat::SetWizard(std::function<void()> open, std::function<void()> close) {
    openWizard_ = std::move(open);
    closeWizard_ = std::move(close);
}

// A negative n asks for a free route. If there is none, or n is too high, nothing opens and the
// route on screen stays.
void TfrmStraat::OpenRouteEditor(int n, bool editable, bool navigation, bool readOnly) {
    if (n < 0) n = stores_.routes.FindFreeRoute();
    if (n < 0 || n >= StraatModel::RecordCount) return;
    // Has to come before LoadRoute, which overwrites the edits the user is asked about.
    if (!ReleaseShownRoute()) return;
    LoadRoute(n);
    Open(editable, navigation, readOnly);
}

// Opens a route with start, goal and type already filled in. They go only into the model's copy,
// so the store keeps its old record until the user confirms.
void TfrmStraat::OpenNewRouteEditor(int n, int start, bool startIsKey, int goal, bool goalIsKey,
                                    bool shunting) {
    if (n < 0) n = stores_.routes.FindFreeRoute();
    if (n < 0 || n >= StraatModel::RecordCount) return;
    if (!ReleaseShownRoute()) return;
    LoadRoute(n);
    RouteRecord& copy = model_.Copy();
    copy.Start = static_cast<int16_t>(start);
    copy.StartIsKey = startIsKey;
    copy.Goal = static_cast<int16_t>(goal);
    copy.GoalIsKey = goalIsKey;
    copy.Type = shunting ? 1 : 0;
    // ShowRoute and not LoadRoute: the snapshot stays that of the stored record, so the preset
    // values count as unstored edits and are asked about before another route replaces them.
    ShowRoute();
    Open(false, false, false);
}

// Edits a record that is not in the store and waits for the answer. While candidate_ is set,
// StoreRoute writes to the caller's record instead of the route store. True means the candidate
// now holds the checked fields.
bool TfrmStraat::EditCandidate(RouteRecord& candidate) {
    model_.Copy() = candidate;
    candidate_ = &candidate;
    ShowRoute();
    shownFromStore_ = ReadFields();
    readOnly_->Set(false);
    // The candidate has no number in the store, so the number that ShowRoute put there is
    // replaced, and typing a number, paging and the wizard are off.
    edStrInEdit->setText(QStringLiteral("0"));
    edStrInEdit->setEnabled(false);
    navigator_->SetEnabled(false);
    btnWizard->setEnabled(false);
    resize(ScaleByDpi(575), ScaleByDpi(641));
    const bool stored = exec() == Accepted;
    // The pointer refers to the caller's record and must not outlive this call: the dialog is used
    // again, and a later OK would write through it.
    candidate_ = nullptr;
    // The next opening has its number box and "Wizard" back.
    edStrInEdit->setEnabled(true);
    // Paging needs no reset here, because Open sets it from its own argument.
    btnWizard->setEnabled(true);
    return stored;
}

void TfrmStraat::Open(bool editable, bool navigation, bool readOnly) {
    // Read-only mode is left before the single widgets are set up and entered again only
    // afterwards, so the settings in between are made in the normal state.
    readOnly_->Set(false);
    edStrInEdit->setReadOnly(!editable);
    navigator_->SetEnabled(navigation);
    btnWizard->setEnabled(true);
    readOnly_->Set(readOnly);
    // A window that is already open stays where the user has put it, with its size.
    if (!isVisible()) {
        move(50, 50);
        resize(ScaleByDpi(575), ScaleByDpi(641));
    }
    show();
    raise();
    btnOK->setFocus();
}

// The common end of OK and "Abbruch": the wizard closes with the dialog in both cases, before done
// hands the result to a waiting exec.
void TfrmStraat::Finish(int result) {
    if (closeWizard_) closeWizard_();
    done(result);
}

void TfrmStraat::LoadRoute(int n) {
    model_.Load(n);
    ShowRoute();
    // The snapshot is read back from the widgets, not taken from the model. What the widgets alter
    // themselves, such as trimmed keys or an aspect that cannot be selected, then does not count
    // as an edit by the user.
    shownFromStore_ = ReadFields();
}

// A hidden dialog has none: what was left in the fields after "Abbruch" has been given up already.
bool TfrmStraat::HasUnstoredEdits() const {
    return isVisible() && !readOnly_->IsOn() && ReadFields() != shownFromStore_;
}

// Returns whether the fields may be overwritten. "Yes" allows it only if the route could be
// stored, "No" gives the edits up, and "Cancel" keeps the route on screen. Without a main window
// there is nobody to ask, and the edits are given up.
bool TfrmStraat::ReleaseShownRoute() {
    if (!HasUnstoredEdits()) return true;
    MainWindowInterface* main = MainWindow();
    if (main == nullptr) return true;
    const MessageResult answer =
        main->ShowMessageBox("Die Fahrstraße " + std::to_string(model_.Index() + 1) +
                                 " ist geändert. Änderungen speichern ?",
                             "Fahrstraße", MessageButtons::YesNoCancel, MessageIcon::Question);
    if (answer == MessageResult::Yes) return StoreRoute();
    return answer == MessageResult::No;
}

// Reading comes first, as it checks the fields and brings them into the model's copy; a refusal
// leaves both the store and the candidate unchanged.
bool TfrmStraat::StoreRoute() {
    if (Refused(*this, model_.Read(ReadFields()))) return false;
    if (candidate_ != nullptr) {
        *candidate_ = model_.Copy();
    } else {
        model_.Apply();
        // From here on the stored fields are the reference, so the route no longer counts as
        // changed.
        shownFromStore_ = ReadFields();
    }
    return true;
}

bool TfrmStraat::ShowsShuntingRoute() const {
    return cbType->currentIndex() == ShuntingItem;
}

// Fills the widgets in an order the rules depend on: start number and aspect have to be in place
// before the start and aspect rules run, and the type before the type rules.
void TfrmStraat::ShowRoute() {
    loading_ = true;
    const RouteFields f = model_.Show();
    edStrInEdit->setText(ShowRecordNumber(model_.Index()));
    cbKnopSein1->setCurrentIndex(f.startIsKey ? KeyItem : 0);
    edKnop1->setText(Q(f.start));
    cbKnopSein2->setCurrentIndex(f.goalIsKey ? KeyItem : 0);
    edKnop2->setText(Q(f.goal));
    // With a key start the aspect and speed stay as they were.
    const RouteRecord& copy = model_.Copy();
    if (!f.startIsKey) {
        cbSeinStand->clear();
        if (copy.Start >= 0 && copy.Start < TurnoutCount)
            cbSeinStand->addItems(Items(model_.AspectChoices(copy.Start)));
        // The number of aspects depends on the signal. With three choices, a stored aspect of 4
        // has no item, so nothing is selected.
        cbSeinStand->setCurrentIndex(f.aspect < cbSeinStand->count() ? f.aspect : -1);
        edHp2Snelheid->setText(Q(f.speed));
    }
    ApplyStartKindRules();
    ApplyAspectRules();
    edStartbaanvak->setText(Q(f.startBlock));
    cbMeekleuren->setChecked(f.colourStartBlock);
    cbType->setCurrentIndex(f.shunting ? ShuntingItem : 0);
    ApplyTypeRules(false);
    edVrij->setText(Q(f.releaseParameter));
    cbUit->setChecked(f.releaseOnOff);
    cbManier->setCurrentIndex(f.releaseMode);
    ApplyReleaseRules();
    FillRows(*vlWissels, f.path);
    FillRows(*vlFlankWissels, f.flank);
    FillRows(*vlDWegWissels, f.overlap);
    FillRows(*vlBaanvakken, f.blocks);
    FillRows(*vlBlokDWeg, f.overlapBlocks);
    edGeluid->setText(Q(f.sound));
    edMakro->setText(Q(f.macro));
    loading_ = false;
}

// Disabled and hidden widgets are read as well, so switching a field off does not remove its value
// from the result. Combo boxes without a selection give -1.
RouteFields TfrmStraat::ReadFields() const {
    RouteFields f;
    f.startIsKey = cbKnopSein1->currentIndex() == KeyItem;
    f.start = S(edKnop1->text());
    f.goalIsKey = cbKnopSein2->currentIndex() == KeyItem;
    f.goal = S(edKnop2->text());
    f.shunting = ShowsShuntingRoute();
    f.aspect = cbSeinStand->currentIndex();
    f.speed = S(edHp2Snelheid->text());
    f.releaseMode = cbManier->currentIndex();
    f.releaseParameter = S(edVrij->text());
    f.releaseOnOff = cbUit->isChecked();
    f.path = ReadRows(*vlWissels);
    f.flank = ReadRows(*vlFlankWissels);
    f.overlap = ReadRows(*vlDWegWissels);
    f.startBlock = S(edStartbaanvak->text());
    f.colourStartBlock = cbMeekleuren->isChecked();
    f.blocks = ReadRows(*vlBaanvakken);
    f.overlapBlocks = ReadRows(*vlBlokDWeg);
    f.sound = S(edGeluid->text());
    f.macro = S(edMakro->text());
    return f;
}

// Goes by the number in the start field, so it also holds for a start that is not stored yet.
bool TfrmStraat::StartIsSbbSignal() const {
    return stores_.turnouts.IsSbbSignal(ReadRecordNumber(edKnop1->text()));
}

void TfrmStraat::ApplyStartKindRules() {
    const bool signal = cbKnopSein1->currentIndex() != KeyItem;
    cbSeinStand->setEnabled(signal);
    lblSeinStand->setEnabled(signal);
    // An SBB signal keeps its aspect but takes no speed here.
    const bool speed = signal && !StartIsSbbSignal();
    // The casts give the braced list one element type; pointers to different widget classes would
    // not compile in this loop.
    for (QWidget* w : {static_cast<QWidget*>(edHp2Snelheid), static_cast<QWidget*>(lblSnelheid),
                       static_cast<QWidget*>(lblKmu)})
        w->setEnabled(speed);
}

void TfrmStraat::ApplyAspectRules() {
    // A key start has no aspect: the start-kind rules keep the speed off.
    if (cbKnopSein1->currentIndex() == KeyItem) return;
    // Items 0 and 1 take no speed, and neither does an empty selection with index -1; the speed
    // starts with item 2.
    const bool speed = cbSeinStand->currentIndex() > 1 && !StartIsSbbSignal();
    for (QWidget* w : {static_cast<QWidget*>(edHp2Snelheid), static_cast<QWidget*>(lblSnelheid),
                       static_cast<QWidget*>(lblKmu)})
        w->setEnabled(speed);
}

void TfrmStraat::ApplyReleaseRules() {
    const int mode = cbManier->currentIndex();
    // The item index is compared directly with the RELEASE_ constants, so the items of cbManier
    // have to stay in the order of those values. The other modes use no parameter.
    edVrij->setEnabled(mode == RELEASE_BY_SENSOR || mode == RELEASE_BLOCK_REACHED ||
                       mode == RELEASE_BY_TIME);
    cbUit->setEnabled(mode == RELEASE_BY_SENSOR);
}

// A train route has both flank and overlap turnouts. A shunting route has no overlap, and flank
// turnouts only with the Domino or Iltis panel style. Without a panelStyle callback the style
// counts as 0.
void TfrmStraat::ApplyTypeRules(bool dropFlankRows) {
    const bool train = !ShowsShuntingRoute();
    const int style = stores_.panelStyle ? stores_.panelStyle() : 0;
    const bool flank = train || style == static_cast<int>(PanelStyle::Domino) ||
                       style == static_cast<int>(PanelStyle::Iltis);
    vlFlankWissels->setVisible(flank);
    vlFlankWissels->setEnabled(flank);
    lblFlankWissels->setEnabled(flank);
    vlDWegWissels->setVisible(train);
    vlDWegWissels->setEnabled(train);
    lblDWegWissels->setEnabled(train);
    // ReadFields reads hidden lists too, so rows left here would be stored unseen. While a route
    // is being loaded they are kept, so that merely showing it does not change it.
    if (dropFlankRows && !flank) FillRows(*vlFlankWissels, {});
}
