/*
 * Shows the trains as a grid that holds no data of its own: CellPainter asks CellOf for each cell
 * while painting, and CellOf reads the train and block records at that moment. A change in the
 * records therefore becomes visible only through a repaint, which RefreshTrainRow requests for one
 * row and dgTreinenDblClick for the whole grid. The grid's row is the train's index throughout.
 * Mouse events of the grid's viewport pass through eventFilter, which turns a pull on a name into
 * a drag. The train file's name is read from the layout on showing and written back on closing.
 */
#include "ui/Treinenwin.h"

#include <QCloseEvent>
#include <QDrag>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <algorithm>
#include <utility>

#include "model/Baan.h"
#include "model/MainWindowInterface.h"
#include "model/MessageTable.h"
#include "operation/Autotrein.h"
#include "operation/Treinen.h"
#include "ui/Dpi.h"
#include "ui/TrainWindowPictures.h"
#include "ui/Tselbmp.h"

namespace {

const QColor MoneyGreen(192, 220, 192);
const QColor SkyBlue(166, 202, 240);
const QColor Green(0, 128, 0);

// Numbers of texts in the message table, fetched with GetMessageText when they are needed.
constexpr int TextCaption = 108;
constexpr int TextStoppedCaption = 109;
constexpr int TextDeleteQuestion = 107;
constexpr int RowHeight = 24;
// Pixels across plus pixels down that the mouse must move before a press becomes a drag.
constexpr int DragDistance = 10;
// The columns add up to 300 of the 330 in ClientWidth; the rest is room for the vertical scroll
// bar, which is always on.
constexpr std::array<int, TfrmTreinen::ColumnCount> ColumnWidths = {20, 200, 20, 20, 20, 20};
constexpr int ClientWidth = 330;

}  // namespace

// Draws each cell as the window describes it.
class TfrmTreinen::CellPainter : public QStyledItemDelegate {
  public:
    // The window is the parent and so deletes the painter; the reference to it cannot outlive the
    // window.
    explicit CellPainter(TfrmTreinen& window) : QStyledItemDelegate(&window), window_(window) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QRect r = option.rect;
        const int column = index.column();
        const Cell cell = window_.CellOf(index.row(), column);
        p->fillRect(r, cell.background);
        if (column >= ColumnEdit) {
            // Columns 3 to 5 map to pictures 0 to 2. A picture that failed to load is null and
            // leaves just the ground.
            const QPixmap& picture = window_.pictures_[column - ColumnEdit];
            if (!picture.isNull()) {
                const QSize size = picture.size();
                p->drawPixmap(r.center() - QPoint(size.width() / 2, size.height() / 2), picture);
            }
            return;
        }
        p->setPen(cell.textColour);
        // The corner is tested first, so it wins if a cell sets both flags.
        if (cell.atCorner) {
            p->drawText(r, Qt::AlignLeft | Qt::AlignTop, cell.text);
        } else if (cell.atLeft) {
            p->drawText(r.adjusted(5, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, cell.text);
        } else {
            p->drawText(r, Qt::AlignCenter, cell.text);
        }
    }

  private:
    TfrmTreinen& window_;
};

TfrmTreinen::TfrmTreinen(TTreinen& trains, const TAutoTrein* autoTrains,
                         std::function<void(int train)> passOn, QCursor dragCursor,
                         QWidget* parent)
    : QWidget(parent),
      dgTreinen(new QTableWidget(TTreinen::TrainCount, ColumnCount, this)),
      edFilenaam(new QLineEdit(this)),
      trains_(trains),
      autoTrains_(autoTrains),
      passOn_(std::move(passOn)),
      dragCursor_(std::move(dragCursor)) {
    setObjectName(QStringLiteral("frmTreinen"));
    // Without this a child widget would not fill its ground with the palette's window colour set
    // below.
    setAutoFillBackground(true);
    QPalette sky = palette();
    sky.setColor(QPalette::Window, SkyBlue);
    setPalette(sky);

    dgTreinen->setObjectName(QStringLiteral("dgTreinen"));
    dgTreinen->horizontalHeader()->hide();
    dgTreinen->verticalHeader()->hide();
    dgTreinen->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    dgTreinen->verticalHeader()->setDefaultSectionSize(RowHeight);
    dgTreinen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    dgTreinen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A double click acts on the train; names are edited in the train dialog.
    dgTreinen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dgTreinen->setSelectionMode(QAbstractItemView::SingleSelection);
    dgTreinen->setItemDelegate(new CellPainter(*this));
    QPalette grid = dgTreinen->palette();
    grid.setColor(QPalette::Base, MoneyGreen);
    dgTreinen->setPalette(grid);
    for (int column = 0; column < ColumnCount; ++column)
        dgTreinen->setColumnWidth(column, ColumnWidths[column]);
    // A scroll area receives mouse events on its viewport, so a filter on the grid itself would
    // miss them.
    dgTreinen->viewport()->installEventFilter(this);
    connect(dgTreinen, &QTableWidget::cellDoubleClicked, this,
            &TfrmTreinen::dgTreinenDblClick);

    auto* label = new QLabel(QStringLiteral("Dateiname:"), this);
    edFilenaam->setObjectName(QStringLiteral("edFilenaam"));
    label->setGeometry(4, 4, 70, 22);
    for (size_t i = 0; i < pictures_.size(); ++i)
        pictures_[i] = QPixmap(QString::fromStdString(SymbolFilePath(TrainWindowPictures[i])));
}

void TfrmTreinen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The caption is chosen on showing; a later change of the automatic mode does not alter it
    // here.
    const bool automatic = autoTrains_ != nullptr && autoTrains_->AutomaticMode != 0;
    setWindowTitle(QString::fromStdString(
        GetMessageText(automatic ? TextCaption : TextStoppedCaption)));
    if (Layout != nullptr)
        edFilenaam->setText(QString::fromStdString(Layout->FileNames.TrainFileName));
    QWidget* frame = parentWidget() != nullptr ? parentWidget() : this;
    const int client = ScaleByDpi(ClientWidth);
    // The parent keeps whatever it has beyond this widget's width. With a parent 410 wide, this
    // widget 400 and a client width of 330, the parent becomes 340 wide.
    frame->resize(frame->width() - width() + client, frame->height());
    if (parentWidget() == nullptr) resize(client, height());
}

void TfrmTreinen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const int top = ScaleByDpi(32);
    // The field starts at 76 and ends 4 pixels before the right edge: at width 330 it is 250 wide
    // and ends at 326.
    edFilenaam->setGeometry(76, 4, width() - 80, 22);
    // A window lower than the strip above the grid would give a negative height, so it stops at 0.
    dgTreinen->setGeometry(0, top, ClientWidth, std::max(0, height() - top));
}

void TfrmTreinen::closeEvent(QCloseEvent* e) {
    // An edited file name reaches the layout only here; until then it exists in the field alone.
    if (Layout != nullptr) Layout->FileNames.TrainFileName = edFilenaam->text().toStdString();
    QWidget::closeEvent(e);
}

void TfrmTreinen::RefreshTrainRow(int train) {
    if (train < 0 || train >= TTreinen::TrainCount) return;
    // Each update only schedules a repaint; the cells read the records when the painting takes
    // place.
    for (int column = 0; column < ColumnCount; ++column)
        dgTreinen->update(dgTreinen->model()->index(train, column));
}

QRect TfrmTreinen::CellRect(int row, int column) const {
    return dgTreinen->visualRect(dgTreinen->model()->index(row, column));
}

TfrmTreinen::Cell TfrmTreinen::CellOf(int row, int column) const {
    switch (column) {
        case ColumnNumber:
            // Trains count from 0 inside and from 1 on screen, so row 0 shows 1.
            return {MoneyGreen, QString::number(row + 1), Qt::white};
        case ColumnName:
            return {MoneyGreen, QString::fromUtf8(trains_.GetName(row)), Qt::black, true};
        case ColumnAutomatic:
            return AutomaticCell(row);
        // The picture columns get a ground without text; the painter adds the picture.
        default:
            return {MoneyGreen, {}};
    }
}

// Turns a train's records into a colour and a text. The train's own Automatic value decides first;
// only for the value 1 does the state of its block count. A row without a record or a name stays
// plain.
TfrmTreinen::Cell TfrmTreinen::AutomaticCell(int train) const {
    const TrainRecord* record = trains_.GetRecord(train);
    if (record == nullptr || record->Name.empty()) return {MoneyGreen, {}};
    const QString status = QString::number(record->Status.Load());
    switch (record->Automatic.Load()) {
        case 0:
            return {Qt::white, {}};
        case 1:
            break;
        // Any value but 0 and 1 shows the status in the corner, which tells it apart from the
        // centred status of a train without a route.
        default:
            return {Qt::red, status, Qt::white, false, true};
    }
    const int block = record->Block.Load();
    const AutoTrainBlockRecord* blockState =
        autoTrains_ != nullptr ? autoTrains_->GetBlockRecord(block) : nullptr;
    // Without an automatic operation or a block record the state counts as idle, which ends in the
    // green cell below.
    const int state = blockState != nullptr ? blockState->State.Load() : int{AUTO_IDLE};
    if (state == AUTO_DWELLING) {
        // autoTrains_ cannot be null here, since a dwelling state can only have come from one of
        // its block records.
        const int remaining = autoTrains_->GetRemainingWait(block);
        // The wait shown in steps of 5 seconds, rounded up.
        if (remaining > 0) return {Qt::yellow, QString::number(remaining / 5 * 5 + 5)};
    }
    if (state == AUTO_NO_ROUTE) return {Qt::red, status, Qt::white};
    return {Green, {}};
}

void TfrmTreinen::dgTreinenDblClick(int row, int column) {
    MainWindowInterface* main = MainWindow();
    // Decides whether the row is passed on at the end. Toggling and editing leave it true; the
    // other columns set it.
    bool changed = true;
    switch (column) {
        case ColumnAutomatic:
            trains_.ToggleAutomatic(row);
            break;
        case ColumnEdit:
            trains_.EditTrain(row);
            break;
        case ColumnDelete:
            // Without a main window nobody can be asked, so nothing is deleted.
            changed = main != nullptr &&
                      main->ShowMessageBox(GetMessageText(TextDeleteQuestion),
                                           GetMessageText(TextCaption), MessageButtons::OkCancel,
                                           MessageIcon::Question) == MessageResult::Ok;
            if (changed) {
                trains_.ClearTrain(row);
                // A deleted train is no longer driven.
                trains_.GetRecord(row)->Automatic = 0;
            }
            break;
        case ColumnInfo:
            changed = false;
            if (main != nullptr)
                main->ShowMessageBox(trains_.GetStatusText(row), GetMessageText(TextCaption),
                                     MessageButtons::Ok, MessageIcon::Information);
            break;
        default:
            changed = false;
            break;
    }
    // passOn_ may be empty, and calling an empty std::function throws.
    if (changed && passOn_) passOn_(row);
    dgTreinen->viewport()->update();
}

bool TfrmTreinen::eventFilter(QObject* watched, QEvent* e) {
    if (watched != dgTreinen->viewport()) return QWidget::eventFilter(watched, e);
    if (e->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(e);
        const QModelIndex index = dgTreinen->indexAt(mouse->position().toPoint());
        // Every press forgets the earlier starting point, so only a left press on a name can lead
        // to a drag.
        dragFrom_.reset();
        if (mouse->button() == Qt::LeftButton && index.isValid() &&
            index.column() == ColumnName) {
            dragFrom_ = mouse->position().toPoint();
            dragRow_ = index.row();
        }
    } else if (e->type() == QEvent::MouseMove && dragFrom_) {
        auto* mouse = static_cast<QMouseEvent*>(e);
        // 6 pixels across and 4 down make 10 and start the drag. The move is then consumed, so the
        // grid does not also treat it as a selection.
        if ((mouse->position().toPoint() - *dragFrom_).manhattanLength() >= DragDistance) {
            StartDrag(dragRow_);
            return true;
        }
    } else if (e->type() == QEvent::MouseButtonRelease) {
        dragFrom_.reset();
    }
    return QWidget::eventFilter(watched, e);
}

void TfrmTreinen::StartDrag(int row) {
    // Cleared before exec, which runs the drag to its end: the grid may not see the release, and a
    // later move must not start a second drag.
    dragFrom_.reset();
    // Row 7 gives 1507. The tag stays after the drag, so DragTag can still be read.
    edDrag_ = {DragTrainNumber, DraggedTrainBase + row};
    // Qt deletes the drag object itself once the drag is over, so it must come from new and not be
    // deleted here.
    auto* drag = new QDrag(this);
    drag->setMimeData(MakeTrackDragData(edDrag_));
    drag->setDragCursor(dragCursor_.pixmap(), Qt::MoveAction);
    drag->exec(Qt::MoveAction);
}
