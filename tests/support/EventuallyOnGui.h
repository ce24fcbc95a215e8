#pragma once

#include <QApplication>
#include <functional>

#include "Eventually.h"

// Eventually on the GUI thread: its events are processed between two looks, so that queued
// calls, timers and repaints can make the condition come true.
inline bool EventuallyOnGui(const std::function<bool()>& condition) {
    return Eventually(condition, [] { QApplication::processEvents(QEventLoop::AllEvents, 10); });
}
