// Every driver of a family, made as the program makes it, through a station's whole life
// against its simulated station: start, GO, STOP, shut down. Whatever the station answers or
// leaves unanswered, every step ends.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "interfaces/BiDiBNodes.h"
#include "interfaces/Cs2Interface.h"
#include "interfaces/Ecos.h"
#include "interfaces/Interface.h"
#include "interfaces/StationTypes.h"
#include "interfaces/Z21Interface.h"
#include "model/Opties.h"
#include "support/SavedGlobals.h"
#include "support/ScratchFolder.h"
#include "support/SimulatedStation.h"
#include "support/TestStations.h"

namespace {

// A family's station on a serial line, its simulated station on a pseudo-terminal.
template <uint8_t family, int16_t subtype>
struct SerialStation {
    // The fixture builds its simulated station from this constant, so each station type has to
    // offer Transport next to Connect().
    static constexpr SimulatedStation::Transport Transport = SimulatedStation::Transport::Pty;
    static std::unique_ptr<TInterface> Connect(const SimulatedStation& station) {
        StationConnection connection = TestConnection(0, station.DevicePath(), family, subtype);
        connection.BaudRate = 19200;
        return std::make_unique<TInterface>(connection, CreateStationDriver);
    }
};

using P50x = SerialStation<FAMILY_P50X, 2>;
using XpressNet = SerialStation<FAMILY_XPRESSNET, 1>;
using LocoNet = SerialStation<FAMILY_LOCONET, 1>;
using Selectrix = SerialStation<FAMILY_SELECTRIX, 0>;
using BiDiB = SerialStation<FAMILY_BIDIB, 1>;

StationConnection NetworkConnection(uint8_t family) {
    StationConnection connection = TestConnection(0, "none", family, 1);
    connection.Host = "127.0.0.1";
    return connection;
}

struct CentralStation {
    static constexpr SimulatedStation::Transport Transport = SimulatedStation::Transport::Udp;
    static std::unique_ptr<TInterface> Connect(const SimulatedStation& station) {
        // Set before the TInterface is built, since the driver exists as soon as the constructor
        // is done and takes its addresses from this global.
        CanStationNetwork.station = {"127.0.0.1", station.Port()};
        CanStationNetwork.listen = {"127.0.0.1", 0};
        return std::make_unique<TInterface>(NetworkConnection(FAMILY_MAERKLIN_CAN), CreateStationDriver);
    }
};

struct Ecos {
    static constexpr SimulatedStation::Transport Transport = SimulatedStation::Transport::Tcp;
    static std::unique_ptr<TInterface> Connect(const SimulatedStation& station) {
        // The factory's parameters carry no port, so it is passed through this global, which the
        // fixture puts back.
        EcosStationPort = station.Port();
        return std::make_unique<TInterface>(NetworkConnection(FAMILY_ECOS), CreateStationDriver);
    }
};

// The Z21's ports are no global: the station gets its driver with the simulator's port.
struct Z21 {
    static constexpr SimulatedStation::Transport Transport = SimulatedStation::Transport::Udp;
    static std::unique_ptr<TInterface> Connect(const SimulatedStation& station) {
        // Captured by copy in the lambda below, so the factory does not depend on this local after
        // Connect() has returned.
        const Z21Network network{"127.0.0.1", 0, station.Port()};
        return std::make_unique<TInterface>(
            NetworkConnection(FAMILY_Z21), [network](const StationConnection&, StationReports& reports) {
                return std::make_unique<Z21Interface>(reports, network);
            });
    }
};

template <typename Station>
class DriverLifecycle : public testing::Test {
  protected:
    // The members below are initialised before this body runs, so the earlier layout name is kept
    // before the call replaces it. The destructor body puts it back while folder_ still exists.
    DriverLifecycle() { SetBiDiBLayoutFileName((folder_ / "Anlage.zvw").string()); }
    ~DriverLifecycle() override {
        SetBiDiBLayoutFileName(savedLayoutName_);
        EcosStationPort = savedEcosPort_;
    }

    SavedValue<OPTIES> savedOptions_{Options};
    SavedValue<CanNetworkSettings> savedCanNetwork_{CanStationNetwork};
    const std::string savedLayoutName_ = BiDiBLayoutFileName();
    const uint16_t savedEcosPort_ = EcosStationPort.load();
    ScratchFolder folder_{"lifecycle"};
    SimulatedStation station_{Station::Transport};
};

using Stations = testing::Types<P50x, XpressNet, LocoNet, Z21, CentralStation, Ecos, BiDiB, Selectrix>;
// Runs the test below once for each station type in the list. A new family needs a struct with
// Transport and Connect() and an entry in Stations.
TYPED_TEST_SUITE(DriverLifecycle, Stations);

TYPED_TEST(DriverLifecycle, StartsRunsAndStopsWithoutHanging) {
    std::unique_ptr<TInterface> station = TypeParam::Connect(this->station_);
    ASSERT_NE(station->GetDriver(), nullptr);
    // The results of these three calls are left unchecked, because a station that does not answer
    // may well make them fail. What counts is that each one returns and that Shutdown() then gives
    // true.
    station->InitInterface();
    station->RequestGo();
    station->RequestStop();
    EXPECT_TRUE(station->Shutdown());
    // Destroys the interface before the check below, because a driver registered in EcosDriver
    // must have cleared that pointer by the time its owner is gone.
    station.reset();
    EXPECT_EQ(EcosDriver.load(), nullptr);  // an ECoS owner leaves no connection behind
}

}  // namespace
