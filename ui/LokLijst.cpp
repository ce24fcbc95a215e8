/*
 * Shows the locos as a grid of picture and text cells, upright or sideways, for choosing or
 * driving them. VeranderHorzVert fills displayOrder_ with the loco at each position and lays out
 * the grid; CellPainter then draws straight from Locos, so the table itself holds no items. Mouse,
 * wheel and keys on the grid pass through eventFilter, which selects a position or sends speed and
 * direction requests for the selected loco through the main window's facade. Layout and steering
 * are kept in Options, not in the window, so they are read again wherever they matter.
 */
#include "ui/LokLijst.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>

#include "model/MessageBoxes.h"
#include "model/Opties.h"
#include "operation/Lok.h"
#include "ui/Dpi.h"
#include "ui/Hoofdwin.h"

namespace {

const QColor Green(0, 128, 0);
constexpr int FavouritesWidth = 110;
constexpr int FavouritesHeight = 24;
constexpr int ButtonSize = 22;

QFont CellFont(int pointSize, bool bold) {
    QFont font;
    font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}

}  // namespace

// Draws the picture cells and the text cells of the locos.
class TfrmLokLijst::CellPainter : public QStyledItemDelegate {
  public:
    explicit CellPainter(TfrmLokLijst& window) : QStyledItemDelegate(&window), window_(window) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The position counts the locos along the long side of the grid; the kind runs across it,
        // 0 for the picture and 1 for the text. Turning the layout only swaps rows and columns.
        const bool horizontal = window_.Horizontal();
        const int position = horizontal ? index.column() : index.row();
        const int kind = horizontal ? index.row() : index.column();
        const int loco = window_.LocoAt(position);
        if (loco < 0) return;
        // Notes what is really on screen, so that SelectedLoco and RedrawLoco agree with it even
        // if the favourites have changed since the last layout. LocoAt has already kept the
        // position below MaxEntries.
        window_.displayOrder_[position] = static_cast<int16_t>(loco);
        const QRect r = option.rect;
        if (kind == 0) {
            const QPixmap& picture = window_.PictureOf(loco);
            // The picture is scaled to the cell; a loco without a usable one keeps an empty cell.
            if (!picture.isNull()) p->drawPixmap(r, picture);
            return;
        }
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        p->fillRect(r, selected ? option.palette.highlight().color() : QColor(Qt::white));
        const TextCell text = window_.TextOf(loco);
        p->setPen(Qt::black);
        p->setFont(CellFont(8, true));
        // Measured while the small bold font is still set, since the speed step is centred in the
        // space below the name.
        const int nameHeight = p->fontMetrics().height();
        p->drawText(r.left() + 3, r.top() + 3 + p->fontMetrics().ascent(), text.name);
        // TextOf fills the step only when the window steers, so this test separates the driving
        // view from the view with address and running hours.
        if (!text.step.isEmpty()) {
            p->setFont(CellFont(14, false));
            const QFontMetrics metrics = p->fontMetrics();
            // drawText takes a baseline, not a top edge: from the middle of the free space go up
            // half the font height, then down by the ascent.
            const int middle = r.top() + nameHeight + (DefaultRowHeight - nameHeight - 3) / 2 + 3;
            const int baseline = middle - metrics.height() / 2 + metrics.ascent();
            const int centre = r.left() + r.width() / 2;
            p->setPen(Green);
            // The step is centred on the cell. The left mark ends 20 pixels before the centre and
            // the right one starts 20 pixels after it, so the marks stay in place whatever the
            // width of the number.
            p->drawText(centre - metrics.horizontalAdvance(text.step) / 2, baseline, text.step);
            p->drawText(centre - 20 - metrics.horizontalAdvance(text.left), baseline, text.left);
            p->drawText(centre + 20, baseline, text.right);
            return;
        }
        p->setFont(CellFont(8, false));
        const int ascent = p->fontMetrics().ascent();
        p->drawText(r.left() + 3, r.top() + 3 + DefaultRowHeight / 3 + ascent, text.address);
        p->setPen(text.hoursColour);
        p->drawText(r.left() + 3, r.top() + 1 + 2 * DefaultRowHeight / 3 + ascent, text.hours);
    }

  private:
    TfrmLokLijst& window_;
};

TfrmLokLijst::TfrmLokLijst(THoofdForm& main, Mode mode, QWidget* parent)
    : QWidget(parent),
      rgFav(new QWidget(this)),
      rbHaupt(new QRadioButton(QStringLiteral("Haupt"), rgFav)),
      rbAlle(new QRadioButton(QStringLiteral("Alle"), rgFav)),
      sbHorizontal(new QToolButton(this)),
      sbBesturen(new QToolButton(this)),
      dgLoks(new QTableWidget(this)),
      main_(main),
      mode_(mode) {
    setObjectName(QStringLiteral("frmLokLijst"));
    setWindowTitle(QStringLiteral("LokListe"));
    auto* favourites = new QHBoxLayout(rgFav);
    favourites->setContentsMargins(2, 2, 2, 2);
    favourites->addWidget(rbHaupt);
    favourites->addWidget(rbAlle);
    rgFav->setObjectName(QStringLiteral("rgFav"));
    rgFav->setGeometry(0, 0, ScaleByDpi(FavouritesWidth), ScaleByDpi(FavouritesHeight));
    // The pick window shows every loco: a train may run with any of them.
    (mode == PickMode ? rbAlle : rbHaupt)->setChecked(true);
    // Connected after the first setChecked, so that choosing the initial button does not start a
    // layout in the constructor. A change toggles both buttons; only the one going on acts, which
    // gives one layout per change.
    connect(rbHaupt, &QRadioButton::toggled, this, [this](bool on) {
        if (on) rgFavClick();
    });
    connect(rbAlle, &QRadioButton::toggled, this, [this](bool on) {
        if (on) rgFavClick();
    });

    sbHorizontal->setObjectName(QStringLiteral("sbHorizontal"));
    sbHorizontal->setToolTip(QStringLiteral("Senkrecht / Waagerecht"));
    sbHorizontal->setText(QStringLiteral("H"));
    sbHorizontal->setCheckable(true);
    sbHorizontal->resize(ButtonSize, ButtonSize);
    connect(sbHorizontal, &QToolButton::clicked, this, &TfrmLokLijst::sbHorizontalClick);
    sbBesturen->setObjectName(QStringLiteral("sbBesturen"));
    sbBesturen->setToolTip(QStringLiteral("Loks mit diesem Fenster steuern"));
    sbBesturen->setText(QStringLiteral("S"));
    sbBesturen->setCheckable(true);
    sbBesturen->resize(ButtonSize, ButtonSize);
    connect(sbBesturen, &QToolButton::clicked, this, &TfrmLokLijst::sbBesturenClick);

    dgLoks->setObjectName(QStringLiteral("dgLoks"));
    dgLoks->horizontalHeader()->hide();
    dgLoks->verticalHeader()->hide();
    dgLoks->horizontalHeader()->setDefaultSectionSize(DefaultColumnWidth);
    dgLoks->verticalHeader()->setDefaultSectionSize(DefaultRowHeight);
    dgLoks->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    dgLoks->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    dgLoks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dgLoks->setSelectionMode(QAbstractItemView::SingleSelection);
    // The table does not take ownership of a delegate; this one is deleted as a child of the
    // window passed to its constructor.
    dgLoks->setItemDelegate(new CellPainter(*this));
    QPalette white = dgLoks->palette();
    white.setColor(QPalette::Base, Qt::white);
    dgLoks->setPalette(white);
    // Both filters are needed: keys arrive at the table itself, mouse and wheel events at its
    // viewport.
    dgLoks->installEventFilter(this);
    dgLoks->viewport()->installEventFilter(this);
    // -1 stands for "no loco at this position", which SelectedLoco passes on to its callers.
    displayOrder_.fill(-1);
}

bool TfrmLokLijst::Horizontal() const {
    return Options.LocoSelectionLayout != 0;
}

bool TfrmLokLijst::Drives() const {
    return Options.LocoSelectionSteers != 0;
}

// The widget whose place and size the layouts set: in list mode the parent around this window,
// otherwise the window itself.
QWidget* TfrmLokLijst::Frame() {
    return mode_ == ListMode && parentWidget() != nullptr ? parentWidget() : this;
}

int TfrmLokLijst::EntryCount() const {
    // Every record up to the first one after the highest defined loco.
    if (rbAlle->isChecked()) return std::min(Locos->GetUsedCount() + 1, MaxEntries);
    return std::min(Locos->CountFavourites(), MaxEntries);
}

// With "Alle" the position is the record number itself; with "Haupt" it is looked up in the
// favourites. Positions outside the list give -1.
int TfrmLokLijst::LocoAt(int position) const {
    if (position < 0 || position >= EntryCount()) return -1;
    return rbAlle->isChecked() ? position : Locos->GetFavourite(position);
}

// Reads displayOrder_ instead of asking LocoAt, so the answer is the loco the user sees there.
// Without a current cell the position is -1, and so is the result.
int TfrmLokLijst::SelectedLoco() const {
    const int position = Horizontal() ? dgLoks->currentColumn() : dgLoks->currentRow();
    if (position < 0 || position >= MaxEntries) return -1;
    return displayOrder_[position];
}

// Fills one of two sets of fields: step and direction marks when steering, otherwise address and
// running hours. The step is never empty in the first case, which CellPainter relies on.
TfrmLokLijst::TextCell TfrmLokLijst::TextOf(int loco) const {
    TextCell cell;
    cell.name = QString::fromUtf8(Locos->GetLocoName(loco));
    if (Drives()) {
        // The speed value holds step and direction together; the two masks take them apart.
        const int speed = Locos->GetLocoSpeed(loco);
        cell.step = QString::fromStdString(FormatText(" %3d ", speed & SpeedStepBits));
        const bool forward = (speed & SpeedDirectionBit) != 0;
        // The blanks paint over the other side's earlier mark.
        cell.left = forward ? QStringLiteral("   ") : QStringLiteral("<");
        cell.right = forward ? QStringLiteral(">") : QStringLiteral("   ");
        return cell;
    }
    cell.address = QString::fromStdString(FormatText("Adr: %4d", Locos->GetLocoAddress(loco)));
    const LocoRecord* record = Locos->GetRecord(loco);
    const uint32_t seconds = record != nullptr ? record->RunningTime : 0;
    const uint32_t limit = record != nullptr ? record->RunningTimeLimit : 0;
    // Seconds become decimal hours: 5400 shows as 1.50, not as 1:30. Red starts above the limit,
    // so a time equal to it is still black, and so is a missing record with 0 and 0.
    cell.hours = QString::fromStdString(FormatText("Bs: %5.2f", seconds / 3600.0));
    cell.hoursColour = seconds > limit ? QColor(Qt::red) : QColor(Qt::black);
    return cell;
}

// Loads each picture once and keeps it under its path. An empty path or a failed load is kept as a
// null pixmap too, so painting does not go back to the disk each time; a file changed under the
// same path is not read again.
const QPixmap& TfrmLokLijst::PictureOf(int loco) const {
    const std::string& path = Locos->GetPicturePath(loco);
    auto found = pictures_.find(path);
    if (found == pictures_.end()) {
        QPixmap picture;
        if (!path.empty()) picture.load(QString::fromStdString(path));
        found = pictures_.emplace(path, std::move(picture)).first;
    }
    return found->second;
}

void TfrmLokLijst::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Options may have changed while the window was hidden. setChecked does not emit clicked, so
    // the two button slots do not run here.
    sbBesturen->setChecked(Drives());
    sbHorizontal->setChecked(Horizontal());
    VeranderHorzVert();
}

// The grid's viewport is a widget of its own, so repainting the window has to ask for the cells as
// well.
void TfrmLokLijst::paintEvent(QPaintEvent* e) {
    QWidget::paintEvent(e);
    dgLoks->viewport()->update();
}

void TfrmLokLijst::VeranderHorzVert() {
    const int count = EntryCount();
    displayOrder_.fill(-1);
    // Filled for all positions at once, because cells scrolled out of view are not painted and
    // would otherwise have no entry.
    for (int position = 0; position < count; ++position)
        displayOrder_[position] = static_cast<int16_t>(LocoAt(position));
    if (Horizontal()) {
        LayOutHorizontal(count);
    } else {
        LayOutVertical(count);
    }
    laidOut_ = true;
    dgLoks->viewport()->update();
}

void TfrmLokLijst::LayOutHorizontal(int count) {
    QWidget* frame = Frame();
    // What the frame adds around this widget. The sizes below are worked out for the client area,
    // and this is added again when the frame is set; it is 0 when the frame is the window itself.
    const QSize decoration = frame->size() - size();
    const QWidget* area = main_.MdiArea();
    // Taken before the frame is moved to x = 0 below, so that LayOutVertical can put it back
    // there. The first layout skips this.
    if (laidOut_) savedLeft_ = frame->x();
    dgLoks->setRowCount(2);
    dgLoks->setColumnCount(count);
    dgLoks->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    dgLoks->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    dgLoks->setSelectionBehavior(QAbstractItemView::SelectItems);

    int clientWidth = area->width() - ScaleByDpi(25) - decoration.width();
    const int clientHeight = dgLoks->rowHeight(0) + dgLoks->rowHeight(1) + ScaleByDpi(20);
    sbHorizontal->move(4, rgFav->geometry().bottom() + 1 + 4);
    sbBesturen->move(sbHorizontal->geometry().right() + 1 + 4, sbHorizontal->y());
    const int gridLeft = rgFav->geometry().right() + 1 + 4;
    int gridWidth = clientWidth - gridLeft - 5;
    const int cell = dgLoks->columnWidth(0) + 1;
    // Shrinks the window when the locos need less than the full width. One spare cell is asked
    // for: with columns of 100 and 3 locos, 101 * 4 = 404 must be below the grid width, which then
    // becomes 303.
    if (cell * (count + 1) < gridWidth) {
        gridWidth = cell * count;
        clientWidth = gridLeft + gridWidth + 4;
    }
    dgLoks->setGeometry(gridLeft, 0, gridWidth, clientHeight);
    frame->setGeometry(0, savedTop_, clientWidth + decoration.width(),
                       clientHeight + decoration.height());
}

void TfrmLokLijst::LayOutVertical(int count) {
    QWidget* frame = Frame();
    const QSize decoration = frame->size() - size();
    const QWidget* area = main_.MdiArea();
    // The counterpart for the other direction: the y is kept for LayOutHorizontal before the frame
    // moves to the top.
    if (laidOut_) savedTop_ = frame->y();
    dgLoks->setColumnCount(2);
    dgLoks->setRowCount(count);
    dgLoks->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    dgLoks->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    dgLoks->setSelectionBehavior(QAbstractItemView::SelectRows);

    const int clientWidth = dgLoks->columnWidth(0) + dgLoks->columnWidth(1) + ScaleByDpi(20);
    const int frameWidth = clientWidth + decoration.width();
    int clientHeight = area->height() - ScaleByDpi(12) - decoration.height();
    // -1 means that no x is known yet; the window then goes to the right edge. With an area of
    // 1000, a frame of 300 and a margin of 25 that is x = 675.
    const int left = savedLeft_ != -1 ? savedLeft_ : area->width() - frameWidth - ScaleByDpi(25);
    sbHorizontal->move(120, 4);
    sbBesturen->move(sbHorizontal->geometry().right() + 1 + 4, 4);
    const int gridTop = rgFav->geometry().bottom() + 1 + 4;
    int gridHeight = clientHeight - gridTop - ScaleByDpi(5);
    const int cell = dgLoks->rowHeight(0) + 1;
    // Same rule as for the width, again with one spare cell: with rows of 60 and 5 locos, 61 * 6 =
    // 366 must be below the grid height, which then becomes 62 * 5 = 310.
    if (cell * (count + 1) < gridHeight) {
        gridHeight = (dgLoks->rowHeight(0) + 2) * count;
        clientHeight = gridTop + gridHeight + 4;
    }
    dgLoks->setGeometry(0, gridTop, clientWidth, gridHeight);
    frame->setGeometry(left, 0, frameWidth, clientHeight + decoration.height());
}

// Keeps just the coordinate that the current layout reads, the top when horizontal and the left
// when vertical. Width and height last only until the next layout, which works them out again.
void TfrmLokLijst::RestorePlace(const QRect& geometry) {
    if (Horizontal()) {
        savedTop_ = geometry.top();
    } else {
        savedLeft_ = geometry.left();
    }
    Frame()->setGeometry(geometry);
}

QRect TfrmLokLijst::CellRect(int position, int kind) const {
    const bool horizontal = Horizontal();
    return dgLoks->visualRect(
        dgLoks->model()->index(horizontal ? kind : position, horizontal ? position : kind));
}

// Repaints the text cell alone, since speed, direction and hours appear there and not in the
// picture. A loco that is not listed is ignored.
void TfrmLokLijst::RedrawLoco(int loco) {
    const auto found = std::find(displayOrder_.begin(), displayOrder_.end(), loco);
    if (found == displayOrder_.end()) return;
    const int position = static_cast<int>(found - displayOrder_.begin());
    // Cells out of view are not drawn; visualRect places them outside the viewport.
    const QRect cell = CellRect(position, 1);
    if (cell.isValid() && cell.intersects(dgLoks->viewport()->rect()))
        dgLoks->viewport()->update(cell);
}

// Makes the text cell current, not the picture, because CellPainter shows the selection only in
// text cells.
void TfrmLokLijst::SelectPosition(int position) {
    if (Horizontal()) {
        dgLoks->setCurrentCell(1, position);
    } else {
        dgLoks->setCurrentCell(position, 1);
    }
}

// Lowers the selected loco by one step: from 1 it goes to 0, and at 0 no request is sent. The
// direction bit is masked off first, as it would distort the comparison.
void TfrmLokLijst::Slower() {
    const int loco = SelectedLoco();
    if (loco < 0) return;
    const int step = Locos->GetLocoSpeed(loco) & SpeedStepBits;
    if (step > 0) main_.Facade().RequestLocoSpeed(loco, step - 1, false);
}

void TfrmLokLijst::Faster() {
    const int loco = SelectedLoco();
    if (loco < 0) return;
    const int step = Locos->GetLocoSpeed(loco) & SpeedStepBits;
    // The upper bound belongs to the loco, so two locos in the same list can stop rising at
    // different steps.
    if (step < Locos->MaxSpeedStep(loco)) main_.Facade().RequestLocoSpeed(loco, step + 1, false);
}

void TfrmLokLijst::ToggleDirection() {
    const int loco = SelectedLoco();
    if (loco >= 0) main_.Facade().RequestLocoDirection(loco, TLoks::ToggleDirection);
}

// In the pick window the choice goes to pick_; in the list it opens the loco's window in GO and
// its dialog in EDIT, and does nothing in other modes.
void TfrmLokLijst::dgLoksDblClick() {
    const int loco = SelectedLoco();
    if (loco >= 0) {
        if (mode_ == PickMode) {
            if (pick_) pick_(loco);
        } else if (main_.GetOperatingMode() == OperatingMode::GO) {
            main_.ShowLocoWindow(loco);
        } else if (main_.GetOperatingMode() == OperatingMode::EDIT) {
            Locos->OpenLocoDialog(loco, false, false);
        }
    }
    // Runs even when no loco is selected. A steering window stays open, so that driving can go on.
    if (!Drives()) Frame()->close();
}

void TfrmLokLijst::dgLoksClick() {
    // With the steer option on in the list a click only selects the loco to drive.
    if (!Drives() || mode_ == PickMode) dgLoksDblClick();
}

bool TfrmLokLijst::eventFilter(QObject* watched, QEvent* e) {
    if (watched == dgLoks && e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        // Handled keys return true, which keeps the table from moving its current cell with the
        // left and right arrows. Other keys return false and reach the table, so up and down still
        // work there.
        switch (key->key()) {
            case Qt::Key_Left:
                Slower();
                return true;
            case Qt::Key_Right:
                Faster();
                return true;
            case Qt::Key_Space:
                ToggleDirection();
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // A held key repeats; the choice is made on the first press only.
                if (!key->isAutoRepeat()) dgLoksDblClick();
                return true;
            default:
                return false;
        }
    }
    if (watched != dgLoks->viewport()) return QWidget::eventFilter(watched, e);
    switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(e);
            if (mouse->button() == Qt::LeftButton) {
                const QModelIndex index = dgLoks->indexAt(mouse->position().toPoint());
                // Selected before Slower, so the step is taken from the loco just clicked. A click
                // beside the cells leaves the selection as it was. The right and middle buttons do
                // not select: they act on the current loco wherever the pointer is.
                if (index.isValid()) SelectPosition(Horizontal() ? index.column() : index.row());
                Slower();
            } else if (mouse->button() == Qt::RightButton) {
                Faster();
            } else if (mouse->button() == Qt::MiddleButton) {
                ToggleDirection();
            }
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) dgLoksClick();
            return true;
        // Qt sends this in place of the second press, so a double click lowers the speed once, not
        // twice. The release that follows calls dgLoksClick, which does nothing in a steering
        // list.
        case QEvent::MouseButtonDblClick:
            // Without the steer option the first click of the two has chosen already.
            if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton && Drives() &&
                mode_ == ListMode)
                dgLoksDblClick();
            return true;
        case QEvent::Wheel: {
            const int delta = static_cast<QWheelEvent*>(e)->angleDelta().y();
            // Turning the wheel towards the user raises the speed. The event ends here, so the
            // wheel never scrolls the list while the pointer is over the cells.
            if (delta < 0) Faster();
            if (delta > 0) Slower();
            return true;
        }
        default:
            return QWidget::eventFilter(watched, e);
    }
}

// Reached when the wheel turns over the window outside the cells, where it scrolls the list along
// its long side by one step per event.
void TfrmLokLijst::wheelEvent(QWheelEvent* e) {
    QScrollBar* bar = Horizontal() ? dgLoks->horizontalScrollBar() : dgLoks->verticalScrollBar();
    const int delta = e->angleDelta().y();
    if (delta < 0) bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    if (delta > 0) bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    e->accept();
}

// The other choice changes both the number of entries and the loco at each position, so the whole
// layout is done again.
void TfrmLokLijst::rgFavClick() {
    VeranderHorzVert();
}

void TfrmLokLijst::sbHorizontalClick() {
    // Flips the stored option and not the button's state; any value other than 0 counts as
    // horizontal and goes back to 0.
    Options.LocoSelectionLayout = Options.LocoSelectionLayout != 0 ? 0 : 1;
    VeranderHorzVert();
}

void TfrmLokLijst::sbBesturenClick() {
    Options.LocoSelectionSteers = sbBesturen->isChecked() ? 1 : 0;
    // Only the text in the cells changes, not their number or order, so a repaint is enough.
    dgLoks->viewport()->update();
}
