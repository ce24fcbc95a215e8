#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/LayoutNumbers.h"
#include "model/Vormgeving.h"

class BinaryReader;
class BinaryWriter;

// One of the four command-station slots ("Zentrale" 1 to 4); 64 bytes in the options file.
struct StationSlot {
    int16_t StationType = 0;  // a product of the station table; 0 none
    int16_t Port = 0;         // 0 none, n serial port n, 999 USB
    int32_t BaudRate = 2400;
    int16_t CtsHandshake = 1;
    int16_t TimeoutMs = 10;
    int16_t CommandGapMs = 50;
    int16_t StopBitsIndex = 2;
    int16_t TurnoutPulseMs = 200;
    std::string IpAddress;  // at most 19 characters
    uint8_t HsiOverCan = 0;
    uint8_t EcosExtraCommand = 0;
    uint8_t FollowStationLocoControl = 0;
    uint8_t FollowStationTurnoutControl = 0;
    std::array<uint8_t, 22> Reserved{};

    static constexpr size_t Size = 64;
    // Files before version 4 store only the first 44 bytes of a slot.
    static constexpr size_t OldSize = 44;
    static constexpr size_t IpAddressWidth = 20;

    bool operator==(const StationSlot&) const = default;

    void Write(BinaryWriter& out) const;
    // Reads `size` bytes over this slot's own image, so that a short slot keeps the rest.
    bool Read(BinaryReader& in, size_t size);
};

// The start-up files named in the options, in file order.
enum StartupFile { LayoutFile, LocoFile, SignalBoxFile, TimetableFile, MacroFile, TrainFile };
constexpr int StartupFileCount = 6;

// Every program setting, in one static record read directly by every subsystem. Written only
// on the GUI thread; every field a byte or a 16-bit word, read by any thread without a lock.
class OPTIES {
  public:
    static constexpr int CurrentVersion = 15;
    static constexpr int ServerNameWidth = 80;
    // The longest start-up file name the file may carry.
    static constexpr size_t MaxFileNameLength = 257;

    // Every setting at its default, no file names.
    OPTIES() = default;

    // Every setting at its default; the file names and the appearance are kept.
    void SetDefaults();
    // Reads the file and remembers its name. A missing file gives false without a message; a
    // damaged one gives false with a message and leaves every setting as it was.
    bool ReadFile(const std::string& name);
    // Writes version 15 under the remembered name; shows the failure and returns false.
    bool WriteFile();
    void RestoreStandard() {}  // the dialog's "Standard" keeps the options as they are

    static std::string PortText(int port);

    bool operator==(const OPTIES&) const = default;

    std::string FileName;
    int16_t Version = CurrentVersion;
    std::array<StationSlot, StationSlotCount> Slots;

    int16_t RailComPort = 0;
    int16_t LocoStation = 0;
    int16_t TurnoutStation = 0;
    int16_t SensorPollMs = 1000;
    int16_t TurnoutInitialisation = 0;  // 0 "immer", 1 "Beim Start", 2 "nie"
    int16_t SecondsPerModelMinute = 60;
    int16_t ProcessMacros = 1;
    int16_t TrainFollowing = 1;
    int16_t ProcessStations = 1;
    int16_t TimetableOn = 1;
    int16_t ExpertMode = 1;
    // Off for a new installation: serving clients opens the layout to the network.
    int16_t NetworkServerRole = 0;
    int16_t NetworkClient = 0;
    std::string ServerName;  // at most 79 characters

    uint8_t Reserved372 = 1;
    uint8_t AuxKeysOff = 1;
    uint8_t LocoSelectionSteers = 1;
    uint8_t LocoSelectionLayout = 0;  // 0 "Senkrecht", 1 "Waagerecht"
    uint8_t AddNewRailComLocos = 0;
    int16_t AutoDeparture = 1;  // 0 "Nicht", 1 "Mit ALT Taste", 2 "Immer", 3 "Immer bei Zugfahrten"
    uint8_t OverlapReleasedWithRoute = 0;
    uint16_t NetworkTcpPort = 10080;
    uint16_t WebInterfacePort = 0;  // 0 off
    uint8_t Mfx28Steps = 1;
    int16_t PanelPlacement =
        0;  // 0 "Links oben", 1 "Zentrieren", 2 "Fenster anpassen", 3 "Gleisbild zoomen"
    uint8_t GhostTrainDetection = 0;
    uint8_t ForcedBlockReleaseOrder = 1;
    int16_t DeparturePause = 3;         // seconds
    int16_t ReversingProbability = 50;  // percent
    int16_t Scale = 87;
    uint8_t SaveOnExit = 1;  // 0 "Nie", 1 "Fragen", 2 "Immer"
    uint8_t ShowTrainNumberAlways = 0;
    uint8_t SrcpServer = 0;
    uint8_t SensorDebounce = 0;  // in 100 ms
    int16_t SensorReadAtGo = 0;  // 0 "Bevor GO", 1 "Nach GO", 2 "Nicht"
    uint8_t DynamicRoutes = 1;
    uint8_t ShowDirection = 0;
    uint8_t DepartAfterReversing = 0;
    uint8_t TrainsFromServer = 0;
    uint8_t AutoTrainAlwaysAtSsb = 1;
    uint8_t FastLocoControl = 1;
    uint8_t TrainNameInLocoWindow = 1;

    TVormgeving DefaultAppearance;
    std::array<std::string, StartupFileCount> StartupFiles;

  private:
    void WriteFields(BinaryWriter& out) const;
    // Reads everything after the header; `appearanceFailed` tells whether message 51 was shown.
    bool ReadFields(BinaryReader& in, bool& appearanceFailed);
};

extern OPTIES Options;
