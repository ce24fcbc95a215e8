/*
 * Lists a uCon station's boosters and modules in a grid and switches one booster output at a time.
 * Ask runs the requests on a worker thread, which gathers an Answers value and posts it to the GUI
 * thread, where ShowAnswers rebuilds the grid and keeps the boosters in boosters_. Selecting and
 * switching read that copy, not the station, so they go by the last answers shown. The flag
 * asking_ stays set from the start of a request until its answers are in the grid.
 */
#include "interfaces/windows/UconWindow.h"

#include <QGridLayout>
#include <algorithm>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <chrono>

#include "interfaces/UconProtocol.h"

namespace {

constexpr int FirstColumnWidth = 15;
// The device takes this long to switch before its list tells the new state.
constexpr std::chrono::milliseconds SwitchSettleTime{200};

enum class Unit { Master, Booster, RailSpeed };

// One State word holds both outputs, A in bits 8 to 15 and B in bits 0 to 7. For example 0x0102
// gives 1 for A and 2 for B. A column other than StateAColumn yields B, so callers check the
// column first.
int OutputState(const UconBooster& booster, int column) {
    return column == Tfrm_uCon::StateAColumn ? (booster.State >> 8) & 0xFF : booster.State & 0xFF;
}

// Values other than 0 and 2 read as normal here, whereas the switch button counts only 1 as on.
QString OutputText(int state) {
    switch (state) {
        case 0: return QStringLiteral("Aus");
        case 2: return QStringLiteral("Kurzschluss");
        default: return QStringLiteral("Normal");
    }
}

// A small picture of the unit: a housing with its lamps and terminals.
QPixmap UnitPicture(Unit unit) {
    QPixmap picture(64, 40);
    // A new pixmap has undefined content, so it is filled before anything is drawn.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor housing = unit == Unit::Master    ? QColor(40, 70, 140)
                           : unit == Unit::Booster ? QColor(60, 60, 60)
                                                   : QColor(30, 110, 60);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(housing);
    painter.drawRoundedRect(QRectF(2, 6, 60, 28), 4, 4);
    painter.setBrush(QColor(200, 200, 200));
    // Six terminals, 9 pixels apart: the last starts at 6 + 5 * 9 = 51 and ends at 57, inside the
    // housing's right edge at 62.
    for (int terminal = 0; terminal < 6; ++terminal)
        painter.drawRect(QRectF(6 + terminal * 9, 30, 6, 6));
    const int lamps = unit == Unit::Master ? 3 : unit == Unit::Booster ? 2 : 1;
    for (int lamp = 0; lamp < lamps; ++lamp) {
        painter.setBrush(lamp == 0 ? QColor(60, 220, 60) : QColor(240, 180, 40));
        painter.drawEllipse(QPointF(10 + lamp * 10, 14), 3, 3);
    }
    if (unit == Unit::RailSpeed) {
        painter.setBrush(QColor(180, 230, 180));
        painter.drawRect(QRectF(24, 11, 32, 12));
    }
    return picture;
}

QLabel* PictureLabel(QWidget* parent, const char* name, Unit unit) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setPixmap(UnitPicture(unit));
    return label;
}

void SetCell(QTableWidget* grid, int row, int column, const QString& text) {
    auto* item = new QTableWidgetItem(text);
    // Items are editable by default; without this the user could type over the shown values. The
    // grid takes ownership of the item and deletes the one it replaces.
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    grid->setItem(row, column, item);
}

}  // namespace

// Builds the controls with an empty grid and asks the station nothing yet; the first request comes
// with showEvent. Qt::Window keeps this a window of its own even when it has a parent.
Tfrm_uCon::Tfrm_uCon(UconStation& station, QWidget* parent)
    : QWidget(parent, Qt::Window), station_(station) {
    setWindowTitle(QStringLiteral("LS Digital uCon System"));
    imgMaster = PictureLabel(this, "imgMaster", Unit::Master);
    imgBooster = PictureLabel(this, "imgBooster", Unit::Booster);
    imgRailSpeed = PictureLabel(this, "imgRailSpeed", Unit::RailSpeed);
    lblVersie = new QLabel(this);
    lblVersie->setObjectName(QStringLiteral("lblVersie"));
    sgBoosters = new QTableWidget(0, ColumnCount, this);
    sgBoosters->setObjectName(QStringLiteral("sgBoosters"));
    sgBoosters->horizontalHeader()->hide();
    sgBoosters->verticalHeader()->hide();
    sgBoosters->setSelectionMode(QAbstractItemView::SingleSelection);
    sgBoosters->setColumnWidth(0, FirstColumnWidth);
    btnClose = new QPushButton(QStringLiteral("Schließen"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnRefresh = new QPushButton(QStringLiteral("Refresh"), this);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    btnAanUit = new QPushButton(QStringLiteral("Einschalten"), this);
    btnAanUit->setObjectName(QStringLiteral("btnAanUit"));
    btnAanUit->setEnabled(false);

    auto* layout = new QGridLayout(this);
    auto* pictures = new QHBoxLayout;
    for (QLabel* picture : {imgMaster, imgBooster, imgRailSpeed})
        pictures->addWidget(picture);
    layout->addLayout(pictures, 0, 0, 1, 3);
    layout->addWidget(new QLabel(QStringLiteral("LS Digital µCon-Komponenten"), this), 1, 0);
    layout->addWidget(lblVersie, 1, 1, 1, 2);
    layout->addWidget(sgBoosters, 2, 0, 1, 3);
    layout->addWidget(btnAanUit, 3, 0);
    layout->addWidget(btnRefresh, 3, 1);
    layout->addWidget(btnClose, 3, 2);

    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(btnRefresh, &QPushButton::clicked, this, [this] { btnRefreshClick(); });
    connect(btnAanUit, &QPushButton::clicked, this, [this] { btnAanUitClick(); });
    // Also fires when ShowAnswers moves the current cell, not just on a click or key.
    connect(sgBoosters, &QTableWidget::currentCellChanged, this,
            [this](int row, int column, int, int) { sgBoostersSelectCell(row, column); });
}

Tfrm_uCon::~Tfrm_uCon() {
    // The worker uses this object and the station, so it must end before the members go;
    // destroying a joinable std::thread would also terminate the program. Closing down therefore
    // waits for a running request.
    if (worker_.joinable()) worker_.join();
}

void Tfrm_uCon::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    btnRefreshClick();
}

void Tfrm_uCon::btnRefreshClick() {
    // An empty function makes Ask skip the first step and only refresh.
    Ask({});
}

void Tfrm_uCon::btnAanUitClick() {
    const int column = sgBoosters->currentColumn();
    const UconBooster* booster = BoosterOfRow(sgBoosters->currentRow());
    // With nothing selected the current row is -1, for which BoosterOfRow gives null.
    if (booster == nullptr || (column != StateAColumn && column != StateBColumn)) return;
    // The command sets both outputs together, so the other one is sent along with its last known
    // state. With State 0x0100 and column B selected, B is 0 and turns on while A is 1 and stays
    // on. A selected output in short circuit (2) is asked to turn on; an unselected one is sent as
    // off.
    const bool selectedOn = OutputState(*booster, column) != 1;
    const int other = column == StateAColumn ? StateBColumn : StateAColumn;
    const bool otherOn = OutputState(*booster, other) == 1;
    const bool outputA = column == StateAColumn ? selectedOn : otherOn;
    const bool outputB = column == StateAColumn ? otherOn : selectedOn;
    // Copied by value, so that the worker does not read boosters_, which belongs to the GUI
    // thread.
    const int address = booster->Address;
    Ask([this, address, outputA, outputB] {
        station_.SetBoosterOutputs(address, outputA, outputB);
        std::this_thread::sleep_for(SwitchSettleTime);
        station_.RequestList(address != 0);
    });
}

void Tfrm_uCon::Ask(std::function<void()> first) {
    // Tests and sets in one step. A call during a running request is dropped together with its
    // `first`, so a switch click in that time has no effect.
    if (asking_.exchange(true)) return;
    // The earlier worker has already posted its answers, so this wait is short. It is needed
    // because assigning to a joinable std::thread terminates the program.
    if (worker_.joinable()) worker_.join();
    worker_ = std::thread([this, first = std::move(first)] {
        if (first) first();
        Answers answers;
        std::string version;
        const bool identified = station_.GetVersion(version) == 0;
        answers.version = QString::fromStdString(version);
        // The values are asked for only after the version request succeeded; otherwise valuesRead
        // stays false and the measurements show as errors. The lists below are taken in either
        // case.
        answers.valuesRead = identified && station_.RequestBoosterValues() == 0;
        answers.boosters = station_.Boosters();
        answers.modules = station_.Modules();
        // Posted to the window, so it is dropped when the window goes first.
        QMetaObject::invokeMethod(this, [this, answers = std::move(answers)] {
            ShowAnswers(answers);
            // Cleared only after the grid is filled, so a new request cannot start between the
            // answers and their display.
            asking_ = false;
        }, Qt::QueuedConnection);
    });
}

void Tfrm_uCon::ShowAnswers(const Answers& answers) {
    lblVersie->setText(answers.version);
    // Replaced before the grid changes, because cell signals during the rebuild look up boosters
    // here.
    boosters_ = answers.boosters;
    // Remembered before the rows change. Row 0 is the heading and -1 means no selection, so both
    // fall back to the first row below the heading.
    const int row = sgBoosters->currentRow() > 0 ? sgBoosters->currentRow() : 1;
    const int column = sgBoosters->currentColumn() > 0 ? sgBoosters->currentColumn()
                                                       : StateAColumn;
    // One heading row and one empty row at the end: two boosters and one module give 5 rows. Row 1
    // thus exists even when both lists are empty.
    const int rows = static_cast<int>(boosters_.size() + answers.modules.size()) + 2;
    sgBoosters->clearContents();
    sgBoosters->setRowCount(rows);
    const char* const headings[ColumnCount] = {"",         "Modul",   "Adresse", "Status A",
                                               "Status B", "Spannung", "Strom A", "Strom B"};
    for (int c = 1; c < ColumnCount; ++c)
        SetCell(sgBoosters, 0, c, QString::fromUtf8(headings[c]));
    int r = 1;
    // Boosters come first, from row 1 on, since BoosterOfRow derives the index from the row alone.
    for (const UconBooster& booster : boosters_) {
        SetCell(sgBoosters, r, 0, QString::number(r));
        SetCell(sgBoosters, r, 1, QStringLiteral("Booster"));
        SetCell(sgBoosters, r, 2, QString::number(booster.Address));
        SetCell(sgBoosters, r, StateAColumn, OutputText(OutputState(booster, StateAColumn)));
        SetCell(sgBoosters, r, StateBColumn, OutputText(OutputState(booster, StateBColumn)));
        if (!answers.valuesRead) {
            // Only voltage and currents, columns 5 to 7, are replaced; address and states still
            // come from the list.
            for (int c = 5; c < ColumnCount; ++c)
                SetCell(sgBoosters, r, c, QStringLiteral("Fehler"));
        } else {
            SetCell(sgBoosters, r, 5,
                    QString::number(ucon::BoosterVolts(booster.Voltage), 'f', 2) + " V");
            SetCell(sgBoosters, r, 6,
                    QString::number(ucon::BoosterMilliamps(booster.CurrentA)) + " mA");
            SetCell(sgBoosters, r, 7,
                    QString::number(ucon::BoosterMilliamps(booster.CurrentB)) + " mA");
        }
        ++r;
    }
    for (const int16_t module : answers.modules) {
        SetCell(sgBoosters, r, 0, QString::number(r));
        SetCell(sgBoosters, r, 1, QStringLiteral("Railspeed"));
        SetCell(sgBoosters, r, 2, QString::number(module));
        ++r;
    }
    // A shorter list pulls the selection up: row 4 becomes row 2 when 3 rows are left.
    sgBoosters->setCurrentCell(std::min(row, rows - 1), column);
    // No signal comes when the current cell stays the same, yet its state may have changed, so the
    // button is updated directly.
    sgBoostersSelectCell(sgBoosters->currentRow(), sgBoosters->currentColumn());
}

void Tfrm_uCon::sgBoostersSelectCell(int row, int column) {
    const UconBooster* booster = BoosterOfRow(row);
    if (booster == nullptr || (column != StateAColumn && column != StateBColumn)) {
        btnAanUit->setEnabled(false);
        return;
    }
    // The button offers the opposite of the shown state, by the same test against 1 that
    // btnAanUitClick uses.
    btnAanUit->setText(OutputState(*booster, column) == 1 ? QStringLiteral("Ausschalten")
                                                          : QStringLiteral("Einschalten"));
    btnAanUit->setEnabled(true);
}

// Row 1 maps to index 0; with two boosters, row 3 is a module or the empty row and gives null. The
// pointer holds only until ShowAnswers replaces boosters_.
const UconBooster* Tfrm_uCon::BoosterOfRow(int row) const {
    if (row < 1 || row > static_cast<int>(boosters_.size())) return nullptr;
    return &boosters_[static_cast<size_t>(row - 1)];
}
