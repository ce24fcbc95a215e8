/*
 * Builds the command bytes of both dialects, paces them on the serial line and turns the answers
 * into result codes, feedback bytes and reports to the owner. A command takes the port lock, goes
 * out through SendBytes, which waits for the station and clears leftover input, and ends with
 * MarkSent, which sets the earliest moment for the next one. P50X binary commands then read their
 * answer, mostly one byte through Exchange. Open has to come first, then Init, which sets the
 * prefix length SendCommand relies on. The lock is recursive because commands call each other, as
 * StopLoco calls SendStop.
 */
#include "interfaces/IntBox1.h"

#include <strings.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "interfaces/P50xProtocol.h"
#include "model/Log.h"

namespace {

// Longest silence allowed inside an answer once its first bytes are in; also the fixed part of the
// write timeout.
constexpr int InterByteTimeoutMs = 100;
// ReadBytes multiplies this by the expected byte count for the first wait, so a 2-byte answer may
// take 2000 ms to start.
constexpr int PerByteTimeoutMs = 1000;
constexpr int CloseWaitMs = 1000;
// Answers the commands act on: 8, 9 and 6 stay in the result as a failure and start a sending
// pause, while 64 is turned into 0.
constexpr uint8_t AnswerLocoBusy = 8;
constexpr uint8_t AnswerAccessoryBufferFull = 9;
constexpr uint8_t AnswerAccessoryPowerOff = 6;
constexpr uint8_t AnswerAccessoryOk = 64;
// An event list that never ends stops here.
constexpr int EventListLimit = 256;

// Done gives 0 whatever the byte count, so callers must compare the count themselves. A failure
// that carries no error number becomes EIO; returning its 0 would look like success.
int ErrorOf(const IoResult& result) {
    switch (result.status) {
        case IoStatus::Done: return 0;
        case IoStatus::TimedOut: return ResultReadTimedOut;
        case IoStatus::Cancelled: return ECANCELED;
        case IoStatus::Closed: return EIO;
        case IoStatus::Failed: return result.error != 0 ? result.error : EIO;
    }
    return EIO;
}

// Bytes 0x0A and 0xFF give "0A FF". The four characters of digits hold a space, two hex digits and
// the terminator.
std::string HexBytes(const uint8_t* bytes, size_t count) {
    std::string text;
    char digits[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(digits, sizeof digits, i == 0 ? "%02X" : " %02X", bytes[i]);
        text += digits;
    }
    return text;
}

// A null array or an index outside it is ignored, so the readers can take a module's bytes off the
// line even when there is no place for them. Atomicity holds per byte, not for the two bytes of a
// module.
void Store(std::atomic<uint8_t>* bytes, int byteCount, int index, uint8_t value) {
    if (bytes != nullptr && index >= 0 && index < byteCount) bytes[index].store(value);
}

}  // namespace

TIntBox1::TIntBox1(StationReports& owner, int subtype, int slot, bool followLocos,
                   bool followTurnouts, Clock& clock, SerialPort::ModemStatusQuery modemStatus)
    : owner_(owner),
      subtype_(subtype),
      slot_(slot),
      followLocos_(followLocos),
      followTurnouts_(followTurnouts),
      clock_(clock),
      port_(std::move(modemStatus)) {}

// Close returns at once when the port is already closed, so an explicit Close before destruction
// does not send the closing command twice.
TIntBox1::~TIntBox1() {
    Close();
}

bool TIntBox1::P50x() const {
    return p50x::IsP50xSubtype(subtype_);
}

int TIntBox1::Open(const StationConnection& connection) {
    return Open(connection.PortText, connection.BaudRate, connection.Cts,
                connection.StopBitsIndex, connection.CommandGapMs);
}

// The pacing values are stored before the port text is looked at, so they are set for "none" too.
// The result is 0 or the error of the step that failed.
int TIntBox1::Open(const std::string& portText, int baud, bool cts, int stopBitsIndex,
                   int commandGapMs) {
    std::lock_guard lock(portLock_);
    cts_ = cts;
    commandGapMs_ = commandGapMs;
    // Time of one byte of 11 bits, rounded up: 9600 baud gives 11000 / 9600 + 1 = 2 ms, 2400 baud
    // gives 5 ms. The lower bound of 1 keeps a baud rate of 0 from dividing by zero.
    byteTimeMs_ = 11000 / std::max(baud, 1) + 1;
    if (strcasecmp(portText.c_str(), "none") == 0) return 0;
    SerialSettings settings;
    settings.baud = baud;
    // Index 0 means one stop bit; index 1 and every other value become two.
    settings.stopBits = stopBitsIndex == 0 ? 1 : 2;
    // termios knows no 1.5 stop bits; 2 keeps the station's timing safe.
    if (stopBitsIndex == 1)
        Logger.LogPrint(LOG_COM, "I%d: 1.5 Stopbits nicht moeglich, 2 gesetzt", slot_);
    settings.rtsCtsFlowControl = cts;
    const int opened = port_.Open(portText, settings);
    if (opened != 0) return opened;
    // A pseudo-terminal or an adapter without modem lines cannot lower DTR; the station
    // works without it.
    if (const int dtr = port_.SetDtr(false); dtr != 0)
        Logger.LogPrint(LOG_COM, "I%d: DTR nicht geschaltet (%d)", slot_, dtr);
    // Bytes from before this session would be read as the answer to the first command. If they
    // cannot be cleared, the port is closed again, so a failed Open leaves no open port behind.
    if (const int purged = port_.Purge(); purged != 0) {
        port_.Close();
        return purged;
    }
    return 0;
}

int TIntBox1::Close() {
    std::lock_guard lock(portLock_);
    if (!port_.IsOpen()) return 0;
    // Subtype 2 was put into its mode by a text command in Init and gets the counterpart here. The
    // result is logged only: a station that no longer answers must not keep the port from closing.
    if (subtype_ == 2) {
        WaitUntilReady();
        static const std::string back = "ZzA0\r";
        const int result = SendBytes(reinterpret_cast<const uint8_t*>(back.data()), back.size());
        Logger.LogPrint(LOG_COM, "I%d: delete Interface IB: IBC_STOP_P50X -> %ld", slot_,
                        static_cast<long>(result));
        // Moves the last send time, so that the wait below counts from this command and not from
        // the one before it.
        MarkSent(0);
    }
    // The station gets the time to take the last command before the port goes.
    clock_.SleepFor(lastSendTime_ + CloseWaitMs - clock_.Now());
    port_.Close();
    return 0;
}

// --- Pacing ---

bool TIntBox1::IsReady() const {
    // A thread asking from outside waits here until a running exchange is over, which can take as
    // long as the station's answer.
    std::lock_guard lock(portLock_);
    // A closed port counts as ready; otherwise commands to a slot set to "none" would run into the
    // ready timeout instead of succeeding.
    if (!port_.IsOpen()) return true;
    const int64_t now = clock_.Now();
    // Without CTS the clock alone decides, by the time MarkSent worked out.
    if (!cts_) return now > nextSendTime_;
    // With CTS the line is not consulted until two byte times after the last send, 4 ms at 9600
    // baud, as it may still show the state from before that command. A last send time in the
    // future gives a negative difference and so also counts as not ready.
    if (now - lastSendTime_ < 2 * byteTimeMs_) return false;
    int lines = 0;
    // An unreadable line counts as not ready, so a lasting error shows up as the timeout of
    // WaitUntilReady.
    if (const int error = port_.ModemLines(lines); error != 0) {
        Logger.LogPrint(LOG_COM, "Fout %d bij CTS controle", error);
        return false;
    }
    return (lines & TIOCM_CTS) != 0;
}

// Polls IsReady about once a millisecond. Readiness is tested before the time limit, so a ready
// station costs no sleep and a limit already reached still allows one last look.
bool TIntBox1::WaitUntilReady() {
    const int64_t start = clock_.Now();
    while (!IsReady()) {
        if (clock_.Now() - start >= ReadyWaitMs) return false;
        clock_.SleepFor(1);
    }
    return true;
}

// Every command calls this after its exchange, failed ones included, so a retry keeps the same
// distance. answerBytes is the size of the feedback just read, 0 for plain commands.
void TIntBox1::MarkSent(int answerBytes) {
    const int64_t now = clock_.Now();
    if (!cts_) {
        // With a gap of 10 ms and a byte time of 2 ms, no answer bytes give now + 10 + 4 = 14 ms,
        // and 4 answer bytes give now + 10 + 6 * 4 = 34 ms.
        nextSendTime_ = now + commandGapMs_ +
                        (answerBytes == 0 ? 2 * byteTimeMs_ : (2 * byteTimeMs_ + 2) * answerBytes);
        lastSendTime_ = now;
    } else {
        // With CTS the answer bytes count as milliseconds: 4 of them at a byte time of 2 ms hold
        // IsReady back for 4 + 4 = 8 ms before it looks at the line.
        lastSendTime_ = now + answerBytes;
    }
}

// Reads an atomic without the port lock, so asking does not wait for a running exchange. P50 has
// no pause, because its loco commands read no answer that could ask for one.
bool TIntBox1::CanSendLoco() const {
    return !P50x() || clock_.Now() > locoPauseUntil_.load();
}

// Works like CanSendLoco with the accessory pause, which SendTurnoutCommand starts and Init
// clears.
bool TIntBox1::CanSendTurnout() const {
    return !P50x() || clock_.Now() > accessoryPauseUntil_.load();
}

// --- Bytes ---

void TIntBox1::DropStaleInput() {
    // The wait of 0 asks only for what has already arrived, at most 129 bytes. A failed read is
    // passed over here, as the write that follows decides the result.
    uint8_t stale[BufferSize];
    const IoResult read = port_.Read(stale, sizeof stale, 0);
    if (read.status == IoStatus::Done && read.count > 0)
        Logger.LogPrint(LOG_COM, "I%d: P50X ongevraagde bytes: %s", slot_,
                        HexBytes(stale, read.count).c_str());
}

// Does not read an answer and does not call MarkSent; both are up to the caller. A closed port or
// an empty command gives 0 without touching the line.
int TIntBox1::SendBytes(const uint8_t* bytes, size_t count) {
    if (!port_.IsOpen() || count == 0) return 0;
    if (!WaitUntilReady()) {
        Logger.LogPrint(LOG_ALWAYS, "CTS Fehler beim senden cmd %d (SendBytes 1)", bytes[0]);
        return ResultNotReady;
    }
    // Has to stand between the wait and the write: later it could remove the new answer, earlier
    // it would miss bytes that came in during the wait.
    DropStaleInput();
    const IoResult written =
        port_.Write(bytes, count, static_cast<int>(count) * 10 + InterByteTimeoutMs);
    // A write that ends as Done with fewer bytes than asked is an error too, since the station
    // would hold half a command.
    const int error = written.status == IoStatus::Done && written.count == count ? 0
                      : written.status == IoStatus::Done                     ? EIO
                                                                             : ErrorOf(written);
    if (error != 0)
        Logger.LogPrint(LOG_ALWAYS, "Fehler beim senden cmd %d, Grund %d (SendBytes 1)", bytes[0],
                        error);
    return error;
}

// The prefix is put in first and the command is copied behind it or over it: with prefix length 1
// a one-byte command becomes two bytes, with 0 its first byte replaces the prefix. What does not
// fit into the 129 bytes is cut off.
int TIntBox1::SendCommand(const std::vector<uint8_t>& bytes) {
    const size_t count = std::min(bytes.size() + static_cast<size_t>(prefixLength_), BufferSize);
    buffer_[0] = p50x::EasyControlPrefix;
    std::copy_n(bytes.begin(), count - static_cast<size_t>(prefixLength_),
                buffer_ + prefixLength_);
    return SendBytes(buffer_, count);
}

int TIntBox1::ReadBytes(uint8_t* into, int count) {
    if (!port_.IsOpen()) {
        // A closed port answers with zeros. Since 0 means accepted, P50X commands succeed and
        // event lists come out empty.
        std::fill_n(into, count, uint8_t{0});
        return 0;
    }
    int got = 0;
    const int64_t firstWait = static_cast<int64_t>(PerByteTimeoutMs) * count;
    while (got < count) {
        // The long wait covers the station's thinking time; after the first bytes 100 ms of
        // silence end the answer.
        const int wait = got == 0 ? static_cast<int>(firstWait) : InterByteTimeoutMs;
        const IoResult read =
            port_.Read(into + got, static_cast<size_t>(count - got), wait);
        // A timeout only leaves the loop, because part of the answer may be here and is logged
        // below before the short read is reported.
        if (read.status == IoStatus::TimedOut) break;
        if (const int error = ErrorOf(read); error != 0) return error;
        got += static_cast<int>(read.count);
    }
    if (got < count) {
        Logger.LogPrint(LOG_ALWAYS, "Te weinig bytes ontvangen (%d ipv %d) -> %ld", got, count,
                        static_cast<long>(ResultTooFewBytes));
        if (got > 0)
            Logger.LogPrint(LOG_COM, "I%d: P50X onvolledig antwoord: %s", slot_,
                            HexBytes(into, static_cast<size_t>(got)).c_str());
        return ResultTooFewBytes;
    }
    return 0;
}

// The result mixes both kinds of outcome: 0 means sent and accepted, anything else is an error
// code or the station's refusal. Callers compare it with the answer bytes they know and pass the
// rest on.
int TIntBox1::Exchange(const std::vector<uint8_t>& bytes) {
    if (const int sent = SendCommand(bytes); sent != 0) return sent;
    uint8_t answer = 0;
    if (const int read = ReadBytes(&answer, 1); read != 0) return read;
    return answer;
}

int TIntBox1::TextExchange(const std::string& command, std::string& answer) {
    answer.clear();
    const int sent = SendBytes(reinterpret_cast<const uint8_t*>(command.data()), command.size());
    if (sent != 0) return sent;
    // With a closed port the answer stays empty and the result is 0, so callers must not take an
    // empty answer for a refusal.
    if (!port_.IsOpen()) return 0;
    size_t length = 0;
    while (length < BufferSize) {
        // Reading single bytes stops right behind the end mark, so nothing that follows is
        // swallowed.
        const IoResult read = port_.Read(buffer_ + length, 1, PerByteTimeoutMs);
        if (read.status != IoStatus::Done || read.count == 0) return ResultRefused;
        ++length;
        // The end mark itself is left out of the answer: "ok\r]" is complete at length 4 and gives
        // "ok".
        if (length >= 2 && buffer_[length - 2] == '\r' && buffer_[length - 1] == ']') {
            answer.assign(reinterpret_cast<const char*>(buffer_), length - 2);
            return 0;
        }
    }
    Logger.LogPrint(LOG_COM, "I%d: P50X antwoord zonder einde: %s", slot_,
                    HexBytes(buffer_, length).c_str());
    return ResultRefused;
}

// --- Commands ---

int TIntBox1::Init(int feedbackByteCount) {
    std::lock_guard lock(portLock_);
    int result = 0;
    // P50 gets a feedback reset, and only when the bus has bytes. The second wait makes sure that
    // the station has become ready again before Init reports success.
    if (!P50x()) {
        if (!WaitUntilReady()) {
            result = ResultNotReady;
        } else if (feedbackByteCount > 0) {
            const uint8_t reset = p50x::P50FeedbackResetOn;
            result = SendBytes(&reset, 1);
            MarkSent(0);
            if (result == 0 && !WaitUntilReady()) result = ResultNotReady;
        }
    } else if (subtype_ == 2) {
        // Subtype 2 takes binary commands without the prefix once this text command has switched
        // it.
        prefixLength_ = 0;
        static const std::string p50xOnly = "xZzA1\r";
        result = SendBytes(reinterpret_cast<const uint8_t*>(p50xOnly.data()), p50xOnly.size());
        // The station echoes its mode switch; its prompt ']' ends the answer.
        while (result == 0 && port_.IsOpen()) {
            uint8_t byte = 0;
            const IoResult read = port_.Read(&byte, 1, PerByteTimeoutMs);
            // The limit holds for each byte of the echo, not for the whole: a station that goes
            // silent for 1000 ms before its prompt fails Init.
            if (read.status == IoStatus::TimedOut) {
                result = ResultReadTimedOut;
            } else if (const int error = ErrorOf(read); error != 0) {
                result = error;
            } else if (byte == ']') {
                break;
            }
        }
        MarkSent(0);
        Logger.LogPrint(LOG_COM, "I%d: Init IB: IBC_START_P50X -> %ld", slot_,
                        static_cast<long>(result));
    } else {
        prefixLength_ = 1;
    }
    // A pause from before Init no longer applies. The loco pause is left alone and runs out within
    // 500 ms.
    accessoryPauseUntil_ = 0;
    return result;
}

int TIntBox1::SendStop() {
    std::lock_guard lock(portLock_);
    int result = 0;
    // P50X confirms the command, so a refusal reaches the caller; for P50 a result of 0 means no
    // more than that the byte was written.
    if (P50x()) {
        result = Exchange({p50x::XPwrOff});
    } else {
        const uint8_t stop = p50x::P50Stop;
        result = WaitUntilReady() ? SendBytes(&stop, 1) : ResultNotReady;
    }
    MarkSent(0);
    return result;
}

int TIntBox1::SendGo() {
    std::lock_guard lock(portLock_);
    int result = 0;
    if (P50x()) {
        result = Exchange({p50x::XPwrOn});
    } else {
        const uint8_t go = p50x::P50Go;
        result = SendBytes(&go, 1);
    }
    MarkSent(0);
    return result;
}

int TIntBox1::SendLoco(const LocoCommand& command) {
    return SendLocoCommand(command.Address, command.DecoderType, command.SpeedStep,
                           command.ChangeDirection != 0, command.Direction != 0,
                           command.FunctionBits, command.ProtocolClass, command.SpeedSteps,
                           command.ChangedMask);
}

int TIntBox1::SendLocoCommand(int address, int decoderType, int speedStep, bool changeDirection,
                              bool direction, int32_t functionBits, int /*protocolClass*/,
                              int /*speedSteps*/, uint32_t changedMask) {
    std::lock_guard lock(portLock_);
    // Bit 0 is the light, in the same place as in functionBits; the two top bits stand for speed
    // and direction.
    constexpr uint32_t SpeedDirectionOrLight = 0xC0000001u;
    const bool light = (functionBits & 1) != 0;
    const uint8_t speed = p50x::ConvertSpeed(P50x(), decoderType, speedStep);
    int result = 0;
    if (P50x()) {
        // Up to three exchanges, each sent when its bits changed and the ones before it were
        // answered with 0. A mask of 0x201 sends the loco command for bit 0 and the XFunc2 command
        // for bit 9.
        if ((changedMask & SpeedDirectionOrLight) != 0) {
            result = Exchange(p50x::LocoCommand(address, speed, direction, light));
            // The busy answer stays in the result, which also holds back the function commands
            // below.
            if (result == AnswerLocoBusy) locoPauseUntil_ = clock_.Now() + LocoPauseMs;
        }
        // Bits 1 to 8 are shifted down to one byte: function bits 0x0A give 0x05.
        if (result == 0 && (changedMask & 0x1FEu) != 0)
            result = Exchange(p50x::FunctionCommand(
                p50x::XFunc, address, static_cast<uint8_t>((functionBits >> 1) & 0xFF)));
        if (result == 0 && (changedMask & 0x1FE00u) != 0)
            result = Exchange(p50x::FunctionCommand(
                p50x::XFunc2, address, static_cast<uint8_t>((functionBits >> 9) & 0xFF)));
    } else if ((changedMask & SpeedDirectionOrLight) != 0) {
        // A P50 call sends at most one command, and a change of speed, direction or light goes
        // before a change of functions.
        const auto bytes = p50x::P50LocoCommand(address, speed, changeDirection, light);
        result = SendBytes(bytes.data(), bytes.size());
    } else if ((changedMask & 0x1FFFEu) != 0) {
        // The low four bits added to the base carry functions 1 to 4: function bits 0x1E add 0x0F.
        const uint8_t bytes[2] = {
            static_cast<uint8_t>(p50x::P50FunctionBase + ((functionBits >> 1) & 0x0F)),
            static_cast<uint8_t>(address & 0xFF)};
        result = SendBytes(bytes, 2);
    }
    MarkSent(0);
    return result;
}

int TIntBox1::StopLoco(int address) {
    std::lock_guard lock(portLock_);
    int result = 0;
    if (P50x()) {
        result = address == -1 ? Exchange({p50x::XHalt})
                               : Exchange(p50x::LocoCommand(address, p50x::EmergencyStopSpeed,
                                                            false, false));
    } else if (subtype_ == 4) {
        const uint8_t bytes[2] = {p50x::P50EditsHalt, static_cast<uint8_t>(address & 0xFF)};
        // For all locos the command byte goes out alone, without an address byte.
        result = SendBytes(bytes, address == -1 ? 1 : 2);
    } else {
        // The 6051 has no emergency stop of its own.
        return SendStop();
    }
    MarkSent(0);
    return result;
}

int TIntBox1::SendTurnoutCommand(int address, bool outputFlag) {
    std::lock_guard lock(portLock_);
    int result = 0;
    if (P50x()) {
        // P50X keeps an output on until it is told otherwise, so one left on is switched off
        // before another is set. Repeating the same address and output skips this.
        if (lastAccessoryAddress_ >= 0 &&
            (address != lastAccessoryAddress_ || outputFlag != lastAccessoryOutput_)) {
            SendTurnoutOff();
            WaitUntilReady();
        }
        // Address 0 goes out as 256 here, while P50 below turns 256 into 0.
        const int sentAddress = address == 0 ? 256 : address;
        result = Exchange(p50x::TurnoutCommand(sentAddress, outputFlag, true));
        // Both answers mean that further turnout commands would fail too, so CanSendTurnout holds
        // them back for 4960 ms. The nonzero result tells the caller that this one was not carried
        // out.
        if (result == AnswerAccessoryBufferFull || result == AnswerAccessoryPowerOff)
            accessoryPauseUntil_ = clock_.Now() + AccessoryPauseMs;
        if (result == AnswerAccessoryOk) result = 0;
    } else {
        // Reported as success although nothing is sent, so the caller sees no station error; the
        // record of the last accessory stays as it was.
        if (address > 256) {
            Logger.LogPrint(LOG_COM, "I%d: Wslcmd illegaal adres %3d", slot_, address);
            return 0;
        }
        const auto bytes = p50x::P50TurnoutCommand(address == 256 ? 0 : address, outputFlag);
        result = SendBytes(bytes.data(), bytes.size());
    }
    // Recorded even after a failed send, so the output is still switched off later in case the
    // station did take the command.
    lastAccessoryAddress_ = address;
    lastAccessoryOutput_ = outputFlag;
    MarkSent(0);
    return result;
}

int TIntBox1::SendTurnoutOff() {
    std::lock_guard lock(portLock_);
    int result = 0;
    // P50 switches off with one byte that names no address. P50X has to name the output, and sends
    // nothing when none is recorded as on.
    if (!P50x()) {
        const uint8_t off = p50x::P50SolenoidsOff;
        result = SendBytes(&off, 1);
    } else if (lastAccessoryAddress_ >= 0) {
        const int sentAddress = lastAccessoryAddress_ == 0 ? 256 : lastAccessoryAddress_;
        result = Exchange(p50x::TurnoutCommand(sentAddress, lastAccessoryOutput_, false));
        if (result == AnswerAccessoryOk) result = 0;
        // Cleared whatever the answer was, so a failed switch-off is not repeated.
        lastAccessoryAddress_ = -1;
    }
    MarkSent(0);
    return result;
}

// --- Feedback and events ---

int TIntBox1::ReadSensors(bool first, std::atomic<uint8_t>* bytes, int byteCount) {
    std::lock_guard lock(portLock_);
    int result = 0;
    if (!P50x()) {
        result = ReadP50Modules(first, bytes, byteCount);
        // P50 sends whole modules of two bytes, so an odd count of 5 is paced as 6.
        MarkSent(byteCount + byteCount % 2);
        return result;
    }
    result = first ? ReadAllModules(bytes, byteCount) : ReadEvents(bytes, byteCount);
    MarkSent(byteCount);
    return result;
}

int TIntBox1::ReadAllModules(std::atomic<uint8_t>* bytes, int byteCount) {
    Logger.LogPrint(LOG_COM, "Sensor event start eerste keer");
    int result = 0;
    // Stops at the first failure, leaving the remaining bytes as they were. Module numbers start
    // at 1: the fourth pass asks for module 4 and fills bytes 6 and 7. An odd last byte belongs to
    // no full module and is not read.
    for (int module = 0; module < byteCount / 2 && result == 0; ++module) {
        result = Exchange({p50x::XSensor, static_cast<uint8_t>(module + 1)});
        uint8_t data[2] = {};
        if (result == 0) result = ReadBytes(data, 2);
        if (result == 0) {
            Store(bytes, byteCount, 2 * module, data[0]);
            Store(bytes, byteCount, 2 * module + 1, data[1]);
        }
        Logger.LogPrint(LOG_COM, "Sensor %d[0x%X 0x%X] -> %ld", module + 1, data[0], data[1],
                        static_cast<long>(result));
    }
    return result;
}

// Reads the event list, fetches the details of what it names in a fixed order, and ends by asking
// for the power status. The first error ends the poll. A null array still works, which lets status
// changes be noticed outside GO.
int TIntBox1::ReadEvents(std::atomic<uint8_t>* bytes, int byteCount) {
    int result = SendCommand({p50x::XEvent});
    int count = 0;
    // Bit 7 says that another byte follows; the start value lets the loop read the first one. An
    // answer of 0x80, 0x04 therefore ends after two bytes, and the third stays 0.
    uint8_t byte = 0x80;
    std::fill_n(events_, 3, uint8_t{0});
    std::vector<uint8_t> beyond;
    while (result == 0 && (byte & 0x80) != 0 && count < EventListLimit) {
        result = ReadBytes(&byte, 1);
        if (result != 0) break;
        // Bytes past the third are read and logged, not used; left on the line they would shift
        // the answers that follow.
        if (count < 3) {
            events_[count] = byte;
        } else {
            beyond.push_back(byte);
        }
        ++count;
    }
    if (!beyond.empty())
        Logger.LogPrint(LOG_COM, "I%d: Events verworpen: %s", slot_,
                        HexBytes(beyond.data(), beyond.size()).c_str());
    Logger.LogPrint(LOG_COM, "I%d: Events: %X %X %X-> %ld", slot_, events_[0], events_[1],
                    events_[2], static_cast<long>(result));
    if (result != 0) return result;
    const p50x::EventPlan plan = p50x::PlanEvents(events_, followLocos_, followTurnouts_);
    if (plan.sensors) result = WaitUntilReady() ? ReadSensorEvents(bytes, byteCount) : ResultNotReady;
    if (result == 0 && plan.accessories)
        result = WaitUntilReady() ? ReadAccessoryEvents() : ResultNotReady;
    if (result == 0 && plan.locos) result = WaitUntilReady() ? ReadLocoEvents() : ResultNotReady;
    if (result != 0) return result;
    // Posted before the status query, so that a power-on found there is the last report and
    // replaces this one in TInterface, which keeps just the latest status.
    if (plan.reportStop) owner_.PostStatusEvent(0);
    if (plan.reportShutDown) owner_.PostStatusEvent(3);
    if (!WaitUntilReady()) return ResultNotReady;
    result = SendCommand({p50x::XStatus});
    uint8_t status = 0;
    if (result == 0) result = ReadBytes(&status, 1);
    // Power on is posted at every poll that finds the bit set; a cleared bit posts nothing, as a
    // stop is reported through the event list.
    if (result == 0 && (status & p50x::StatusPowerOn) != 0) owner_.PostStatusEvent(1);
    return result;
}

int TIntBox1::ReadSensorEvents(std::atomic<uint8_t>* bytes, int byteCount) {
    Logger.LogPrint(LOG_COM, "Sensor event start");
    int result = SendCommand({p50x::XEvtSen});
    for (int listed = 0; result == 0 && listed < EventListLimit; ++listed) {
        uint8_t module = 0;
        result = ReadBytes(&module, 1);
        // Module numbers start at 1, so 0 is free to mark the end of the list.
        if (result != 0 || module == 0) break;
        uint8_t data[2] = {};
        result = ReadBytes(data, 2);
        if (result != 0) break;
        // Module 3 gives bytes 4 and 5. With a byte count of 5 the whole module counts as outside
        // the bus, although byte 4 alone would fit.
        const int index = 2 * (module - 1);
        if (bytes != nullptr && index + 1 >= byteCount) {
            // A module beyond the bus: its bytes are read so that the list stays in step.
            Logger.LogPrint(LOG_COM, "I%d: Sensor %d buiten de bus: %02X %02X", slot_, module,
                            data[0], data[1]);
        } else {
            Store(bytes, byteCount, index, data[0]);
            Store(bytes, byteCount, index + 1, data[1]);
        }
        Logger.LogPrint(LOG_COM, "Sensor %d[0x%X 0x%X] -> %ld", module, data[0], data[1],
                        static_cast<long>(result));
    }
    return result;
}

int TIntBox1::ReadAccessoryEvents() {
    int result = SendCommand({p50x::XEvtTrn});
    uint8_t count = 0;
    // This list starts with its length in pairs instead of ending with a mark; a length of 0
    // leaves the loop untouched.
    if (result == 0) result = ReadBytes(&count, 1);
    for (int pair = 0; result == 0 && pair < count; ++pair) {
        uint8_t data[2] = {};
        result = ReadBytes(data, 2);
        if (result != 0) break;
        const p50x::AccessoryReport report = p50x::DecodeAccessory(data[0], data[1]);
        // The station names turnouts by address, so the object id is passed as -1.
        owner_.PostTurnoutEvent(static_cast<int16_t>(report.address), -1,
                                static_cast<int16_t>(report.output), 1);
        Logger.LogPrint(LOG_COM, "Wissel event wsl %d=%c -> %ld", report.address,
                        report.output == 1 ? 'G' : 'R', static_cast<long>(result));
    }
    return result;
}

int TIntBox1::ReadLocoEvents() {
    constexpr uint8_t EndOfList = 0x80;
    // Bits 0 to 27, 30 and 31 are set: the report holds the full state, so speed, direction and
    // functions all count as changed.
    constexpr int32_t EverythingChanged = static_cast<int32_t>(0xCFFFFFFFu);
    constexpr int16_t FullScale = 127;
    int result = SendCommand({p50x::XEvtLok});
    for (int listed = 0; result == 0 && listed < EventListLimit; ++listed) {
        uint8_t loco[5] = {};
        // The first byte is read alone, because the end mark has no four bytes behind it and a
        // read of five would time out.
        result = ReadBytes(loco, 1);
        if (result != 0 || loco[0] == EndOfList) break;
        result = ReadBytes(loco + 1, 4);
        if (result != 0) break;
        const p50x::LocoReport report = p50x::DecodeLoco(loco, subtype_ == 2);
        owner_.PostLocoEvent(static_cast<int16_t>(report.address), -1,
                             static_cast<int16_t>(report.speed), report.functions,
                             static_cast<int16_t>(report.direction), EverythingChanged,
                             FullScale);
    }
    return result;
}

int TIntBox1::ReadP50Modules(bool first, std::atomic<uint8_t>* bytes, int byteCount) {
    // The 6050 reads at most 31 modules at once.
    const int modules = std::min((byteCount + 1) / 2, 31);
    if (modules <= 0) return 0;
    int result = 0;
    // The first read asks twice, and the second answer overwrites the first.
    for (int pass = 0; pass < (first ? 2 : 1) && result == 0; ++pass) {
        if (pass > 0 && !WaitUntilReady()) return ResultNotReady;
        // The module count is part of the command: 3 modules send the base plus 3 and are answered
        // with 6 bytes. The buffer of 62 fits the limit of 31 modules.
        const uint8_t command = static_cast<uint8_t>(p50x::P50ReadModulesBase + modules);
        result = SendBytes(&command, 1);
        uint8_t data[62] = {};
        if (result == 0) result = ReadBytes(data, 2 * modules);
        if (result != 0) break;
        // With an odd byte count the last byte read lies past the end of the bus, and Store drops
        // it.
        for (int i = 0; i < 2 * modules; ++i) Store(bytes, byteCount, i, data[i]);
    }
    return result;
}

// --- CV, version, errors ---

void TIntBox1::SetErrorText(const std::string& text) {
    errorText_ = text.substr(0, 127);
}

// Returns a copy made under the lock, because a CV command on another thread may be replacing the
// text.
std::string TIntBox1::ErrorText() const {
    std::lock_guard lock(portLock_);
    return errorText_;
}

int TIntBox1::ReadCv(int address, int cv, bool onMain, int& value) {
    value = 0;
    if (subtype_ != 3 || !onMain) return 0;
    std::lock_guard lock(portLock_);
    char command[40];
    std::snprintf(command, sizeof command, "xRCR %d, %d\r", address, cv);
    std::string answer;
    const int result = TextExchange(command, answer);
    MarkSent(0);
    if (result != 0) return result;
    // These answers are refusals in words. The text is kept for ErrorText, since the result code
    // alone does not say why.
    if (strcasecmp(answer.c_str(), "unknown command") == 0 ||
        strncasecmp(answer.c_str(), "ERROR", 5) == 0) {
        SetErrorText(answer);
        return ResultRefused;
    }
    return 0;
}

int TIntBox1::WriteCv(int address, int cv, int value) {
    if (!P50x()) return 0;
    std::lock_guard lock(portLock_);
    char command[48];
    std::snprintf(command, sizeof command, "xPD %d,%d,%d\r", address, cv, value);
    std::string answer;
    const int result = TextExchange(command, answer);
    MarkSent(0);
    if (result != 0) return result;
    // Any answer but "ok", in upper or lower case, is a refusal. The port test is needed because a
    // closed port gives an empty answer with result 0.
    if (port_.IsOpen() && strcasecmp(answer.c_str(), "ok") != 0) {
        SetErrorText(answer);
        return ResultRefused;
    }
    return 0;
}

// Chosen by subtype without asking the station, so a result of 0 does not show that it answers.
int TIntBox1::GetVersion(std::string& text) {
    text = subtype_ == 2 ? "Intellibox P50X" : subtype_ == 3 ? "Tams P50X" : "Märklin Interface";
    return 0;
}
