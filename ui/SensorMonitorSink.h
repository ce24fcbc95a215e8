#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

#include "model/LayoutNumbers.h"
#include "model/SensorListeners.h"

class TfrmMeldmonitor;

// Where the sensor store's changes wait for the sensor monitor. The main window keeps one from
// start to end as the store's monitor listener, so that no reporting thread ever reaches a
// window: a change only marks its sensor and, when no notification is on its way, posts one.
// The GUI thread drains the marks into the open monitor, at most once per frame.
class SensorMonitorSink : public QObject, public SensorListener {
  public:
    // 40 frames a second: smooth to the eye, well within 50 ms of a change, and light on the
    // GUI thread when the sensors change thousands of times a second.
    static constexpr int FrameMs = 25;

    // `post` carries (display row, sensor) to the GUI thread, which answers with Drain; the
    // program's is PostSensorMonitorChanged.
    explicit SensorMonitorSink(std::function<void(int row, int sensor)> post);

    // Any thread; never waits.
    void OnSensorChanged(int sensor, bool on) override;

    // GUI thread from here on. The open monitor, or null when it closed; marks left from
    // before are dropped, a monitor that opens paints every sensor anyway.
    void Attach(TfrmMeldmonitor* window);
    TfrmMeldmonitor* Window() const { return window_; }
    // The monitor's first row shown, which the posted row is counted from.
    void SetScrollPosition(int row) { scrollPosition_ = row; }
    // The marked sensors painted into the monitor, in sensor order; the next drain comes
    // after a frame at the earliest.
    void Drain();

  private:
    static constexpr int WordCount = (SensorCount + 63) / 64;

    // Takes the marks, paints them, and keeps the notification claimed for one frame.
    void PaintMarked();
    void FrameEnded();

    std::function<void(int, int)> post_;
    std::array<std::atomic<uint64_t>, WordCount> marked_{};
    std::atomic<bool> open_{false};
    std::atomic<int> scrollPosition_{0};
    // Set by the thread that posts, cleared by the GUI thread once the frame after a drain
    // ended: while it is set, changes are only marked.
    std::atomic<bool> posted_{false};
    QPointer<TfrmMeldmonitor> window_;
    QTimer frame_;
};
