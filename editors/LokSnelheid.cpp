/*
 * Edits one direction of a loco's speed curve through vertical bars and a grid, both filled from a
 * model that holds a working copy. Showing the dialog loads the copy, and LoadView fills the
 * widgets from it. Moving a bar writes km/h into the grid and typing in the grid moves the bar,
 * but only the grid is read back: StoreGrid puts it into the copy before a direction switch, a
 * measuring run or OK. While LoadView and the two edit handlers change widgets, loading_ keeps the
 * resulting signals from being taken for edits.
 */
#include "editors/LokSnelheid.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <utility>

#include "model/MainWindowInterface.h"
#include "model/MessageTable.h"
#include "ui/Dpi.h"

namespace {

constexpr int NarrowWidth = 440;
constexpr int WideWidth = 670;
constexpr int Height = 430;
constexpr int BarLeft = 40;
constexpr int BarPitch = 22;
constexpr int BarTop = 30;
constexpr int BarHeight = 300;
constexpr int TextStep = 113;
constexpr int TextMeasured = 114;

// Without a main window nobody can be asked and the answer counts as no, so the curve stays as it
// is.
bool Confirmed(const std::string& text) {
    MainWindowInterface* main = MainWindow();
    return main != nullptr && main->ShowMessageBox(text, "Achtung", MessageButtons::OkCancel,
                                                   MessageIcon::Question) == MessageResult::Ok;
}

}  // namespace

TfrmLokSnelheid::TfrmLokSnelheid(TLoks& locos, std::function<void(int)> measure,
                                 QWidget* parent)
    : QDialog(parent),
      lblMaxSnelheid(new QLabel(QStringLiteral("120"), this)),
      lblSnelheid60(new QLabel(QStringLiteral("60"), this)),
      lblSnelheid30(new QLabel(QStringLiteral("30"), this)),
      lblSnelheidsstap(new QLabel(QStringLiteral("Fahrstufe"), this)),
      edSneldheid(new QLineEdit(this)),
      btnDetail(new QPushButton(QStringLiteral("Detail >>"), this)),
      bvlDetail(new QFrame(this)),
      sgStappen(new QTableWidget(this)),
      rbIJkenAan(new QRadioButton(QStringLiteral("ein"))),
      rbIJkenUit(new QRadioButton(QStringLiteral("aus"))),
      btnInmeten(new QPushButton(QStringLiteral("Einmessen"), this)),
      btnLineair(new QPushButton(QStringLiteral("Linear"), this)),
      rbAchteruit(new QRadioButton(QString::fromUtf8("Rückwärts"))),
      rbVooruit(new QRadioButton(QString::fromUtf8("Vorwärts"))),
      btnCopy(new QPushButton(QString::fromUtf8("Übernehmen"), this)),
      btnOK(new QPushButton(QStringLiteral("OK"), this)),
      btnAnnuleer(new QPushButton(QStringLiteral("Abbruch"), this)),
      locos_(locos),
      measure_(std::move(measure)),
      model_(locos),
      directions_(new QButtonGroup(this)) {
    setObjectName(QStringLiteral("frmLokSnelheid"));
    setWindowTitle(QStringLiteral("Geschwindigkeitskennlinie"));
    setModal(true);
    for (int k = 0; k < LokSnelheidModel::BarCount; ++k) {
        auto* bar = new QScrollBar(Qt::Vertical, this);
        bar->setObjectName(QStringLiteral("ScrollBar%1").arg(k + 1));
        bar->setPageStep(1);
        bar->setGeometry(BarLeft + k * BarPitch, BarTop, 17, BarHeight);
        // LoadView's setRange and setValue raise this signal too, on the first showing before the
        // grid has cells; BarAangepast would then write through null items.
        connect(bar, &QScrollBar::valueChanged, this, [this, k] {
            if (!loading_) BarAangepast(k + 1);
        });
        bars[k] = bar;
    }
    bars[0]->setToolTip(QString::fromUtf8("Tempo für Fahrstufe 0"));
    auto* zero = new QLabel(QStringLiteral("0"), this);
    auto* unit = new QLabel(QStringLiteral("kmh"), this);
    lblMaxSnelheid->setGeometry(8, BarTop, 30, 16);
    zero->setGeometry(8, BarTop + BarHeight - 16, 30, 16);
    unit->setGeometry(8, BarTop - 20, 30, 16);
    // Only x and size count for the two marks; PlaceMark sets their height once the maximum speed
    // is known.
    lblSnelheid60->setGeometry(8, 0, 30, 16);
    lblSnelheid30->setGeometry(8, 0, 30, 16);
    lblSnelheidsstap->setGeometry(BarLeft, 0, 100, 16);
    edSneldheid->setObjectName(QStringLiteral("edSneldheid"));
    edSneldheid->setReadOnly(true);
    edSneldheid->setGeometry(8, 370, 50, 22);

    auto* direction = new QGroupBox(this);
    direction->setObjectName(QStringLiteral("rgRijrichting"));
    direction->setGeometry(70, 362, 110, 60);
    rbAchteruit->setParent(direction);
    rbVooruit->setParent(direction);
    rbAchteruit->setGeometry(6, 8, 100, 20);
    rbVooruit->setGeometry(6, 32, 100, 20);
    // The ids equal the index into the profile tables, as Direction returns it: 0 backwards, 1
    // forwards.
    directions_->addButton(rbAchteruit, 0);
    directions_->addButton(rbVooruit, 1);
    rbAchteruit->setChecked(true);
    // idClicked comes from clicks and not from setChecked, so DirectionSwitched can put a button
    // back without being called again.
    connect(directions_, &QButtonGroup::idClicked, this, [this] { DirectionSwitched(); });

    auto* calibration = new QGroupBox(QStringLiteral("Automatisch Einmessen:"), this);
    calibration->setObjectName(QStringLiteral("rgIJken"));
    calibration->setGeometry(190, 362, 150, 60);
    rbIJkenAan->setParent(calibration);
    rbIJkenUit->setParent(calibration);
    rbIJkenAan->setGeometry(6, 20, 60, 20);
    rbIJkenUit->setGeometry(70, 20, 60, 20);
    auto* calibrationButtons = new QButtonGroup(this);
    calibrationButtons->addButton(rbIJkenAan);
    calibrationButtons->addButton(rbIJkenUit);

    btnOK->setGeometry(355, 340, 75, 25);
    btnAnnuleer->setGeometry(355, 370, 75, 25);
    btnDetail->setGeometry(355, 400, 75, 25);
    btnLineair->setGeometry(355, 30, 75, 25);
    btnCopy->setGeometry(355, 60, 75, 25);
    btnInmeten->setGeometry(355, 90, 75, 25);
    btnOK->setDefault(true);
    bvlDetail->setFrameShape(QFrame::VLine);
    bvlDetail->setGeometry(NarrowWidth - 2, 4, 2, Height - 8);
    sgStappen->setObjectName(QStringLiteral("sgStappen"));
    sgStappen->setColumnCount(3);
    sgStappen->verticalHeader()->hide();
    sgStappen->setGeometry(NarrowWidth + 4, 4, WideWidth - NarrowWidth - 8, Height - 8);
    connect(sgStappen, &QTableWidget::cellChanged, this,
            [this](int row, int column) { GridTyped(row, column); });

    connect(btnOK, &QPushButton::clicked, this, &TfrmLokSnelheid::btnOKClick);
    connect(btnAnnuleer, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnDetail, &QPushButton::clicked, this, &TfrmLokSnelheid::btnDetailClick);
    connect(btnLineair, &QPushButton::clicked, this, &TfrmLokSnelheid::btnLineairClick);
    connect(btnCopy, &QPushButton::clicked, this, &TfrmLokSnelheid::btnCopyClick);
    connect(btnInmeten, &QPushButton::clicked, this, &TfrmLokSnelheid::btnInmetenClick);
}

int TfrmLokSnelheid::Direction() const {
    return rbVooruit->isChecked() ? 1 : 0;
}

// Each showing starts from a fresh copy, so edits left from a cancelled session are gone. The
// radio buttons keep their last choice, which decides the direction shown.
void TfrmLokSnelheid::showEvent(QShowEvent* e) {
    model_.Load(loco_);
    shownDirection_ = Direction();
    LoadView();
    QDialog::showEvent(e);
}

// Works from the copy alone and overwrites whatever is typed but not stored; a caller that wants
// to keep it runs StoreGrid first.
void TfrmLokSnelheid::LoadView() {
    loading_ = true;
    const int maximum = model_.MaxKmh();
    const SpeedProfile& table = model_.Profiles()[shownDirection_];
    for (int bar = 1; bar <= LokSnelheidModel::BarCount; ++bar) {
        QScrollBar* scroll = bars[bar - 1];
        scroll->setRange(0, maximum);
        // A vertical scroll bar has its minimum at the top, so speeds are held upside down: with a
        // maximum of 120 an entry of 45 becomes 75, and BarValue turns it back into 45. An entry
        // above the maximum puts the bar at the top, while its grid row shows the real number.
        scroll->setValue(maximum - std::min<int>(table[model_.BarEntry(bar)], maximum));
        scroll->setVisible(bar <= model_.VisibleBars());
    }
    lblMaxSnelheid->setText(QString::number(maximum));
    PlaceMark(lblSnelheid60, 60, 71);
    PlaceMark(lblSnelheid30, 30, 41);
    lblSnelheidsstap->move(BarLeft, BarTop + BarHeight + 20);
    (model_.AutomaticCalibration() ? rbIJkenAan : rbIJkenUit)->setChecked(true);

    const std::vector<LokSnelheidModel::Row> rows = model_.Rows(shownDirection_);
    sgStappen->setRowCount(static_cast<int>(rows.size()));
    sgStappen->setHorizontalHeaderLabels({QString::fromStdString(GetMessageText(TextStep)),
                                          QStringLiteral("kmh"),
                                          QString::fromStdString(GetMessageText(TextMeasured))});
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        // Row r holds entry r + 1, as entry 0 has no row. With 127 steps the first row is labelled
        // 4.
        auto* step = new QTableWidgetItem(QString::number(model_.EntryLabel(r + 1)));
        step->setFlags(step->flags() & ~Qt::ItemIsEditable);
        sgStappen->setItem(r, 0, step);
        sgStappen->setItem(r, 1, new QTableWidgetItem(QString::fromStdString(rows[r].kmh)));
        sgStappen->setItem(r, 2, new QTableWidgetItem(QString::fromStdString(rows[r].measured)));
    }
    btnCopy->setToolTip(shownDirection_ == 1
                            ? QString::fromUtf8("Fahrstufen rückwärts übernehmen")
                            : QString::fromUtf8("Fahrstufen vorwärts übernehmen"));
    ShowDetail();
    loading_ = false;
    // The step numbers and red lines are painted by hand and must follow a new maximum or step
    // count.
    update();
}

// Places a mark on the bars' scale, which leaves 17 pixels free at either end. With a maximum of
// 120 the 60 mark lands at 330 - 266 * 60 / 120 - 17 = 180, the middle of the bar. Hiding it below
// `lowest` also keeps a maximum of 0 out of the division.
void TfrmLokSnelheid::PlaceMark(QLabel* label, int kmh, int lowest) {
    const int maximum = model_.MaxKmh();
    label->setVisible(maximum >= lowest);
    if (maximum >= lowest)
        label->move(label->x(), BarTop + BarHeight - (BarHeight - 34) * kmh / maximum - 17);
}

// The grid stays filled while hidden, and StoreGrid still reads it.
void TfrmLokSnelheid::ShowDetail() {
    sgStappen->setVisible(detail_);
    bvlDetail->setVisible(detail_);
    btnDetail->setText(detail_ ? QStringLiteral("Detail <<") : QStringLiteral("Detail >>"));
    resize(ScaleByDpi(detail_ ? WideWidth : NarrowWidth), ScaleByDpi(Height));
}

int TfrmLokSnelheid::BarValue(int bar) const {
    const QScrollBar* scroll = bars[bar - 1];
    return scroll->maximum() - scroll->value();
}

// When loading_ is off, the change runs through valueChanged into BarAangepast and so into the
// grid, like a drag. Qt limits the value to the range, so a speed above the maximum leaves the bar
// at the top.
void TfrmLokSnelheid::SetBar(int bar, int kmh) {
    bars[bar - 1]->setValue(bars[bar - 1]->maximum() - kmh);
}

void TfrmLokSnelheid::BarAangepast(int bar) {
    // One element more than there are bars, so that BarMoved can index by bar number from 1.
    std::array<int, LokSnelheidModel::BarCount + 1> values{};
    for (int k = 1; k <= LokSnelheidModel::BarCount; ++k)
        values[k] = BarValue(k);
    edSneldheid->setText(QString::number(values[bar]));
    // Without the flag each changed cell would call GridTyped, which would set the bars again.
    loading_ = true;
    for (const auto& [row, kmh] : model_.BarMoved(bar, values))
        sgStappen->item(row - 1, 1)->setText(QString::number(kmh));
    loading_ = false;
}

void TfrmLokSnelheid::GridTyped(int row, int column) {
    if (loading_ || column != 1) return;
    const int bar = model_.BarOfEntry(row + 1);
    // From 15 steps up, bars stand for every second entry. A speed typed for entry 5 moves no bar
    // and waits in the grid for StoreGrid.
    if (bar == 0) return;
    // The bar follows the typed entry without recomputing its neighbours.
    loading_ = true;
    // A text such as "abc" reads as 0 here, as it does when the row is stored.
    SetBar(bar, sgStappen->item(row, 1)->text().toInt());
    loading_ = false;
}

std::vector<LokSnelheidModel::Row> TfrmLokSnelheid::GridRows() const {
    std::vector<LokSnelheidModel::Row> rows;
    for (int r = 0; r < sgStappen->rowCount(); ++r) {
        const QTableWidgetItem* kmh = sgStappen->item(r, 1);
        const QTableWidgetItem* measured = sgStappen->item(r, 2);
        // The model reads a number with spaces around it as 0, hence the trim. A cell without an
        // item gives an empty text.
        rows.push_back({kmh ? kmh->text().trimmed().toStdString() : std::string(),
                        measured ? measured->text().toStdString() : std::string()});
    }
    return rows;
}

// On a refusal the copy and its calibration flag stay unchanged, and the caller must not go on to
// replace the grid.
bool TfrmLokSnelheid::StoreGrid(int direction) {
    if (Refused(*this, model_.StoreRows(direction, GridRows()))) return false;
    model_.SetAutomaticCalibration(rbIJkenAan->isChecked());
    return true;
}

void TfrmLokSnelheid::DirectionSwitched() {
    const int next = Direction();
    if (next == shownDirection_) return;
    // The radio button has already changed, so the rows on screen belong to shownDirection_ and
    // are stored there before LoadView replaces them. If they are refused, the old button is
    // checked again and the grid stays for correction.
    if (!StoreGrid(shownDirection_)) {
        (shownDirection_ == 1 ? rbVooruit : rbAchteruit)->setChecked(true);
        return;
    }
    shownDirection_ = next;
    LoadView();
}

void TfrmLokSnelheid::btnOKClick() {
    // A refused grid keeps the dialog open with the typed values in place.
    if (!StoreGrid(shownDirection_)) return;
    model_.Apply();
    accept();
}

void TfrmLokSnelheid::btnLineairClick() {
    if (!Confirmed("Eingemessene Daten entfernen ?")) return;
    // Changes only the copy; the loco keeps its curve until Apply runs.
    model_.FillLinear(shownDirection_);
    LoadView();
}

void TfrmLokSnelheid::btnCopyClick() {
    if (!Confirmed(shownDirection_ == 1 ? "Eingemessene Daten für vorwärts entfernen ?"
                                        : "Eingemessene Daten für rückwärts entfernen ?"))
        return;
    // The direction on screen is the one overwritten: with forwards shown, the backward table
    // replaces it.
    model_.CopyOtherDirection(shownDirection_);
    LoadView();
}

void TfrmLokSnelheid::btnDetailClick() {
    detail_ = !detail_;
    ShowDetail();
}

void TfrmLokSnelheid::btnInmetenClick() {
    // The measuring starts from what is shown and writes into the loco, which is reloaded.
    if (!StoreGrid(shownDirection_)) return;
    // This already writes the loco, so cancelling the dialog afterwards does not take it back.
    model_.Apply();
    if (measure_) measure_(loco_);
    // Fetches what the measuring wrote; otherwise a later OK would put the older copy over it.
    model_.Load(loco_);
    LoadView();
}

// A parent paints before its children, so the red lines appear in the 5 pixel gaps between the
// bars and just outside the outer ones.
void TfrmLokSnelheid::paintEvent(QPaintEvent* e) {
    QDialog::paintEvent(e);
    QPainter painter(this);
    const int visible = model_.VisibleBars();
    const QScrollBar* first = bars[0];
    // VisibleBars returns 14 or 16, so the index stays within the array.
    const QScrollBar* last = bars[visible - 1];
    painter.setPen(QPen(Qt::red, 3, Qt::SolidLine));
    for (const QLabel* mark : {lblSnelheid60, lblSnelheid30}) {
        if (mark->isVisible())
            painter.drawLine(first->x() - 3, mark->y(), last->geometry().right() + 3, mark->y());
    }
    painter.setPen(Qt::black);
    for (int bar = 1; bar <= visible; ++bar) {
        const QScrollBar* scroll = bars[bar - 1];
        painter.drawText(scroll->x(), scroll->y() + scroll->height() + 15,
                         QString::number(model_.BarLabel(bar)));
    }
}
