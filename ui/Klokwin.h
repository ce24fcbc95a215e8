#pragma once

#include <QWidget>
#include <functional>

class KLOK;
class QLineEdit;

// The lengths of the clock's drawing for a client area whose smaller side is s.
struct ClockDial {
    int radius;
    int rimWidth;
    int minuteHand;
    int hourHand;
    int handWidth;

    static ClockDial ForSize(int s);
};

// The clock window "Uhr": an analogue clock of the model clock; a double click lets the user
// type the time. GUI thread.
class TfrmKlok : public QWidget {
    Q_OBJECT

  public:
    // `isNetworkClient`: then the time is the server's and cannot be typed.
    TfrmKlok(KLOK& clock, std::function<bool()> isNetworkClient, QWidget* parent = nullptr);

    // The hands follow the model clock.
    void RedrawHands() { update(); }

    QLineEdit* meTijd;

  protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void TakeTypedTime();
    void HideTimeField();

    KLOK& clock_;
    std::function<bool()> isNetworkClient_;
};
