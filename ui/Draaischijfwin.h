#pragma once

#include <QWidget>
#include <functional>

class DRAAISCHIJF;
class QPainter;
class QPushButton;

// The turntable window "Drehscheibe": the 48 connections as spokes around the bridge. In edit
// mode a click adds or removes a connection; in operation it turns the bridge there, and the
// three buttons step or half-turn it. It learns of the bridge's moves only from the turntable
// notification the main window hands it. GUI thread only.
class TfrmDraaischijf : public QWidget {
    Q_OBJECT

  public:
    static constexpr int ClientWidth = 210;
    static constexpr int ClientHeight = 185;
    static constexpr int Left = 112;
    static constexpr int Top = 20;

    TfrmDraaischijf(DRAAISCHIJF& turntable, std::function<void()> markModified,
                    QWidget* parent = nullptr);

    // 0 edit, any other operation.
    void ApplyOperatingMode(int mode);
    // A turntable notification's TurntableChange bits.
    void TurntableChanged(int changes);
    // The slot a point of the drawing area names, -1 outside it.
    int SlotAt(QPoint point) const;
    // Where the middle of a slot's spoke lies, for a click.
    QPoint SpokePoint(int slot) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    QRect DrawingArea() const;
    QPointF Centre() const;
    double Radius() const;
    void DrawSpokes(QPainter& painter) const;
    void DrawBridge(QPainter& painter) const;
    void EnableButtons(bool on);

    DRAAISCHIJF& turntable_;
    std::function<void()> markModified_;
    int mode_ = 0;
    QPushButton* btnLinks;
    QPushButton* btnDraai;
    QPushButton* btnRechts;
};
