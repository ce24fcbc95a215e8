#pragma once

#include <functional>
#include <memory>
#include <string>

// One command station in a slot of the options, as the main window drives it. The results
// are 0 on success, else an error code.
class StationLink {
  public:
    virtual ~StationLink() = default;

    virtual std::string DisplayName() const = 0;
    // The protocol family of the station's product.
    virtual int Family() const = 0;

    // Opens the port or the network connection.
    virtual int Connect() = 0;
    virtual void StartUpBus() = 0;
    virtual int Initialise() = 0;
    virtual int RequestGo() = 0;
    virtual void RequestStop() = 0;
    virtual void PauseAfterStop() = 0;
    virtual void RequestEmergencyStop() = 0;
    // The model clock: its time and the real seconds one model minute lasts.
    virtual void SendClock(int hours, int minutes, int secondsPerModelMinute) = 0;
    // Whether the feedback is read once at the next GO.
    virtual void SetFeedbackQueryOnce(bool query) = 0;
    // Whether the driver has a settings or status window of its own, and showing it.
    virtual bool HasOwnWindow() const = 0;
    virtual void ShowOwnWindow() = 0;
    // Shuts the station down and closes the connection.
    virtual void Disconnect() = 0;
};

// The station of a slot 0 to 3, or null when the slot holds none.
using StationFactory = std::function<std::unique_ptr<StationLink>(int slot)>;

// The RailCom detector unit on its own serial port. The results are 0 or the system's error.
class RailComLink {
  public:
    virtual ~RailComLink() = default;
    virtual int OpenPort(int port) = 0;
    virtual int ClosePort() = 0;
};

// The RailCom reader for a configured port, or null when this build has none.
using RailComFactory = std::function<std::unique_ptr<RailComLink>()>;

// The protocol family of a product of the station table (the options' station type).
using StationFamilyLookup = std::function<int(int stationType)>;
