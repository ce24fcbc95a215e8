#pragma once

#include <QColor>
#include <QPixmap>
#include <QRect>
#include <QWidget>
#include <array>
#include <optional>

class CommandFacade;
class MELD;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;
class QScrollBar;
class SensorMonitorSink;

// Where the sensor monitor draws its 4 rows of 16 sensors. Painting and hit-testing both ask
// it, so a click always finds the sensor drawn under it.
struct SensorMonitorGeometry {
    static constexpr int Rows = 4;
    static constexpr int Columns = 16;

    QRect area;  // the black sensor area
    int pictureSize;
    int firstLeft;  // of column 0, from the window's left
    int groupGap;   // between columns 7 and 8
    int rowHeight;
    int numberGap;  // from a picture's bottom to its number

    // Sizes given for 96 pixels per inch.
    static SensorMonitorGeometry ForDpi(int pixelsPerInch = 96);
    QRect Picture(int row, int column) const;
    // The sensor's number below its picture.
    QRect Number(int row, int column) const;
    // The picture with its number.
    QRect Cell(int row, int column) const;
    // The row and column whose cell holds the point; none between and around the cells.
    std::optional<std::pair<int, int>> CellAt(QPoint point) const;
};

// The sensor monitor "Meldemonitor": the sensors of the sensor store live, 4 rows of 16 at a
// time, in the colours of the four display states, with the number of the last sensor that
// changed in a large field. A click toggles a sensor's manual state through the command facade
// (so a network client asks its server). Changes arrive only through the sink; its keys reach
// the main window's hot keys through the frame's key preview, and it uses none itself.
// GUI thread.
class TfrmMeldmonitor : public QWidget {
    Q_OBJECT

  public:
    static constexpr int ClientWidth = 615;
    static constexpr int ClientHeight = 420;

    // Attached to the sink until it is closed.
    TfrmMeldmonitor(MELD& sensors, CommandFacade& facade, SensorMonitorSink& sink,
                    QWidget* parent = nullptr);

    // A notification of the sensor: the number field follows the check boxes, and the sensor's
    // picture is repainted when its row is shown now.
    void PaintSensor(int sensor);
    // The first row shown.
    int ScrollPosition() const;
    const SensorMonitorGeometry& Geometry() const { return geometry_; }

    QLineEdit* edNummer;
    QPushButton* btnOk;
    QCheckBox* cbToonAan;
    QCheckBox* cbToonUit;
    QCheckBox* cbDoorlopend;
    QScrollBar* scrbMelders;
    std::array<QLabel*, SensorMonitorGeometry::Rows> lblRegel{};

  protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    // The rows of every configured bus, less the 4 shown.
    int LastScrollPosition() const;
    void scrbMeldersChange(int position);
    void ShowRowLabels();
    void AddLegend(int state, const char* name, const char* caption, int left);
    // The four pictures, drawn once for each pixel ratio painted at.
    const QPixmap& Picture(int state, qreal pixelRatio);

    MELD& sensors_;
    CommandFacade& facade_;
    SensorMonitorSink& sink_;
    const SensorMonitorGeometry geometry_;
    std::array<QPixmap, 4> pictures_;
    qreal picturesRatio_ = 0;
};

// The 30 x 30 picture of a display state (0 free, 1 debouncing, 2 occupied, 3 set by hand),
// drawn into the rectangle; its middle is the state's legend colour.
void DrawSensorPicture(QPainter& painter, const QRect& r, int state);
QColor SensorStateColour(int state);
