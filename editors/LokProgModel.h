#pragma once

#include <string>
#include <variant>

#include "editors/Refusal.h"

class OPTIES;
class TLoks;

// The command station and the RailCom reader that programming on the main track talks to.
// Any thread: the dialog calls them from a short-lived thread of its own.
class MainTrackProgramming {
  public:
    virtual ~MainTrackProgramming() = default;
    virtual bool IsConnected(int slot) const = 0;
    // The station's result: 0 on success.
    virtual int WriteCv(int slot, int address, int decoderKind, int cv, int value) = 0;
    // Asks the decoder for the CV; the value comes back through the RailCom reader.
    virtual int ReadCv(int slot, int address, int decoderKind, int cv) = 0;
    virtual std::string ErrorText(int slot) const = 0;
    virtual bool HasRailComReader() const = 0;
    // Waits for the decoder's RailCom answer to a read; false when none came in time.
    virtual bool AwaitCvAnswer(int& value) = 0;
};

// Which decoder a command goes to and which CV it means.
struct CvTarget {
    int address = 0;
    int decoderKind = 0;
    int cv = 0;
    bool operator==(const CvTarget&) const = default;
};

// What the dialog may do with the default loco station of the options.
struct ProgrammingAccess {
    bool write = false;
    bool read = false;
    // Why nothing can be done, shown in the result field; empty when the station is there.
    std::string notice;
    bool operator==(const ProgrammingAccess&) const = default;
};

// The decoder programming's work without the window. The slot is the options' default loco
// station.
class LokProgModel {
  public:
    static constexpr const char* ErrorValue = "Error value";
    static constexpr const char* NoReader = "Kein RailCom-Leser";
    static constexpr const char* NoAnswer = "Keine Antwort";
    static constexpr const char* Written = "OK";
    static constexpr int HighestAddress = 10239;
    static constexpr int HighestCv = 1024;
    static constexpr int HighestValue = 255;
    // The decoder kind of a bare address: DCC with 28 steps.
    static constexpr int BareAddressKind = 4;

    LokProgModel(MainTrackProgramming& station, const TLoks& locos);

    // Writing needs a P50X or Märklin CAN product of subtype 2 or 3 whose station is
    // connected; reading also subtype 3. The drivers of other products do nothing with a CV.
    ProgrammingAccess Access(const OPTIES& options) const;

    // The target of the typed fields: a loco number 1 to 250 (`byLoco`) or a bare decoder
    // address. A refusal reads "Error value" and names the range.
    using Target = std::variant<CvTarget, Refusal>;
    Target ReadTarget(bool byLoco, const std::string& address, const std::string& cv) const;
    static Validation ReadValue(const std::string& text, int& value);

    // Blocking; for the dialog's own thread. The text to show: "OK" or the station's error
    // after a write, the value, the error, NoReader or NoAnswer after a read.
    std::string Write(int slot, const CvTarget& target, int value);
    std::string Read(int slot, const CvTarget& target);

  private:
    MainTrackProgramming& station_;
    const TLoks& locos_;
};

// The program's stations and RailCom reader: the connected stations of the options' slots and
// the reader while it runs.
class ConnectedStationsProgramming : public MainTrackProgramming {
  public:
    bool IsConnected(int slot) const override;
    int WriteCv(int slot, int address, int decoderKind, int cv, int value) override;
    int ReadCv(int slot, int address, int decoderKind, int cv) override;
    std::string ErrorText(int slot) const override;
    bool HasRailComReader() const override;
    bool AwaitCvAnswer(int& value) override;
};
