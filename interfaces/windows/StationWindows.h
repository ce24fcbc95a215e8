#pragma once

#include <memory>

class QWidget;
class TInterface;

// The settings or status window of a connected station's driver, which the main window's
// "Zentralen" menu opens; null for a family without one. Each driver's window is added here.
// GUI thread.
std::unique_ptr<QWidget> CreateStationWindow(TInterface& station, QWidget* parent);
