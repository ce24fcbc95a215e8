/*
 * Talks to a Z21 station over UDP: callers' threads send requests, and one listener thread
 * receives. Listen passes each datagram through UDPRead and ParseMessage to a parser, which posts
 * changes to owner_, stores values and sets the event a sender may be waiting for. sendLock_ is
 * held for a whole request and its wait, so requests do not overlap; stateLock_ guards bus_ and
 * the last turnout and is held only briefly, because the listener needs it too. OpenUDP must
 * succeed before Init can get any reply.
 */
#include "interfaces/Z21Interface.h"

#include <algorithm>
#include <cstdio>

#include "interfaces/Interface.h"
#include "interfaces/Z21Protocol.h"
#include "model/LayoutNumbers.h"
#include "model/Log.h"
#include "operation/Lok.h"

using namespace z21;

namespace {

constexpr int ListenWaitMs = 1000;
constexpr int VersionSettleMs = 100;
constexpr int FeedbackSettleMs = 1000;
constexpr int StartUpLocos = 16;
constexpr int GroupsOfOneRBusRead = 10;  // modules of R-Bus group 0
constexpr int LocoNetBusType = 3;
constexpr uint32_t SpeedChanged = 0x40000000u;
constexpr uint32_t DirectionChanged = 0x80000000u;
constexpr uint32_t FunctionsChanged = 0x0FFFFFFFu;
// Function bits 16 to 27 lie inside FunctionsChanged but lead to no message.
constexpr int FunctionsSent = 16;
// Equals SpeedChanged, DirectionChanged and FunctionsChanged together, as a loco report carries
// all three.
constexpr int LocoInfoChangedMask = static_cast<int>(0xCFFFFFFFu);
constexpr uint8_t StationIdZ21 = 0x12;

// The slot number in the name keeps the events of several stations apart. snprintf cuts the name
// at 39 characters.
std::string EventName(const char* format, int slot) {
    char name[40];
    std::snprintf(name, sizeof name, format, slot);
    return name;
}

// Low byte first. The caller must have checked that `at` + 1 lies inside the message.
int16_t Int16At(const std::vector<uint8_t>& m, size_t at) {
    return static_cast<int16_t>(m[at] | (m[at + 1] << 8));
}

// Reverses the bit order: 0x01 becomes 0x80, 0x03 becomes 0xC0.
uint8_t Mirrored(uint8_t value) {
    uint8_t mirrored = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (value & (1 << bit)) mirrored = static_cast<uint8_t>(mirrored | (0x80 >> bit));
    return mirrored;
}

}  // namespace

Z21Interface::Z21Interface(StationReports& owner, Z21Network network, Clock& clock)
    : owner_(owner),
      network_(std::move(network)),
      clock_(clock),
      readEvent_(EventName("Z21%dReadEvent", owner.Slot()), clock),
      statusEvent_(EventName("Z21%dStatusEvent", owner.Slot()), clock),
      sensorsReceived_(EventName("Z21%dMelderReceivedEvent", owner.Slot()), clock),
      locoEvent_(EventName("Z21%dhEventLok", owner.Slot()), clock),
      turnoutEvent_(EventName("Z21%dhEventWissel", owner.Slot()), clock),
      ackEvent_(OpenNamedEvent(EventName("Z21%dAckEvent", owner.Slot()))),
      cvReadEvent_(OpenNamedEvent(EventName("Z21%dhEventCVRead", owner.Slot()))) {}

Z21Interface::~Z21Interface() {
    FreeUDP();
}

int Z21Interface::OpenUDP(const std::string& host) {
    // Ends an earlier listener first, since assigning to a std::thread that is still joinable
    // terminates the program.
    FreeUDP();
    sockaddr_in resolved{};
    int result = ToSockaddr({host, network_.stationPort}, resolved);
    if (result == 0) {
        // Set before the listener starts, because UDPRead compares every sender with it. It holds
        // the resolved address, not the host name given.
        station_ = FromSockaddr(resolved);
        UdpSettings settings;
        settings.remote = station_;
        settings.local = {network_.listenHost, network_.listenPort};
        result = socket_.Open(settings);
    }
    if (result == 0) listener_ = std::thread([this] { Listen(); });
    Logger.LogPrint(LOG_CS2, "OpenUDP() -> %d", result);
    return result;
}

// The order matters: Cancel gets the listener out of Receive, join waits until it has left, and
// only then is the socket closed. It must not run on the listener thread, for instance from a
// report to owner_, since a thread cannot join itself. Calling it with no listener running is
// allowed.
void Z21Interface::FreeUDP() {
    socket_.Cancel();
    if (listener_.joinable()) listener_.join();
    socket_.Close();
}

void Z21Interface::Listen() {
    std::vector<uint8_t> buffer(DatagramSize);
    for (;;) {
        SocketAddress sender;
        const IoResult io = socket_.Receive(buffer.data(), buffer.size(), ListenWaitMs, sender);
        // Silence is no error and only starts the next wait. Any other status but Done ends the
        // thread, and only a new OpenUDP starts one again.
        if (io.status == IoStatus::TimedOut) continue;
        if (io.status != IoStatus::Done) {
            if (io.status == IoStatus::Failed)
                Logger.LogPrint(LOG_CS2, "LAN rcv error %d", io.error);
            return;
        }
        UDPRead(buffer.data(), io.count, sender);
    }
}

// --- Sending ---

int Z21Interface::SendMessage(const std::vector<uint8_t>& message) {
    // Returns 0 or an error number; without an open socket it is EBADF and nothing is sent.
    // Callers hold sendLock_.
    const int result = socket_.IsOpen() ? socket_.Send(message.data(), message.size()) : EBADF;
    Logger.LogPrint(LOG_CS2, "LAN snd CMD: (len = %2d) %s -> %d", static_cast<int>(message.size()),
                    HexBlanks(message.data(), message.size()).c_str(), result);
    return result;
}

int Z21Interface::SendAndWait(const std::vector<uint8_t>& message, ReplyEvent& event,
                              int timeoutMs) {
    // The reset comes before the send: afterwards it could wipe out a reply that had already
    // arrived, and the wait would time out. The listener sets the event, so a call from that
    // thread could not see its own reply. The caller holds sendLock_, which keeps another request
    // from resetting the same event.
    event.Reset();
    const int result = SendMessage(message);
    if (result != 0) return result;
    return event.WaitFor(timeoutMs) ? 0 : ResultReadTimedOut;
}

int Z21Interface::SendStop() {
    std::lock_guard guard(sendLock_);
    return SendMessage(z21::PowerOff());
}

int Z21Interface::SendGo() {
    std::lock_guard guard(sendLock_);
    return SendMessage(z21::PowerOn());
}

// The address is ignored: the message stops all locos.
int Z21Interface::StopLoco(int /*address*/) {
    std::lock_guard guard(sendLock_);
    return SendMessage(z21::StopAllLocos());
}

int Z21Interface::SendLocoCommand(int address, int decoderType, int step, bool forward,
                                  int functionBits, int speedSteps, uint32_t changedMask) {
    int result = 0;
    // One drive message carries both speed and direction, so a change of either sends both. Bit 7
    // is the direction, the lower bits the encoded step.
    if (changedMask & (SpeedChanged | DirectionChanged)) {
        const int value = EncodeSpeed(decoderType, step) | (forward ? 0x80 : 0);
        std::lock_guard guard(sendLock_);
        result = SendMessage(LocoDrive(address, speedSteps, value));
    }
    if (result != 0 || (changedMask & FunctionsChanged) == 0) return result;
    for (int function = 0; function < FunctionsSent; ++function) {
        if ((changedMask & (1u << function)) == 0) continue;
        // The lock is taken anew for each function, so another thread's message, such as a stop,
        // can go in between.
        std::lock_guard guard(sendLock_);
        result = SendMessage(LocoFunction(address, function, (functionBits >> function) & 1));
    }
    return result;
}

// A direction change is sent alone; otherwise the mask as it is, without the direction bit.
int Z21Interface::SendLoco(const LocoCommand& command) {
    // With ChangeDirection set, the function bits of ChangedMask are dropped too, and only the
    // drive message goes out.
    const uint32_t mask =
        command.ChangeDirection != 0 ? DirectionChanged : command.ChangedMask & ~DirectionChanged;
    return SendLocoCommand(command.Address, command.DecoderType, command.SpeedStep,
                           command.Direction != 0, command.FunctionBits, command.SpeedSteps, mask);
}

int Z21Interface::SendTurnoutCommand(int address, int output) {
    // Switches off the output of the previous turnout. It takes sendLock_ itself, so it must run
    // before the lock is taken here.
    SendTurnoutOff();
    std::lock_guard guard(sendLock_);
    {
        // Recorded before sending, so that ParseXBus can recognise the reply as this command's
        // own. The inner block releases stateLock_ before the wait; otherwise the listener would
        // block on it and the reply could not be handled in time.
        std::lock_guard state(stateLock_);
        lastTurnoutAddress_ = address;
        lastTurnoutValue_ = output;
    }
    return SendAndWait(Accessory(address, output, true), turnoutEvent_, TurnoutTimeoutMs);
}

int Z21Interface::SendTurnoutOff() {
    std::lock_guard guard(sendLock_);
    int address = -1;
    int value = -1;
    {
        // The swap reads and clears the pair in one step, so an output is switched off once, and a
        // further call finds -1 and sends nothing.
        std::lock_guard state(stateLock_);
        std::swap(address, lastTurnoutAddress_);
        std::swap(value, lastTurnoutValue_);
    }
    if (address < 0) return 0;
    return SendAndWait(Accessory(address, value, false), turnoutEvent_, TurnoutTimeoutMs);
}

int Z21Interface::LeesS88In() {
    FeedbackBusSetup bus;
    {
        std::lock_guard state(stateLock_);
        bus = bus_;
    }
    if (!bus.Present()) return 0;
    std::lock_guard guard(sendLock_);
    int result = SendAndWait(RBusRequest(0), sensorsReceived_, ReadTimeoutMs);
    Logger.LogPrint(LOG_CS2, "LeesS88In():1 -> %d", result);
    if (result == 0 && (bus.ByteCount + 1) / 2 > GroupsOfOneRBusRead) {
        result = SendAndWait(RBusRequest(1), sensorsReceived_, ReadTimeoutMs);
        Logger.LogPrint(LOG_CS2, "LeesS88In():2 -> %d", result);
    }
    if (result == 0 && bus.BusType == LocoNetBusType) {
        // A LocoNet bus is read in addition to the R-Bus, and only if the reads before it
        // succeeded.
        result = SendAndWait(LoconetDetectorRequest(bus.Left - 1), sensorsReceived_, ReadTimeoutMs);
        Logger.LogPrint(LOG_CS2, "LeesS88In():3 -> %d", result);
    }
    return result;
}

int Z21Interface::GetVersionText(std::string& text) {
    std::lock_guard guard(sendLock_);
    // Three requests share one wait. The reply to the last, the serial number, sets readEvent_;
    // the version replies only fill their fields. `text` is left untouched on failure.
    readEvent_.Reset();
    int result = SendMessage(XBusVersionRequest());
    if (result == 0) result = SendMessage(FirmwareVersionRequest());
    if (result == 0) result = SendMessage(SerialNumberRequest());
    if (result == 0 && !readEvent_.WaitFor(ReadTimeoutMs)) result = ResultReadTimedOut;
    if (result == 0) {
        const int version = XBusVersion();
        // The version byte holds one digit per nibble: 0x30 gives 3.0.
        text = "Roco Z21 Version: X-Bus " + std::to_string(version / 16) + "." +
               std::to_string(version % 16);
    }
    return result;
}

int Z21Interface::RequestSystemState() {
    std::lock_guard guard(sendLock_);
    return SendAndWait(SystemStateRequest(), statusEvent_, StatusTimeoutMs);
}

// The result of the request is dropped, so a missing reply is not reported to the caller.
int Z21Interface::KeepAlive() {
    RequestSystemState();
    return 0;
}

// Asks for at most the first 16 locos, one at a time, and stops at the first failure. Without a
// loco store there is nothing to ask and the result is 0. sendLock_ stays held for the whole
// round.
int Z21Interface::RequestLocoInformation() {
    const TLoks* locos = StoresOfStations.locos.load();
    if (locos == nullptr) return 0;
    std::lock_guard guard(sendLock_);
    const int count = std::min(StartUpLocos, locos->GetUsedCount());
    for (int loco = 0; loco < count; ++loco) {
        const int result =
            SendAndWait(LocoInfoRequest(locos->GetLocoAddress(loco)), locoEvent_, LocoTimeoutMs);
        if (result != 0) return result;
    }
    return 0;
}

// Runs the start-up in order, each phase only if the one before gave 0: versions, broadcast flags,
// locos, feedback. `step` names the phase reached, so the log shows where it stopped; 5 means all
// are done.
int Z21Interface::Init(const FeedbackBusSetup& bus) {
    {
        // Stored first, because LeesS88In and the listener's parsers work from bus_ and not from
        // the argument.
        std::lock_guard state(stateLock_);
        bus_ = bus;
    }
    int step = 1;
    std::string version;
    int result = GetVersionText(version);
    if (result == 0) {
        clock_.SleepFor(VersionSettleMs);
        step = 2;
        // The guard ends with this block; RequestLocoInformation and LeesS88In take sendLock_
        // themselves.
        std::lock_guard guard(sendLock_);
        result = SendMessage(SetBroadcastFlags(BroadcastFlags));
    }
    if (result == 0) {
        step = 3;
        result = RequestLocoInformation();
    }
    if (result == 0) {
        step = 4;
        if (bus.QueryBeforeGo) {
            clock_.SleepFor(FeedbackSettleMs);
            result = LeesS88In();
        }
    }
    if (result == 0) step = 5;
    Logger.LogPrint(LOG_CS2, "Init() step %d -> %d", step, result);
    return result;
}

// --- Receiving ---

void Z21Interface::UDPRead(const uint8_t* bytes, size_t count, const SocketAddress& sender) {
    // Both host and port must match the resolved station, so datagrams from elsewhere are logged
    // and never parsed.
    if (sender.host != station_.host || sender.port != station_.port) {
        Logger.LogPrint(LOG_CS2, "LAN rcv from %s:%d dropped: %s", sender.host.c_str(),
                        sender.port, HexBlanks(bytes, count).c_str());
        return;
    }
    // One datagram may carry several messages, which are handled in their order.
    const Walk walk = SplitDatagram(bytes, count);
    for (const auto& [dropped, reason] : walk.dropped)
        Logger.LogPrint(LOG_CS2, "LAN rcv MSG dropped (%s): %s", reason,
                        HexBlanks(dropped.data(), dropped.size()).c_str());
    for (const std::vector<uint8_t>& message : walk.messages) {
        Logger.LogPrint(LOG_CS2, "LAN rcv MSG: (len = %2d) %s -> %d",
                        static_cast<int>(message.size()),
                        HexBlanks(message.data(), message.size()).c_str(), 0);
        ParseMessage(message);
    }
}

void Z21Interface::ParseMessage(const std::vector<uint8_t>& m) {
    // Bytes 2 and 3 are read without a check, so a message must have at least four bytes. byteAt
    // covers only the log line; each parser checks the length it needs.
    const auto header = static_cast<uint16_t>(m[2] | (m[3] << 8));
    const auto byteAt = [&](size_t at) { return at < m.size() ? m[at] : 0; };
    Logger.LogPrint(LOG_CS2, "Bericht empfangen: 0x%04X 0x%02X 0x%02X 0x%02X", header, byteAt(4),
                    byteAt(5), byteAt(6));
    switch (header) {
        case LAN_GET_SERIAL_NUMBER:
            if (m.size() < 8) return;
            // The top byte is widened to unsigned before the shift, since shifting it as an int
            // could reach the sign bit.
            serialNumber_ = static_cast<uint32_t>(m[4] | (m[5] << 8) | (m[6] << 16)) |
                            (static_cast<uint32_t>(m[7]) << 24);
            readEvent_.Set();
            break;
        case LAN_X: ParseXBus(m); break;
        case LAN_RMBUS_DATACHANGED: ParseRBus(m); break;
        case LAN_SYSTEMSTATE_DATACHANGED: ParseSystemState(m); break;
        case LAN_LOCONET_DETECTOR: ParseLoconetDetector(m); break;
        default: break;
    }
}

void Z21Interface::ParseXBus(const std::vector<uint8_t>& m) {
    // At least the X-header, one data byte and the check byte.
    if (m.size() < 7) return;
    switch (m[4]) {
        case 0x43: {
            if (m.size() < 9) return;
            // High byte first and counted from 0 on the wire: 00 04 is turnout 5.
            const int address = m[5] * 256 + m[6] + 1;
            const int position = m[7] == 2 ? 1 : 0;
            bool own = false;
            {
                std::lock_guard state(stateLock_);
                // Compared before turnoutEvent_ is set. Until then a waiting sender cannot go on
                // to SendTurnoutOff and clear the pair.
                own = address == lastTurnoutAddress_ && position == lastTurnoutValue_;
            }
            owner_.PostTurnoutEvent(static_cast<int16_t>(address), -1,
                                    static_cast<int16_t>(position), own ? 0 : 1);
            turnoutEvent_.Set();
            break;
        }
        case 0x61:
            switch (m[5]) {
                case 0x00: owner_.PostStatusEvent(0); break;
                case 0x01: owner_.PostStatusEvent(1); break;
                case 0x02: owner_.PostStatusEvent(0); break;
                case 0x08: owner_.PostStatusEvent(3); break;
                default: break;
            }
            break;
        case 0x63:
            if (m[5] != 0x21 || m.size() < 9) return;
            xBusVersion_ = m[6];
            stationId_ = m[7];
            break;
        case 0x81: owner_.PostStatusEvent(2); break;
        case 0xEF: ParseLocoInformation(m); break;
        case 0xF3:
            if (m[5] != 0x0A || m.size() < 9) return;
            // Two BCD bytes become one number: 0x01 and 0x23 give 123.
            firmwareVersion_ = FromBcd(m[6]) * 100 + FromBcd(m[7]);
            break;
        default: break;
    }
}

void Z21Interface::ParseLocoInformation(const std::vector<uint8_t>& m) {
    // Address, speed-step code, speed and the first function byte at least.
    if (m.size() < 11) return;
    // The last byte of the message is the check byte, so an index counts only if another byte
    // follows it. In an 11-byte message byte 10 is the check byte, and the higher functions read
    // as 0.
    const auto functionByte = [&](size_t at) -> uint8_t { return at + 1 < m.size() ? m[at] : 0; };
    // The two top bits are masked off as they are not part of the number: C3 E8 is 3 * 256 + 232 =
    // 1000.
    const int address = (m[5] & 0x3F) * 256 + m[6];
    const int speed = DecodeSpeed(m[7] & 0x07, m[8] & 0x7F);
    const int32_t functions =
        FunctionBits(m[9], functionByte(10), functionByte(11), functionByte(12));
    owner_.PostLocoEvent(static_cast<int16_t>(address), -1, static_cast<int16_t>(speed), functions,
                         (m[8] & 0x80) ? 1 : 0, LocoInfoChangedMask, -1);
    locoEvent_.Set();
}

void Z21Interface::ParseRBus(const std::vector<uint8_t>& m) {
    constexpr size_t GroupBytes = 10;
    if (m.size() < 5 + GroupBytes) return;
    sensorsReceived_.Set();
    FeedbackBusSetup bus;
    {
        std::lock_guard state(stateLock_);
        bus = bus_;
    }
    if (!bus.Present() || !owner_.SensorReportsOn()) return;
    for (size_t j = 0; j < GroupBytes; ++j) {
        // Byte 4 is the group and each group fills ten bytes: byte 3 of group 1 goes to index 13.
        // Indexes beyond the configured ByteCount are skipped.
        const size_t index = m[4] * GroupBytes + j;
        if (index < static_cast<size_t>(bus.ByteCount)) bus.Bytes[index] = Mirrored(m[5 + j]);
    }
    // Posted once for the whole group, after its bytes are in place.
    owner_.PostSensorDataChanged();
}

void Z21Interface::ParseSystemState(const std::vector<uint8_t>& m) {
    if (m.size() < 20) return;
    mainCurrent_ = Int16At(m, 4);
    programmingCurrent_ = Int16At(m, 6);
    filteredMainCurrent_ = Int16At(m, 8);
    temperature_ = Int16At(m, 10);
    // Voltages are unsigned: 0x8CA0 is negative as an int16_t, and the cast turns it back into
    // 36000.
    supplyVoltage_ = static_cast<uint16_t>(Int16At(m, 12));
    trackVoltage_ = static_cast<uint16_t>(Int16At(m, 14));
    centralState_ = static_cast<uint32_t>(m[16] | (m[17] << 8) | (m[18] << 16)) |
                    (static_cast<uint32_t>(m[19]) << 24);
    // Set last, so that a waiting RequestSystemState returns only after every field is stored.
    statusEvent_.Set();
}

void Z21Interface::ParseLoconetDetector(const std::vector<uint8_t>& m) {
    if (m.size() < 8 || m[4] != 1) return;
    const int reportAddress = m[5] | (m[6] << 8);
    int startAddress = 0;
    int firstByte = 0;
    {
        std::lock_guard state(stateLock_);
        startAddress = bus_.StartAddress;
        firstByte = bus_.FirstByte;
    }
    // Maps the bus-wide report address to a sensor index from 0. With StartAddress 3 and FirstByte
    // 0, report address 17 gives 17 - 16 + 0 - 1 = 0. Addresses below the start turn negative and
    // are dropped by the range check.
    const int sensor = reportAddress - (startAddress - 1) * 8 + firstByte - 1;
    if (sensor < 0 || sensor >= SensorCount || !owner_.SensorReportsOn()) return;
    owner_.PostSensorEvent(sensor, m[7] != 0);
    sensorsReceived_.Set();
}
