/*
 * Runs the detector unit's port and turns reported loco addresses into train numbers for blocks. A
 * reader thread feeds received bytes to the parser; Handle() stores each frame's values in
 * atomics, raises a counter or event and wakes the waiters. The asking threads send a command byte
 * under a mutex, wait for that counter or event, and read the atomics. EvaluateDetectors()
 * compares each detector's last reported address with the one last passed on and calls the targets
 * for the differences. OpenPort() starts the thread, and ClosePort() must end it before the device
 * is closed.
 */
#include "interfaces/RailComReader.h"

#include <cerrno>
#include <cstdio>

#include "interfaces/EventWait.h"
#include "interfaces/StationDriver.h"
#include "interfaces/Interface.h"
#include "model/Blok.h"
#include "model/Log.h"
#include "operation/Lok.h"

std::atomic<TRAILCOM*> RailComReader{nullptr};
RailComQueries RailComDetectorQueries;

namespace {

constexpr int ReadSliceMs = 250;
// The train number of an address no loco has.
constexpr int UnknownLocoBase = 3000;

}  // namespace

void RailComQueries::VraagOp(int detector) {
    // The pointer is loaded once, so the null test and the call see the same reader even if it is
    // exchanged meanwhile.
    if (TRAILCOM* reader = RailComReader.load()) reader->VraagOp(detector);
}

RailComTargets RailComStoreTargets() {
    RailComTargets targets;
    // The store is looked up at each call, not when the targets are built, so stations may connect
    // later; without a store the loco counts as unknown.
    targets.findLocoByAddress = [](int address, int block) {
        TLoks* locos = StoresOfStations.locos.load();
        return locos != nullptr ? locos->FindLocoByAddress(address, block) : -1;
    };
    targets.reportOccupancy = [](int block, int trainNumber) {
        if (TBLOKKEN* blocks = StoresOfStations.blocks.load())
            blocks->ReportDetectorOccupancy(block, trainNumber);
    };
    targets.setTrainNumber = [](int block, int trainNumber, const char* tag) {
        if (TBLOKKEN* blocks = StoresOfStations.blocks.load())
            blocks->ZetTreinNummer(block, trainNumber, tag);
    };
    return targets;
}

TRAILCOM::TRAILCOM(std::function<std::string(int port)> devicePathOfPort, RailComTargets targets,
                   Clock& clock)
    : devicePathOfPort_(std::move(devicePathOfPort)),
      targets_(std::move(targets)),
      clock_(clock),
      detectorEvent_(OpenNamedEvent("RcDetectorDataEvent", true)),
      versionEvent_(OpenNamedEvent("RcVersionEvent", true)),
      cvEvent_(OpenNamedEvent("RcCVEvent", true)),
      arrived_(clock) {}

TRAILCOM::~TRAILCOM() {
    // A std::thread that is still joinable at its destruction terminates the program, so the
    // reader is joined here.
    ClosePort();
}

int TRAILCOM::OpenPort(int port) {
    if (port == 0 || IsOpen()) return 0;
    const std::string path = devicePathOfPort_(port);
    int error = ENODEV;
    if (!path.empty()) {
        SerialSettings settings;
        settings.baud = 19200;
        error = device_.OpenSerial(path, settings);
    }
    Logger.LogPrint(LOG_RC, "OpenPort(%d) %s -> %d", port, path.c_str(), error);
    if (error != 0) return error;
    open_ = true;
    reader_ = std::thread([this] { Read(); });
    return 0;
}

int TRAILCOM::ClosePort() {
    if (!IsOpen()) return 0;
    // The order matters. Clearing open_ first makes later Send() calls return EBADF; Read() never
    // looks at open_ and leaves its loop only on a device status, hence the cancel before the
    // join. Closing under the write mutex lets a write in progress finish first.
    open_ = false;
    device_.Cancel();
    if (reader_.joinable()) reader_.join();
    std::lock_guard lock(writeMutex_);
    device_.Close();
    return 0;
}

void TRAILCOM::Reset(const std::function<int(int block)>& detectorOfBlock) {
    for (RailComDetector& entry : detectors_) {
        entry.Block = -1;
        entry.Address = 0;
        // Reported addresses are never negative, so -2 differs from each of them, and the next
        // evaluation passes on every entry, also those at address 0.
        entry.Previous = -2;
    }
    for (int block = 0; block < BlockCount; ++block) {
        const int number = detectorOfBlock(block);
        // Entry 0 never gets a block, and when two blocks name the same detector the higher block
        // number wins.
        if (number >= 1 && number <= railcom::HighestDetector)
            detectors_[static_cast<size_t>(number)].Block = static_cast<int16_t>(block);
    }
    firstStationPoll_ = true;
}

int TRAILCOM::Send(uint8_t command) {
    std::lock_guard lock(writeMutex_);
    if (!IsOpen()) return EBADF;
    return WriteResult(device_.Write(&command, 1));
}

int TRAILCOM::VraagOp(int detector) {
    Logger.LogPrint(LOG_RC, "VraagOp(void) >");
    if (!IsOpen()) return 0;
    if (detector > 0 && detector < railcom::DetectorCount)
        detectors_[static_cast<size_t>(detector)].Previous = 0;  // passed on again
    // Read before sending, so that an answer arriving before the wait begins still counts as new.
    // Any detector's report raises this counter, not just that of the one asked.
    const unsigned before = detectorFrames_.load();
    int result = Send(railcom::QueryCommand(detector));
    if (result == 0) {
        const bool fresh = AwaitCondition([&] { return detectorFrames_.load() != before; },
                                          arrived_, clock_, QueryWaitMs);
        result = fresh ? EvaluateDetectors(false) : ResultNoReport;
    }
    Logger.LogPrint(LOG_RC, "VraagOp(void) < error: %d", result);
    return result;
}

int TRAILCOM::EvaluateDetectors(bool wait) {
    // Nothing here resets the event, so after the first report this no longer waits, and the
    // comparison below alone decides what is new.
    if (!AwaitEvent(*detectorEvent_, arrived_, clock_, wait ? QueryWaitMs : 0))
        return ResultNoReport;
    for (RailComDetector& entry : detectors_) {
        const int16_t address = entry.Address.load();
        int16_t previous = entry.Previous.load();
        // Two evaluating threads pass a change on once: only the one that moves it on.
        if (address == previous || !entry.Previous.compare_exchange_strong(previous, address))
            continue;
        const int block = entry.Block.load();
        Logger.LogPrint(LOG_RC, "Neue Lok: Block %d, Lok alt: %d, Lok neu: %d", block, previous,
                        address);
        // -1 stands for no train. Address 0 gives -1, a known loco its own number, and an unknown
        // address 45 becomes train 3045.
        int trainNumber = -1;
        if (address != 0) {
            trainNumber = targets_.findLocoByAddress ? targets_.findLocoByAddress(address, block)
                                                     : -1;
            if (trainNumber < 0) trainNumber = address + UnknownLocoBase;
        }
        if (block < 0) continue;  // no block uses the detector
        if (targets_.reportOccupancy) targets_.reportOccupancy(block, trainNumber);
        if (targets_.setTrainNumber) targets_.setTrainNumber(block, trainNumber, Tag);
    }
    return 0;
}

int TRAILCOM::PollFromStation() {
    // The exchange lets just one caller after a Reset() send the question to all detectors, and
    // that call may wait up to QueryWaitMs; the others return without waiting.
    if (firstStationPoll_.exchange(false)) return VraagOp(0);
    return EvaluateDetectors(false);
}

int TRAILCOM::Versie(int& software, int& hardware, int& serialNumber) {
    if (!IsOpen()) return 0;
    Logger.LogPrint(LOG_RC, "Versie() >");
    const unsigned before = versionFrames_.load();
    int result = Send(railcom::VersionCommand);
    if (result == 0) {
        // On a timeout the three outputs keep the caller's values and the result tells of it; with
        // the port closed they also stay, but the result is 0.
        if (AwaitCondition([&] { return versionFrames_.load() != before; }, arrived_, clock_,
                           VersionWaitMs)) {
            software = software_;
            hardware = hardware_;
            serialNumber = serial_;
        } else {
            result = ResultReadTimedOut;
        }
    }
    Logger.LogPrint(LOG_RC, "Versie() < error: %d", result);
    return result;
}

int TRAILCOM::Programmeer(int detector) {
    Logger.LogPrint(LOG_RC, "Programmeer(%d) >", detector);
    const int result = IsOpen() ? Send(railcom::ProgramCommand(detector)) : 0;
    Logger.LogPrint(LOG_RC, "Programmeer() < %d", result);
    return result;
}

int TRAILCOM::LeesCV(int& value) {
    if (!IsOpen()) return 0;
    Logger.LogPrint(LOG_RC, "LeesCV() >");
    // Nothing is sent from here: the wait is for the next CV frame. The reset keeps the signal of
    // an earlier value from ending it at once. A timeout also returns 0 and leaves the value as it
    // was, so the caller cannot tell from the result.
    cvEvent_->Reset();
    if (AwaitEvent(*cvEvent_, arrived_, clock_, CvWaitMs)) value = cvValue_;
    Logger.LogPrint(LOG_RC, "LeesCV() < error: %d", 0);
    return 0;
}

void TRAILCOM::Read() {
    uint8_t buffer[32];
    for (;;) {
        // A slice without data just starts the next one. A read may end in the middle of a frame;
        // parser_ keeps that part for the next round. Any status besides TimedOut and Done ends
        // the thread.
        const IoResult got = device_.Read(buffer, sizeof buffer, ReadSliceMs);
        if (got.status == IoStatus::TimedOut) continue;
        if (got.status != IoStatus::Done) {
            if (got.status == IoStatus::Failed)
                Logger.LogPrint(LOG_RC, "Lesefehler -> %d", got.error);
            return;
        }
        for (const railcom::Frame& frame : parser_.Feed(buffer, got.count)) Handle(frame);
        if (const std::size_t skipped = parser_.TakeSkipped())
            Logger.LogPrint(LOG_RC, "%d Bytes ohne Rahmen überlesen", static_cast<int>(skipped));
    }
}

void TRAILCOM::Handle(const railcom::Frame& frame) {
    // The parser hands out a frame only at its marker's full length, so the indices used below
    // exist: b[4] in a detector frame, b[5] in a version frame, b[3] in a CV frame.
    const std::vector<uint8_t>& b = frame.Bytes;
    Logger.LogPrint(LOG_RC, "Empfangen byte[0]: 0x%X", b[0]);
    switch (frame.What) {
        case railcom::Frame::Kind::Detector:
            Logger.LogPrint(LOG_RC, "Empfangen cmd Detektor byte[1..4]: 0x%X 0x%X 0x%X 0x%X",
                            b[1], b[2], b[3], b[4]);
            // Five bits allow 0 to 31 but the table ends at 27; a higher number stores nothing,
            // yet still counts as a report.
            if (frame.Detector < railcom::DetectorCount)
                detectors_[static_cast<size_t>(frame.Detector)].Address =
                    static_cast<int16_t>(frame.Address);
            // The counter goes up after the address is stored, so a thread that sees the new count
            // also finds the new address. The version case keeps the same order.
            ++detectorFrames_;
            detectorEvent_->Set();
            break;
        case railcom::Frame::Kind::Version:
            Logger.LogPrint(LOG_RC, "Empfangen cmd Version byte[1..5]: 0x%X 0x%X 0x%X 0x%X 0x%X",
                            b[1], b[2], b[3], b[4], b[5]);
            serial_ = static_cast<int16_t>(frame.Serial);
            software_ = static_cast<int16_t>(frame.Software);
            hardware_ = static_cast<int16_t>(frame.Hardware);
            ++versionFrames_;
            versionEvent_->Set();
            break;
        case railcom::Frame::Kind::Cv:
            Logger.LogPrint(LOG_RC, "Empfangen cmd CV Wert byte[1..3]: 0x%X 0x%X 0x%X", b[1],
                            b[2], b[3]);
            cvValue_ = static_cast<int16_t>(frame.CvValue);
            cvEvent_->Set();
            break;
        case railcom::Frame::Kind::Dropped: {
            std::string hex;
            for (const uint8_t byte : b) {
                char digits[4];
                // Two digits, a space and the terminating zero fill the four characters exactly.
                std::snprintf(digits, sizeof digits, "%02X ", byte);
                hex += digits;
            }
            Logger.LogPrint(LOG_RC, "Rahmen verworfen: %s", hex.c_str());
            break;
        }
    }
    // Comes after the counters and events are set, so that a woken waiter finds its condition met;
    // after a dropped frame it simply waits on.
    arrived_.Wake();
}
