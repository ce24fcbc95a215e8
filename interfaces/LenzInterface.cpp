/*
 * Drives a Lenz XpressNet interface over a serial port or TCP, with one thread reading while other
 * threads send. SendFrame writes a command; Execute feeds the incoming bytes to a parser, and
 * Dispatch stores an answer in an atomic and sets the event on which the sender waits. Power and
 * turnout reports are posted to owner_, and feedback inputs are merged into the byte array given
 * to Init. Open must come before Init, because the serial reader ends at once when its port is not
 * open.
 */
#include "interfaces/LenzInterface.h"

#include <cstdio>

#include "interfaces/StationTypes.h"
#include "model/Log.h"
#include "model/MessageBoxes.h"
#include "model/MessageTable.h"
#include "platform/SocketAddress.h"

namespace {

constexpr int MessageModuleSilent = 125;
constexpr int ResultBadPrefix = 5;
// A reader's wait between two bytes is only ended by data or the stop.
constexpr int ReadWaitMs = 1000;

std::string EventName(const char* role, int slot) {
    char name[48];
    std::snprintf(name, sizeof name, "Lz%d%s", slot, role);
    return name;
}

// Turns a transfer result into a return code. A failure without an error number becomes EIO, so
// that it cannot pass for success.
int ErrorOf(const IoResult& result) {
    switch (result.status) {
        case IoStatus::Done: return 0;
        case IoStatus::TimedOut: return ResultReadTimedOut;
        case IoStatus::Cancelled: return ECANCELED;
        case IoStatus::Closed: return ECONNRESET;
        case IoStatus::Failed: return result.error != 0 ? result.error : EIO;
    }
    return EIO;
}

std::string HexBytes(const std::vector<uint8_t>& bytes) {
    std::string text;
    char digits[6];
    for (const uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, " 0x%02X", b);
        text += digits;
    }
    return text;
}

// "host" or "host:port".
SocketAddress StationAddress(const std::string& host) {
    SocketAddress address{host, TLenzInterface::DefaultTcpPort};
    // The last colon splits the text: "station:6000" gives host "station" and port 6000, while
    // "station" alone keeps port 5550. A port text without a leading number becomes 0.
    if (const size_t colon = host.rfind(':'); colon != std::string::npos) {
        address.host = host.substr(0, colon);
        address.port = static_cast<uint16_t>(std::atoi(host.c_str() + colon + 1));
    }
    return address;
}

}  // namespace

TLenzInterface::TLenzInterface(StationReports& owner, int subtype, int slot, Clock& clock)
    : owner_(owner),
      subtype_(subtype),
      slot_(slot),
      clock_(clock),
      ackEvent_(EventName("AckEvent", slot), clock),
      feedbackEvent_(EventName("MelderReceivedEvent", slot), clock),
      versionEvent_(EventName("VersionReceivedEvent", slot), clock) {}

TLenzInterface::~TLenzInterface() {
    Close();
}

int TLenzInterface::Open(const std::string& portText, const std::string& host, int baud) {
    if (subtype_ == 3) {
        const int result = tcp_.Connect(StationAddress(host), ConnectTimeoutMs);
        connected_ = result == 0;
        if (result == 0) Resume();
        return result;
    }
    if (subtype_ != 1 && subtype_ != 2) return ResultBadSubtype;
    // A serial slot without a port name counts as opened. No port is touched, and Execute returns
    // at once when Init starts it.
    if (portText.empty()) return 0;
    SerialSettings settings;
    settings.baud = subtype_ == 2 ? UsbBaud : baud;
    settings.rtsCtsFlowControl = true;
    int result = serial_.Open(portText, settings);
    if (result == 0) result = serial_.Purge();
    if (result != 0) serial_.Close();
    return result;
}

int TLenzInterface::Init(std::atomic<uint8_t>* bytes, int startAddress, int byteCount) {
    // Start and count are stored before the pointer, and ApplyInformation loads the pointer first.
    // A reader that sees the new array therefore also sees its range. The LAN reader already runs
    // at this point.
    feedbackStart_ = startAddress;
    feedbackCount_ = bytes != nullptr ? byteCount : 0;
    feedbackBytes_ = bytes;
    Resume();
    return 0;
}

// The reader is joined before the transport is closed, because Execute may still be inside a read
// on it.
void TLenzInterface::Close() {
    Terminate();
    WaitFor();
    serial_.Close();
    tcp_.Close();
    connected_ = false;
}

// Ends a read in progress, so that the join need not wait out ReadWaitMs. Execute takes Cancelled
// as a normal end and logs nothing for it.
void TLenzInterface::OnTerminate() {
    serial_.Cancel();
    tcp_.Cancel();
}

// --- Sending ---

int TLenzInterface::SendFrame(const std::vector<uint8_t>& frame) {
    std::vector<uint8_t> bytes;
    if (Prefixed()) bytes = {xpressnet::PrefixMark, xpressnet::PrefixAnswer};
    bytes.insert(bytes.end(), frame.begin(), frame.begin() + std::min<size_t>(frame.size(), 16));
    int result = 0;
    {
        std::lock_guard lock(sendLock_);
        const int timeout = static_cast<int>(bytes.size()) * 10 + 100;
        // A closed TCP connection is an error, whereas a serial port that is not open leaves the
        // result at 0 with nothing written; a caller that awaits an answer then gets the timeout.
        if (subtype_ == 3 && !tcp_.IsOpen()) {
            result = ENOTCONN;
        } else if (subtype_ == 3 || serial_.IsOpen()) {
            const IoResult written = subtype_ == 3
                                         ? tcp_.Write(bytes.data(), bytes.size(), timeout)
                                         : serial_.Write(bytes.data(), bytes.size(), timeout);
            result = ErrorOf(written);
            if (result == 0 && written.count != bytes.size()) result = EIO;
        }
    }
    uint8_t shown[5] = {};
    std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), 5), shown);
    Logger.LogPrint(LOG_COM, "I%d: Lenz send 0x%2X 0x%2X 0x%2X 0x%2X 0x%2X -> %d", slot_,
                    shown[0], shown[1], shown[2], shown[3], shown[4], result);
    return result;
}

// The caller must reset ackEvent_ before it sends. Dispatch stores ackCode_ before setting the
// event, so the code is in place when the wait ends.
int TLenzInterface::AwaitAck() {
    if (!ackEvent_.WaitFor(AnswerWaitMs)) return ResultReadTimedOut;
    const int code = ackCode_.load();
    return code == xpressnet::AckOk ? 0 : code;
}

int TLenzInterface::SendAndAwaitAck(const std::vector<uint8_t>& frame) {
    // Reset after the send could wipe out an answer the reader has already signalled; reset here,
    // it discards a leftover from an earlier command.
    ackEvent_.Reset();
    if (const int sent = SendFrame(frame); sent != 0) return sent;
    return AwaitAck();
}

int TLenzInterface::SendStop() { return SendAndAwaitAck(xpressnet::PowerOff()); }
int TLenzInterface::SendGo() { return SendAndAwaitAck(xpressnet::PowerOn()); }

int TLenzInterface::KeepAlive() {
    if (subtype_ != 3) return 0;
    return SendFrame(xpressnet::KeepAlive());
}

// FunctionBits holds F0 in bit 0 and F1 upwards from bit 1: 0x0B becomes f0 = true and
// higherFunctions = 0x05, which is F1 and F3.
int TLenzInterface::SendLoco(const LocoCommand& command) {
    return SendLocoCommand(command.Address, command.DecoderType, command.SpeedStep,
                           command.Direction != 0, (command.FunctionBits & 1) != 0,
                           command.FunctionBits >> 1, command.SpeedSteps, command.ChangedMask);
}

int TLenzInterface::SendLocoCommand(int address, int decoderType, int speedStep, bool direction,
                                    bool f0, int32_t higherFunctions, int speedSteps,
                                    uint32_t changedMask) {
    constexpr uint32_t SpeedOrDirection = 0x40000000u;
    constexpr uint32_t GroupMasks[3] = {0x1Fu, 0x1E0u, 0x1E00u};
    int result = 0;
    // The comparison is true when bit 30 or bit 31 is set, whatever the function bits below them
    // hold. Speed and direction share one message.
    if (changedMask >= SpeedOrDirection)
        result = SendAndAwaitAck(
            xpressnet::Speed(address, speedSteps, decoderType, speedStep, direction));
    // Sends the changed groups and stops at the first failure. A mask of 0x21 means F0 and F5, so
    // groups 1 and 2 go out and group 3 does not.
    for (int group = 1; group <= 3 && result == 0; ++group) {
        if ((changedMask & GroupMasks[group - 1]) != 0)
            result = SendAndAwaitAck(xpressnet::FunctionGroup(group, address, f0, higherFunctions));
    }
    return result;
}

// The address is ignored: the message stops all locos.
int TLenzInterface::StopLoco(int /*address*/) {
    return SendAndAwaitAck(xpressnet::StopAllLocos());
}

// An output still on from the previous command is switched off first; if that fails, the new
// command is sent all the same. The new output then stays on until the next switch-off.
int TLenzInterface::SendTurnoutCommand(int address, int output) {
    SendTurnoutOff();
    ackEvent_.Reset();
    const int sent = SendFrame(xpressnet::Accessory(address, output, true));
    // Remembered even when the send fails, so that the switch-off still goes out.
    lastAccessory_ = address - 1;
    lastOutput_ = output;
    return sent != 0 ? sent : AwaitAck();
}

int TLenzInterface::SendTurnoutOff() {
    if (lastAccessory_ < 0) return 0;
    const int result =
        SendAndAwaitAck(xpressnet::Accessory(lastAccessory_ + 1, lastOutput_, false));
    // Forgotten even when the send or its answer failed, so a switch-off is tried once and a
    // repeated call returns 0.
    lastAccessory_ = -1;
    lastOutput_ = -1;
    return result;
}

int TLenzInterface::ReadFeedbackByte(int index) {
    // Modules count from 0 on the wire and from 1 in the bus setup. With start 65, index 2 asks
    // for module 66, which ApplyInformation maps back as 66 + 1 - 65 = 2.
    const int module = (index + feedbackStart_.load() - 1) & 0xFF;
    int result = 0;
    for (const bool upper : {false, true}) {
        feedbackEvent_.Reset();
        result = SendFrame(xpressnet::FeedbackRequest(module, upper));
        if (result == 0 && !feedbackEvent_.WaitFor(AnswerWaitMs)) result = ResultReadTimedOut;
        if (result != 0) break;
    }
    return result;
}

int TLenzInterface::ReadSensors() {
    if (feedbackBytes_.load() == nullptr) return 0;
    int result = 0;
    // The first failure ends the round and is shown with the module's number; the modules after it
    // are not asked.
    for (int index = 0; index < feedbackCount_.load() && result == 0; ++index) {
        result = ReadFeedbackByte(index);
        if (result != 0)
            ShowErrorFmt(GetMessageText(MessageModuleSilent).c_str(), index + feedbackStart_.load(),
                         slot_, StationTypes.NameOf(FAMILY_XPRESSNET, subtype_), result);
    }
    return result;
}

int TLenzInterface::GetVersion(std::string& text) {
    text.clear();
    if (subtype_ == 1) {
        text = "Lenz RS232";
        return 0;
    }
    if (subtype_ == 3) {
        text = "Lenz LAN";
        return 0;
    }
    versionEvent_.Reset();
    int result = SendFrame(xpressnet::InterfaceVersionRequest());
    if (result == 0 && versionEvent_.WaitFor(AnswerWaitMs))
        text = "Intf: " + xpressnet::VersionText(version_.load());
    // Both answers arrive through the same event and version_, so the first signal must be cleared
    // before the second request. A missing first answer is tolerated; a missing second one returns
    // the timeout.
    versionEvent_.Reset();
    if (result == 0) result = SendFrame(xpressnet::SecondVersionRequest());
    if (result != 0) return result;
    if (!versionEvent_.WaitFor(AnswerWaitMs)) return ResultReadTimedOut;
    text += ", Xpressnet: " + xpressnet::VersionText(version_.load());
    return 0;
}

// --- The reader ---

void TLenzInterface::Execute() {
    if (subtype_ != 3 && !serial_.IsOpen()) return;
    // Lives outside the loop because a frame may be split over two reads.
    xpressnet::Parser parser(Prefixed());
    uint8_t buffer[64];
    while (!Terminated()) {
        const IoResult read = subtype_ == 3 ? tcp_.Read(buffer, sizeof buffer, ReadWaitMs)
                                            : serial_.Read(buffer, sizeof buffer, ReadWaitMs);
        if (read.status == IoStatus::TimedOut) continue;
        if (read.status != IoStatus::Done) {
            if (read.status != IoStatus::Cancelled)
                Logger.LogPrint(LOG_COM, "I%d: Lenz lezen beeindigd -> %d", slot_, ErrorOf(read));
            break;
        }
        xpressnet::FeedResult result;
        parser.Feed(buffer, read.count, result);
        LogFaults(result);
        for (const xpressnet::Frame& frame : result.frames) {
            LogReceived(frame);
            Dispatch(frame);
        }
    }
    connected_ = false;
}

void TLenzInterface::LogFaults(const xpressnet::FeedResult& result) {
    for (const uint8_t header : result.unknownHeaders)
        Logger.LogPrint(LOG_COM, "I%d: Lenz onbekend bericht %d", slot_, header);
    for (const auto& frame : result.badFrames)
        Logger.LogPrint(LOG_COM, "I%d: Lenz pruefbyte falsch:%s", slot_, HexBytes(frame).c_str());
    for (const auto& prefix : result.badPrefixes)
        Logger.LogPrint(LOG_COM, "I%d: Lenz rcv (%d)%s  -> %d", slot_, 2, HexBytes(prefix).c_str(),
                        ResultBadPrefix);
}

// A parsed frame holds no check byte, so it is worked out again to log the message as it was on
// the line: header 0x01 with data 0x04 shows as 0x01 0x04 0x05.
void TLenzInterface::LogReceived(const xpressnet::Frame& frame) {
    std::vector<uint8_t> bytes{frame.header};
    bytes.insert(bytes.end(), frame.data.begin(), frame.data.end());
    bytes.push_back(xpressnet::CheckByte(bytes.data(), bytes.size()));
    const int count = static_cast<int>(bytes.size());
    if (count == 1) {
        Logger.LogPrint(LOG_COM, "I%d: Lenz rcv (%d) 0x%02X -> %d", slot_, count, bytes[0], 0);
    } else if (count == 2) {
        Logger.LogPrint(LOG_COM, "I%d: Lenz rcv (%d) 0x%02X 0x%02X -> %d", slot_, count, bytes[0],
                        bytes[1], 0);
    } else {
        Logger.LogPrint(LOG_COM, "I%d: Lenz rcv (%d)%s  -> %d", slot_, count,
                        HexBytes(bytes).c_str(), 0);
    }
}

// Runs on the reader's thread. An answer's value is stored before its event is set, since the
// waiting sender reads it on waking.
void TLenzInterface::Dispatch(const xpressnet::Frame& frame) {
    const auto first = frame.data.empty() ? uint8_t{0} : frame.data[0];
    switch (frame.header) {
        case 0x01:
            ackCode_ = first;
            ackEvent_.Set();
            break;
        case 0x02:
            version_ = first;
            versionEvent_.Set();
            break;
        case 0x61:
            // 0 STOP, 1 GO, 2 emergency stop; the other power states say nothing here.
            if (first <= 2) owner_.PostStatusEvent(first);
            break;
        case 0x81: owner_.PostStatusEvent(2); break;
        case 0xF2:
            // This header carries two kinds of answer: a first byte of 2 with another byte behind
            // it is a version, anything else an acknowledgement code.
            if (first == 2 && frame.data.size() > 1) {
                version_ = frame.data[1];
                versionEvent_.Set();
            } else {
                ackCode_ = first;
                ackEvent_.Set();
            }
            break;
        default:
            if ((frame.header & 0xF0) == 0x40) ApplyInformation(frame);
            break;
    }
}

void TLenzInterface::ApplyInformation(const xpressnet::Frame& frame) {
    std::atomic<uint8_t>* bytes = feedbackBytes_.load();
    const int count = feedbackCount_.load();
    const int start = feedbackStart_.load();
    bool written = false;
    bool answered = false;
    for (const xpressnet::Information& pair : xpressnet::DecodeInformation(frame)) {
        if (pair.kind == xpressnet::Information::AccessoryDecoder) {
            for (const xpressnet::TurnoutState& turnout : xpressnet::TurnoutStates(pair))
                owner_.PostTurnoutEvent(static_cast<int16_t>(turnout.address), -1,
                                        static_cast<int16_t>(turnout.state), 1);
            answered = true;
        } else if (pair.kind == xpressnet::Information::FeedbackModule && bytes != nullptr &&
                   owner_.SensorReportsOn()) {
            const int index = pair.address + 1 - start;
            // A module outside the bus must not reach the array, and it does not count as an
            // answer.
            if (index < 0 || index >= count) {
                Logger.LogPrint(LOG_COM, "I%d: Lenz Rueckmelder %d ausserhalb des Busses", slot_,
                                pair.address + 1);
                continue;
            }
            // A pair reports four of the module's eight inputs, so the other half of the byte has
            // to be kept.
            bytes[index].store(
                xpressnet::MergeNibble(bytes[index].load(), pair.upperNibble, pair.inputs));
            written = true;
            answered = true;
        }
    }
    // A broadcast was not asked for, so it updates the data without ending the wait in
    // ReadFeedbackByte.
    if (answered && !frame.broadcast) feedbackEvent_.Set();
    if (written) owner_.PostSensorDataChanged();
}
