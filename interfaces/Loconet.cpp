/*
 * Drives a LocoNet station over a serial port: commands go out as messages, and a reader thread
 * takes in all bus traffic, including the echoes of those commands. Execute passes bytes through
 * the framer to ProcessMessage, which posts changes to owner_ and sets the events that SendAndWait
 * and SendTurnoutCommand wait on. A loco is addressed by its slot, which GetSlot finds in a table
 * that the reader fills. That table, the bus setup, the last status reply and the last commands
 * are shared by both sides under lock_. The reader must run before a command that awaits a reply.
 */
#include "interfaces/Loconet.h"

#include <cstdio>
#include <string>

#include "interfaces/Interface.h"
#include "model/Log.h"
#include "operation/Lok.h"

using namespace loconet;

namespace {

constexpr int ReadWaitMs = 1000;  // a read ends earlier at every byte and at Close()
constexpr int WriteTimeoutMs = 100;
constexpr int QueryDelayMs = 200;
constexpr int InitSettleMs = 100;
constexpr int FeedbackByteLimit = 260;
constexpr int LocoNetBusType = 3;
// Slot entries past these are the station's special slots, never a loco's.
constexpr int LocoSlotLimit = 120;
// Both bits must be set for a slot in use: status 0x33 masked with 0x30 gives 0x30 and passes,
// while 0x23 gives 0x20 and does not.
constexpr uint8_t SlotInUse = 0x30;
constexpr uint32_t SpeedChanged = 0x40000000u;
constexpr uint32_t DirectionChanged = 0x80000000u;
constexpr uint32_t FunctionsChanged = 0x0FFFFFFFu;
// The long acknowledgements that answer a switch request rather than a slot request.
constexpr uint8_t AckOfSwitchWithAck = 0x1E;
// A long acknowledgement names the opcode it answers without its top bit, so 0xB0 comes back as
// 0x30.
constexpr uint8_t AckOfSwitchRequest = OPC_SW_REQ & 0x7F;
// A slot data message: opcode, length, slot, status, address low, ..., address high at 9.
constexpr size_t SlotDataMinLength = 10;

std::string EventName(const char* format, int slot) {
    char name[40];
    std::snprintf(name, sizeof name, format, slot);
    return name;
}

int ResultOf(const IoResult& io) {
    switch (io.status) {
        case IoStatus::Done: return 0;
        case IoStatus::TimedOut: return ETIMEDOUT;
        case IoStatus::Cancelled: return ECANCELED;
        case IoStatus::Closed: return EPIPE;
        case IoStatus::Failed: return io.error;
    }
    return EIO;
}

// A pseudo-terminal or an adapter without modem lines cannot lower them, which is no fault.
bool LineFailed(int result) {
    return result != 0 && result != ENOTTY && result != EINVAL;
}

}  // namespace

TLoconet::TLoconet(StationReports& owner, Clock& clock)
    : owner_(owner),
      clock_(clock),
      statusReceived_(EventName("Ln%dStatusRcvEvent", owner.Slot()), clock),
      locoSeen_(EventName("Ln%dLokEvent", owner.Slot()), clock),
      switchSeen_(EventName("Ln%dWisselEvent", owner.Slot()), clock),
      sensorEvent_(OpenNamedEvent(EventName("Ln%dMelderEvent", owner.Slot()))),
      peerEvent_(OpenNamedEvent(EventName("Ln%dPeerEvent", owner.Slot()))) {}

TLoconet::~TLoconet() {
    Close();
}

int TLoconet::Open(const StationConnection& connection) {
    SerialSettings settings;
    settings.baud = connection.BaudRate;
    // 1.5 stop bits exist only for 5 data bits; two is the nearest.
    settings.stopBits = connection.StopBitsIndex == 0 ? 1 : 2;
    int result = port_.Open(connection.PortText, settings);
    // Lowers DTR first and RTS second, with the same check for both. The first real failure ends
    // the loop, skips the purge and closes the port.
    for (const bool dtr : {true, false}) {
        if (result != 0) break;
        const int line = dtr ? port_.SetDtr(false) : port_.SetRts(false);
        if (LineFailed(line)) result = line;
    }
    if (result == 0) result = port_.Purge();
    if (result != 0) port_.Close();
    lastError_ = result;
    Logger.LogPrint(LOG_COM, "Loconet poort geopend, error=%d, Buffer=%ld", result,
                    static_cast<long>(connection.BaudRate));
    return result;
}

int TLoconet::Init(const FeedbackBusSetup& bus) {
    {
        std::lock_guard guard(lock_);
        bus_ = bus;
        slots_ = {};
        lastLocoAddress_ = NoAddress;
        lastLocoSpeed_ = NoAddress;
    }
    // The tables are reset before the reader starts, so it cannot fill a slot that is then wiped.
    // It has to run before RequestFeedback, which waits for an echo that the reader signals.
    Resume();
    const int result = bus.QueryBeforeGo ? RequestFeedback() : 0;
    clock_.SleepFor(InitSettleMs);
    return result;
}

void TLoconet::Close() {
    // The exchange lets one caller through, so the destructor does nothing more after an explicit
    // Close.
    if (closed_.exchange(true)) return;
    Logger.LogPrint(LOG_COM, "Loconet Close()");
    Terminate();
    Logger.LogPrint(LOG_COM, "Loconet stop thread commando gegeven");
    // The reader uses port_, so it must have ended before the port is closed.
    WaitFor();
    if (port_.IsOpen()) {
        port_.Close();
        Logger.LogPrint(LOG_COM, "Loconet poort gesloten");
    }
}

// --- Sending ---

int TLoconet::SendBytes(const std::vector<uint8_t>& message) {
    const int result = port_.IsOpen()
                           ? ResultOf(port_.Write(message.data(), message.size(), WriteTimeoutMs))
                           : EBADF;
    Logger.LogPrint(LOG_COM, "Loconet Sendbytes:%s", HexBytes(message.data(), message.size()).c_str());
    return result;
}

// The event is reset before the send, because the reply can arrive before the wait begins. A
// timeout means the message went out but nothing matching came back.
int TLoconet::SendAndWait(const std::vector<uint8_t>& message, ReplyEvent& event) {
    event.Reset();
    const int result = SendBytes(message);
    if (result != 0) return result;
    return event.WaitFor(ReplyTimeoutMs) ? 0 : ResultReadTimedOut;
}

int TLoconet::SendStop() { return SendBytes(Message({OPC_GPOFF})); }

int TLoconet::SendGo() { return SendBytes(Message({OPC_GPON})); }

// The address is ignored: OPC_IDLE is a stop for all locos.
int TLoconet::StopLoco(int /*address*/) { return SendBytes(Message({OPC_IDLE})); }

int TLoconet::NoSlot(int address) {
    Logger.LogPrint(LOG_COM, "Loconet kein Slot für Adresse %d", address);
    return ResultNoSlot;
}

// Finds the slot of a loco, first in the table and otherwise by asking the station. A slot that is
// not yet in use is claimed with a null move, the slot moved onto itself. The caller may use
// `slot` only when the result is 0, because a timeout of the null move leaves it filled in.
int TLoconet::GetSlot(int address, int& slot) {
    slot = 0;
    {
        std::lock_guard guard(lock_);
        for (int entry = 1; entry < LocoSlotLimit; ++entry) {
            if (slots_[static_cast<size_t>(entry)].address != address) continue;
            slots_[static_cast<size_t>(entry)].lastUse = clock_.Now();
            slot = entry;
            return 0;
        }
    }
    int result = SendAndWait(SlotRequest(address), statusReceived_);
    if (result != 0) return result;
    std::vector<uint8_t> reply;
    {
        std::lock_guard guard(lock_);
        reply = lastStatusReply_;
    }
    // A long acknowledgement arrives through the same event and means here that no slot was given.
    // ProcessSlotData has already checked that the slot number of a data reply fits the table.
    if (reply.size() < SlotDataMinLength || reply[0] != OPC_SL_RD_DATA) return NoSlot(address);
    slot = reply[2];
    if (slot == 0) return NoSlot(address);
    if ((reply[3] & SlotInUse) == SlotInUse) return 0;
    result = SendAndWait(NullMove(slot), statusReceived_);
    if (result != 0) return result;
    {
        std::lock_guard guard(lock_);
        // Slot data as the reply means the move succeeded; a long acknowledgement means it was
        // refused. ProcessSlotData had already entered the address, so the entry is cleared, or
        // the next GetSlot would take the refused slot from the table.
        if (lastStatusReply_.empty() || lastStatusReply_[0] != OPC_LONG_ACK) return 0;
        slots_[static_cast<size_t>(slot)] = {};
    }
    slot = 0;
    return NoSlot(address);
}

int TLoconet::SendLocoCommand(int address, int decoderType, int step, bool forward, bool f0,
                              int f1up, int speedSteps, uint32_t changedMask) {
    (void)speedSteps;  // the decoder type already names the steps
    const int speed = LoconetSpeedOfStep(step, decoderType);
    int slot = 0;
    int result = GetSlot(address, slot);
    if (result != 0) return result;
    // The last loco command is known before its echo can come back.
    if (changedMask & SpeedChanged) {
        {
            std::lock_guard guard(lock_);
            lastLocoAddress_ = address;
            lastLocoSpeed_ = speed;
        }
        result = SendAndWait(SpeedMessage(slot, speed), locoSeen_);
    }
    if (result == 0 && (changedMask & (DirectionChanged | FunctionsChanged))) {
        {
            std::lock_guard guard(lock_);
            lastLocoAddress_ = address;
        }
        // One message carries direction and F0 to F4, the next F5 to F8, so a function change
        // sends both. With f1up = 0x12 (F2 and F5) this one gets 0x2 and the sound message 0x1.
        result = SendAndWait(DirfMessage(slot, forward, f0, f1up & 0x0F), locoSeen_);
    }
    if (result == 0 && (changedMask & FunctionsChanged))
        result = SendAndWait(SoundMessage(slot, (f1up >> 4) & 0x0F), locoSeen_);
    return result;
}

int TLoconet::SendLoco(const LocoCommand& command) {
    return SendLocoCommand(command.Address, command.DecoderType, command.SpeedStep,
                           command.Direction != 0, (command.FunctionBits & 1) != 0,
                           command.FunctionBits >> 1, command.SpeedSteps, command.ChangedMask);
}

int TLoconet::SendTurnoutCommand(int address, int outputFlag) {
    // The previous output must be off before another goes on; if that fails, the new command is
    // not sent.
    const int off = SendTurnoutOff();
    if (off != 0) return off;
    {
        // Stored before sending, because the reader compares the echo with these fields to
        // recognise this driver's own command.
        std::lock_guard guard(lock_);
        lastSwitchAddress_ = address - 1;
        lastSwitchFlag_ = outputFlag;
    }
    switchSeen_.Reset();
    const int result = SendBytes(SwitchMessage(address, outputFlag, true));
    if (result != 0) return result;
    // Set once the send has succeeded, even if the echo then fails to come, so that the output is
    // still switched off later.
    switchOnAddress_ = address - 1;
    switchOnFlag_ = outputFlag;
    return switchSeen_.WaitFor(ReplyTimeoutMs) ? 0 : ResultReadTimedOut;
}

int TLoconet::SendAccessory(const AccessoryCommand& command) {
    return SendTurnoutCommand(command.Address, command.FirstOutput);
}

int TLoconet::SendTurnoutOff() {
    if (switchOnAddress_ == NoAddress) return 0;
    const auto message = SwitchMessage(switchOnAddress_ + 1, switchOnFlag_, false);
    // Cleared before the send, so a failed switch-off is not repeated and holds back one turnout
    // command at most.
    switchOnAddress_ = NoAddress;
    switchOnFlag_ = NoAddress;
    return SendAndWait(message, switchSeen_);
}

// Switches the accessory at address bus_.Left with flag 0, and does nothing for another bus type
// or an address of 0 or less. The output stays on until the next turnout command or switch-off.
int TLoconet::RequestFeedback() {
    int queryAddress = 0;
    int busType = 0;
    {
        std::lock_guard guard(lock_);
        queryAddress = bus_.Left;
        busType = bus_.BusType;
    }
    if (busType != LocoNetBusType || queryAddress <= 0) return 0;
    clock_.SleepFor(QueryDelayMs);
    return SendTurnoutCommand(queryAddress, 0);
}

// --- The reader ---

void TLoconet::Execute() {
    if (!port_.IsOpen()) return;
    uint8_t buffer[64];
    while (PauseIfSuspended()) {
        const IoResult io = port_.Read(buffer, sizeof buffer, ReadWaitMs);
        if (io.status == IoStatus::TimedOut) continue;
        if (io.status != IoStatus::Done) {
            // Cancelled is the normal end at Close, so it is not kept as an error.
            if (io.status != IoStatus::Cancelled) lastError_ = ResultOf(io);
            break;
        }
        ProcessBytes(buffer, io.count);
    }
    Logger.LogPrint(LOG_COM, "Loconet thread beeindigd");
}

void TLoconet::ProcessBytes(const uint8_t* bytes, size_t count) {
    const FeedResult fed = framer_.Feed(bytes, count);
    for (const DroppedBytes& dropped : fed.dropped)
        Logger.LogPrint(LOG_COM, "Loconet %s:%s", dropped.reason,
                        HexBytes(dropped.bytes.data(), dropped.bytes.size()).c_str());
    for (const std::vector<uint8_t>& message : fed.messages)
        ProcessMessage(message);
}

void TLoconet::LogReceived(const std::vector<uint8_t>& m) const {
    switch (m.size()) {
        case 2: Logger.LogPrint(LOG_COM, "Loconet ontvangen bericht (2) 0x%02X 0x%02X", m[0], m[1]); break;
        case 4:
            Logger.LogPrint(LOG_COM, "Loconet ontvangen bericht (4) 0x%02X 0x%02X 0x%02X 0x%02X",
                            m[0], m[1], m[2], m[3]);
            break;
        case 6:
            Logger.LogPrint(LOG_COM,
                            "Loconet ontvangen bericht (6) 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X",
                            m[0], m[1], m[2], m[3], m[4], m[5]);
            break;
        default:
            Logger.LogPrint(LOG_COM, "Loconet ontvangen bericht (multi) 0x%02X lengte=%d", m[0],
                            static_cast<int>(m.size()));
    }
}

// The first switch logs the known opcodes and drops the rest, the second acts on them. A new
// opcode therefore has to be added to both. The fixed indexes below rely on the framer delivering
// whole messages.
void TLoconet::ProcessMessage(const std::vector<uint8_t>& message) {
    const uint8_t opcode = message.front();
    switch (opcode) {
        case OPC_BUSY:
        case OPC_GPOFF:
        case OPC_GPON:
        case OPC_IDLE:
        case 0xA0: case 0xA1: case 0xA2: case 0xB0: case 0xB1: case 0xB2: case 0xB4:
        case 0xB5: case 0xB6: case 0xB8: case 0xB9: case 0xBA: case 0xBB: case 0xBC:
        case 0xBD: case 0xBF: case 0xD0: case 0xE5: case 0xE7: case 0xED: case 0xEF:
            LogReceived(message);
            break;
        default:
            Logger.LogPrint(LOG_COM, "Loconet ontvangen bericht (1) 0x%02X", opcode);
            return;
    }
    switch (opcode) {
        case OPC_GPOFF: owner_.PostStatusEvent(0); break;
        case OPC_GPON: owner_.PostStatusEvent(1); break;
        case OPC_IDLE: owner_.PostStatusEvent(2); break;
        case OPC_LOCO_SPD:
        case OPC_LOCO_DIRF:
        case OPC_LOCO_SND: ProcessLoco(opcode, message[1], message[2]); break;
        case OPC_SW_REQ: ProcessSwitch(message[1], message[2]); break;
        case OPC_INPUT_REP: ProcessInput(message[1], message[2]); break;
        case OPC_LONG_ACK: ProcessLongAck(message); break;
        case OPC_SLOT_STAT1: {
            std::lock_guard guard(lock_);
            if (message[1] < SlotCount) slots_[message[1]].status = message[2];
            break;
        }
        case OPC_SL_RD_DATA: ProcessSlotData(message); break;
        default: break;
    }
}

// Returns 0 while no loco store is set. The store is asked with the negated address.
int TLoconet::SpeedStepsOf(int address) const {
    const TLoks* locos = StoresOfStations.locos.load();
    return locos != nullptr ? locos->MaxSpeedStep(-address) : 0;
}

void TLoconet::ProcessLoco(uint8_t opcode, uint8_t slot, uint8_t value) {
    int address = 0;
    int lastAddress = NoAddress;
    int lastSpeed = NoAddress;
    if (slot >= SlotCount) return;
    {
        std::lock_guard guard(lock_);
        address = slots_[slot].address;
        lastAddress = lastLocoAddress_;
        lastSpeed = lastLocoSpeed_;
    }
    const auto address16 = static_cast<int16_t>(address);
    if (opcode == OPC_LOCO_SPD) {
        // The echo of this driver's own speed command is not posted. A different speed for the
        // same loco, set from another throttle, still is.
        if (address != lastAddress || value != lastSpeed) {
            const int step = StepOfLoconetSpeed(value, SpeedStepsOf(address));
            owner_.PostLocoEvent(address16, -1, static_cast<int16_t>(step), 0, 0,
                                 static_cast<int32_t>(SpeedChanged), -1);
        }
    } else if (opcode == OPC_LOCO_DIRF) {
        // F0 sits in bit 4 and F1 to F4 in bits 0 to 3, while the event wants F0 lowest: 0x15
        // becomes 0x0A | 1 = 0x0B, which is F0, F1 and F3. A clear bit 5 is direction 1.
        const int functions = ((value & 0x0F) << 1) | ((value >> 4) & 1);
        owner_.PostLocoEvent(address16, -1, 0, functions, (value & 0x20) == 0 ? 1 : 0,
                             static_cast<int32_t>(DirectionChanged | 0x1F), -1);
    } else {
        // Multiplying by 32 moves F5 to F8 to bits 5 to 8, matching the mask 0x1E0: 0x03 becomes
        // 0x60.
        owner_.PostLocoEvent(address16, -1, 0, (value & 0x0F) * 32, 0, 0x1E0, -1);
    }
    if (address == lastAddress) locoSeen_.Set();
}

void TLoconet::ProcessSwitch(uint8_t sw1, uint8_t sw2) {
    const SwitchReport report = DecodeSwitch(sw1, sw2);
    bool own = false;
    {
        std::lock_guard guard(lock_);
        own = report.address == lastSwitchAddress_ && report.outputFlag == lastSwitchFlag_;
    }
    // Switching off is not reported, nor is the echo of the last own command. Report addresses
    // count from 0, hence the + 1.
    if (report.on && !own)
        owner_.PostTurnoutEvent(static_cast<int16_t>(report.address + 1), -1,
                                static_cast<int16_t>(report.state), 1);
    switchSeen_.Set();
}

void TLoconet::ProcessInput(uint8_t in1, uint8_t in2) {
    const InputReport report = DecodeInput(in1, in2);
    std::atomic<uint8_t>* bytes = nullptr;
    int byteIndex = 0;
    {
        std::lock_guard guard(lock_);
        bytes = bus_.Bytes;
        // The byte index is relative to the start of the bus: with StartAddress 1, input 19 lies
        // in byte 2 - 1 = 1, bit 3, and is posted as sensor 1 * 8 + 3 = 11.
        byteIndex = report.input / 8 - bus_.StartAddress;
    }
    if (byteIndex >= 0 && byteIndex < FeedbackByteLimit && bytes != nullptr &&
        owner_.SensorReportsOn()) {
        owner_.PostSensorEvent(byteIndex * 8 + report.input % 8, report.on);
        return;
    }
    Logger.LogPrint(LOG_COM, "Loconet S88 illegal parameter Byte=%d, Buffer=%ld", byteIndex,
                    static_cast<long>(reinterpret_cast<intptr_t>(bytes)));
}

// Acknowledgements of switch requests release the turnout sender. The others are kept as the
// status reply, where GetSlot reads them as a refusal, and so must not be mixed up with the first
// kind.
void TLoconet::ProcessLongAck(const std::vector<uint8_t>& message) {
    if (message[1] == AckOfSwitchWithAck || message[1] == AckOfSwitchRequest) {
        switchSeen_.Set();
        return;
    }
    {
        std::lock_guard guard(lock_);
        lastStatusReply_ = message;
    }
    statusReceived_.Set();
}

void TLoconet::ProcessSlotData(const std::vector<uint8_t>& message) {
    // Rejected before the slot number is used as an index. The event stays unset, so a sender
    // waiting for this reply runs into its timeout.
    if (message.size() < SlotDataMinLength || message.size() > StatusReplySize ||
        message[2] >= SlotCount) {
        Logger.LogPrint(LOG_COM, "Loconet Slotdaten verworfen:%s",
                        HexBytes(message.data(), message.size()).c_str());
        return;
    }
    {
        std::lock_guard guard(lock_);
        SlotEntry& entry = slots_[message[2]];
        // Address halves hold seven bits each: low 104 and high 7 give 104 + 7 * 128 = 1000.
        entry.address = static_cast<int16_t>(message[4] + message[9] * 128);
        entry.status = message[3];
        lastStatusReply_ = message;
    }
    // Set after the table and the reply are stored, because GetSlot reads the reply as soon as it
    // wakes.
    statusReceived_.Set();
}
