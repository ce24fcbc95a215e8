/*
 * Draws a scrollable grid of sensor states and turns clicks on it into requests to switch a
 * sensor's manual state. The geometry gives the rectangles for painting, partial updates and
 * hit-testing, while the scroll bar's value, counted in rows, links a grid row to a sensor index.
 * A change comes in through PaintSensor, which only schedules a repaint; paintEvent then reads the
 * state from the store again. Clicks leave through the command facade and change nothing here
 * directly. The window attaches to the sink at the end of its constructor and detaches when it
 * closes.
 */
#include "ui/Meldmonitor.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>

#include "model/LayoutNumbers.h"
#include "model/Meld.h"
#include "ui/CommandFacade.h"
#include "ui/Dpi.h"
#include "ui/SensorMonitorSink.h"

namespace {

constexpr int SensorsPerRow = SensorMonitorGeometry::Columns;
// Rounds down, so the scroll range below never goes past the last full row of sensors.
constexpr int RowCount = SensorCount / SensorsPerRow;

// The number field keeps one colour per direction of the change.
void ShowNumber(QLineEdit& field, int sensor, const QColor& colour) {
    QPalette palette = field.palette();
    palette.setColor(QPalette::Text, colour);
    field.setPalette(palette);
    field.setText(QString::number(sensor + 1));
}

}  // namespace

SensorMonitorGeometry SensorMonitorGeometry::ForDpi(int pixelsPerInch) {
    const auto scaled = [pixelsPerInch](int n) { return ScaleByDpi(n, pixelsPerInch); };
    // The values are matched to the struct's fields by position: area, pictureSize, firstLeft,
    // groupGap, rowHeight, numberGap. All but the first are plain ints, so reordering the fields
    // would mix them up without an error.
    return {QRect(scaled(10), scaled(150), scaled(560), scaled(208)),
            scaled(30),
            scaled(50),
            scaled(25),
            scaled(52),
            scaled(5)};
}

QRect SensorMonitorGeometry::Picture(int row, int column) const {
    // Columns touch each other except for the gap before the second half. With the sizes for 96
    // pixels per inch, column 7 starts at 50 + 210 = 260 and column 8 at 50 + 240 + 25 = 315.
    const int left = firstLeft + column * pictureSize + (column >= Columns / 2 ? groupGap : 0);
    const int top = area.top() + numberGap + row * rowHeight;
    return {left, top, pictureSize, pictureSize};
}

QRect SensorMonitorGeometry::Number(int row, int column) const {
    const QRect picture = Picture(row, column);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. For row 0 at 96 pixels
    // per inch the picture covers 155 to 184, the number starts at 187 and is 155 + 52 - 5 - 187 =
    // 15 high. It ends at 201, which leaves 5 pixels before the next row at 207.
    const int top = picture.bottom() + 1 + numberGap / 2;
    return {picture.left(), top, picture.width(), picture.top() + rowHeight - numberGap - top};
}

QRect SensorMonitorGeometry::Cell(int row, int column) const {
    return Picture(row, column).united(Number(row, column));
}

// Tests each cell in turn, so the gaps between rows and between the two column groups need no
// arithmetic of their own: no cell contains them, and the result is empty.
std::optional<std::pair<int, int>> SensorMonitorGeometry::CellAt(QPoint point) const {
    for (int row = 0; row < Rows; ++row) {
        for (int column = 0; column < Columns; ++column) {
            if (Cell(row, column).contains(point)) return std::pair{row, column};
        }
    }
    return std::nullopt;
}

QColor SensorStateColour(int state) {
    switch (state) {
        case 3:
            return {40, 100, 255};  // "Handbedient"
        case 2:
            return {230, 0, 0};  // "Besetzt"
        case 1:
            return {255, 220, 0};  // "Entprellung"
        default:
            return {0, 190, 0};  // "Frei"
    }
}

// Every part is sized as a fraction of the rectangle. For 30 x 30 the housing is 28 wide, the lamp
// is inset by 4 to 20 x 20, and the glint is 5 x 4. The painter's pen, brush and hints are
// restored for the caller. A state outside 1 to 3 gets the colour of state 0.
void DrawSensorPicture(QPainter& painter, const QRect& r, int state) {
    // A lamp in a dark grey housing, lit in the state's colour, with a glint at its top left.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(r).adjusted(1, 1, -1, -1);
    painter.setPen(QPen(QColor(150, 150, 150), 1));
    painter.setBrush(QColor(60, 60, 60));
    painter.drawRoundedRect(box, box.width() / 6, box.height() / 6);
    const QRectF lamp =
        box.adjusted(box.width() / 7, box.height() / 7, -box.width() / 7, -box.height() / 7);
    const QColor colour = SensorStateColour(state);
    painter.setPen(QPen(colour.darker(160), 1.5));
    painter.setBrush(colour);
    painter.drawEllipse(lamp);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 170));
    painter.drawEllipse(QRectF(lamp.left() + lamp.width() / 5, lamp.top() + lamp.height() / 5,
                               lamp.width() / 4, lamp.height() / 5));
    painter.restore();
}

TfrmMeldmonitor::TfrmMeldmonitor(MELD& sensors, CommandFacade& facade, SensorMonitorSink& sink,
                                 QWidget* parent)
    : QWidget(parent),
      edNummer(new QLineEdit(QStringLiteral("-"), this)),
      btnOk(new QPushButton(QStringLiteral("OK"), this)),
      cbToonAan(new QCheckBox(QStringLiteral("Einschalten zeigen"), this)),
      cbToonUit(new QCheckBox(QStringLiteral("Abschalten zeigen"), this)),
      cbDoorlopend(new QCheckBox(QStringLiteral("Fortlaufende Nummerierung"), this)),
      scrbMelders(new QScrollBar(Qt::Vertical, this)),
      sensors_(sensors),
      facade_(facade),
      sink_(sink),
      geometry_(SensorMonitorGeometry::ForDpi()) {
    setObjectName(QStringLiteral("frmMeldmonitor"));
    setWindowTitle(QStringLiteral("Meldemonitor"));
    setFixedSize(ScaleByDpi(ClientWidth), ScaleByDpi(ClientHeight));
    setAttribute(Qt::WA_OpaquePaintEvent);

    edNummer->setObjectName(QStringLiteral("edNummer"));
    edNummer->setReadOnly(true);
    edNummer->setFocusPolicy(Qt::NoFocus);
    QFont big(QStringLiteral("Arial"));
    big.setPixelSize(ScaleByDpi(96));
    edNummer->setFont(big);
    edNummer->setGeometry(ScaleByDpi(10), ScaleByDpi(10), ScaleByDpi(270), ScaleByDpi(130));

    const int boxLeft = ScaleByDpi(300);
    const int boxWidth = ScaleByDpi(270);
    const int boxHeight = ScaleByDpi(24);
    cbToonAan->setObjectName(QStringLiteral("cbToonAan"));
    cbToonAan->setChecked(true);
    cbToonAan->setGeometry(boxLeft, ScaleByDpi(20), boxWidth, boxHeight);
    cbToonUit->setObjectName(QStringLiteral("cbToonUit"));
    cbToonUit->setChecked(true);
    cbToonUit->setGeometry(boxLeft, ScaleByDpi(50), boxWidth, boxHeight);
    cbDoorlopend->setObjectName(QStringLiteral("cbDoorlopend"));
    cbDoorlopend->setGeometry(boxLeft, ScaleByDpi(80), boxWidth, boxHeight);
    connect(cbDoorlopend, &QCheckBox::toggled, this, [this] { update(geometry_.area); });

    const QRect area = geometry_.area;
    scrbMelders->setObjectName(QStringLiteral("scrbMelders"));
    scrbMelders->setGeometry(area.right() + 1 + ScaleByDpi(5), area.top(), ScaleByDpi(20),
                             area.height());
    // Nothing can scroll until showEvent works out the real range from the configured buses.
    scrbMelders->setRange(0, 0);
    connect(scrbMelders, &QScrollBar::valueChanged, this, &TfrmMeldmonitor::scrbMeldersChange);

    for (int row = 0; row < SensorMonitorGeometry::Rows; ++row) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("lblRegel%1").arg(row + 1));
        label->setAutoFillBackground(true);
        QPalette palette = label->palette();
        palette.setColor(QPalette::Window, Qt::black);
        palette.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(palette);
        const QRect first = geometry_.Picture(row, 0);
        label->setGeometry(area.left() + ScaleByDpi(2), first.top(),
                           first.left() - area.left() - ScaleByDpi(6), first.height());
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lblRegel[row] = label;
    }
    // Needs the scroll bar and all the row labels, since it reads the one and writes to the others
    // without a null check.
    ShowRowLabels();

    AddLegend(2, "bmpMeldRood", "Besetzt", ScaleByDpi(10));
    AddLegend(1, "bmpMeldGeel", "Entprellung", ScaleByDpi(130));
    AddLegend(0, "bmpMeldGroen", "Frei", ScaleByDpi(260));
    AddLegend(3, "bmpMeldBlauw", "Handbedient", ScaleByDpi(360));

    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(ScaleByDpi(505), ScaleByDpi(378), ScaleByDpi(90), ScaleByDpi(28));
    connect(btnOk, &QPushButton::clicked, this, [this] {
        // The parent is looked up at the click, not at construction, so a window put into a frame
        // later still closes together with that frame.
        if (QWidget* frame = parentWidget()) {
            frame->close();
        } else {
            close();
        }
    });
    // Attached last, when every widget that PaintSensor touches exists.
    sink_.Attach(this);
}

// Redraws all four pictures when the ratio differs from the last one used; the stored ratio starts
// at 0, so the first call always draws. The pixmap has physical pixels but is painted in logical
// ones: at ratio 1.5 a size of 30 gives 45 x 45 pixels. The state indexes the array unchecked and
// must be 0 to 3. The returned reference is to the cache, whose content changes with the next
// ratio.
const QPixmap& TfrmMeldmonitor::Picture(int state, qreal pixelRatio) {
    if (pixelRatio != picturesRatio_) {
        const int size = geometry_.pictureSize;
        for (int s = 0; s < static_cast<int>(pictures_.size()); ++s) {
            QPixmap picture(QSize(size, size) * pixelRatio);
            picture.setDevicePixelRatio(pixelRatio);
            picture.fill(Qt::transparent);
            QPainter painter(&picture);
            DrawSensorPicture(painter, QRect(0, 0, size, size), s);
            pictures_[s] = picture;
        }
        picturesRatio_ = pixelRatio;
    }
    return pictures_[state];
}

void TfrmMeldmonitor::AddLegend(int state, const char* name, const char* caption, int left) {
    const int size = geometry_.pictureSize;
    const int top = ScaleByDpi(378);
    auto* image = new QLabel(this);
    image->setObjectName(QString::fromLatin1(name));
    image->setPixmap(Picture(state, devicePixelRatioF()));
    image->setGeometry(left, top, size, size);
    auto* text = new QLabel(QString::fromUtf8(caption), this);
    text->setGeometry(left + size + ScaleByDpi(6), top, ScaleByDpi(90), size);
}

int TfrmMeldmonitor::ScrollPosition() const {
    return scrbMelders->value();
}

// Takes the highest sensor end of all buses that have bytes, rounds it up to whole rows and
// subtracts the rows in view. A bus with first byte 10 and 5 bytes ends at 8 * 15 = 120 sensors,
// which is 8 rows, so the last position is 4. With no bus configured the clamp gives 4 rows and
// the result is 0.
int TfrmMeldmonitor::LastScrollPosition() const {
    int rows = 0;
    for (int b = 0; b < MELD::BusCount; ++b) {
        const int bytes = sensors_.GetBusByteCount(b);
        if (bytes <= 0) continue;
        const int end = 8 * (sensors_.GetBusFirstByte(b) + bytes);
        rows = std::max(rows, (end + SensorsPerRow - 1) / SensorsPerRow);
    }
    return std::clamp(rows, SensorMonitorGeometry::Rows, RowCount) - SensorMonitorGeometry::Rows;
}

void TfrmMeldmonitor::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Continuous numbering is switched on again at each show, whatever was chosen before.
    cbDoorlopend->setChecked(true);
    // The range is computed only here, so a change to the buses takes effect at the next show. If
    // the current position no longer fits, the scroll bar lowers it and scrbMeldersChange runs.
    scrbMelders->setRange(0, LastScrollPosition());
    btnOk->setFocus();
}

void TfrmMeldmonitor::scrbMeldersChange(int position) {
    sink_.SetScrollPosition(position);
    ShowRowLabels();
    update(geometry_.area);
}

void TfrmMeldmonitor::ShowRowLabels() {
    for (int row = 0; row < SensorMonitorGeometry::Rows; ++row)
        lblRegel[row]->setText(QStringLiteral("%1:").arg(ScrollPosition() + row + 1));
}

void TfrmMeldmonitor::PaintSensor(int sensor) {
    if (sensor < 0 || sensor >= SensorCount) return;
    const int state = sensors_.GetDisplayState(sensor);
    // The number field is set before the row test below, so it also reports sensors that are
    // scrolled out of view.
    if (state != 0 && cbToonAan->isChecked()) ShowNumber(*edNummer, sensor, Qt::red);
    if (state == 0 && cbToonUit->isChecked()) ShowNumber(*edNummer, sensor, QColor(0, 128, 0));
    // Sensor 70 lies in row 4, column 6; with scroll position 2 it appears in grid row 2. A
    // negative result means the sensor is above the rows shown.
    const int row = sensor / SensorsPerRow - ScrollPosition();
    if (row < 0 || row >= SensorMonitorGeometry::Rows) return;
    update(geometry_.Picture(row, sensor % SensorsPerRow));
}

void TfrmMeldmonitor::paintEvent(QPaintEvent* e) {
    // Opaque: the frame and the MDI area need not paint beneath a frame of changes.
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.fillRect(geometry_.area, Qt::black);
    painter.setPen(Qt::white);
    const bool continuous = cbDoorlopend->isChecked();
    const qreal ratio = painter.device()->devicePixelRatioF();
    // A frame of changes repaints scattered pictures; their numbers stay as they are.
    const QRegion& region = e->region();
    for (int row = 0; row < SensorMonitorGeometry::Rows; ++row) {
        for (int column = 0; column < SensorMonitorGeometry::Columns; ++column) {
            // The inverse of the row calculation in PaintSensor; mousePressEvent uses the same
            // formula, and the three must stay in step.
            const int sensor = (ScrollPosition() + row) * SensorsPerRow + column;
            if (sensor >= SensorCount) continue;
            const QRect picture = geometry_.Picture(row, column);
            if (region.intersects(picture)) {
                painter.drawPixmap(picture.topLeft(),
                                   Picture(sensors_.GetDisplayState(sensor), ratio));
            }
            const QRect number = geometry_.Number(row, column);
            if (region.intersects(number)) {
                // Sensor index 70 is labelled 71 with continuous numbering, otherwise 7, its place
                // within the row labelled "5:".
                painter.drawText(number, Qt::AlignHCenter | Qt::AlignTop,
                                 QString::number(continuous ? sensor + 1 : column + 1));
            }
        }
    }
}

void TfrmMeldmonitor::closeEvent(QCloseEvent* e) {
    // A closed monitor is deleted later; from now on the changes are not marked and the next
    // "Meldmonitor" makes a new one.
    if (sink_.Window() == this) sink_.Attach(nullptr);
    QWidget::closeEvent(e);
}

void TfrmMeldmonitor::mousePressEvent(QMouseEvent* e) {
    const auto cell = geometry_.CellAt(e->position().toPoint());
    if (!cell) return;
    const int sensor = (ScrollPosition() + cell->first) * SensorsPerRow + cell->second;
    // Asks for the opposite of the present manual state. Nothing is repainted here; the picture
    // follows when the change is notified. The mouse button is not examined, so each of them
    // toggles.
    if (sensor < SensorCount) facade_.RequestSwitchingTrack(sensor, !sensors_.IsManual(sensor));
}
