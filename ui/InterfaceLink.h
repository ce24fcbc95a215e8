#pragma once

#include <memory>
#include <string>

#include "ui/StationLink.h"

class QWidget;
class SerialPortMap;
class TInterface;
struct StationConnection;

// The main window's command station of an options slot: connecting builds the slot's
// TInterface thread and its driver, publishes it in Interface and to the turnout store as the
// slot's station, and makes the driver's window; disconnecting closes the window, ends the
// thread and withdraws it. GUI thread.
class InterfaceLink : public StationLink {
  public:
    InterfaceLink(int slot, const SerialPortMap& ports);
    ~InterfaceLink() override;

    std::string DisplayName() const override;
    int Family() const override;
    int Connect() override;
    void StartUpBus() override;
    int Initialise() override;
    int RequestGo() override;
    void RequestStop() override;
    void PauseAfterStop() override;
    void RequestEmergencyStop() override;
    void SendClock(int hours, int minutes, int secondsPerModelMinute) override;
    void SetFeedbackQueryOnce(bool query) override;
    bool HasOwnWindow() const override { return window_ != nullptr; }
    void ShowOwnWindow() override;
    void Disconnect() override;

    TInterface* Station() const { return station_.get(); }

  private:
    const int slot_;
    const SerialPortMap& ports_;
    std::unique_ptr<TInterface> station_;
    std::unique_ptr<QWidget> window_;  // the driver's own window, if it has one
};

// What the options slot says about how its station is reached; a serial port number becomes
// its device from the port map ("none" for port 0, "USB" for 999).
StationConnection ConnectionOfSlot(int slot, const SerialPortMap& ports);

// The program's stations: slot 1 always, the others unless their product is "keine".
StationFactory InterfaceStationFactory(const SerialPortMap& ports);
