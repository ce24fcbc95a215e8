/*
 * Shows one block at a time in a tabbed dialog and stores it on OK or through the record
 * navigator. Values go round through model_: ShowBlock fills the widgets from it, ReadFields and
 * ReadActions turn the widgets back into plain values, model_.Take checks them and model_.Apply
 * writes them, in that order. The Apply...Rules methods show, enable or relabel widgets to suit
 * the chosen direction, contact type, block type and measuring method. filling_ is set while the
 * code itself changes widgets, so that handlers which test it do not mistake this for user input.
 */
#include "editors/Blokgegevens.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "editors/EditorKit.h"
#include "model/TrackPlan.h"
#include "model/TrainCategories.h"
#include "ui/Dpi.h"

namespace {

constexpr int RuleRowCount = 6;  // "Endpunkt", the seventh, is not offered here
// The only row that is typed into instead of toggled, and the one without an entry in RuleRowBits.
constexpr int ProbabilityRow = 5;
constexpr int RuleLabelWidth = 150;
constexpr int RuleColumnWidth = 20;
const char* const RuleRowNames[] = {"Darf einfahren", "Darf halten", "Soll halten",
                                    "Darf wenden",    "Soll wenden", "Wahrscheinlichkeit %",
                                    "Endpunkt"};
// Indexed by grid row, so the order has to match the first five names above.
const int16_t RuleRowBits[] = {RULE_MAY_ENTER, RULE_MAY_STOP, RULE_MUST_STOP, RULE_MAY_REVERSE,
                               RULE_MUST_REVERSE};
const QString CheckMark = QStringLiteral("\u2714");
// The item's index is the direction code itself: 0 and 1 are the single directions, 2 is both,
// then come the two stubs. Reordering the texts would change the meaning of stored blocks.
const QStringList DirectionItems = {"Rechts nach Links (Unten nach Oben)",
                                    "Links nach Rechts (Oben nach Unten)", "Beide Richtungen",
                                    "Stumpfgleis nach Links", "Stumpfgleis nach Rechts"};
// The first two say at which sensor state the point is reached; the third turns the field beside
// it from a sensor into a distance.
const QStringList LevelItems = {"Melder ein", "Melder aus", "cm"};

// Returns its argument, so that a widget can be created, named and assigned in one expression. The
// widgets start without a parent and get one from the layout or tab widget they are put into.
template <typename W>
W* Named(W* widget, const QString& name) {
    widget->setObjectName(name);
    return widget;
}

QComboBox* Combo(const QString& name, const QStringList& items) {
    auto* box = Named(new QComboBox, name);
    box->addItems(items);
    return box;
}

QLineEdit* Edit(const QString& name, const QString& hint = {}) {
    auto* edit = Named(new QLineEdit, name);
    edit->setToolTip(hint);
    return edit;
}

// Object names count from 1 while the arrays count from 0: index 0 belongs to "edBezet1".
QString Suffix(int k) {
    return QString::number(k + 1);
}

QString Text(const QLineEdit* edit) {
    return edit->text();
}

// The train-category names upright above the columns of a rule grid, read bottom to top,
// in the rotated Arial of height 14.
class CategoryNames : public QWidget {
  public:
    explicit CategoryNames(const QString& name) {
        setObjectName(name);
        // The names are drawn upright, so their length needs height; a layout would otherwise give
        // an empty widget next to none.
        setMinimumHeight(110);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(14);
        painter.setFont(font);
        // Category 0 has no column in the grid, whose column 0 holds the row labels, so the names
        // begin at 1.
        for (int i = 1; i < TrainCategoryList::Count; ++i) {
            painter.save();
            // Columns are 21 pixels apart, the column width plus a grid line. The baseline lies at
            // x = 19 for category 1 and x = 40 for category 2; after the turn the letters reach 14
            // pixels to the left of it, from 5 to 19 in the first column.
            painter.translate((RuleColumnWidth + 1) * (i - 1) + 5 + 14, height() - 5);
            painter.rotate(-90);
            painter.drawText(0, 0, QString::fromStdString(TrainCategories.GetName(i)));
            painter.restore();
        }
    }
};

}  // namespace

// model_ is built from the member stores_, not from the parameter, which has been moved from by
// then; stores_ therefore has to stay declared before model_ in the class. The pages are built
// before the signals are connected, because the connections below use widgets that the
// Build...Page methods create.
TfrmBlokgegevens::TfrmBlokgegevens(Stores stores, QWidget* parent)
    : QDialog(parent),
      cbBlokType(Combo("cbBlokType", {"Bahnhofsblock", "Zentralblock", "Streckenblock"})),
      edBvkInEdit(Edit("edBvkInEdit")),
      pcBaanvak(Named(new QTabWidget, "pcBaanvak")),
      btnVorig(Named(new QPushButton("Vorige"), "btnVorig")),
      btnVolgend(Named(new QPushButton("Nächste"), "btnVolgend")),
      btnOK(Named(new QPushButton("OK"), "btnOK")),
      BtnAnnuleer(Named(new QPushButton("Abbruch"), "BtnAnnuleer")),
      btnWis(Named(new QPushButton("Löschen"), "btnWis")),
      stores_(std::move(stores)),
      model_(stores_.blocks, stores_.selectrixFirstSlot) {
    setObjectName(QStringLiteral("frmBlokgegevens"));
    setWindowTitle(QStringLiteral("Blöcke"));
    setModal(true);
    move(30, 30);

    auto* top = new QHBoxLayout;
    top->addWidget(cbBlokType);
    top->addWidget(new QLabel(QStringLiteral("Block:")));
    top->addWidget(edBvkInEdit);
    top->addStretch();
    pcBaanvak->addTab(BuildGeneralPage(), QStringLiteral("Besetztmelden und Sichern"));
    pcBaanvak->addTab(BuildTrainNumberPage(), QStringLiteral("Zugnummer"));
    pcBaanvak->addTab(BuildActionsPage(), QStringLiteral("Aktionen"));
    pcBaanvak->addTab(BuildAutomaticPage(), QStringLiteral("Automatik"));
    pcBaanvak->addTab(BuildMeasuringPage(), QStringLiteral("Geschwindigkeitsmessung"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {btnVorig, btnVolgend, btnWis})
        buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(BtnAnnuleer);
    auto* page = new QVBoxLayout(this);
    page->addLayout(top);
    page->addWidget(pcBaanvak);
    page->addLayout(buttons);

    // Storing only calls Apply, because the check set below has already handed the widgets'
    // contents to model_ through Take. The block number passed to store is ignored: model_ knows
    // which block it holds.
    navigator_ = new RecordNavigator(
        *this, *btnVorig, *btnVolgend,
        {.count = [] { return BlockCount; },
         .store =
             [this](int) {
                 model_.Apply();
                 stores_.markLayoutModified();
             },
         .show =
             [this](int n) {
                 model_.Load(n);
                 ShowBlock();
             }});
    // A refused block is reported to the user and the check answers false, so faulty input does
    // not reach Apply.
    navigator_->SetCheck(
        [this](int) { return !Refused(*this, model_.Take(ReadFields(), ReadActions())); });
    readOnly_ = std::make_unique<ReadOnlyMode>(*this, QList<QWidget*>{btnOK, BtnAnnuleer});

    connect(btnOK, &QPushButton::clicked, this, [this] {
        // StoreBlock is handed over instead of called here, so the read-only mode has its say
        // first; a false answer leaves the dialog open.
        if (readOnly_->Confirm([this] { return StoreBlock(); })) accept();
    });
    connect(BtnAnnuleer, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnWis, &QPushButton::clicked, this, [this] { btnWisClick(); });
    connect(btnRijrichting, &QPushButton::clicked, this, [this] { btnRijrichtingClick(); });
    // textEdited is sent for the user's typing only, not for setText, so ShowBlock can write the
    // number without starting this handler again.
    connect(edBvkInEdit, &QLineEdit::textEdited, this, [this] { edBvkInEditChange(); });
    // The rules read several widgets together, so they must not run while ShowBlock has filled
    // only some of them; it calls them itself afterwards.
    const auto onChange = [this](QComboBox* box, auto rules) {
        connect(box, &QComboBox::currentIndexChanged, this, [this, rules] {
            if (!filling_) (this->*rules)();
        });
    };
    onChange(cbRijrichting, &TfrmBlokgegevens::ApplyDirectionRules);
    onChange(cbRijR_voork, &TfrmBlokgegevens::ApplyDirectionRules);
    onChange(cbType, &TfrmBlokgegevens::ApplyContactTypeRules);
    onChange(cbBlokType, &TfrmBlokgegevens::ApplyBlockTypeRules);
    onChange(cbAbfahrt[0], &TfrmBlokgegevens::ApplyBlockTypeRules);
    onChange(cbAbfahrt[1], &TfrmBlokgegevens::ApplyBlockTypeRules);
    onChange(cbTachoType, &TfrmBlokgegevens::ApplyMeasuringRules);
    // Not held back by filling_: ApplyBrakingRules only sets enabled states, and ShowBlock runs it
    // again through ApplyDirectionRules once the fields are complete.
    connect(cbNietAfremmen, &QCheckBox::toggled, this, [this] { ApplyBrakingRules(); });
}

TfrmBlokgegevens::~TfrmBlokgegevens() = default;

QWidget* TfrmBlokgegevens::BuildGeneralPage() {
    auto* page = Named(new QWidget, "tabAlgemeen");
    auto* grid = new QGridLayout(page);
    edNaam = Edit("edNaam");
    cbRijrichting = Combo("cbRijrichting", DirectionItems);
    // The basic direction is a current direction, which is never a stub.
    cbRijR_voork = Combo("cbRijR_voork", DirectionItems.mid(0, 3));
    lblRijR_voork = Named(new QLabel("Grundstellung:"), "lblRijR_voork");
    btnRijrichting = Named(new QPushButton("Bestimmen"), "btnRijrichting");
    cbToonRRSymb = Named(new QCheckBox("Symbol zeigen"), "cbToonRRSymb");
    cbToonRRSymb->setToolTip("Zeigt Fahrtrichtungssymbol im Gleisbild");
    cbType = Combo("cbType", {"Einzelne Kontakte", "Kontaktstrecke"});
    edLengte = Edit("edLengte", "Länge des Blocks bis zum Signal");
    cbUitlijning = Combo("cbUitlijning", {"kein", "links", "mitte", "rechts"});
    cbNietAfremmen = Named(new QCheckBox("Nicht bremsen"), "cbNietAfremmen");
    cbDirectStop = Named(new QCheckBox("Direkt halten"), "cbDirectStop");
    cbStopNaVerlaten = Named(new QCheckBox("Haltfall erst nach verlassen"), "cbStopNaVerlaten");
    edAfmeldPause = Edit("edAfmeldPause");
    edPause = Edit("edPause");
    edWisselLicht =
        Edit("edWisselLicht", "Ausleuchtung für Besetztmeldung abhängig von Stellung einer Weiche");
    cbWisselLicht = Combo("cbWisselLicht", {"Gerade", "Gebogen", "3", "4"});

    int row = 0;
    // Lays out one grid row: the label in column 0, the widgets from column 1 on. An empty label
    // leaves column 0 free for a widget placed there by hand.
    const auto line = [&](const QString& label, std::initializer_list<QWidget*> widgets) {
        if (!label.isEmpty()) grid->addWidget(new QLabel(label), row, 0);
        int column = 1;
        for (QWidget* w : widgets)
            grid->addWidget(w, row, column++);
        ++row;
    };
    line("Name:", {edNaam});
    line("Fahrtrichtung:", {cbRijrichting, btnRijrichting, cbToonRRSymb});
    // Placed without `line` because the label has to be hidden together with its box; `row` is not
    // advanced, so the box lands beside it.
    grid->addWidget(lblRijR_voork, row, 0);
    line("", {cbRijR_voork});
    line("Typ:", {cbType, new QLabel("Kontakte")});
    line("Länge:", {edLengte, new QLabel("cm"), new QLabel("Haltepunkt"), cbUitlijning});
    line("", {cbNietAfremmen, cbDirectStop, cbStopNaVerlaten});
    line("Abmeldepause (ms):", {edAfmeldPause});
    line("Abfahrtpause:", {edPause, new QLabel("Sek.")});
    // One group of three rows for each direction of travel, 0 to the left and 1 to the right, as
    // the arrows show. The same index selects the direction in the model's fields.
    for (int d = 0; d < 2; ++d) {
        const QString n = Suffix(d);
        lblBezet[d] = Named(new QLabel("Besetztmelden:"), "lblBezet" + n);
        edBezet[d] = Edit("edBezet" + n, "Melder für das Besetztmelden des Blocks");
        lblRemmen[d] = Named(new QLabel("Bremsen:"), "lblRemmen" + n);
        edRem[d] = Edit("edRem" + n, "Melder für Bremsen, oder Abstand des Bremspunktes in cm");
        cbRem[d] = Combo("cbRem" + n, LevelItems);
        lblStoppen[d] = Named(new QLabel("Halten:"), "lblStoppen" + n);
        edStop[d] = Edit("edStop" + n, "Melder für Halten, oder Abstand des Anhaltepunktes in cm");
        cbStop[d] = Combo("cbStop" + n, LevelItems);
        imgPijl[d] = Named(new QLabel(d == 0 ? "\u2190" : "\u2192"), "imgPijl" + n);
        edSein[d] =
            Edit("edSein" + n, "Signal vor dem Block, zeigt Halt wenn der Block besetzt ist");
        imgSein[d] = Named(new QLabel("Signal vor dem Block:"), "imgSein" + n);
        lblVrijmelden[d] = Named(new QLabel("Freimelden:"), "lblVrijmelden" + n);
        edUit[d] =
            Edit("edUit" + n, "Melder für das Freimelden des Blocks bei einzelnen Kontakten");
        // Without "cm": a release point is a sensor, never a distance.
        cbUit[d] = Combo("cbUit" + n, LevelItems.mid(0, 2));
        // The first name carries no number, unlike the other pairs.
        edSSein[d] = Edit(d == 0 ? "edSSein" : "edSSein2", "Signal wo vor der Zug hält");
        imgSSein[d] = Named(new QLabel("Signal wo der Zug hält:"), "imgSSein" + n);
        imgStootjuk[d] = Named(new QLabel("\u2503"), d == 0 ? "imgStootjukL" : "imgStootjukR");
        // Shares the row of the next call, as the basic-direction label does above.
        grid->addWidget(imgPijl[d], row, 0);
        line("", {lblBezet[d], edBezet[d], lblRemmen[d], edRem[d], cbRem[d], lblStoppen[d],
                  edStop[d], cbStop[d]});
        line("", {imgSein[d], edSein[d], imgSSein[d], edSSein[d], imgStootjuk[d]});
        line("", {lblVrijmelden[d], edUit[d], cbUit[d]});
    }
    line("Nur ausleuchten wenn Weiche: ", {edWisselLicht, cbWisselLicht});
    grid->setRowStretch(row, 1);
    return page;
}

QWidget* TfrmBlokgegevens::BuildTrainNumberPage() {
    auto* page = Named(new QWidget, "tabTreinnummer");
    auto* grid = new QGridLayout(page);
    lblIdUnit = Named(new QLabel, "lblIdUnit");
    edIdUnit = Edit("edIdUnit");
    cbRailComBezet = Named(new QCheckBox("Auch als Besetztmelder"), "cbRailComBezet");
    grid->addWidget(lblIdUnit, 0, 0);
    grid->addWidget(edIdUnit, 0, 1);
    grid->addWidget(cbRailComBezet, 1, 1);
    grid->setRowStretch(2, 1);
    return page;
}

QWidget* TfrmBlokgegevens::BuildActionsPage() {
    auto* page = Named(new QWidget, "tabAkties");
    auto* layout = new QVBoxLayout(page);
    sgAkties = Named(new QTableWidget(1, 5), "sgAkties");
    sgAkties->setHorizontalHeaderLabels({"Wann", "Was", "Wert", "Aktion", "Wert"});
    // Called with a cell to find its choices. The row's present texts are passed along because the
    // choices of both "Wert" columns depend on the cell to their left.
    cbAktieKeuzes = new GridCellCombo(*sgAkties, [this](int row, int column) {
        std::array<std::string, 5> texts;
        for (int c = 0; c < 5; ++c) {
            const QTableWidgetItem* cell = sgAkties->item(row, c);
            // A row that was just added has no items yet; its cells count as empty text.
            if (cell != nullptr) texts[c] = cell->text().toStdString();
        }
        QStringList items;
        for (const std::string& name : ActionChoices(model_.Names(), texts, column))
            items << QString::fromStdString(name);
        return items;
    });
    cbAktieKeuzes->Combo().setObjectName(QStringLiteral("cbAktieKeuzes"));
    // Tab in the choice box gives the focus back to the grid; the key's delivery then reaches
    // the grid, which moves to the next cell (sending it again would move two cells).
    cbAktieKeuzes->Combo().installEventFilter(this);
    btnAktieAdd = Named(new QPushButton("Neue Aktion"), "btnAktieAdd");
    btnAktieWis = Named(new QPushButton("Löschen"), "btnAktieWis");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnAktieAdd);
    buttons->addWidget(btnAktieWis);
    buttons->addStretch();
    layout->addWidget(sgAkties);
    layout->addLayout(buttons);
    // Only the row count grows and no items are created; ReadActions and the choice box cope with
    // missing ones.
    connect(btnAktieAdd, &QPushButton::clicked, this,
            [this] { sgAkties->setRowCount(sgAkties->rowCount() + 1); });
    connect(btnAktieWis, &QPushButton::clicked, this, [this] { btnAktieWisClick(); });
    return page;
}

QWidget* TfrmBlokgegevens::BuildAutomaticPage() {
    auto* page = Named(new QWidget, "tabAutomatiek");
    auto* layout = new QVBoxLayout(page);
    cbAutomaatAan = Named(new QCheckBox("Automatisches Fahren einschalten"), "cbAutomaatAan");
    cbBovenleiding = Named(new QCheckBox("Oberleitung:"), "cbBovenleiding");
    pcRijRichting = Named(new QTabWidget, "pcRijRichting");
    pcRijRichting->addTab(BuildDirectionPage(0), QStringLiteral("Rechts nach Links"));
    pcRijRichting->addTab(BuildDirectionPage(1), QStringLiteral("Links nach Rechts"));
    layout->addWidget(cbAutomaatAan);
    layout->addWidget(cbBovenleiding);
    layout->addWidget(pcRijRichting);
    // Connected after both pages are added, since adding the first tab already sends
    // currentChanged. The handler reads the widgets of all pages, and the one for speed measuring
    // does not exist yet at this point.
    connect(pcRijRichting, &QTabWidget::currentChanged, this, [this] {
        if (filling_) return;
        // Keeps what was typed on the direction pages in the model's copy.
        model_.TakeDirectionPages(ReadFields());
        ApplyDirectionRules();
    });
    return page;
}

QWidget* TfrmBlokgegevens::BuildDirectionPage(int d) {
    const QString n = Suffix(d);
    auto* page = Named(new QWidget, d == 0 ? "tsNaarBoven" : "tsNaarBeneden");
    tsPage[d] = page;
    auto* grid = new QGridLayout(page);
    edMaxSnelheid[d] = Edit("edMaxSnelheid" + n);
    edMinHaltering[d] = Edit("edMinHaltering" + n);
    edMaxHaltering[d] = Edit("edMaxHaltering" + n);
    cbLangeTrein[d] = Named(new QCheckBox("überlanger Zug darf einfahren"), "cbLangeTrein" + n);
    cbAbfahrt[d] =
        Combo("cbAbfahrt" + n, {"Alle Züge dürfen automatisch abfahren",
                                "Nur Züge mit gerader Zugnr fahren automatisch ab",
                                "Nur Züge mit ungerader Zugnr fahren automatisch ab", ""});
    btnKopieer[d] = Named(new QPushButton("Kopieren"), "btnKopieer" + n);
    btnKopieer[d]->setToolTip("Kopieert die Eingaben der anderen Fahrtrichtung");
    imgZuggattung[d] = new CategoryNames("imgZuggattung" + n);
    // Column c stands for category c, so no shift is needed between grid and model; column 0 is
    // free for the labels because category 0 is not offered.
    auto* rules = Named(new QTableWidget(RuleRowCount, TrainCategoryList::Count), "dgRegels" + n);
    dgRegels[d] = rules;
    rules->horizontalHeader()->hide();
    rules->verticalHeader()->hide();
    rules->setColumnWidth(0, RuleLabelWidth);
    for (int c = 1; c < TrainCategoryList::Count; ++c)
        rules->setColumnWidth(c, RuleColumnWidth);
    rules->setFixedHeight(RuleRowCount * rules->verticalHeader()->defaultSectionSize() + 10);
    // Every column counts as 21 pixels, in step with CategoryNames. The label column takes 150
    // instead of 21, which is 129 more, so 10 of the 139 are left over.
    rules->setFixedWidth(TrainCategoryList::Count * (RuleColumnWidth + 1) + 139);
    // A click is handled by ToggleRule, which opens the editor itself where typing is wanted.
    rules->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int r = 0; r < RuleRowCount; ++r) {
        auto* label = new QTableWidgetItem(QString::fromUtf8(RuleRowNames[r]));
        label->setFlags(Qt::ItemIsEnabled);
        label->setBackground(QColor(Qt::darkBlue));
        label->setForeground(QColor(Qt::white));
        label->setTextAlignment(Qt::AlignCenter);
        rules->setItem(r, 0, label);
        for (int c = 1; c < TrainCategoryList::Count; ++c) {
            auto* cell = new QTableWidgetItem;
            // Items are editable by default, so the right has to be taken from the rule cells. The
            // probability cells keep it, since editItem works on editable items only.
            cell->setFlags(r == ProbabilityRow
                               ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                               : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            if (r != ProbabilityRow) cell->setTextAlignment(Qt::AlignCenter);
            rules->setItem(r, c, cell);
        }
    }
    grid->addWidget(new QLabel("Höchstgeschwindigkeit:"), 0, 0);
    grid->addWidget(edMaxSnelheid[d], 0, 1);
    grid->addWidget(new QLabel("kmh"), 0, 2);
    grid->addWidget(new QLabel("Haltezeit min:"), 1, 0);
    grid->addWidget(edMinHaltering[d], 1, 1);
    grid->addWidget(new QLabel("sek"), 1, 2);
    grid->addWidget(new QLabel("Haltezeit max:"), 2, 0);
    grid->addWidget(edMaxHaltering[d], 2, 1);
    grid->addWidget(new QLabel("sek"), 2, 2);
    grid->addWidget(cbLangeTrein[d], 3, 0, 1, 3);
    grid->addWidget(cbAbfahrt[d], 4, 0, 1, 3);
    grid->addWidget(btnKopieer[d], 5, 0);
    auto* names = new QHBoxLayout;
    // Moves the names past the label column, so that x = 0 in CategoryNames is the left edge of
    // category 1.
    names->addSpacing(RuleLabelWidth);
    names->addWidget(imgZuggattung[d], 1);
    grid->addLayout(names, 6, 0, 1, 4);
    grid->addWidget(rules, 7, 0, 1, 4);
    grid->setRowStretch(8, 1);
    connect(rules, &QTableWidget::cellClicked, this,
            [this, d](int row, int column) { ToggleRule(d, row, column); });
    // Connected after the cells are in place, because setItem sends cellChanged as well.
    connect(rules, &QTableWidget::cellChanged, this,
            [this, d](int row, int column) { ProbabilityEdited(d, row, column); });
    connect(btnKopieer[d], &QPushButton::clicked, this, [this, d] { btnKopieerClick(d); });
    return page;
}

QWidget* TfrmBlokgegevens::BuildMeasuringPage() {
    auto* page = Named(new QWidget, "tabSnelheidsmeting");
    auto* grid = new QGridLayout(page);
    cbTachoType = Combo("cbTachoType", {"Kein", "Mit Meldkontakten", "uCON RailSpeed"});
    lblSnh1 = Named(new QLabel("Startmelder:"), "lblSnh1");
    lblSnh2 = Named(new QLabel("Endmelder:"), "lblSnh2");
    lblSnh3 = Named(new QLabel("Länge (cm):"), "lblSnh3");
    edSnhMelder1 = Edit("edSnhMelder1");
    edSnhMelder2 = Edit("edSnhMelder2");
    edSnhAfstand = Edit("edSnhAfstand");
    grid->addWidget(new QLabel("Tachotyp:"), 0, 0);
    grid->addWidget(cbTachoType, 0, 1);
    grid->addWidget(lblSnh1, 1, 0);
    grid->addWidget(edSnhMelder1, 1, 1);
    grid->addWidget(lblSnh2, 2, 0);
    grid->addWidget(edSnhMelder2, 2, 1);
    grid->addWidget(lblSnh3, 3, 0);
    grid->addWidget(edSnhAfstand, 3, 1);
    grid->setRowStretch(4, 1);
    return page;
}

// Opens the dialog modally and returns exec's result. A number outside the blocks keeps the
// navigator where it was. The order matters: read-only mode is lifted first, so that ShowBlock can
// set the enabled states as for editing, and is put on again only when everything is shown.
int TfrmBlokgegevens::ShowBlockDialog(int n, bool editable, bool navigation, bool readOnly) {
    if (n >= 0 && n < BlockCount) navigator_->GoTo(n);
    edBvkInEdit->setReadOnly(!editable);
    readOnly_->Set(false);
    navigator_->SetEnabled(navigation);
    // Loaded again whatever GoTo did, so that edits left in the copy by an earlier, cancelled
    // showing do not reappear.
    model_.Load(navigator_->Current());
    ShowBlock();
    readOnly_->Set(readOnly);
    return exec();
}

int TfrmBlokgegevens::CurrentBlock() const {
    return navigator_->Current();
}

void TfrmBlokgegevens::showEvent(QShowEvent* e) {
    // Done at each showing, so a size the user dragged the window to does not last.
    resize(ScaleByDpi(790), ScaleByDpi(650));
    btnOK->setFocus();
    QDialog::showEvent(e);
}

bool TfrmBlokgegevens::eventFilter(QObject* watched, QEvent* event) {
    // Only Tab in the choice box is taken over; other keys and objects go to the base class. The
    // box is hidden before the grid gets the focus, and true keeps it from handling the key
    // itself.
    if (watched == &cbAktieKeuzes->Combo() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab) {
        cbAktieKeuzes->Combo().hide();
        sgAkties->setFocus();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool TfrmBlokgegevens::StoreBlock() {
    // Take has to succeed before Apply; on a refusal nothing is written, the layout is not marked
    // as modified and the caller gets false.
    if (Refused(*this, model_.Take(ReadFields(), ReadActions()))) return false;
    model_.Apply();
    stores_.markLayoutModified();
    return true;
}

// Fills all pages from the model's copy. Each stretch that sets widgets is bracketed by filling_,
// and the rules that were held back meanwhile are called by hand after it.
void TfrmBlokgegevens::ShowBlock() {
    const BlockFields f = model_.Fields();
    filling_ = true;
    cbBlokType->setCurrentIndex(f.blockType);
    edNaam->setText(QString::fromStdString(f.name));
    edBvkInEdit->setText(ShowRecordNumber(model_.Current()));
    cbRijrichting->setCurrentIndex(f.direction);
    cbRijR_voork->setCurrentIndex(f.defaultDirection);
    cbToonRRSymb->setChecked(f.showSymbol);
    cbType->setCurrentIndex(f.contactType);
    for (int k = 0; k < 2; ++k) {
        edBezet[k]->setText(QString::fromStdString(f.occupancy[k]));
        edUit[k]->setText(QString::fromStdString(f.release[k]));
        edSein[k]->setText(QString::fromStdString(f.entrySignal[k]));
        edSSein[k]->setText(QString::fromStdString(f.exitSignal[k]));
        edStop[k]->setText(QString::fromStdString(f.stop[k]));
        edRem[k]->setText(QString::fromStdString(f.brake[k]));
        cbUit[k]->setCurrentIndex(f.releaseLevel[k]);
        cbRem[k]->setCurrentIndex(f.brakeLevel[k]);
        cbStop[k]->setCurrentIndex(f.stopLevel[k]);
    }
    edAfmeldPause->setText(QString::fromStdString(f.releasePause));
    edIdUnit->setText(QString::fromStdString(f.detector));
    cbRailComBezet->setChecked(f.detectorOccupancy);
    cbStopNaVerlaten->setChecked(f.dropsAfterLeaving);
    edPause->setText(QString::fromStdString(f.departurePause));
    cbNietAfremmen->setChecked(f.noBraking);
    cbDirectStop->setChecked(f.directStop);
    edWisselLicht->setText(QString::fromStdString(f.illuminationTurnout));
    cbWisselLicht->setCurrentIndex(f.illuminationPosition);
    filling_ = false;
    ApplyDirectionRules();
    ApplyDetectorSlot();
    ShowAutomatic();
    ShowActions();
    // Has to be set again, because ShowAutomatic and ShowRules each leave it false at their end.
    filling_ = true;
    cbTachoType->setCurrentIndex(f.tachoType);
    edSnhAfstand->setText(QString::fromStdString(f.measuringDistance));
    edSnhMelder1->setText(QString::fromStdString(f.measuringStart));
    edSnhMelder2->setText(QString::fromStdString(f.measuringEnd));
    filling_ = false;
    ApplyMeasuringRules();
}

void TfrmBlokgegevens::ShowAutomatic() {
    const BlockFields f = model_.Fields();
    filling_ = true;
    cbAutomaatAan->setChecked(f.automatic);
    edLengte->setText(QString::fromStdString(f.length));
    cbBovenleiding->setChecked(f.catenary);
    cbUitlijning->setCurrentIndex(f.alignment);
    for (int d = 0; d < 2; ++d) {
        edMaxSnelheid[d]->setText(QString::fromStdString(f.maxSpeed[d]));
        edMinHaltering[d]->setText(QString::fromStdString(f.minDwell[d]));
        edMaxHaltering[d]->setText(QString::fromStdString(f.maxDwell[d]));
        cbLangeTrein[d]->setChecked(f.longTrain[d]);
        cbAbfahrt[d]->setCurrentIndex(f.departureRule[d]);
    }
    // Cleared before ShowRules, which brackets its own changes; the flag is a plain bool and does
    // not nest.
    filling_ = false;
    ShowRules(0);
    ShowRules(1);
}

void TfrmBlokgegevens::ShowRules(int d) {
    const BlockRecord& block = model_.Copy();
    QTableWidget& grid = *dgRegels[d];
    // setText on a cell sends cellChanged, which would otherwise lead to ProbabilityEdited and
    // from there back here.
    filling_ = true;
    for (int r = 0; r < RuleRowCount; ++r) {
        for (int c = 1; c < TrainCategoryList::Count; ++c) {
            // The row is tested first because RuleRowBits ends before the probability row; the &&
            // keeps index 5 from being read.
            const bool set = r != ProbabilityRow && (block.RuleFlags[d][c] & RuleRowBits[r]) != 0;
            grid.item(r, c)->setText(r == ProbabilityRow
                                         ? QString::number(block.RuleProbability[d][c])
                                     : set ? CheckMark
                                           : QString());
        }
    }
    filling_ = false;
}

void TfrmBlokgegevens::ShowActions() {
    // Kept beside the grid so that ReadActions can give each row back the action it was shown
    // from.
    shownActions_ = model_.Actions();
    sgAkties->clearContents();
    // One spare row at the end for a new action. If it stays empty, its "Wann" is no moment name
    // and StoreActions drops it.
    sgAkties->setRowCount(static_cast<int>(shownActions_.size()) + 1);
    for (int r = 0; r < static_cast<int>(shownActions_.size()); ++r)
        for (int c = 0; c < 5; ++c)
            sgAkties->setItem(
                r, c, new QTableWidgetItem(QString::fromStdString(shownActions_[r].cells[c])));
}

// Collects the widgets as they stand, including hidden and disabled ones. Numbers stay texts here;
// judging them is left to the model, which can then name the faulty field in its refusal.
BlockFields TfrmBlokgegevens::ReadFields() const {
    const auto text = [](const QLineEdit* edit) { return Text(edit).toStdString(); };
    BlockFields f;
    f.blockType = cbBlokType->currentIndex();
    f.name = text(edNaam);
    f.direction = cbRijrichting->currentIndex();
    f.defaultDirection = cbRijR_voork->currentIndex();
    f.showSymbol = cbToonRRSymb->isChecked();
    f.contactType = cbType->currentIndex();
    f.length = text(edLengte);
    f.alignment = cbUitlijning->currentIndex();
    f.noBraking = cbNietAfremmen->isChecked();
    f.directStop = cbDirectStop->isChecked();
    f.dropsAfterLeaving = cbStopNaVerlaten->isChecked();
    f.releasePause = text(edAfmeldPause);
    f.departurePause = text(edPause);
    for (int k = 0; k < 2; ++k) {
        f.occupancy[k] = text(edBezet[k]);
        f.brake[k] = text(edRem[k]);
        f.stop[k] = text(edStop[k]);
        f.release[k] = text(edUit[k]);
        f.entrySignal[k] = text(edSein[k]);
        f.exitSignal[k] = text(edSSein[k]);
        f.brakeLevel[k] = cbRem[k]->currentIndex();
        f.stopLevel[k] = cbStop[k]->currentIndex();
        f.releaseLevel[k] = cbUit[k]->currentIndex();
        f.maxSpeed[k] = text(edMaxSnelheid[k]);
        f.minDwell[k] = text(edMinHaltering[k]);
        f.maxDwell[k] = text(edMaxHaltering[k]);
        f.longTrain[k] = cbLangeTrein[k]->isChecked();
        f.departureRule[k] = cbAbfahrt[k]->currentIndex();
    }
    f.illuminationTurnout = text(edWisselLicht);
    f.illuminationPosition = cbWisselLicht->currentIndex();
    f.detector = text(edIdUnit);
    f.detectorOccupancy = cbRailComBezet->isChecked();
    f.tachoType = cbTachoType->currentIndex();
    f.measuringStart = text(edSnhMelder1);
    f.measuringEnd = text(edSnhMelder2);
    f.measuringDistance = text(edSnhAfstand);
    f.automatic = cbAutomaatAan->isChecked();
    f.catenary = cbBovenleiding->isChecked();
    return f;
}

std::vector<ActionRow> TfrmBlokgegevens::ReadActions() const {
    std::vector<ActionRow> rows;
    for (int r = 0; r < sgAkties->rowCount(); ++r) {
        ActionRow row;
        for (int c = 0; c < 5; ++c) {
            const QTableWidgetItem* cell = sgAkties->item(r, c);
            if (cell != nullptr) row.cells[c] = cell->text().toStdString();
        }
        // Matching by row number holds because rows are only added at the end or emptied in place,
        // never removed or moved. Rows past the shown ones have no loaded action and are always
        // parsed.
        if (r < static_cast<int>(shownActions_.size())) row.loaded = shownActions_[r].loaded;
        rows.push_back(row);
    }
    return rows;
}

// Shows only what the chosen direction needs. Sensors, brake and stop points and the automatic
// page belong to the side a train enters for; the signal it stops at belongs to the exit.
void TfrmBlokgegevens::ApplyDirectionRules() {
    const int d = cbRijrichting->currentIndex();
    const DirectionUse use = UseOfDirection(d);
    for (int k = 0; k < 2; ++k) {
        for (QWidget* w : std::initializer_list<QWidget*>{lblBezet[k], edBezet[k], lblRemmen[k],
                                                          edRem[k], cbRem[k], lblStoppen[k],
                                                          edStop[k], cbStop[k], imgPijl[k]})
            w->setVisible(use.entry[k]);
        edSSein[k]->setVisible(use.exit[k]);
        imgSSein[k]->setVisible(use.exit[k]);
        pcRijRichting->setTabVisible(k, use.entry[k]);
    }
    // A basic direction means something only where trains run both ways, item 2.
    cbRijR_voork->setVisible(d == 2);
    lblRijR_voork->setVisible(d == 2);
    imgStootjuk[0]->setVisible(d == BlockFields::StubLeft);
    imgStootjuk[1]->setVisible(d == BlockFields::StubRight);
    // Copying needs a source and a target, so both buttons are enabled together or not at all.
    for (int k = 0; k < 2; ++k)
        btnKopieer[k]->setEnabled(use.entry[1 - k] && use.entry[k]);
    // These three look at the direction too, so they have to follow each change of it.
    ApplyContactTypeRules();
    ApplyBlockTypeRules();
    ApplyBrakingRules();
}

void TfrmBlokgegevens::ApplyContactTypeRules() {
    const bool single = cbType->currentIndex() == CONTACTS_SINGLE;
    const DirectionUse use = UseOfDirection(cbRijrichting->currentIndex());
    // A release sensor sits at the end the train leaves by.
    for (int k = 0; k < 2; ++k)
        for (QWidget* w : std::initializer_list<QWidget*>{lblVrijmelden[k], edUit[k], cbUit[k]})
            w->setVisible(single && use.exit[k]);
}

void TfrmBlokgegevens::ApplyBrakingRules() {
    const DirectionUse use = UseOfDirection(cbRijrichting->currentIndex());
    for (int k = 0; k < 2; ++k) {
        // Only the brake fields are switched off; the stop fields stay usable, since a train that
        // does not brake still has to stop somewhere. Whether the fields are visible is up to
        // ApplyDirectionRules.
        const bool brakes = !cbNietAfremmen->isChecked() && use.entry[k];
        cbRem[k]->setEnabled(brakes);
        edRem[k]->setEnabled(brakes);
    }
}

void TfrmBlokgegevens::ApplyBlockTypeRules() {
    const int d = cbRijrichting->currentIndex();
    // A station block shows no signal in front of it. For the others, direction 0 or 1 shows the
    // signal of that side alone and direction 2 shows both.
    const bool hasEntrySignals = cbBlokType->currentIndex() != BLOCK_STATION;
    for (int k = 0; k < 2; ++k) {
        const bool shown = hasEntrySignals && (d == k || d == 2);
        edSein[k]->setVisible(shown);
        imgSein[k]->setVisible(shown);
    }
}

void TfrmBlokgegevens::ApplyMeasuringRules() {
    const int k = cbTachoType->currentIndex();
    edSnhMelder1->setEnabled(k != 0);
    lblSnh1->setEnabled(k != 0);
    // The first field serves two purposes: with item 2 it holds the device's address, with item 1
    // the sensor where measuring starts. The end sensor and the distance are needed for item 1
    // only.
    lblSnh1->setText(k == 2 ? "RailSpeed Adresse:" : "Startmelder:");
    for (QWidget* w : std::initializer_list<QWidget*>{edSnhMelder2, lblSnh2, edSnhAfstand, lblSnh3})
        w->setVisible(k == 1);
}

// Adapts the detector field to the kind of detector the model reports for this block. With
// Selectrix the detector cannot serve as occupancy sensor, so the box is cleared as well as
// disabled.
void TfrmBlokgegevens::ApplyDetectorSlot() {
    if (model_.DetectorIsSelectrix()) {
        lblIdUnit->setText("Melderadresse Müt 8i:");
        cbRailComBezet->setChecked(false);
        cbRailComBezet->setEnabled(false);
    } else {
        lblIdUnit->setText("TAMS Railcom Detektor:");
        // ShowBlock also runs when the user pages through blocks in read-only mode, where enabling
        // the box would open it for changes.
        cbRailComBezet->setEnabled(!readOnly_->IsOn());
    }
}

void TfrmBlokgegevens::btnWisClick() {
    if (ConfirmDelete(33, 34)) {
        const int typed = ReadCount(Text(edBvkInEdit), 0);
        if (typed >= 1 && typed <= BlockCount) model_.Clear();
    }
    // Runs whether or not the deletion was confirmed, which also puts the number field back to the
    // model's block.
    ShowBlock();
}

void TfrmBlokgegevens::btnRijrichtingClick() {
    int direction = 0;
    // Without a track plan, or if the plan finds no direction, the present choice stays. Otherwise
    // a changed index starts ApplyDirectionRules through its signal.
    if (stores_.plan != nullptr &&
        stores_.plan->DetermineBlockDirection(ReadRecordNumber(Text(edBvkInEdit)), direction))
        cbRijrichting->setCurrentIndex(direction);
}

void TfrmBlokgegevens::edBvkInEditChange() {
    // Runs at each keystroke, so typing 12 goes to block 1 first and then to block 12. Numbers are
    // typed from 1 while the navigator counts from 0.
    const int typed = ReadCount(Text(edBvkInEdit), -1);
    if (typed >= 1 && typed <= BlockCount) {
        navigator_->GoTo(typed - 1);
        return;
    }
    // Text that is no block number, such as an emptied field, brings back the current block as it
    // was loaded, together with its number.
    model_.Load(navigator_->Current());
    ShowBlock();
}

void TfrmBlokgegevens::ToggleRule(int d, int row, int column) {
    if (column < 1 || row == ProbabilityRow) {
        // Edit triggers are off, so the editor for a probability has to be opened by hand. A click
        // on a label does nothing.
        if (column >= 1) dgRegels[d]->editItem(dgRegels[d]->item(row, column));
        return;
    }
    model_.ToggleRule(d, row, column);
    // The whole grid is drawn again, so any other mark the model changes along with this one shows
    // too.
    ShowRules(d);
}

void TfrmBlokgegevens::ProbabilityEdited(int d, int row, int column) {
    // Lets through only what the user typed into a probability cell; check marks and the texts
    // ShowRules sets send the same signal.
    if (filling_ || row != ProbabilityRow || column < 1) return;
    const QTableWidgetItem* cell = dgRegels[d]->item(row, column);
    const Validation refusal =
        model_.SetProbability(d, column, cell != nullptr ? cell->text().toStdString() : "");
    // Comes before the report, so the cell already shows the value the model holds when the user
    // reads why the text was refused.
    ShowRules(d);
    Refused(*this, refusal);
}

void TfrmBlokgegevens::btnKopieerClick(int d) {
    // Takes over what was typed first, so the copy carries the other direction's present entries,
    // not those it was loaded with. The parameter d is the direction copied to.
    model_.TakeDirectionPages(ReadFields());
    model_.CopyDirection(d);
    const BlockFields f = model_.Fields();
    filling_ = true;
    edMaxSnelheid[d]->setText(QString::fromStdString(f.maxSpeed[d]));
    edMinHaltering[d]->setText(QString::fromStdString(f.minDwell[d]));
    edMaxHaltering[d]->setText(QString::fromStdString(f.maxDwell[d]));
    cbLangeTrein[d]->setChecked(f.longTrain[d]);
    filling_ = false;
    ShowRules(d);
}

void TfrmBlokgegevens::btnAktieWisClick() {
    const int row = sgAkties->currentRow();
    // No cell has been selected yet.
    if (row < 0) return;
    // The row is emptied instead of removed, because removing it would shift the later rows
    // against shownActions_. StoreActions drops it for its empty "Wann". setItem deletes the item
    // it replaces.
    for (int c = 0; c < 5; ++c)
        sgAkties->setItem(row, c, new QTableWidgetItem);
}
