#pragma once

#include <cstdint>
#include <functional>

class SoundPlayerInterface;

// What the macro instructions command and ask. Numbers are 0-based; a store that is absent
// leaves its instructions undone, and a question to it answers as for an unknown number.

class MacroTurnoutsInterface {
  public:
    virtual ~MacroTurnoutsInterface() = default;
    // Without force; false when refused.
    virtual bool SetTurnoutPosition(int n, int position, bool lock) = 0;
    // One route lock more or less, redrawn.
    virtual void ChangeRouteLock(int n, bool lock) = 0;
    virtual int GetShownPosition(int n) const = 0;
    // The automatic route of a signal whose train waits; true when a route was set.
    virtual bool RequestAutoRoute(int signal) = 0;
};

class MacroRoutesInterface {
  public:
    virtual ~MacroRoutesInterface() = default;
    // Sets or releases route n, keeping it in route memory when it cannot be set now; true
    // when set, stored or released.
    virtual bool SetRouteByIndex(int n, bool set, const char* tag) = 0;
    // An active route with route n's ends has its signal confirmed.
    virtual bool IsRouteSignalled(int n) const = 0;
};

class MacroBlocksInterface {
  public:
    virtual ~MacroBlocksInterface() = default;
    virtual void VerhoogMeld(int n) = 0;
    virtual void VerlaagMeld(int n) = 0;
    virtual bool IsOccupied(int n) const = 0;
    // The loco 0..249 of the block's train; 255 for none.
    virtual int GetLoco(int n) const = 0;
    // -1 for none.
    virtual int GetTrainNumber(int n) const = 0;
    virtual void MoveTrainNumber(int from, int to) = 0;
    // Hands the block's train number on to the next block in that direction (0 left, 1 right).
    virtual void VolgTrein(int n, int direction) = 0;
};

class MacroLocosInterface {
  public:
    virtual ~MacroLocosInterface() = default;
    // A new speed step through the ramp, not taken as the driver's request.
    virtual void SetLocoSpeed(int loco, int step) = 0;
    virtual void SetSpeedDirect(int loco, int step) = 0;
    // A block speed limit in km/h (-1 back to the requested speed) in a BlockSpeedMode.
    virtual void BaanvakSnelheid(int loco, int kmh, int mode, bool force) = 0;
    // Direction 99 turns the loco round.
    virtual void VeranderLokRichting(int loco, int direction) = 0;
    virtual void SetFunctionMask(int loco, uint32_t mask) = 0;
    // The first function with that type code; momentary functions allowed.
    virtual void SetFunction(int loco, bool on, int typeCode) = 0;
};

class MacroSensorsInterface {
  public:
    virtual ~MacroSensorsInterface() = default;
    virtual bool IsSensorOccupied(int sensor) const = 0;
    virtual void SetManualState(int sensor, bool on) = 0;
};

struct MacroNeighbours {
    MacroTurnoutsInterface* turnouts = nullptr;
    MacroRoutesInterface* routes = nullptr;
    MacroBlocksInterface* blocks = nullptr;
    MacroLocosInterface* locos = nullptr;
    MacroSensorsInterface* sensors = nullptr;
    SoundPlayerInterface* sounds = nullptr;
    // The system's asterisk sound, played without waiting.
    std::function<void()> systemSound;
    // STOP on every connected command station.
    std::function<void()> stopStations;
};

class MELD;
class RIJWEGEN;
class TBLOKKEN;
class TLoks;
class WISSELS;

// The layout's stores as the macros command them.
class MacroLayoutStores final : public MacroTurnoutsInterface,
                                public MacroRoutesInterface,
                                public MacroBlocksInterface,
                                public MacroLocosInterface,
                                public MacroSensorsInterface {
  public:
    MacroLayoutStores(WISSELS& turnouts, RIJWEGEN& routes, TBLOKKEN& blocks, TLoks& locos,
                      MELD& sensors)
        : turnouts_(turnouts), routes_(routes), blocks_(blocks), locos_(locos), sensors_(sensors) {}

    bool SetTurnoutPosition(int n, int position, bool lock) override;
    void ChangeRouteLock(int n, bool lock) override;
    int GetShownPosition(int n) const override;
    bool RequestAutoRoute(int signal) override;
    bool SetRouteByIndex(int n, bool set, const char* tag) override;
    bool IsRouteSignalled(int n) const override;
    void VerhoogMeld(int n) override;
    void VerlaagMeld(int n) override;
    bool IsOccupied(int n) const override;
    int GetLoco(int n) const override;
    int GetTrainNumber(int n) const override;
    void MoveTrainNumber(int from, int to) override;
    void VolgTrein(int n, int direction) override;
    void SetLocoSpeed(int loco, int step) override;
    void SetSpeedDirect(int loco, int step) override;
    void BaanvakSnelheid(int loco, int kmh, int mode, bool force) override;
    void VeranderLokRichting(int loco, int direction) override;
    void SetFunctionMask(int loco, uint32_t mask) override;
    void SetFunction(int loco, bool on, int typeCode) override;
    bool IsSensorOccupied(int sensor) const override;
    void SetManualState(int sensor, bool on) override;

  private:
    WISSELS& turnouts_;
    RIJWEGEN& routes_;
    TBLOKKEN& blocks_;
    TLoks& locos_;
    MELD& sensors_;
};
