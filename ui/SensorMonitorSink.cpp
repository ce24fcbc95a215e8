/*
 * Gathers sensor changes as bits and paints them in batches. A change sets its bit and posts if no
 * post is pending; the answering Drain paints and starts the frame timer, whose end either paints
 * what has come in since or lets the next change post again.
 */
#include "ui/SensorMonitorSink.h"

#include <bit>
#include <utility>

#include "ui/Meldmonitor.h"

SensorMonitorSink::SensorMonitorSink(std::function<void(int row, int sensor)> post)
    : post_(std::move(post)) {
    frame_.setSingleShot(true);
    frame_.setInterval(FrameMs);
    connect(&frame_, &QTimer::timeout, this, &SensorMonitorSink::FrameEnded);
}

void SensorMonitorSink::OnSensorChanged(int sensor, bool /*on*/) {
    if (!open_ || sensor < 0 || sensor >= SensorCount) return;
    // The mark goes in before posted_ is tested. The other way round, FrameEnded could clear the
    // flag and look between the two steps, and the change would wait for a later one.
    marked_[sensor / 64].fetch_or(uint64_t{1} << (sensor % 64));
    if (!posted_.exchange(true)) post_(sensor / 16 - scrollPosition_, sensor);
}

void SensorMonitorSink::Attach(TfrmMeldmonitor* window) {
    window_ = window;
    for (auto& word : marked_)
        word = 0;
    scrollPosition_ = 0;
    open_ = window != nullptr;
}

void SensorMonitorSink::Drain() {
    if (!frame_.isActive()) PaintMarked();
}

void SensorMonitorSink::PaintMarked() {
    for (int w = 0; w < WordCount; ++w) {
        uint64_t bits = marked_[w].exchange(0);
        while (bits != 0 && window_) {
            // Bit 2 of word 2 is sensor 130; the next line removes the lowest set bit.
            const int sensor = 64 * w + std::countr_zero(bits);
            bits &= bits - 1;
            window_->PaintSensor(sensor);
        }
    }
    frame_.start();
}

void SensorMonitorSink::FrameEnded() {
    // Cleared before looking, so that a change marked meanwhile either is seen here or posts.
    posted_ = false;
    for (const auto& word : marked_) {
        if (word != 0) {
            if (!posted_.exchange(true)) PaintMarked();
            return;
        }
    }
}
