/*
 * Publishes the window pointer with release and reads it with acquire, so callers see everything
 * written before it was set.
 */
#include "model/MainWindowInterface.h"

#include <atomic>

namespace {
std::atomic<MainWindowInterface*> TheMainWindow{nullptr};
}

MainWindowInterface* MainWindow() {
    return TheMainWindow.load(std::memory_order_acquire);
}

void SetMainWindow(MainWindowInterface* window) {
    TheMainWindow.store(window, std::memory_order_release);
}
