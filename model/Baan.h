#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "model/BlockNeighbours.h"
#include "platform/Clock.h"
#include "platform/Thread.h"

class BinaryReader;
class BinaryWriter;
class DIENSTREGELING;
class DRAAISCHIJF;
class HULPTOETSEN;
class KLOK;
class KNOP;
class MELD;
class PROG;
class RAILPLAN;
class RIJWEGEN;
class STATIONS;
class SoundList;
class SoundPlayback;
class TAutoTrein;
class TBLOKKEN;
class TD88;
class TLoks;
class TSeinhuizen;
class TTeksten;
class TTreinen;
class WISSELS;
class WindowLayoutSection;

// The six files of the current layout; an empty name means there is none.
struct TBestandsNamen {
    std::string LayoutFileName;
    std::string LocoFileName;
    std::string PanelFileName;
    std::string TimetableFileName;
    std::string MacroFileName;
    std::string TrainFileName;
};

// What the automation pass runs, in this order; a store whose step is not there yet leaves its
// entry empty.
struct LayoutPassSteps {
    std::function<void(int64_t tick)> stations;
    std::function<void(int64_t tick)> blocks;
    std::function<void(int64_t tick)> macros;
    std::function<void(int minutesOfDay)> timetable;
    // Whether any store has work that needs the next pass within a millisecond; while none
    // has, the loop waits for a wake-up (AutomationWake.h). Empty: always.
    std::function<bool()> busy;
};

// The network client's requests for the state a server holds. Each answers 0, or the code of
// the failure; the block states come through the block store's QueryTrack, one block at a time.
class LayoutServerQueries : public TrackQueryInterface {
  public:
    virtual int SyncModeFromServer() = 0;
    virtual int FetchRoutes() = 0;
    virtual int LoadTurnoutStates() = 0;
    virtual int RequestServerTime() = 0;
    virtual int FetchTrains() = 0;
};

// The layout owner: creates and owns every store of the layout, reads and writes the layout
// and run-state files, and runs the automation pass on its own thread while operating.
//
// The files, Reset, ClearLayout and ClearRunStateForEdit run on the GUI thread while the
// thread is paused at the top of its pass.
class WINBAAN : public Thread {
  public:
    // The pass step while a store has work, and the longest idle wait, in ms of the clock.
    static constexpr int StepMs = 1;
    static constexpr int IdleWaitMs = 100;

    // `clock` times the passes and the loop's waits.
    explicit WINBAAN(Clock& clock = TheSystemClock());
    ~WINBAAN() override;

    TBestandsNamen FileNames;
    // The millisecond clock at the start of the running pass.
    std::atomic<int64_t> Tick{0};
    // The layout's current time: Tick, or the clock itself while the loop waits idle in GO,
    // since then no pass would have moved Tick. Any thread.
    int64_t LayoutTime() const { return idleInGo_.load() ? clock_.Now() : Tick.load(); }
    // The loop waits for a wake-up rather than stepping every millisecond.
    bool WaitsIdle() const { return idleInGo_.load(); }
    uint8_t LayoutVersionRead = 0;
    // Why the last layout read failed: a system error number, EIO for a damaged file, 0 when
    // the user has already been told (too old, a newer version declined).
    int LayoutReadError = 0;
    // Why the last layout write failed, when it failed to create the file.
    int LayoutWriteError = 0;
    int16_t RunStateVersionRead = 0;
    int16_t ExpectedMarker = 0;

    // The main window's part of the run-state file; without windows the section is read past.
    void SetWindowLayout(WindowLayoutSection* section);
    // The network client's requests, also handed to the block store; null: no client.
    void SetServerQueries(LayoutServerQueries* queries);
    LayoutPassSteps& PassSteps() { return passSteps_; }
    // One pass of the layout owner's steps at layout time `now` (ms); Execute runs one per
    // millisecond while in GO. Layout owner's thread.
    void RunPass(int64_t now);
    // How many passes ran, and the step begun last; for the fault report and tests.
    int64_t PassCount() const { return passCount_; }
    int PassStep() const { return passStep_; }
    // How often the loop woke, pass or none; for the idle benchmark.
    int64_t LoopTurns() const { return loopTurns_; }

    int ClearLayout();
    bool Reset(bool restore);
    void ClearRunStateForEdit();
    // A network client's start of operation: the mode, blocks, routes, turnouts, clock time
    // and trains from the server; the first nonzero code ends it and is returned.
    int FetchStatesFromServer();
    // Shows an error text from a worker thread on the GUI thread and waits until it is closed.
    void ShowWorkerMessage(const std::string& text);

    // A refused layout or run-state file changes no store; the messages window names the part
    // of the file where reading stopped.
    bool ReadLayoutFile(const std::string& name);
    bool WriteLayoutFile(const std::string& name);
    bool SchrijfSpeelstand();
    // The result; `code` 10 too old, 13 a bad marker (ExpectedMarker names it), else the
    // system's error number (2: no file).
    bool LeesSpeelstand(int& code);

    // The run-state file of the current layout.
    std::string RunStateFileName() const;

  protected:
    void Execute() override;
    // The loop's wait ends for both, so that it reaches its safe point at once.
    void OnTerminate() override { wake_.Wake(); }
    void OnSuspend() override { wake_.Wake(); }

  private:
    struct Stores;

    void WireStores();
    bool Operating() const;
    void WriteLayoutSections(BinaryWriter& out);
    void WriteRunStateSections(BinaryWriter& out);
    bool ReadRunStateSections(BinaryReader& in, int version, int& code);

    std::unique_ptr<Stores> stores_;
    std::unique_ptr<WindowLayoutSection> noWindows_;
    WindowLayoutSection* windowLayout_;
    LayoutServerQueries* serverQueries_ = nullptr;
    LayoutPassSteps passSteps_;
    Clock& clock_;
    Waiter wake_;
    std::atomic<bool> idleInGo_{false};
    std::atomic<int64_t> passCount_{0};
    std::atomic<int64_t> loopTurns_{0};
    std::atomic<int> passStep_{0};
};

// The layout owner and its stores; null before the layout owner exists and after it is gone.
extern WINBAAN* Layout;
extern RAILPLAN* TrackPlan;
extern WISSELS* Turnouts;
extern RIJWEGEN* Routes;
extern TBLOKKEN* Blocks;
extern MELD* Sensors;
extern STATIONS* ShadowStations;
extern KNOP* ClickEntry;
extern TTeksten* LayoutTexts;
extern PROG* Macros;
extern KLOK* ModelClock;
extern DIENSTREGELING* Timetable;
extern DRAAISCHIJF* Turntable;
extern HULPTOETSEN* AuxKeys;
extern TD88* Td88Input;
extern SoundList* Sounds;
extern SoundPlayback* SoundOutput;

// 1 until the first start of operation since the program started has reset the stores.
extern std::atomic<uint8_t> FirstOperationStart;
