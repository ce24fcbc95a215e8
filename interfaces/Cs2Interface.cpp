/*
 * Drives a CAN command station over UDP or a serial line. Callers build a frame and send it
 * through Command, which waits for an acknowledgement and repeats, or through SendOnce, which does
 * neither. One reader thread collects 13-byte frames and hands them to ParseFrame, which wakes the
 * waiting caller and posts loco, turnout, sensor and status events to the owner. transmitLock_
 * guards sending and the frames both sides share, busMutex_ the feedback setup. A UDP connection
 * starts reading in Open, a serial one not before Init.
 */
#include "interfaces/Cs2Interface.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "model/Log.h"
#include "operation/Lok.h"

CanNetworkSettings CanStationNetwork;

namespace {

// The change mask of a loco command: bit 31 for the direction, bit 30 for the speed and the low 28
// bits for functions, bit 0 being F0.
constexpr uint32_t SpeedBit = 0x40000000u;
constexpr uint32_t DirectionBit = 0x80000000u;
constexpr uint32_t FunctionBits = 0x0FFFFFFFu;
// Only F0 to F15 are sent and accepted; a mask bit from 16 to 27 passes the FunctionBits test but
// sends nothing.
constexpr int CanFunctionCount = 16;
// Larger than one frame, so a longer datagram shows its excess in the byte count;
// FindCanStationAddress relies on that to accept exactly 13 bytes.
constexpr int UdpBufferSize = 130;
// A serial frame whose rest does not come within this is dropped, so the reader resyncs.
constexpr int SerialFrameGapMs = 100;
// An idle reader returns from its wait this often and looks at stopping_ again.
constexpr int ReaderWakeMs = 1000;
// The four L88 buses' contact ranges.
constexpr int L88Ranges[4][2] = {{1, 164}, {1001, 1496}, {2001, 2505}, {3001, 3496}};

// `format` must hold exactly one %d for the slot. The slot keeps the events of several stations
// apart, and a name beyond 47 characters would be cut.
std::string EventName(const char* format, int slot) {
    char name[48];
    std::snprintf(name, sizeof name, format, slot);
    return name;
}

std::string HexDump(const uint8_t* bytes, size_t count) {
    std::string text;
    char digits[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(digits, sizeof digits, i == 0 ? "%02X" : " %02X", bytes[i]);
        text += digits;
    }
    return text;
}

// Tests the whole run of bytes and not just its start: with ByteCount 4, index 3 and count 2 fail
// because 5 exceeds 4. Parsers must ask this before they write to bus.Bytes.
bool InsideBus(const FeedbackBusSetup& bus, int index, int count) {
    return bus.Present() && index >= 0 && index + count <= bus.ByteCount;
}

}  // namespace

CS2Interface::CS2Interface(StationReports& owner, int subtype, Clock& clock,
                           CanNetworkSettings network)
    : owner_(owner),
      subtype_(subtype),
      clock_(clock),
      network_(std::move(network)),
      ackEvent_(EventName("CS2%dAckEvent", owner.Slot()), clock),
      reporterEvent_(EventName("CS2%dMelderReceivedEvent", owner.Slot()), clock),
      s88PollingEvent_(EventName("CS2%dEventS88PollingEvent", owner.Slot()), clock),
      receivedEvent_(EventName("CS2%dhEventAlgOntvEvent", owner.Slot()), clock),
      tachoEvent_(EventName("CS2%dhEventTacho", owner.Slot()), clock),
      cvEvent_(EventName("CS2%dhEventCVRead", owner.Slot()), clock) {}

// The reader thread uses this object's members, so it has to be joined before they are destroyed.
CS2Interface::~CS2Interface() {
    StopReader();
}

// --- Transports ---

int CS2Interface::Open(const StationConnection& connection) {
    return Serial() ? OpenSerial(connection.PortText) : OpenUdp(connection.Host);
}

int CS2Interface::OpenUdp(const std::string& stationHost) {
    // A host in the network settings wins over the connection's. The host taken here is kept in
    // network_, so a later Open with another host still uses the first one.
    if (network_.station.host.empty()) network_.station.host = stationHost;
    // stationAddress_ must be set before StartReader below, because ReadUdp compares each sender
    // with it.
    int result = ToSockaddr(network_.station, stationAddress_);
    if (result == 0) {
        UdpSettings settings;
        settings.remote = network_.station;
        settings.local = network_.listen;
        result = udp_.Open(settings);
    }
    lastError_ = result;
    Logger.LogPrint(LOG_CS2, "Open() -> %d", result == 0 ? 1 : 0);
    if (result == 0) StartReader();
    return result;
}

int CS2Interface::OpenSerial(const std::string& portPath) {
    SerialSettings settings;
    settings.baud = SerialBaud;
    settings.rtsCtsFlowControl = true;
    int result = serial_.Open(portPath, settings);
    // An adapter without modem lines (a pseudo-terminal too) keeps its DTR as it is.
    if (result == 0) serial_.SetDtr(false);
    // Bytes left over from before would shift the 13-byte framing, so the buffers are emptied
    // first. If that fails the port is closed again, and IsOpen then keeps StartReader from
    // starting a thread.
    if (result == 0) result = serial_.Purge();
    if (result != 0) serial_.Close();
    lastError_ = result;
    Logger.LogPrint(LOG_CS2, "Open() -> %d", result == 0 ? 1 : 0);
    return result;
}

// May be called repeatedly: OpenUdp and Init both do so, and the second call finds the thread
// running. Without the joinable test, assigning to a running std::thread would end the program.
void CS2Interface::StartReader() {
    if (reader_.joinable()) return;
    if (Serial() ? !serial_.IsOpen() : !udp_.IsOpen()) return;
    reader_ = std::thread([this] { Serial() ? ReadSerial() : ReadUdp(); });
}

void CS2Interface::StopReader() {
    // The order matters: the flag is set first so a woken reader leaves its loop, the cancels
    // break off a blocking read, and only after the join is the serial port closed, so it does not
    // vanish under the reader.
    stopping_ = true;
    udp_.Cancel();
    serial_.Cancel();
    if (reader_.joinable()) reader_.join();
    serial_.Close();
}

void CS2Interface::ReadUdp() {
    uint8_t buffer[UdpBufferSize];
    while (!stopping_.load()) {
        SocketAddress sender;
        const IoResult read = udp_.Receive(buffer, sizeof buffer, ReaderWakeMs, sender);
        if (read.status == IoStatus::Cancelled) return;
        // A timeout or a receive error only leads to another round; cancelling or stopping_ ends
        // the loop.
        if (read.status != IoStatus::Done) continue;
        sockaddr_in from{};
        // Only the IP address is compared, not the port. Datagrams from other hosts are logged and
        // dropped before they can acknowledge a command or post an event.
        if (ToSockaddr(sender, from) != 0 || from.sin_addr.s_addr != stationAddress_.sin_addr.s_addr) {
            Logger.LogPrint(LOG_CS2, "CAN fremder Sender %s: %s", sender.host.c_str(),
                            HexDump(buffer, read.count).c_str());
            continue;
        }
        if (read.count < static_cast<size_t>(CanFrameSize)) {
            Logger.LogPrint(LOG_CS2, "CAN zu kurz: %s", HexDump(buffer, read.count).c_str());
            continue;
        }
        CanFrame frame;
        std::memcpy(frame.bytes.data(), buffer, CanFrameSize);
        ParseFrame(frame);
    }
}

// A frame may come in pieces; a piece whose rest does not follow soon is dropped.
void CS2Interface::ReadSerial() {
    CanFrame frame;
    size_t have = 0;
    while (!stopping_.load()) {
        // Asks only for the bytes still missing, so a read cannot run into the next frame. Between
        // frames the wait is long; once a frame has begun it is short: if 5 bytes arrive and then
        // 100 ms pass in silence, the 5 are dropped and the next byte counts as byte 0.
        const IoResult read = serial_.Read(frame.bytes.data() + have, CanFrameSize - have,
                                           have == 0 ? ReaderWakeMs : SerialFrameGapMs);
        if (read.status == IoStatus::Cancelled) break;
        if (read.status != IoStatus::Done) {
            if (have > 0)
                Logger.LogPrint(LOG_CS2, "CAN Teilrahmen verworfen: %s",
                                HexDump(frame.bytes.data(), have).c_str());
            have = 0;
            if (read.status == IoStatus::Failed) lastError_ = read.error;
            continue;
        }
        have += read.count;
        if (have < static_cast<size_t>(CanFrameSize)) continue;
        ParseFrame(frame);
        have = 0;
    }
}

// The caller must hold transmitLock_, so that two threads cannot mix their bytes on the line. A
// closed transport gives EBADF, and a serial write that ends short of 13 bytes gives EIO.
int CS2Interface::SendFrameLocked(const CanFrame& frame) {
    int result = 0;
    if (Serial()) {
        const IoResult written = serial_.IsOpen()
                                     ? serial_.Write(frame.bytes.data(), CanFrameSize,
                                                     10 * CanFrameSize)
                                     : IoResult{IoStatus::Failed, 0, EBADF};
        if (written.status == IoStatus::Failed) result = written.error;
        else if (written.count < static_cast<size_t>(CanFrameSize)) result = EIO;
    } else {
        result = udp_.IsOpen() ? udp_.Send(frame.bytes.data(), CanFrameSize) : EBADF;
    }
    Logger.LogPrint(LOG_CS2, "%s -> %d", CanFrameLogText("snd", frame.CommandKey(), frame).c_str(),
                    result);
    return result;
}

// For frames that expect no acknowledgement. It leaves transmit_ alone, so a Command waiting in
// another thread can still be matched with its reply.
int CS2Interface::SendOnce(const CanFrame& frame) {
    std::lock_guard lock(transmitLock_);
    return SendFrameLocked(frame);
}

// Sends up to Sends times until the acknowledgement comes, so a silent station can hold the caller
// for about Sends × waitMs. A failed send is repeated at once, whatever the rule. After a
// successful send, NoWait returns without waiting, and MissingCounts waits once and then reports
// success either way; only Required goes on to repeat and can end in ResultReadTimedOut.
int CS2Interface::Command(const CanFrame& frame, int waitMs, AckRule rule) {
    int result = 0;
    for (int send = 0; send < Sends; ++send) {
        // Clears a late signal from an earlier command, which would otherwise count as the answer
        // to this one.
        ackEvent_.Reset();
        {
            std::lock_guard lock(transmitLock_);
            // Recorded under the same lock as the send, so the reader cannot look for a match
            // before transmit_ holds the new frame, however fast the reply comes.
            transmit_ = frame;
            result = SendFrameLocked(transmit_);
        }
        if (result != 0) continue;
        if (rule == AckRule::NoWait) return 0;
        if (ackEvent_.WaitFor(waitMs)) return 0;
        if (rule == AckRule::MissingCounts) return 0;
        result = ResultReadTimedOut;
    }
    return result;
}

// --- Commands ---

int CS2Interface::SendStop() {
    // Subtype 3 does not wait. On a serial line a missing acknowledgement is an error; over UDP it
    // is waited for but may stay away.
    return Command(CanSystemFrame(CAN_SYSTEM_STOP), AckWaitMs,
                   subtype_ == 3 ? AckRule::NoWait
                                 : (Serial() ? AckRule::Required : AckRule::MissingCounts));
}

int CS2Interface::SendGo() {
    return Command(CanSystemFrame(CAN_SYSTEM_GO), AckWaitMs,
                   subtype_ == 3 ? AckRule::NoWait
                                 : (Serial() ? AckRule::Required : AckRule::MissingCounts));
}

// Turns the changed parts of a loco's state into separate frames, in the order speed, direction,
// functions; an error stops the later parts. Each frame waits for its own acknowledgement, so a
// command with many changed functions can block for a while. Subtype 3 sends nothing and reports
// success.
int CS2Interface::SendLocoCommand(int address, int decoderType, int speedStep, bool directionFlag,
                                  int32_t functionBits, int highestStep, uint32_t mask,
                                  int protocolClass) {
    if (subtype_ == 3) return 0;
    // A 27-step decoder has no step 28. CanSpeed takes its factor from highestStep, so the step
    // must fit that scale.
    if (decoderType == DECODER_DCC27 && speedStep == 28) speedStep = 27;
    const uint16_t id = CanLocoId(protocolClass, address);
    int result = 0;
    if (mask & SpeedBit) result = Command(CanLocoSpeedFrame(id, CanSpeed(speedStep, highestStep)), AckWaitMs);
    if ((mask & DirectionBit) && result == 0)
        result = Command(CanLocoDirectionFrame(id, directionFlag), AckWaitMs);
    if ((mask & FunctionBits) && result == 0) {
        // Only functions whose mask bit is set are sent, with their state from functionBits: mask
        // 0x5 and bits 0x4 switch F0 off and F2 on.
        for (int n = 0; n < CanFunctionCount; ++n)
            if (mask & (1u << n))
                result = Command(CanLocoFunctionFrame(id, n, (functionBits >> n) & 1), AckWaitMs);
    }
    return result;
}

int CS2Interface::SendLoco(const LocoCommand& command) {
    // A direction change is sent alone, without speed or functions; in all other commands the
    // direction bit is removed, so no direction frame goes out.
    const uint32_t mask = command.ChangeDirection ? DirectionBit : command.ChangedMask & ~DirectionBit;
    return SendLocoCommand(command.Address, command.DecoderType, command.SpeedStep,
                           command.Direction != 0, command.FunctionBits, command.SpeedSteps, mask,
                           command.ProtocolClass);
}

int CS2Interface::StopLoco(int address, int protocolClass) {
    if (subtype_ == 3) return 0;
    // Address -1 means all locos: the halt command goes out with id 0. Any other address stops
    // that one loco.
    const CanFrame frame = address == -1
                               ? CanSystemFrame(CAN_SYSTEM_HALT)
                               : CanSystemFrame(CAN_SYSTEM_LOCO_STOP, CanLocoId(protocolClass, address));
    return Command(frame, AckWaitMs);
}

int CS2Interface::SendTurnoutCommand(int address, int output, int pulseMs, int protocol) {
    // The frame counts in units of 10 ms: 250 ms becomes 25, and a pulse of 0 is taken as 10 ms,
    // which becomes 1.
    const int time10 = (pulseMs == 0 ? 10 : pulseMs) / 10;
    const uint16_t id = CanAccessoryId(address, protocol & 0xFF);
    {
        std::lock_guard lock(transmitLock_);
        lastAccessoryId_ = static_cast<int16_t>(id);
        lastAccessoryValue_ = static_cast<int16_t>(output);
    }
    return Command(CanAccessoryFrame(id, static_cast<uint8_t>(output), time10), AccessoryAckWaitMs);
}

int CS2Interface::SendAccessory(const AccessoryCommand& command) {
    return SendTurnoutCommand(command.Address, command.Output, command.PulseMs, command.Protocol);
}

// Sends a CV frame once, without repeating it, and waits for whichever config reply comes first.
// The read and write replies share cvEvent_ and configReply_, so the caller has to check that the
// reply fits its request.
int CS2Interface::ConfigCommand(const CanFrame& frame, CanFrame& reply) {
    cvEvent_.Reset();
    const int sent = SendOnce(frame);
    if (sent != 0) return sent;
    if (!cvEvent_.WaitFor(ConfigWaitMs)) return ResultReadTimedOut;
    // The reader thread may be storing another reply, so the copy is made under the lock.
    std::lock_guard lock(transmitLock_);
    reply = configReply_;
    return 0;
}

int CS2Interface::ReadCvOf(int address, int protocolClass, int cv, int16_t& value) {
    if (subtype_ == 3) return 0;
    const CanFrame frame = CanReadConfigFrame(CanLocoId(protocolClass, address), cv);
    CanFrame reply;
    const int result = ConfigCommand(frame, reply);
    if (result != 0) return result;
    // Data bytes 4 and 5 hold the CV number. A reply for another CV, such as a late one, is
    // refused and `value` stays as it was.
    if (reply.Data16(4) != frame.Data16(4)) return ResultOtherReply;
    value = reply.Data(6);
    return 0;
}

int CS2Interface::WriteCvOf(int address, int protocolClass, int cv, bool onMain, int value) {
    if (subtype_ == 3) return 0;
    CanFrame reply;
    const int result = ConfigCommand(
        CanWriteConfigFrame(CanLocoId(protocolClass, address), cv, static_cast<uint8_t>(value), onMain),
        reply);
    if (result != 0) return result;
    // The write counts as done only when both top bits of the last data byte are set.
    return (reply.Data(7) & 0xC0) == 0xC0 ? 0 : ResultNotConfirmed;
}

namespace {

int ProtocolClassOf(int decoderType) {
    // Keeps the index inside DecoderTypes; an unknown decoder type is treated as Motorola.
    if (decoderType < 0 || decoderType >= DecoderTypeCount) return PROTOCOL_MOTOROLA;
    return DecoderTypes[static_cast<size_t>(decoderType)].Protocol;
}

}  // namespace

int CS2Interface::ReadCv(int address, int decoderType, int cv, bool, int& value) {
    // Starts at 0, so the caller's value becomes 0 when the read fails or subtype 3 skips it; the
    // result code has to be looked at first.
    int16_t read = 0;
    const int result = ReadCvOf(address, ProtocolClassOf(decoderType), cv, read);
    value = read;
    return result;
}

int CS2Interface::WriteCv(int address, int decoderType, int cv, bool onMain, int value) {
    return WriteCvOf(address, ProtocolClassOf(decoderType), cv, onMain, value);
}

// --- Feedback ---

FeedbackBusSetup CS2Interface::Bus() const {
    // Returns a copy, so a parser works with one consistent setup even if Init replaces it
    // meanwhile. The copy's Bytes still refer to the shared sensor store.
    std::lock_guard lock(busMutex_);
    return bus_;
}

int CS2Interface::Init(const FeedbackBusSetup& bus) {
    {
        std::lock_guard lock(busMutex_);
        // Stored before the reader starts, so the first frame on a serial line already finds its
        // bus.
        bus_ = bus;
    }
    StartReader();
    return bus.QueryBeforeGo ? SetUpFeedback() : 0;
}

int CS2Interface::ReadSensors() {
    return SetUpFeedback();
}

int CS2Interface::SetUpFeedback() {
    const FeedbackBusSetup bus = Bus();
    switch (bus.BusType) {
        case 2: {
            // Each module delivers two bytes, and an odd count is rounded up: 5 bytes need 3
            // modules.
            const int modules = (bus.ByteCount + 1) / 2;
            for (int module = 0; module < modules; ++module) {
                const int result = SendOnce(CanCdbPollFrame((bus.StartAddress + module) & 0xFF));
                if (result != 0) return result;
                // The result is not used: a module that does not answer delays the round but does
                // not end it. Only a failed send does.
                reporterEvent_.WaitFor(ReporterWaitMs);
                clock_.SleepFor(1);
            }
            return 0;
        }
        case 0:
            s88PollingEvent_.Reset();
            // Asks for contacts 1 to Left × 16, so a Left of 4 covers 1 to 64.
            return SendOnce(CanS88RangeFrame(bus.Identifier, 1, bus.Left * 16));
        case 4: {
            s88PollingEvent_.Reset();
            int result = 0;
            // One request for each of the four buses, a millisecond apart; the first failed send
            // ends the round and its error is returned.
            for (const auto& range : L88Ranges) {
                result = SendOnce(CanS88RangeFrame(bus.Identifier, range[0], range[1]));
                if (result != 0) break;
                clock_.SleepFor(1);
            }
            return result;
        }
        default: return 0;
    }
}

// --- Receiving ---

void CS2Interface::ParseFrame(const CanFrame& frame) {
    // Runs on the reader thread. The owner gets the raw frame before any filtering, even when
    // nothing below recognises it.
    owner_.PostRawFrame(frame.CommandKey(), frame.Hash(), static_cast<int32_t>(frame.Data32(0)),
                        static_cast<int32_t>(frame.Data32(4)));
    receivedEvent_.Set();
    {
        std::lock_guard lock(transmitLock_);
        // An acknowledgement repeats the command's two key bytes with the response bit set: 00 16
        // is answered by 00 17. The hash and the data are not compared.
        if (frame.bytes[0] == transmit_.bytes[0] && frame.bytes[1] == (transmit_.bytes[1] | 0x01)) {
            // Marks the command as answered, so a second copy of the reply does not signal again.
            // Only the key bytes change; the hash stays for the tacho methods, which compare it
            // later.
            transmit_.bytes[0] = transmit_.bytes[1] = 0xFF;
            ackEvent_.Set();
        }
    }
    const int key = frame.ParseKey();
    Logger.LogPrint(LOG_CS2, "%s", CanFrameLogText("rcv", key, frame).c_str());
    const FeedbackBusSetup bus = Bus();
    const int length = frame.Length();
    const uint32_t id = frame.Data32(0);
    switch (key) {
        case CAN_SYSTEM:
            // Accepts stop, go and halt, sent to id 0 or to the id 0x4711. The stop of a single
            // loco has a higher sub-command and is not a status of the whole station.
            if ((id == 0 || id == CanHash) && length == 5 && frame.Data(4) <= CAN_SYSTEM_HALT)
                owner_.PostStatusEvent(frame.Data(4));
            break;
        case CAN_LOCO_SPEED:
            // The speed is passed on unconverted, with 1000 as the highest step of its scale.
            if (length == 6)
                owner_.PostLocoEvent(static_cast<int16_t>(CanLocoAddress(id)), -1,
                                     static_cast<int16_t>(frame.Data16(4)), 0, 0,
                                     static_cast<int32_t>(SpeedBit), 1000);
            break;
        case CAN_LOCO_DIRECTION:
            if (length == 5)
                owner_.PostLocoEvent(static_cast<int16_t>(CanLocoAddress(id)), -1, 0, 0,
                                     frame.Data(4) == 2 ? 0 : 0x8000,
                                     static_cast<int32_t>(DirectionBit), 1000);
            break;
        case CAN_LOCO_FUNCTION: {
            const int address = CanLocoAddress(id);
            const int n = frame.Data(4);
            // The limit on n also keeps the shift 1 << n within range, and an id that names no
            // loco gives address 0 and is dropped.
            if (length == 6 && address >= 1 && n < CanFunctionCount)
                owner_.PostLocoEvent(static_cast<int16_t>(address), -1, 0,
                                     frame.Data(5) != 0 ? 1 << n : 0, 0, 1 << n, 1000);
            break;
        }
        case CAN_READ_CONFIG_REPLY:
        case CAN_WRITE_CONFIG_REPLY:
            // A read reply has 7 data bytes and a write reply 8. The frame is stored before the
            // event is set, so the woken ConfigCommand finds it.
            if (length == (key == CAN_READ_CONFIG_REPLY ? 7 : 8)) {
                {
                    std::lock_guard lock(transmitLock_);
                    configReply_ = frame;
                }
                cvEvent_.Set();
            }
            break;
        case CAN_ACCESSORY: {
            const int address = CanAccessoryAddress(id);
            if (length == 6 && address >= 0)
                owner_.PostTurnoutEvent(static_cast<int16_t>(address), -1, frame.Data(4), 1);
            break;
        }
        case CAN_ACCESSORY_REPLY: {
            // Of the replies only 254 and 253 in data byte 4 are reported, as output 0 and 1;
            // other values post nothing.
            const int address = CanAccessoryAddress(id);
            if (length != 6 || address < 0) break;
            if (frame.Data(4) == 254) owner_.PostTurnoutEvent(static_cast<int16_t>(address), -1, 0, 0);
            if (frame.Data(4) == 253) owner_.PostTurnoutEvent(static_cast<int16_t>(address), -1, 1, 0);
            break;
        }
        case CAN_S88_POLL:
        case CAN_S88_POLL_REPLY:
            if (length == 7) ParseS88Poll(frame, bus);
            break;
        case CAN_S88_EVENT:
        case CAN_S88_EVENT_REPLY:
            if (length == 8) ParseS88Event(frame, bus);
            break;
        case CAN_CDB_REPORTER:
            if (frame.Data(0) == 0xAB) ParseReporter(frame, bus);
            break;
        case CAN_TACHO: {
            {
                std::lock_guard lock(transmitLock_);
                lastTachoFrame_ = frame;
            }
            // Every tacho frame is kept, but only one that begins with 00 A0 wakes SumTachoCounts.
            if (frame.Data(0) == 0 && frame.Data(1) == 0xA0) tachoEvent_.Set();
            break;
        }
        default: break;
    }
}

// Both bytes lie inside the bus's byte count and its left strand.
void CS2Interface::ParseS88Poll(const CanFrame& frame, const FeedbackBusSetup& bus) {
    // The module number counts from 0 with two bytes each, so module 3 fills bytes 6 and 7.
    const int i = 2 * frame.Data(4);
    if (!InsideBus(bus, i, 2) || i + 1 >= bus.Left || !owner_.SensorReportsOn()) return;
    // The 16 contacts arrive big-endian with the lowest in bit 0, while the store wants the lowest
    // first and in the top bit. So the bytes are swapped and mirrored: 00 01 becomes 80 00.
    bus.Bytes[i] = MirrorByte(frame.Data(6));
    bus.Bytes[i + 1] = MirrorByte(frame.Data(5));
    owner_.PostSensorDataChanged();
    s88PollingEvent_.Set();
}

void CS2Interface::ParseS88Event(const CanFrame& frame, const FeedbackBusSetup& bus) {
    if (frame.Data16(0) != static_cast<uint16_t>(bus.Identifier) || !owner_.SensorReportsOn())
        return;
    // Contacts 1 to 999 count from the bus's first byte: with FirstByte 2, contact 5 is sensor 16
    // + 4 = 20. The three higher ranges start at the sensor numbers in Left, Middle and Right, so
    // 1003 becomes Left + 2. A contact outside these ranges is used as the sensor number itself.
    const int contact = frame.Data16(2);
    int sensor = contact;
    if (contact >= 1 && contact <= 999) sensor = bus.FirstByte * 8 + contact - 1;
    else if (contact >= 1001 && contact <= 1496) sensor = bus.Left + contact - 1001;
    else if (contact >= 2001 && contact <= 2496) sensor = bus.Middle + contact - 2001;
    else if (contact >= 3001 && contact <= 3496) sensor = bus.Right + contact - 3001;
    if (sensor >= 0) owner_.PostSensorEvent(sensor, frame.Data(5) != 0);
}

// The answer goes out in a frame of its own: the transmit frame keeps waiting for its
// acknowledgement.
void CS2Interface::ParseReporter(const CanFrame& frame, const FeedbackBusSetup& bus) {
    // Answered before any check, so a reporter gets its reply even when it lies outside the bus or
    // sensor reports are off.
    SendOnce(CanCdbAnswer(frame));
    const int i = frame.Data(1) - bus.StartAddress;
    // A reporter of 8 contacts fills one byte, any other two; the second byte is included in the
    // range check only when it will be written.
    const bool eightBit = frame.Data(4) == 8;
    if (!InsideBus(bus, i, eightBit ? 1 : 2) || !owner_.SensorReportsOn()) return;
    if (eightBit) {
        bus.Bytes[i] = MirrorByte(frame.Data(2));
    } else {
        bus.Bytes[i] = MirrorByte(frame.Data(3));
        bus.Bytes[i + 1] = MirrorByte(frame.Data(2));
    }
    owner_.PostSensorDataChanged();
}

// --- The tacho ---

int CS2Interface::ReadTachoVersion(std::string& text) {
    const int result = Command(CanTachoVersionFrame(), AckWaitMs);
    int error = result;
    if (result == 0) {
        std::lock_guard lock(transmitLock_);
        // A reply whose hash differs from the request's came from another device. Data bytes 1 and
        // 2 hold the version, so 1 and 4 give "V1.4".
        if (transmit_.Hash() == lastTachoFrame_.Hash()) {
            // Built apart and moved in: GCC 12 warns wrongly about assigning a literal here.
            std::string version(1, 'V');
            version += std::to_string(lastTachoFrame_.Data(1));
            version += '.';
            version += std::to_string(lastTachoFrame_.Data(2));
            text = std::move(version);
        } else {
            error = ResultOtherReply;
        }
    }
    if (error != 0) text = "keine Verbindung (Fehler " + std::to_string(error) + ")";
    return error;
}

// Adds up the counts of the next `reports` tacho reports. It sends nothing and compares each
// report with the hash left in transmit_, so the last Command must have been a tacho request such
// as ReadTachoVersion's. On an error `total` holds the sum so far.
int CS2Interface::SumTachoCounts(int32_t& total, int reports) {
    tachoEvent_.Reset();
    total = 0;
    for (int report = 0; report < reports; ++report) {
        if (!tachoEvent_.WaitFor(TachoWaitMs)) return ResultReadTimedOut;
        // Taken only after the wait, since the reader needs this lock to store the report.
        std::lock_guard lock(transmitLock_);
        if (lastTachoFrame_.Hash() != transmit_.Hash()) return ResultOtherReply;
        // The count comes low byte first, unlike the big-endian values elsewhere: 0x10 and 0x02
        // give 16 + 512 = 528.
        total += lastTachoFrame_.Data(2) + 256 * lastTachoFrame_.Data(3);
    }
    return 0;
}

// --- Discovery ---

int FindCanStationAddress(std::string& text, const CanDiscoverySettings& settings) {
    // Set before anything can fail, so the caller always has a text to show. A timeout also
    // returns 0, so this placeholder is the only sign that no station answered.
    text = "-.-.-.-";
    UdpSocket socket;
    UdpSettings udp;
    udp.remote = settings.broadcast;
    udp.local = settings.listen;
    udp.broadcast = true;
    int result = socket.Open(udp);
    const CanFrame ping = CanPingFrame();
    if (result == 0) result = socket.Send(ping.bytes.data(), CanFrameSize);
    if (result != 0) return result;
    uint8_t buffer[UdpBufferSize];
    SocketAddress sender;
    const IoResult read = socket.Receive(buffer, sizeof buffer, settings.timeoutMs, sender);
    if (read.status == IoStatus::Failed) return read.error;
    // Only the first datagram is looked at, and its sender is taken as the station if it has the
    // length of one frame; the content is not compared.
    if (read.status == IoStatus::Done && read.count == static_cast<size_t>(CanFrameSize))
        text = sender.host;
    return 0;
}
