/*
 * Runs the serial or USB link with one reader thread beside the requesting threads. Opening starts
 * the reader, which feeds raw bytes to the parser and handles each reply: module reports go into
 * the feedback bytes, a version reply into a text that a waiting GetVersion picks up. Init stores
 * the buffer and the chain sizes that SendGo later sends, so it has to come before PowerOn. Writes
 * share writeMutex_, and the feedback buffer is published under HsiSensorLock.
 */
#include "interfaces/HsiDriver.h"

#include <cerrno>
#include <cstdio>

#include "interfaces/EventWait.h"
#include "model/Log.h"

TCriticalSection HsiSensorLock;
std::atomic<LDT_HSI*> HsiDriver{nullptr};

namespace {

constexpr int VersionWaitMs = 500;
// What the interface may still send after its stop before the port closes.
constexpr int StopPauseMs = 200;
constexpr int ReadSliceMs = 250;

std::mutex usbDeviceMutex;
std::string usbDevicePath;

std::string EventName(const char* role, int slot) {
    return "Hsi" + std::to_string(slot) + role;
}

}  // namespace

void SetHsiUsbDevice(const std::string& path) {
    std::lock_guard lock(usbDeviceMutex);
    usbDevicePath = path;
}

std::string HsiUsbDevice() {
    std::lock_guard lock(usbDeviceMutex);
    return usbDevicePath;
}

LDT_HSI::LDT_HSI(StationReports& owner, std::string usbDevice, Clock& clock)
    : owner_(owner),
      usbDevice_(std::move(usbDevice)),
      clock_(clock),
      slot_(owner.Slot()),
      hasDataEvent_(OpenNamedEvent(EventName("HsiHasDataEvent", slot_))),
      initialisedEvent_(OpenNamedEvent(EventName("HsiInitialisedEvent", slot_))),
      versionEvent_(OpenNamedEvent(EventName("HsiVersionEvent", slot_))),
      arrived_(clock) {
    // Only the first instance registers itself; a later one leaves HsiDriver as it is, and its
    // Open then returns EBUSY. The exchange writes the value it found into `none`, hence the local
    // variable.
    LDT_HSI* none = nullptr;
    HsiDriver.compare_exchange_strong(none, this);
}

LDT_HSI::~LDT_HSI() {
    // The reader keeps running during the pause and takes in what still arrives; ClosePort then
    // joins it before the members it uses are destroyed.
    if (IsOpen()) {
        Stop();
        clock_.SleepFor(StopPauseMs);
    }
    ClosePort();
    LDT_HSI* self = this;
    // Clears the pointer only if it is this object, so destroying an unregistered instance leaves
    // the registered one in place.
    HsiDriver.compare_exchange_strong(self, nullptr);
}

int LDT_HSI::Open(const StationConnection& connection) {
    // The program has one HSI-88; a second station of the family has none to open.
    if (HsiDriver.load() != this) return EBUSY;
    if (connection.PortText == "USB") return OpenUsb(usbDevice_);
    return OpenPort(connection.PortText);
}

int LDT_HSI::OpenPort(const std::string& path) {
    // A reader from an earlier open must be joined first, since assigning to a joinable
    // std::thread ends the program.
    ClosePort();
    SerialSettings settings;
    settings.baud = 9600;
    settings.rtsCtsFlowControl = true;
    const int error = device_.OpenSerial(path, settings);
    Logger.LogPrint(LOG_COM, "I%d: LDT-HSI Open(%s) -> %d", slot_, path.c_str(), error);
    if (error == 0) StartReader();
    return error;
}

int LDT_HSI::OpenUsb(const std::string& device) {
    ClosePort();
    const int error = device_.OpenFile(device);
    Logger.LogPrint(LOG_COM, "I%d: LDT-HSI OpenUsb(%s) -> %d", slot_, device.c_str(), error);
    if (error == 0) StartReader();
    return error;
}

void LDT_HSI::StartReader() {
    open_ = true;
    reader_ = std::thread([this] { Read(); });
}

// Read has no stop flag: it ends when the cancelled read returns neither Done nor TimedOut. Must
// not run on the reader thread, which would then join itself.
void LDT_HSI::StopReader() {
    device_.Cancel();
    if (reader_.joinable()) reader_.join();
}

int LDT_HSI::ClosePort() {
    if (!IsOpen()) return 0;
    // Clearing the flag first makes new sends return ResultNoPort; taking writeMutex_ after the
    // join lets a write in progress finish before the device closes.
    open_ = false;
    StopReader();
    std::lock_guard lock(writeMutex_);
    device_.Close();
    return 0;
}

int LDT_HSI::Init(const FeedbackBusSetup& bus) {
    if (!bus.Present()) return 0;
    if (!IsOpen()) return hsi::ResultNoPort;
    overCan_ = bus.HsiOverCan;
    int result = hsi::CheckModuleCount(bus.HsiOverCan, bus.Left, bus.Middle, bus.Right);
    if (result == 0) {
        {
            // The reader holds the same lock while it applies a report, so it cannot pair a new
            // pointer with an old length.
            std::lock_guard lock(HsiSensorLock);
            moduleCount_ = hsi::ModuleCount(bus.Left, bus.Middle, bus.Right);
            bytes_ = bus.Bytes;
            byteCount_ = bus.ByteCount;
        }
        if (!device_.IsFile()) result = device_.Purge();
        hasDataEvent_->WaitFor(0);
        left_ = bus.Left;
        middle_ = bus.Middle;
        right_ = bus.Right;
    }
    Logger.LogPrint(LOG_COM, "I%d: LDT-HSI Init() -> %ld", slot_, static_cast<long>(result));
    return result;
}

int LDT_HSI::Send(const std::vector<uint8_t>& bytes) {
    std::lock_guard lock(writeMutex_);
    if (!IsOpen()) return hsi::ResultNoPort;
    return WriteResult(device_.Write(bytes.data(), bytes.size()));
}

// With left 4, middle 2 and right 0 feedback bytes the log shows l=2, m=1, r=0, the same halves
// GoCommand puts in the command. Before Init all three are 0 and the command is an empty set-up.
int LDT_HSI::SendGo() {
    const int l = left_ / 2, m = middle_ / 2, r = right_ / 2;
    const int result = Send(hsi::GoCommand(left_, middle_, right_));
    Logger.LogPrint(LOG_COM, "I%d: LDT-HSI Go: l=%d, m=%d, r=%d -> %ld", slot_, l, m, r,
                    static_cast<long>(result));
    return result;
}

int LDT_HSI::Stop() {
    const int result = Send(hsi::StopCommand(overCan_));
    Logger.LogPrint(LOG_COM, "I%d: LDT-HSI Stop -> %ld", slot_, static_cast<long>(result));
    return result;
}

int LDT_HSI::GetVersion(std::string& text) {
    if (!IsOpen()) return 0;
    int result = device_.IsFile() ? 0 : device_.Purge();
    if (result == 0) {
        versionEvent_->WaitFor(0);  // only an answer to this request counts
        result = Send(hsi::VersionCommand());
    }
    if (result == 0) {
        if (AwaitEvent(*versionEvent_, arrived_, clock_, VersionWaitMs)) {
            std::lock_guard lock(versionMutex_);
            text = versionText_;
        } else {
            result = ResultReadTimedOut;
        }
    }
    Logger.LogPrint(LOG_COM, "I%d: LDT-HSI Version: %d -> %ld", slot_,
                    static_cast<int>(text.size()), static_cast<long>(result));
    return result;
}

bool LDT_HSI::HasNewData() {
    return IsOpen() && hasDataEvent_->WaitFor(0);
}

void LDT_HSI::Read() {
    uint8_t buffer[64];
    for (;;) {
        const IoResult got = device_.Read(buffer, sizeof buffer, ReadSliceMs);
        if (got.status == IoStatus::TimedOut) continue;
        if (got.status != IoStatus::Done) {
            if (got.status == IoStatus::Failed)
                Logger.LogPrint(LOG_COM, "I%d: LDT-HSI Lesefehler -> %d", slot_, got.error);
            return;
        }
        for (const hsi::Reply& reply : parser_.Feed(buffer, got.count)) Handle(reply);
    }
}

void LDT_HSI::Handle(const hsi::Reply& reply) {
    switch (reply.What) {
        case hsi::Reply::Kind::Version: {
            // Text has no CR, so a bare V has size 1 and the log shows 13 in place of a first
            // character.
            const int first = reply.Text.size() > 1 ? static_cast<uint8_t>(reply.Text[1]) : hsi::Cr;
            Logger.LogPrint(LOG_COM, "I%d: LDT-HSI Empfangen %c %d -> %ld", slot_, reply.Letter,
                            first, 0L);
            std::lock_guard lock(versionMutex_);
            versionText_ = reply.Text;
            versionEvent_->Set();
            break;
        }
        case hsi::Reply::Kind::Modules: {
            {
                std::lock_guard lock(HsiSensorLock);
                // The pointer is null until Init has given a buffer; reports before that are
                // logged but not stored.
                if (std::atomic<uint8_t>* bytes = bytes_.load())
                    hsi::ApplyModuleReport(reply.Modules, moduleCount_, bytes, byteCount_);
            }
            if (reply.Count > 0 && owner_.SensorReportsOn()) owner_.PostSensorDataChanged();
            Logger.LogPrint(LOG_COM, "I%d: LDT-HSI cmd '%c' Zahl: %d Buf: %s -> %ld", slot_,
                            reply.Letter, reply.Count, hsi::ReportCells(reply.Modules).c_str(),
                            0L);
            break;
        }
        case hsi::Reply::Kind::SetUp:
            // The interface's own count replaces the one Init worked out, and later reports are
            // checked against it.
            moduleCount_ = reply.Count;
            initialisedEvent_->Set();
            Logger.LogPrint(LOG_COM, "I%d: LDT-HSI Empfangen s %d -> %ld", slot_, reply.Count, 0L);
            break;
        case hsi::Reply::Kind::Skipped:
            break;
        case hsi::Reply::Kind::Bad:
            Logger.LogPrint(LOG_COM, "I%d: LDT-HSI Antwort verworfen: %s -> %ld", slot_,
                            hsi::HexBytes(reply.Bytes).c_str(),
                            static_cast<long>(hsi::ResultBadReply));
            break;
    }
    // Comes after the event is set, so a woken GetVersion finds it at once instead of at its next
    // 20 ms look.
    arrived_.Wake();
}
