/*
 * Talks to the device over UDP with one command in flight at a time. SendCommand notes an answer
 * counter, sends, and waits for the counter to move. Meanwhile the reader thread in Receive parses
 * the device's datagrams, and Apply stores their content before it raises the counter. Open has to
 * succeed first, as it starts that thread; Init then learns the device kind, without which power
 * commands send nothing. Since the wait depends on the reader thread, that thread must not send
 * commands itself.
 */
#include "interfaces/UconDriver.h"

#include <arpa/inet.h>

#include <cerrno>

#include "interfaces/EventWait.h"
#include "model/Log.h"
#include "model/Opties.h"

std::atomic<uint16_t> UconStationPort{ucon::DevicePort};

namespace {

constexpr int SensorsOnBus = 2080;
constexpr const char* NoAddress = "-.-.-.-";

std::string EventName(const char* role, int slot) {
    return "uCON" + std::to_string(slot) + role;
}

// A host name or address as a sender's address reads: dotted.
SocketAddress Dotted(const SocketAddress& address) {
    // A failed conversion returns the address as given. Otherwise the result has the text form
    // that Receive compares with the sender, so a host given by name works too.
    sockaddr_in resolved{};
    if (ToSockaddr(address, resolved) != 0) return address;
    return FromSockaddr(resolved);
}

}  // namespace

// slot_ has to stay declared ahead of the events, because their names are built from it, such as
// uCON2AckEvent for slot 2.
TuConS88::TuConS88(StationReports& owner, Clock& clock, uint16_t devicePort)
    : owner_(owner),
      clock_(clock),
      devicePort_(devicePort),
      slot_(owner.Slot()),
      ackEvent_(OpenNamedEvent(EventName("AckEvent", slot_))),
      readEvent_(OpenNamedEvent(EventName("ReadEvent", slot_))),
      melderEvent_(OpenNamedEvent(EventName("MelderReceivedEvent", slot_))),
      arrived_(clock) {}

// Cancel has to come before join: Receive returns on cancellation alone and goes on after timeouts
// and errors.
TuConS88::~TuConS88() {
    socket_.Cancel();
    if (reader_.joinable()) reader_.join();
}

int TuConS88::Open(const StationConnection& connection) {
    UdpSettings settings;
    settings.remote = {connection.Host, devicePort_};
    int error = connection.Host.empty() ? EDESTADDRREQ : socket_.Open(settings);
    if (error == 0) {
        // Set before the thread starts, since Receive reads device_ without a lock. A second
        // successful Open would assign to a joinable std::thread, which terminates the program.
        device_ = Dotted(settings.remote);
        reader_ = std::thread([this] { Receive(); });
    }
    Logger.LogPrint(LOG_COM, "uConS88 Open() -> %d", error);
    return error;
}

int TuConS88::SendCommand(const std::vector<uint8_t>& bytes, Wait wait) {
    std::lock_guard lock(commandMutex_);
    if (!socket_.IsOpen()) return EBADF;
    std::atomic<unsigned>& answers = wait == Wait::Ack ? acks_ : s88Answers_;
    // Read before sending, so an answer that arrives ahead of the wait still counts as a change.
    // bytes must not be empty, as the log reads bytes[0].
    const unsigned before = answers.load();
    const int sent = socket_.Send(bytes.data(), bytes.size());
    Logger.LogPrint(LOG_COM, "uConS88 snd CMD 0x%02X -> %d", bytes[0], sent);
    if (sent != 0) return sent;
    const bool answered =
        AwaitCondition([&] { return answers.load() != before; }, arrived_, clock_, AnswerWaitMs);
    return answered ? 0 : ResultReadTimedOut;
}

// Identifies the device first; Apply stores the kind before it acknowledges, so kind_ is current
// once that answer ends the wait. If no identification has ever arrived, the switch ends in
// Unknown and the send result is returned.
int TuConS88::Init(const FeedbackBusSetup& bus) {
    int result = SendCommand(ucon::IdentificationCommand(), Wait::Ack);
    switch (kind_.load()) {
        case ucon::DeviceKind::Manager:
            if (result == 0) result = SendCommand(ucon::ManagerStartCommand(), Wait::Ack);
            if (result == 0) result = RequestList(true);
            if (result == 0) result = RequestList(false);
            // Modules() returns a copy, so the reader thread may replace the list during the loop.
            // The scale falls back to 87 when the option is not positive.
            for (const int16_t module : Modules()) {
                if (result != 0) break;
                result = SendCommand(
                    ucon::RailSpeedConfigurationCommand(module, Options.Scale > 0 ? Options.Scale : 87),
                    Wait::Ack);
                if (result == 0) result = SendModuleText(module, ModuleGreeting);
            }
            break;
        case ucon::DeviceKind::S88Master:
            if (result != 0) break;
            {
                // The destination has to be in place before ReadSensors brings the first data.
                // Without a present bus the count of 0 makes Apply drop the entries.
                std::lock_guard lock(stateMutex_);
                bytes_ = bus.Bytes;
                byteCount_ = bus.Present() ? bus.ByteCount : 0;
                firstByte_ = bus.FirstByte;
            }
            result = SendCommand(ucon::S88ConfigurationCommand(bus.Left, bus.Middle, bus.Right),
                                 Wait::Ack);
            if (result == 0) result = ReadSensors();
            break;
        case ucon::DeviceKind::Unknown:
            break;
    }
    return result;
}

int TuConS88::ReadSensors() {
    return SendCommand(ucon::S88ReadCommand(), Wait::S88Data);
}

// The arguments are unused: data lands in the bytes that Init was given.
int TuConS88::ReadFeedback(bool, std::atomic<uint8_t>*, int, int) {
    return ReadSensors();
}

bool TuConS88::SensorDataPending() {
    return melderEvent_->WaitFor(0);
}

int TuConS88::SendPower(bool on) {
    const ucon::DeviceKind kind = kind_.load();
    if (kind == ucon::DeviceKind::Unknown) return 0;
    return SendCommand(ucon::PowerCommand(kind, on), Wait::Ack);
}

int TuConS88::GetVersion(std::string& text) {
    const int result = SendCommand(ucon::IdentificationCommand(), Wait::Ack);
    if (result == ResultReadTimedOut) {
        text = ucon::VersionErrorText;
    } else if (result == 0) {
        text = ucon::VersionText(version_.load());
    }
    return result;
}

int TuConS88::SendModuleText(int module, const std::string& text) {
    return SendCommand(ucon::ModuleTextCommand(module, text), Wait::Ack);
}

int TuConS88::SendRailSpeedText(const std::string& text) {
    const std::vector<int16_t> modules = Modules();
    return modules.empty() ? 0 : SendModuleText(modules.front(), text);
}

// Compares counters instead of clearing a flag, so several reports between two calls count once
// and give the latest speed. Apply stores the speed before it raises the counter.
bool TuConS88::TakeRailSpeedReport(int& speed) {
    const int reports = railSpeedReports_.load();
    if (reports == takenRailSpeedReports_) return false;
    takenRailSpeedReports_ = reports;
    speed = lastRailSpeed_.load();
    return true;
}

int TuConS88::RequestList(bool boosters) {
    {
        // Apply fills the booster or the module list according to this flag, so it has to be set
        // before the send.
        std::lock_guard lock(stateMutex_);
        boosterListAsked_ = boosters;
    }
    return SendCommand(ucon::ListCommand(boosters), Wait::Ack);
}

int TuConS88::RequestBoosterValues() {
    return SendCommand(ucon::BoosterValuesCommand(), Wait::Ack);
}

int TuConS88::SetBoosterOutputs(int address, bool outputA, bool outputB) {
    return SendCommand(ucon::BoosterOutputsCommand(address, outputA, outputB), Wait::Ack);
}

std::vector<UconBooster> TuConS88::Boosters() const {
    std::lock_guard lock(stateMutex_);
    return boosters_;
}

std::vector<int16_t> TuConS88::Modules() const {
    std::lock_guard lock(stateMutex_);
    return modules_;
}

// Call it with stateMutex_ held and drop the pointer before unlocking, as a new booster list
// clears the vector.
UconBooster* TuConS88::FindBooster(int address) {
    for (UconBooster& booster : boosters_)
        if (booster.Address == address) return &booster;
    return nullptr;
}

void TuConS88::Receive() {
    std::vector<uint8_t> buffer(2048);
    for (;;) {
        SocketAddress sender;
        const IoResult got = socket_.Receive(buffer.data(), buffer.size(), ReceiveWaitMs, sender);
        if (got.status == IoStatus::Cancelled) return;
        if (got.status != IoStatus::Done) continue;
        // Datagrams from another host or port are dropped; the first one is logged, later ones are
        // not.
        if (sender.host != device_.host || sender.port != device_.port) {
            if (!strangerLogged_.exchange(true))
                Logger.LogPrint(LOG_COM, "uConS88 Rcv von %s:%d verworfen", sender.host.c_str(),
                                sender.port);
            continue;
        }
        uint8_t head[8] = {};
        for (std::size_t i = 0; i < got.count && i < 8; ++i) head[i] = buffer[i];
        Logger.LogPrint(LOG_COM, "uConS88 Rcv(%d) %2X %2X %2X %2X %2X %2X %2X %2X",
                        static_cast<int>(got.count), head[0], head[1], head[2], head[3], head[4],
                        head[5], head[6], head[7]);
        Apply(ucon::ParseAnswer(buffer.data(), got.count));
        arrived_.Wake();
    }
}

// The acknowledgement comes last, so a waiting command returns after its data is stored. S88 data
// raises its own counter, and reports such as changed inputs or rail speed raise neither.
void TuConS88::Apply(const ucon::Answer& answer) {
    using Kind = ucon::Answer::Kind;
    bool acknowledges = false;
    switch (answer.What) {
        case Kind::Ack:
            acknowledges = true;
            break;
        case Kind::Identification:
            kind_ = answer.Device;
            version_ = answer.Version;
            acknowledges = true;
            break;
        case Kind::S88Data: {
            {
                std::lock_guard lock(stateMutex_);
                for (const std::vector<uint8_t>& e : answer.Entries) {
                    // Entry numbers start at 1 and cover two bytes: number 3 fills bytes 4 and 5.
                    // A pair that does not fit wholly below byteCount_ is skipped.
                    const int first = (e[0] - 1) * 2;
                    if (bytes_ == nullptr || e[0] < 1 || first + 1 >= byteCount_) continue;
                    bytes_[first] = e[1];
                    bytes_[first + 1] = e[2];
                }
            }
            ++s88Answers_;
            melderEvent_->Set();
            break;
        }
        case Kind::ChangedInputs: {
            int firstByte = 0;
            {
                std::lock_guard lock(stateMutex_);
                firstByte = firstByte_;
            }
            for (const std::vector<uint8_t>& e : answer.Entries) {
                // Entry and input both count from 1: with first byte 2, entry 2 and input 3 this
                // is 16 + 16 + 3 - 1 = sensor 34.
                const int sensor = firstByte * 8 + (e[0] - 1) * 16 + e[1] - 1;
                if (sensor >= 0 && sensor < SensorsOnBus && owner_.SensorReportsOn())
                    owner_.PostSensorEvent(sensor, e[2] != 0);
            }
            break;
        }
        case Kind::BoosterState: {
            std::lock_guard lock(stateMutex_);
            if (UconBooster* booster = FindBooster(answer.Address))
                booster->State = static_cast<int16_t>(answer.State);
            break;
        }
        case Kind::List: {
            std::lock_guard lock(stateMutex_);
            if (boosterListAsked_) {
                // New entries hold voltage and currents of 0 until the next BoosterValues answer.
                // Address 5 with state bytes 1 and 2 is stored as state 258: output A on, B
                // short-circuited.
                boosters_.clear();
                for (const std::vector<uint8_t>& e : answer.Entries)
                    boosters_.push_back({e[0], static_cast<int16_t>(e[1] * 256 + e[2])});
            } else {
                modules_.clear();
                for (const std::vector<uint8_t>& e : answer.Entries) modules_.push_back(e[0]);
            }
            acknowledges = true;
            break;
        }
        case Kind::BoosterValues: {
            std::lock_guard lock(stateMutex_);
            for (const std::vector<uint8_t>& e : answer.Entries) {
                if (UconBooster* booster = FindBooster(e[0])) {
                    booster->Voltage = e[1];
                    booster->CurrentA = e[2];
                    booster->CurrentB = e[3];
                }
            }
            acknowledges = true;
            break;
        }
        case Kind::RailSpeed:
            // A speed of 0 keeps the last measured one, and a report is passed on with that value.
            // Before the first positive speed nothing is posted.
            if (answer.Speed > 0) lastRailSpeed_ = answer.Speed;
            if (answer.Report && lastRailSpeed_ > 0) {
                ++railSpeedReports_;
                owner_.PostSpeedMeasurement(answer.Address,
                                            static_cast<int16_t>(lastRailSpeed_.load()));
            }
            break;
        case Kind::BoosterReport: {
            bool known = false;
            {
                std::lock_guard lock(stateMutex_);
                if (UconBooster* booster = FindBooster(answer.Address)) {
                    booster->State = static_cast<int16_t>(answer.OutputA * 256 + answer.OutputB);
                    known = true;
                }
            }
            const int status = ucon::BoosterReportStatus(answer.OutputA, answer.OutputB);
            // Posted after the lock is released. Boosters not in the list and negative status
            // values raise no event.
            if (known && status >= 0) owner_.PostStatusEvent(static_cast<int16_t>(status));
            break;
        }
        case Kind::Ignored:
            break;
    }
    if (acknowledges) {
        ++acks_;
        ackEvent_->Set();
    }
}

int FinduConAddress(std::string& address, const SocketAddress& target, int timeoutMs) {
    // Set first, so error returns, a timeout and an answer from another kind of device leave the
    // placeholder.
    address = NoAddress;
    UdpSocket socket;
    UdpSettings settings;
    settings.remote = target;
    settings.broadcast = true;
    int error = socket.Open(settings);
    if (error != 0) return error;
    const std::vector<uint8_t> identification = ucon::IdentificationCommand();
    error = socket.Send(identification.data(), identification.size());
    if (error != 0) return error;
    uint8_t answer[16];
    SocketAddress sender;
    // Waits for a single datagram; a timeout is no error and ends in the result 0.
    const IoResult got = socket.Receive(answer, sizeof answer, timeoutMs, sender);
    if (got.status == IoStatus::Failed) return got.error;
    const ucon::Answer parsed = ucon::ParseAnswer(answer, got.count);
    if (got.status == IoStatus::Done && parsed.What == ucon::Answer::Kind::Identification &&
        parsed.Device == ucon::DeviceKind::S88Master)
        address = sender.host;
    return 0;
}
