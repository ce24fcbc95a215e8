#include "model/Baan.h"

#include <chrono>
#include <exception>

#include "interfaces/BiDiBNodes.h"
#include "interfaces/Interface.h"
#include "interfaces/RailComReader.h"
#include "interfaces/Td88.h"
#include "model/AutomationWake.h"
#include "model/Blok.h"
#include "model/Hulptoets.h"
#include "model/Knop.h"
#include "model/Log.h"
#include "model/MainWindowInterface.h"
#include "model/Markers.h"
#include "model/Meld.h"
#include "model/MessageBoxes.h"
#include "model/MessageTable.h"
#include "model/Opties.h"
#include "model/Rijweg.h"
#include "model/Seinhuis.h"
#include "model/Tekst.h"
#include "model/TrackPlan.h"
#include "model/WindowLayout.h"
#include "model/Wissel.h"
#include "model/WorkerTrace.h"
#include "operation/Autotrein.h"
#include "operation/Dienstregeling.h"
#include "operation/Draaischijf.h"
#include "operation/Geluid.h"
#include "operation/GeluidSpelen.h"
#include "operation/Klok.h"
#include "operation/Lok.h"
#include "operation/Prog.h"
#include "operation/ProgNeighbours.h"
#include "operation/Station.h"
#include "operation/StationNeighbours.h"
#include "operation/Treinen.h"
#include "platform/Clock.h"

WINBAAN* Layout = nullptr;
RAILPLAN* TrackPlan = nullptr;
WISSELS* Turnouts = nullptr;
RIJWEGEN* Routes = nullptr;
TBLOKKEN* Blocks = nullptr;
MELD* Sensors = nullptr;
STATIONS* ShadowStations = nullptr;
KNOP* ClickEntry = nullptr;
TTeksten* LayoutTexts = nullptr;
PROG* Macros = nullptr;
KLOK* ModelClock = nullptr;
DIENSTREGELING* Timetable = nullptr;
DRAAISCHIJF* Turntable = nullptr;
HULPTOETSEN* AuxKeys = nullptr;
TD88* Td88Input = nullptr;
std::atomic<uint8_t> FirstOperationStart{1};

namespace {

SoundList TheSoundList;
SoundPlayback TheSoundPlayback{TheSoundList};

// The pieces of the stores that the stores ask of each other through small interfaces.

// The debounced sensor states, as the turnouts and the blocks ask for them.
class SensorStates : public TurnoutSensorStore, public SensorStatesInterface {
  public:
    bool IsOccupied(int sensor) const override { return Sensors->IsOccupied(sensor); }
};

class PlanForTurnouts : public TurnoutTrackPlan {
  public:
    int FindPreviousSignal(int signal, bool shunting, int& block) const override {
        return TrackPlan->FindPreviousSignal(signal, shunting, block, *Turnouts, *Blocks);
    }
    std::string ElementPositionText(int element) const override {
        return TrackPlan->ElementPositionText(element);
    }
};

// Two-click entry without the main window's route help key: the route is asked of the route
// store directly, as the command facade does locally.
class LayoutClickHost : public ClickEntryHost {
  public:
    void RequestRoute(int firstNumber, int firstKind, int secondNumber, int secondKind,
                      bool shunting, int releaseMode, bool redraw, int mode) override {
        const bool firstIsKey = firstKind == KNOP::KeyClick;
        const bool secondIsKey = secondKind == KNOP::KeyClick;
        if (releaseMode == 0) {
            Routes->RequestRoute(firstNumber, firstIsKey, secondNumber, secondIsKey, shunting,
                                 redraw, mode, true);
        } else {
            Routes->ReleaseByKey(firstNumber, firstIsKey, secondNumber, secondIsKey, releaseMode);
        }
    }
    bool IsRouteHelpKeyDown() override { return false; }
    void ReleaseRouteHelpKey() override {}
    void RedrawSignal(int n) override { Turnouts->NotifyChanged(n); }
};

// What the timetable's rows ask of the blocks, routes, turnouts and locos.
class TimetableStores : public TimetableBlocksInterface,
                        public TimetableRoutesInterface,
                        public TimetableTurnoutsInterface,
                        public TimetableDrivingInterface {
  public:
    int GetLoco(int block) const override { return Blocks->GetLoco(block); }
    bool IsOccupied(int block) const override { return Blocks->IsOccupied(block, false); }
    bool IsWaitingForSignal(int block) const override { return Blocks->IsWaitingForSignal(block); }
    void HoldTrain(int block) override { Blocks->HoldTrain(block); }
    void AllowDeparture(int block) override { Blocks->AllowDeparture(block); }
    int FindNextBlockWithTrain(int loco) override { return Blocks->FindNextBlockWithTrain(loco); }
    bool SetRouteByIndex(int n, bool set, const char* tag) override {
        // A refused route waits in route memory until its path is free.
        constexpr bool mayStore = true;
        return Routes->SetRouteByIndex(n, set, true, tag, mayStore);
    }
    bool SetPositionIfFree(int n, int position) override {
        return Turnouts->SetPositionIfFree(n, position, false);
    }
    void SetRequestedSpeedKmh(int loco, int kmh) override { Locos->SetRequestedSpeedKmh(loco, kmh); }
    void VeranderLokRichting(int loco, int direction) override {
        Locos->VeranderLokRichting(loco, direction);
    }
    void SetLocoSpeed(int loco, int step) override { Locos->SetLocoSpeed(loco, step, true, false); }
    void SetFunctionMask(int loco, uint32_t mask) override { Locos->SetFunctionMask(loco, mask); }
    void SetBlockSpeed(int loco, int kmh) override {
        Locos->BaanvakSnelheid(loco, kmh, SPEED_BOTH, true, false);
    }
};

// The turntable's steps in the command stations' phase 4; its commands go out through the
// default turnout station, and are dropped while that is not connected.
class TurntableOfLayout final : public TurntableSteps {
  public:
    int Tick(int32_t now, bool send) override {
        const int slot = Options.TurnoutStation;
        TInterface* station =
            slot >= 0 && slot < StationSlotCount ? Interface[slot].load() : nullptr;
        return Turntable->Tick(now, send, station);
    }
};

TurntableOfLayout TheTurntableSteps;
SensorStates TheSensorStates;
PlanForTurnouts ThePlanForTurnouts;
TimetableStores TheTimetableStores;
LayoutClickHost TheClickHost;

}  // namespace

SoundList* Sounds = &TheSoundList;
SoundPlayback* SoundOutput = &TheSoundPlayback;

// The stores, owned here and reachable through their globals.
struct WINBAAN::Stores {
    std::unique_ptr<RAILPLAN> trackPlan;
    std::unique_ptr<WISSELS> turnouts;
    std::unique_ptr<RIJWEGEN> routes;
    std::unique_ptr<TLoks> locos;
    std::unique_ptr<TBLOKKEN> blocks;
    std::unique_ptr<TBlokkenForRoutes> blocksForRoutes;
    std::unique_ptr<MELD> sensors;
    std::unique_ptr<STATIONS> stations;
    std::unique_ptr<KNOP> clickEntry;
    std::unique_ptr<TTeksten> texts;
    std::unique_ptr<PROG> macros;
    std::unique_ptr<KLOK> clock;
    std::unique_ptr<DIENSTREGELING> timetable;
    std::unique_ptr<DRAAISCHIJF> turntable;
    std::unique_ptr<HULPTOETSEN> auxKeys;
    std::unique_ptr<TD88> td88;
    std::unique_ptr<TSeinhuizen> panels;
    std::unique_ptr<TTreinen> trains;
    std::unique_ptr<TAutoTrein> autoTrains;
    std::unique_ptr<TBlokkenForAutoTrains> blocksForAutoTrains;
    std::unique_ptr<RijwegenForAutoTrains> routesForAutoTrains;
    std::unique_ptr<MacroLayoutStores> storesForMacros;
    std::unique_ptr<StationLayoutStores> storesForStations;
};

WINBAAN::WINBAAN(Clock& clock)
    : stores_(std::make_unique<Stores>()),
      noWindows_(std::make_unique<NoWindowLayout>()),
      windowLayout_(noWindows_.get()),
      clock_(clock),
      wake_(clock) {
    Stores& s = *stores_;
    s.trackPlan = std::make_unique<RAILPLAN>();
    TrackPlan = s.trackPlan.get();
    s.turnouts = std::make_unique<WISSELS>();
    Turnouts = s.turnouts.get();
    // Routes lock, and clicks wait, by the pass clock: time stands still while nothing runs.
    const auto passClock = [this] { return LayoutTime(); };
    s.routes = std::make_unique<RIJWEGEN>(*Turnouts, passClock);
    Routes = s.routes.get();
    s.locos = std::make_unique<TLoks>();
    Locos = s.locos.get();
    Locos->Resume();  // its thread switches expired momentary functions off
    s.blocks = std::make_unique<TBLOKKEN>();
    Blocks = s.blocks.get();
    s.blocksForRoutes = std::make_unique<TBlokkenForRoutes>(*Blocks);
    s.sensors = std::make_unique<MELD>();
    Sensors = s.sensors.get();
    s.stations = std::make_unique<STATIONS>();
    ShadowStations = s.stations.get();
    s.auxKeys = std::make_unique<HULPTOETSEN>();  // the two-click entry uses the keys
    s.clickEntry = std::make_unique<KNOP>(*s.auxKeys, TheClickHost, passClock);
    ClickEntry = s.clickEntry.get();
    s.texts = std::make_unique<TTeksten>();
    LayoutTexts = s.texts.get();
    s.macros = std::make_unique<PROG>();
    Macros = s.macros.get();
    s.clock = std::make_unique<KLOK>();
    ModelClock = s.clock.get();
    s.timetable = std::make_unique<DIENSTREGELING>();
    Timetable = s.timetable.get();
    s.turntable = std::make_unique<DRAAISCHIJF>();
    Turntable = s.turntable.get();
    AuxKeys = s.auxKeys.get();
    s.td88 = std::make_unique<TD88>();
    Td88Input = s.td88.get();
    s.panels = std::make_unique<TSeinhuizen>();
    SignalBoxPanels = s.panels.get();
    s.trains = std::make_unique<TTreinen>();
    Trains = s.trains.get();
    s.autoTrains = std::make_unique<TAutoTrein>();
    AutoTrains = s.autoTrains.get();
    s.blocksForAutoTrains = std::make_unique<TBlokkenForAutoTrains>(*Blocks);
    s.routesForAutoTrains = std::make_unique<RijwegenForAutoTrains>(*Routes);
    s.storesForMacros =
        std::make_unique<MacroLayoutStores>(*Turnouts, *Routes, *Blocks, *Locos, *Sensors);
    s.storesForStations = std::make_unique<StationLayoutStores>(*Blocks, *Routes);
    WireStores();
    Layout = this;
}

WINBAAN::~WINBAAN() {
    Terminate();
    Resume();
    WaitFor();
    Stores& s = *stores_;
    if (StoresOfStations.turnouts.load() == s.turnouts.get()) {
        StoresOfStations.turnouts = nullptr;
        StoresOfStations.locos = nullptr;
        StoresOfStations.sensors = nullptr;
        StoresOfStations.blocks = nullptr;
        StoresOfStations.turntable = nullptr;
    }
    // Each global goes with its store.
    const auto drop = [](auto& owned, auto*& global) {
        global = nullptr;
        owned.reset();
    };
    drop(s.routes, Routes);
    drop(s.stations, ShadowStations);
    drop(s.clickEntry, ClickEntry);
    drop(s.texts, LayoutTexts);
    drop(s.macros, Macros);
    drop(s.clock, ModelClock);
    drop(s.timetable, Timetable);
    drop(s.turntable, Turntable);
    drop(s.auxKeys, AuxKeys);
    drop(s.td88, Td88Input);
    drop(s.panels, SignalBoxPanels);
    drop(s.trains, Trains);
    drop(s.autoTrains, AutoTrains);
    s.blocksForAutoTrains.reset();
    s.routesForAutoTrains.reset();
    s.storesForMacros.reset();
    s.storesForStations.reset();
    drop(s.sensors, Sensors);
    s.blocksForRoutes.reset();
    drop(s.blocks, Blocks);
    drop(s.locos, Locos);
    drop(s.turnouts, Turnouts);
    drop(s.trackPlan, TrackPlan);
    if (Layout == this) Layout = nullptr;
}

// Every neighbour, listener and hook of the stores is set here, or by the main window where the
// counterpart is a window's (Hoofdwin.cpp: the locos' modified listener, the model clock's
// announcement, its stations and its broadcast to the network server's clients, the turnouts'
// picture loader, the routes' command facade, the two-click entry's host, the sensors'
// measuring and monitor listeners; without a main window LayoutClickHost asks the route store
// directly),
// or by the network client while it is connected (network/MyNetworkClient.cpp: the blocks'
// SetServerQueries, the turnouts' networkClient, the trains' SetServerQuery;
// ui/NetworkRoles.cpp: Facade().SetNetworkClient), or by the trains window when it opens
// (ui/ProgramToolWindows.cpp: the trains' SetRowListener), or by the editors at start-up
// (editors/InstallEditors.cpp: the locos' SetLocoDialog and SetAddressCapture, the trains'
// SetTrainDialog).
// Those whose counterpart is not built yet, and which therefore stay empty:
//   StoresOfStations  (SetCommandStation and Interface are filled by the main window's
//             stations when they connect: ui/InterfaceLink.cpp)
//   SoundOutput SetPlayer  the main window's sound player (without it nothing sounds)
//   Macros    stopStations  STOP on every station, from the command-station thread
//             systemSound   the system's asterisk sound
//   main window  SetStationFactory, SetRailComFactory (the drivers)
void WINBAAN::WireStores() {
    Stores& s = *stores_;
    TurnoutNeighbours turnoutNeighbours;
    turnoutNeighbours.blocks = Blocks;
    turnoutNeighbours.routes = Routes;
    turnoutNeighbours.sensors = &TheSensorStates;
    turnoutNeighbours.trackPlan = &ThePlanForTurnouts;
    turnoutNeighbours.auxKeys = AuxKeys;
    Turnouts->SetNeighbours(turnoutNeighbours);

    BlockNeighbours blockNeighbours;
    blockNeighbours.turnouts = Turnouts;
    blockNeighbours.routes = Routes;
    blockNeighbours.locos = Locos;
    blockNeighbours.macros = Macros;
    blockNeighbours.trains = Trains;
    blockNeighbours.timetable = Timetable;
    blockNeighbours.driving = Locos;
    blockNeighbours.trackTurnouts = Turnouts;
    blockNeighbours.sensors = &TheSensorStates;
    blockNeighbours.sounds = SoundOutput;
    blockNeighbours.autoTrains = &AutoTrains->ForBlocks();
    blockNeighbours.stations = ShadowStations;
    blockNeighbours.railCom = &RailComDetectorQueries;
    Blocks->SetNeighbours(blockNeighbours);
    Blocks->SetTrackPlan(TrackPlan);

    RouteNeighbours routeNeighbours;
    routeNeighbours.blocks = s.blocksForRoutes.get();
    routeNeighbours.trackPlan = TrackPlan;
    routeNeighbours.macros = Macros;
    routeNeighbours.sounds = SoundOutput;
    Routes->SetNeighbours(routeNeighbours);

    SensorListeners listeners;
    listeners.blocks = Blocks;
    listeners.turnouts = Turnouts;
    listeners.routes = Routes;
    listeners.macros = Macros;
    listeners.td88 = Td88Input;
    Sensors->SetListeners(listeners);
    Sensors->SetRenumberers({Blocks, Routes, Turnouts, Macros});

    // Marks locos only for slots that hold a station; while Interface is empty none is.
    Locos->SetStationSlots(&LocoSlotsOfInterfaces);
    StoresOfStations.turnouts = Turnouts;
    StoresOfStations.locos = Locos;
    StoresOfStations.sensors = Sensors;
    StoresOfStations.blocks = Blocks;
    Locos->SetBlocks(Blocks);
    Locos->SetDirectionListener([](int loco) { Blocks->ReverseLocoDirection(loco, -1); });
    Locos->SetTrainNumberInUse([](int trainNumber) {
        for (int n = 0; n < BlockCount; ++n)
            if (Blocks->GetTrainNumber(n) == trainNumber) return true;
        return false;
    });

    ClockListeners clockListeners = ModelClock->Listeners();
    clockListeners.alignTimetable = [](int minutesOfDay) {
        Timetable->AlignStartTimes(minutesOfDay);
    };
    ModelClock->SetListeners(std::move(clockListeners));
    Timetable->SetNeighbours({&TheTimetableStores, &TheTimetableStores, &TheTimetableStores,
                              &TheTimetableStores, [this] { return LayoutTime(); }});
    passSteps_.timetable = [](int minutesOfDay) { Timetable->RunNext(minutesOfDay); };

    ShadowStations->SetNeighbours({s.storesForStations.get(), s.storesForStations.get(), Trains});
    passSteps_.stations = [](int64_t tick) { ShadowStations->Tick(tick); };
    MacroNeighbours macroNeighbours;
    macroNeighbours.turnouts = s.storesForMacros.get();
    macroNeighbours.routes = s.storesForMacros.get();
    macroNeighbours.blocks = s.storesForMacros.get();
    macroNeighbours.locos = s.storesForMacros.get();
    macroNeighbours.sensors = s.storesForMacros.get();
    macroNeighbours.sounds = SoundOutput;
    Macros->SetNeighbours(std::move(macroNeighbours));
    passSteps_.macros = [](int64_t tick) { Macros->Tick(tick); };
    StoresOfStations.turntable = &TheTurntableSteps;
    AutoTrainNeighbours autoTrainNeighbours;
    autoTrainNeighbours.blocks = s.blocksForAutoTrains.get();
    autoTrainNeighbours.routes = s.routesForAutoTrains.get();
    autoTrainNeighbours.trains = Trains;
    autoTrainNeighbours.driving = Locos;
    autoTrainNeighbours.locos = Locos;
    AutoTrains->SetNeighbours(autoTrainNeighbours);
    Trains->SetAutoTrains(AutoTrains);
    Td88Input->SetTargets({[](uint32_t id) { return Locos->FindLocoById(id); },
                           [](int block, int number, const char* tag) {
                               Blocks->ZetTreinNummer(block, number, tag);
                           }});
    passSteps_.blocks = [](int64_t tick) { Blocks->Tick(tick); };
    // The work that needs the 1 ms step. Automatic trains step with their blocks, and route
    // timers, route states and pending turnouts are measured by the pass clock.
    passSteps_.busy = [] {
        return Blocks->AnyActive() || Routes->ActiveCount() > 0 || Turnouts->AnyPending() ||
               Macros->AnyRunning() || ShadowStations->AnyAtWork() ||
               (Options.TimetableOn != 0 && Timetable->AnyRunning());
    };
}

void WINBAAN::SetWindowLayout(WindowLayoutSection* section) {
    windowLayout_ = section != nullptr ? section : noWindows_.get();
}

void WINBAAN::SetServerQueries(LayoutServerQueries* queries) {
    serverQueries_ = queries;
    BlockNeighbours neighbours = Blocks->Neighbours();
    neighbours.networkClient = queries;
    Blocks->SetNeighbours(neighbours);
}

void WINBAAN::RunPass(int64_t now) {
    Tick = now;
    passStep_ = 1;
    if (passSteps_.stations) passSteps_.stations(now);
    passStep_ = 2;
    if (passSteps_.blocks) passSteps_.blocks(now);
    passStep_ = 3;
    if (passSteps_.macros) passSteps_.macros(now);
    if (Options.TimetableOn != 0) {
        passStep_ = 4;
        if (passSteps_.timetable) passSteps_.timetable(ModelClock->MinutesOfDay());
    }
    ++passCount_;
}

bool WINBAAN::Operating() const {
    const MainWindowInterface* window = MainWindow();
    return Options.NetworkClient == 0 && window != nullptr &&
           window->GetOperatingMode() == OperatingMode::GO;
}

void WINBAAN::Execute() {
    SetAutomationWaiter(&wake_);
    try {
        while (PauseIfSuspended()) {
            const bool operating = Operating();
            if (operating) RunPass(clock_.Now());
            const bool busy = operating && (!passSteps_.busy || passSteps_.busy());
            // The idle wait is bounded, so that a source of work that does not wake the loop
            // still gets its pass.
            idleInGo_ = operating && !busy;
            wake_.WaitFor(busy ? StepMs : IdleWaitMs);
            idleInGo_ = false;
            ++loopTurns_;
        }
    } catch (const std::exception& e) {
        // A fault in a pass ends automation until the program starts again. The report names
        // the step begun last and where inside it the worker was; an exception carries no
        // instruction address, so its own text goes to the log instead.
        Logger.LogPrint(0xFFFFFFFF, "[Baan::Execute]: %s", e.what());
        ShowErrorFmt("Exception in Baan::Execute at Adress 0x%X. (%d, %d)", 0u, passStep_.load(),
                     static_cast<int>(WorkerTraceStep));
    }
    SetAutomationWaiter(nullptr);
}

bool WINBAAN::Reset(bool restore) {
    int code = 0;
    if (restore && !LeesSpeelstand(code)) {
        if (code == 10) ShowErrorFmt("Spielstand ist veraltet und kann nicht gelesen werden.");
        if (code == 13) {
            ShowErrorFmt("Fehler 13: ungültige Daten beim lesen Spielstand (Teil %d)",
                         ExpectedMarker);
        }
        if (code != 2) ShowErrorFmt(GetMessageText(23).c_str(), code);
        restore = false;
    }
    Logger.LogPrint(0xFFFFFFFF, "[BAAN::Reset]: Spielstand %d, Fehler %d", restore ? 1 : 0, code);
    Tick = MillisecondClock();

    const bool firstStart = FirstOperationStart.load() != 0;
    const MainWindowInterface* window = MainWindow();
    const bool keepFaults = window && window->FaultMode();
    Turnouts->Reset(restore, firstStart, keepFaults);
    Blocks->Reset(restore, keepFaults);
    Routes->Reset(restore);
    Locos->ResetForOperation(restore, firstStart);
    TrackPlan->Reset(restore, *Turnouts);
    ShadowStations->Reset(restore);
    Sensors->Reset(restore);
    Macros->Reset(restore);
    ModelClock->Reset(restore);
    Timetable->ResetAll(restore, ModelClock->MinutesOfDay());
    Turntable->Reset();
    const auto detectorOfBlock = [](int block) {
        int number = 0;
        bool alsoOccupancy = false;
        return Blocks->GetDetector(block, number, alsoOccupancy) ? number : -1;
    };
    Td88Input->Reset(detectorOfBlock);
    if (TRAILCOM* railCom = RailComReader.load()) railCom->Reset(detectorOfBlock);
    AuxKeys->ResetRunState(restore);
    AutoTrains->ResetBlocks(restore);
    Markers.Reset(restore);
    FirstOperationStart = 0;
    return restore;
}

int WINBAAN::ClearLayout() {
    FileNames = TBestandsNamen{};
    SetBiDiBLayoutFileName("");
    Turnouts->ClearAll();
    Routes->Clear();
    Locos->ClearAll();
    Blocks->ClearAll();
    Sensors->Clear();
    TrackPlan->Clear();
    LayoutTexts->Clear();
    Macros->FreeAll();
    Turntable->Clear();
    ShadowStations->Clear();
    AuxKeys->Clear();
    Td88Input->Clear();
    return 0;
}

void WINBAAN::ClearRunStateForEdit() {
    Turnouts->ClearRunFlags();
    Routes->ResetUsedCount();
    Blocks->ClearRunStateForEdit();
}

int WINBAAN::FetchStatesFromServer() {
    // Without a client there is no server to ask: every request answers 0.
    if (serverQueries_ == nullptr) return 0;
    LayoutServerQueries& server = *serverQueries_;
    int code = server.SyncModeFromServer();
    if (code == 0) code = Blocks->LeesStandenOpServer();
    if (code == 0) code = server.FetchRoutes();
    if (code == 0) code = server.LoadTurnoutStates();
    if (code == 0) code = server.RequestServerTime();
    if (code == 0) code = server.FetchTrains();
    return code;
}

void WINBAAN::ShowWorkerMessage(const std::string& text) {
    if (MainWindowInterface* window = MainWindow()) {
        window->RunOnGuiThread([&text] { ShowErrorFmt("%s", text.c_str()); });
    }
}
