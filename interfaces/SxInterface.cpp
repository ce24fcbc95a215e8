/*
 * Drives one Selectrix station over a serial port and turns its bus bytes into loco, turnout,
 * sensor and status events. Init fills kinds_, which says what each bus address holds, and image_
 * keeps the last known byte of an address, so that changes can be told from repeats. Stations that
 * talk by themselves are heard by a reader thread, which passes reports through ReportParser to
 * HandleBusValue or HandleRmxFrame; the other two are asked by Exchange. The port is opened first,
 * then Init starts the reader. Requests are serialised by requestLock_, and the RMX950's answer
 * queue and tables have rmxLock_.
 */
#include "interfaces/SxInterface.h"

#include <algorithm>
#include <cerrno>

#include "interfaces/Interface.h"
#include "model/Blok.h"
#include "model/Log.h"
#include "model/Wissel.h"
#include "operation/Lok.h"

using namespace sx;

namespace {

// Bits 31 and 30 mark direction and speed as valid, the low 28 bits name all functions; bits 28
// and 29 stay clear.
constexpr uint32_t AllChanged = 0xCFFFFFFF;
constexpr int16_t ScaleOfStation = -1;
constexpr int Bus2 = 2 * BusSize;

int StopBitsOfIndex(int index) {
    // Index 1 is one and a half stop bits, which a Linux port does not have: two are sent.
    return index == 0 ? 1 : 2;
}

void LogFrame(const char* what, std::span<const uint8_t> frame) {
    // Eight columns are printed whatever the length: a shorter frame is filled up with zeros, a
    // longer one is cut.
    std::array<unsigned, 8> b{};
    for (size_t i = 0; i < b.size() && i < frame.size(); ++i) b[i] = frame[i];
    Logger.LogPrint(LOG_COM, "%s %#04x %#04x %#04x %#04x %#04x %#04x %#04x %#04x", what, b[0],
                    b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
}

}  // namespace

// The event is tested before the deadline, so a signal that is already set counts even with 0 ms.
// A wake-up of the waiter proves nothing by itself: the loop tests the event again and waits just
// for the time that is left.
bool SxInterface::Signal::WaitFor(Clock& clock, int64_t ms) {
    const int64_t deadline = clock.Now() + ms;
    for (;;) {
        if (event->WaitFor(0)) return true;
        const int64_t remaining = deadline - clock.Now();
        if (remaining <= 0) return false;
        waiter.WaitFor(remaining);
    }
}

SxInterface::SxInterface(int slot, int subtype, StationReports& reports, Clock& clock)
    : slot_(slot),
      subtype_(subtype),
      reports_(reports),
      clock_(clock),
      statusReceived_("Sx" + std::to_string(slot) + "StatusReceivedEvent", clock),
      formatReceived_("Sx" + std::to_string(slot) + "FormatReceivedEvent", clock),
      formatAnswer_("Sx" + std::to_string(slot) + "FormatAnswerEvent", clock) {}

SxInterface::~SxInterface() {
    // A std::thread destroyed while still joinable ends the program, so the reader has to be
    // joined here.
    ClosePort();
}

// The plain interface and the FCC are left out because ReadBytes fetches their replies on the
// calling thread; a reader on the same port would take those bytes away.
bool SxInterface::HasReader() const {
    return subtype_ == SUBTYPE_MUET || subtype_ == SUBTYPE_ZS1 || subtype_ == SUBTYPE_ZS2 ||
           subtype_ == SUBTYPE_RMX950;
}

int SxInterface::Open(const StationConnection& connection) {
    return OpenPort(connection.PortText, connection.BaudRate, connection.StopBitsIndex);
}

int SxInterface::OpenPort(const std::string& path, int baud, int stopBitsIndex) {
    SerialSettings settings;
    // The FCC's line settings are fixed and the configured ones ignored; the RMX950 takes the
    // configured baud rate but has two stop bits whatever the index says.
    settings.baud = subtype_ == SUBTYPE_FCC ? 230400 : baud;
    settings.stopBits = subtype_ == SUBTYPE_FCC      ? 1
                        : subtype_ == SUBTYPE_RMX950 ? 2
                                                     : StopBitsOfIndex(stopBitsIndex);
    settings.rtsCtsFlowControl =
        subtype_ == SUBTYPE_MUET || subtype_ == SUBTYPE_ZS1 || subtype_ == SUBTYPE_ZS2;
    int result = port_.Open(path, settings);
    // Old bytes in the port would be taken for the reply to the first request or for the start of
    // a report.
    if (result == 0) result = port_.Purge();
    if (result != 0) {
        port_.Close();
        return result;
    }
    // A device without modem lines (an adapter, a pseudo-terminal) has no DTR to clear.
    port_.SetDtr(false);
    return 0;
}

void SxInterface::ClosePort() {
    // The order matters: Cancel ends the reader's blocked Read, without which the join could wait
    // forever, and the port is closed after the join so that the reader does not use it while it
    // is being closed.
    port_.Cancel();
    StopReader();
    port_.Close();
}

void SxInterface::StartReader() {
    // A second call does nothing, which Init relies on for the RMX950. A reader that ended on a
    // read error stays joinable, so a new one starts only after StopReader has joined it.
    if (reader_.joinable() || !port_.IsOpen()) return;
    reader_ = std::thread([this] { ReadReports(); });
}

void SxInterface::StopReader() {
    if (reader_.joinable()) reader_.join();
}

void SxInterface::ReadReports() {
    // The parser lives as long as the thread, so a report split over two reads is put together
    // from both.
    ReportParser parser(subtype_);
    std::array<uint8_t, 64> buffer{};
    for (;;) {
        const IoResult read = port_.Read(buffer.data(), buffer.size(), -1);
        if (read.status == IoStatus::Cancelled) return;
        if (read.status == IoStatus::Failed || read.status == IoStatus::Closed) {
            Logger.LogPrint(LOG_COM, "Sx Lesefehler %d, Leser beendet", read.error);
            return;
        }
        if (read.status != IoStatus::Done) continue;
        const ReportParser::Result result =
            parser.Feed(std::span<const uint8_t>(buffer.data(), read.count), clock_.Now());
        if (!result.Dropped.empty())
            Logger.LogPrint(LOG_COM, "Sx Rcv verworfen: %s", HexBytes(result.Dropped).c_str());
        for (const Report& report : result.Reports) HandleReport(report);
    }
}

void SxInterface::HandleReport(const Report& report) {
    switch (report.Kind) {
        case Report::Type::Status:
            // The value is stored before the event is set, so that PollStatus finds it when it
            // wakes. The image is left alone: PollStatus compares with it to see a change.
            status_ = report.Value;
            statusReceived_.Set();
            break;
        case Report::Type::BusValue: HandleBusValue(report.Bus, report.Address, report.Value); break;
        case Report::Type::RmxFrame: HandleRmxFrame(report.Frame); break;
    }
}

int SxInterface::WriteBytes(std::span<const uint8_t> bytes) {
    // Nothing to send is a success: callers pass a bus-select prefix, which is empty when the bus
    // is already selected.
    if (bytes.empty()) return 0;
    Logger.LogPrint(LOG_COM, "Sx Snd Adres: %3d, Waarde: 0x%2X", bytes[0],
                    bytes.size() > 1 ? bytes[1] : 0);
    if (!port_.IsOpen()) return EBADF;
    // 10 ms per byte, as the station takes them.
    const IoResult written =
        port_.Write(bytes.data(), bytes.size(), static_cast<int>(bytes.size()) * 10 + 100);
    if (written.status == IoStatus::Done) return 0;
    // A cancelled or closed port is reported as a time-out too.
    return written.status == IoStatus::Failed ? written.error : ETIMEDOUT;
}

// Collects the reply piece by piece, since one Read may bring fewer bytes than asked for. One
// deadline covers the whole reply: a single byte gets 900 ms, the 226 bytes ReadSensors asks for
// get 23400 ms.
int SxInterface::ReadBytes(uint8_t* buffer, int count) {
    if (!port_.IsOpen()) return EBADF;
    // 100 ms per byte and 800 ms more for the whole reply.
    const int64_t deadline = MillisecondClock() + 100 * count + 800;
    int got = 0;
    while (got < count) {
        const int64_t remaining = deadline - MillisecondClock();
        if (remaining <= 0) return ResultNoReply;
        const IoResult read = port_.Read(buffer + got, static_cast<size_t>(count - got),
                                         static_cast<int>(remaining));
        if (read.status == IoStatus::Failed) return read.error;
        if (read.status == IoStatus::Cancelled || read.status == IoStatus::Closed) return EBADF;
        if (read.status == IoStatus::TimedOut) return ResultNoReply;
        got += static_cast<int>(read.count);
    }
    return 0;
}

int SxInterface::Exchange(std::span<const uint8_t> request, uint8_t* reply, int replyCount) {
    // Held from the request to the end of its reply. The replies carry no mark of what they
    // answer, so a second request in between could take the wrong bytes.
    std::lock_guard hold(requestLock_);
    const int written = WriteBytes(request);
    return written != 0 ? written : ReadBytes(reply, replyCount);
}

// The station's one-byte answer becomes the result, so 0 is success and another value the
// station's own code, unless the port failed first.
int SxInterface::ExchangeForResult(std::initializer_list<uint8_t> request) {
    uint8_t reply = 0;
    const int result = Exchange(request, &reply, 1);
    return result != 0 ? result : reply;
}

int SxInterface::WriteOnBus(int bus, std::initializer_list<uint8_t> bytes) {
    // The selected bus is state shared by all senders. Prefix, bytes and currentBus_ change under
    // one lock and go out in one write, so another thread cannot switch the bus in between. With
    // bus 0 selected, a write to bus 1 starts with FE 01; the next one to bus 1 has no prefix.
    std::lock_guard hold(requestLock_);
    std::vector<uint8_t> out;
    AppendBusSelect(out, bus, currentBus_);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return WriteBytes(out);
}

int SxInterface::Init(int feedbackStart, int feedbackCount) {
    Logger.LogPrint(LOG_COM, "Sx INIT");
    feedbackStart_ = feedbackStart;
    feedbackCount_ = feedbackCount;
    // Held for the whole start sequence. RmxCommand takes the same lock again on this thread, as
    // Exchange does in other methods, so requestLock_ has to be recursive.
    std::lock_guard hold(requestLock_);
    // The commands of the FCC and the RMX950 carry the bus number themselves. For the others
    // currentBus_ follows the bus selects sent, counted from bus 0.
    if (subtype_ != SUBTYPE_FCC && subtype_ != SUBTYPE_RMX950) currentBus_ = 0;

    // Each later kind overwrites an earlier one.
    std::array<uint8_t, LinearAddressCount> kinds{};
    if (TLoks* locos = StoresOfStations.locos.load()) {
        std::array<uint8_t, SelectrixAddressCount> used{};
        locos->MarkSelectrixAddresses(slot_, used);
        for (int a = 0; a < SelectrixAddressCount; ++a)
            if (used[a] != 0) kinds[a] = KIND_LOCO;
    }
    // The 16 slots of 6 bytes take linear addresses 512 to 607.
    if (subtype_ == SUBTYPE_ZS2)
        std::fill_n(kinds.begin() + Bus2, Zs2SlotCount * Zs2SlotSize, KIND_LOCO);
    for (int a = feedbackStart; a < feedbackStart + feedbackCount; ++a)
        if (a >= 0 && a < LinearAddressCount) kinds[a] = KIND_FEEDBACK;
    if (TBLOKKEN* blocks = StoresOfStations.blocks.load()) blocks->MarkDetectorAddresses(kinds);
    if (WISSELS* turnouts = StoresOfStations.turnouts.load())
        turnouts->MarkSelectrixAddresses(slot_, kinds);
    // The map is put together in a local array and copied when finished, so that a reader already
    // running does not see an address pass through an earlier kind.
    for (int a = 0; a < LinearAddressCount; ++a) kinds_[a] = kinds[a];

    auto clearBus0 = [this] {
        // The status at 127 is cleared too, so power counts as off and the next status with bit 7
        // set is a change for PollStatus.
        for (int a = 0; a <= StatusAddress; ++a) image_[a] = 0;
    };
    int result = 0;
    switch (subtype_) {
        case SUBTYPE_MUET: {
            static constexpr uint8_t Start[] = {0x71, 0x01};
            static constexpr uint8_t Bus0[] = {0xFE, 0x00, 0x71, 0x04, 0x00, 0x6F};
            static constexpr uint8_t Bus1[] = {0xFE, 0x01, 0x71, 0x04, 0x00, 0x6F};
            result = WriteBytes(Start);
            if (result == 0) result = WriteBytes(Bus0);
            if (result == 0) result = WriteBytes(Bus1);
            currentBus_ = 1;  // the last select went to bus 1
            break;
        }
        case SUBTYPE_ZS1: {
            static constexpr uint8_t Start[] = {0xFE, 0x90};
            result = WriteBytes(Start);
            break;
        }
        case SUBTYPE_ZS2: {
            static constexpr uint8_t Stop[] = {0xFD, 0x40};
            static constexpr uint8_t Start[] = {0xFD, 0x80};
            clearBus0();
            result = WriteBytes(Stop);
            clock_.SleepFor(100);
            if (result == 0) result = WriteBytes(Start);
            break;
        }
        case SUBTYPE_RMX950: {
            {
                // The block ends before the commands below: the reader needs rmxLock_ to queue the
                // answers they wait for.
                std::lock_guard table(rmxLock_);
                rmxSlots_ = {};
            }
            // Has to come before the first command, whose answer arrives through the reader alone.
            StartReader();
            result = RmxCommand(RmxFrame(0x00, {0x00}), 0x00);
            clearBus0();
            if (result == 0) result = RmxCommand(RmxFrame(0x03, {0x00, 0x20}), 0x04);
            if (result == 0) result = RmxCommand(RmxFrame(0x03, {0x01, 0x20}), 0x04);
            break;
        }
        default: break;
    }
    // Finds the RMX950's reader already running. The others start theirs here, also when a start
    // request failed.
    if (HasReader()) StartReader();
    return result;
}

int SxInterface::SendTrackPower(bool go) {
    const uint8_t power = go ? 0x80 : 0x00;
    int result = 0;
    if (subtype_ == SUBTYPE_FCC) {
        uint8_t reply = 0;
        for (const uint8_t bus : {0, 1}) result = Exchange({bus, 0xFF, power}, &reply, 1);
    } else if (subtype_ == SUBTYPE_RMX950) {
        // The RMX950 takes 0x40 for stop where the others take 0x00, and confirms with a status
        // frame, command 0x04.
        result = RmxCommand(RmxFrame(0x03, {0x00, static_cast<uint8_t>(go ? 0x80 : 0x40)}), 0x04);
    } else {
        std::lock_guard hold(requestLock_);
        const uint8_t bytes[] = {0xFF, power};
        result = WriteBytes(bytes);
    }
    // The image takes the commanded state at once, and PollStatus reports nothing until the
    // hold-off is over. An older status still on its way would otherwise look like a switch back.
    image_[StatusAddress] = power;
    statusHoldOffUntil_ = clock_.Now() + StatusHoldOffMs;
    return result;
}

int SxInterface::SendStop() {
    Logger.LogPrint(LOG_COM, "Sx STOP");
    return SendTrackPower(false);
}

int SxInterface::SendGo() {
    Logger.LogPrint(LOG_COM, "Sx GO");
    return SendTrackPower(true);
}

int SxInterface::SendTurnoutCommand(int accessory, int value) {
    Logger.LogPrint(LOG_COM, "Sx WEICHE adresse %d", accessory);
    // Accessories are numbered by bit, eight to a bus byte: 2100 is linear address 262, which is
    // address 6 on bus 1, and bit 4. The highest one is 6143. The sign is tested on the accessory
    // itself, as -3 / 8 gives 0.
    const int linear = accessory / 8;
    if (accessory < 0 || linear >= LinearAddressCount) return EINVAL;
    const int bit = 1 << (accessory % 8);
    // The byte carries eight accessory bits, so reading, changing and sending it must not mix with
    // another command, or one of the two changes would be lost.
    std::lock_guard hold(requestLock_);
    int byte = image_[linear].load();
    // Below 256 the value switches the one bit. From 256 on its high byte is a mask and its low
    // byte the new bits under it: 0x0302 on a byte of 0x05 clears bit 0, sets bit 1, keeps bit 2
    // and gives 0x06.
    if (value < 256) {
        byte = value != 0 ? byte | bit : byte & ~bit;
    } else {
        const int mask = value >> 8;
        byte = (byte & ~mask) | (value & mask);
    }
    // Stored before sending, so that the station's own report of this byte shows no difference and
    // causes no turnout event.
    image_[linear] = static_cast<uint8_t>(byte);
    const auto bus = static_cast<uint8_t>(linear >> 8);
    const auto address = static_cast<uint8_t>(linear & 0xFF);
    const auto data = static_cast<uint8_t>(byte);
    switch (subtype_) {
        case SUBTYPE_RMX950: return RmxCommand(RmxFrame(0x05, {bus, address, data}), 0x00);
        // Bit 7 of the address byte marks a write; the read requests send the address without it.
        case SUBTYPE_FCC: return ExchangeForResult({bus, static_cast<uint8_t>(address | 0x80), data});
        default: return WriteOnBus(bus, {static_cast<uint8_t>(address | 0x80), data});
    }
}

// True only when the power state differs from the image, which then takes the new status. No
// answer, an unchanged state and the hold-off all give false and leave `on` without meaning for
// the caller.
bool SxInterface::PollStatus(bool& on) {
    int status = 0;
    switch (subtype_) {
        case SUBTYPE_MUET: {
            {
                // The lock covers the request alone, so that other commands can go out during the
                // wait for the answer.
                std::lock_guard hold(requestLock_);
                static constexpr uint8_t Ask[] = {0x7F};
                if (WriteBytes(Ask) != 0) return false;
            }
            [[fallthrough]];
        }
        case SUBTYPE_FCC:
        case SUBTYPE_ZS1:
        case SUBTYPE_ZS2:
            // The FCC has no reader; its event is set by ReadSensors, whose reply holds the status
            // of both buses.
            if (!statusReceived_.WaitFor(clock_, AnswerWaitMs)) return false;
            status = status_.load();
            break;
        case SUBTYPE_SELECTRIX: {
            uint8_t reply = 0;
            if (Exchange({StatusReadAddress, 0x00}, &reply, 1) != 0) return false;
            Logger.LogPrint(LOG_COM, "Sx Rcv Adres: %3d, Waarde: 0x%2X", StatusReadAddress, reply);
            status = reply;
            status_ = reply;
            break;
        }
        default: return false;
    }
    // A status skipped here does not reach the image, so a lasting change is still found by a
    // later poll.
    if (clock_.Now() < statusHoldOffUntil_.load()) return false;
    on = (status & 0x80) != 0;
    if (on == ((image_[StatusAddress].load() & 0x80) != 0)) return false;
    image_[StatusAddress] = static_cast<uint8_t>(status);
    return true;
}

int SxInterface::QueryStatus(int& status) {
    status = -1;
    bool on = false;
    // A silent station also leaves -1 and the result 0: here a missing status is no error.
    if (PollStatus(on)) status = on ? 1 : 0;
    return 0;
}

void SxInterface::HandleBusValue(int bus, int address, int value) {
    Logger.LogPrint(LOG_COM, "Sx Rcv Adres: %3d, Waarde: 0x%2X", address, value);
    // The numbers come from the station and index the image and the kinds, so they are checked
    // first.
    if (bus < 0 || bus >= BusCount || address < 0 || address >= BusSize) return;
    const auto byte = static_cast<uint8_t>(value);
    if (address == StatusAddress || address == StatusReadAddress) {
        status_ = byte;
        statusReceived_.Set();
    }
    const int linear = bus * BusSize + address;
    // Read before the image is overwritten, because the accessory bits are compared with it.
    const uint8_t old = image_[linear].load();
    if (address != StatusAddress && address != StatusReadAddress) {
        switch (kinds_[linear].load()) {
            case KIND_LOCO:
                if (subtype_ == SUBTYPE_ZS2 && bus == 2) {
                    // A slot group's format and address bytes only fill the image.
                    image_[linear] = byte;
                    // Address 9 is byte 3 of slot 1. The decoder reads the whole slot from the
                    // image, so the new byte has to be stored first.
                    if (address % Zs2SlotSize > 1) DecodeZs2Slot(address);
                } else {
                    ReportLocoByte(linear, byte);
                }
                break;
            case KIND_ACCESSORY: ReportAccessoryBits(linear, old, byte); break;
            case KIND_FEEDBACK:
                // The byte index counts from the first feedback address, not from the start of the
                // bus.
                if (reports_.SensorReportsOn())
                    reports_.PostSensorByte(linear - feedbackStart_.load(), ReverseBits(byte));
                break;
            case KIND_RAILCOM_DETECTOR: ReportRailComDetector(linear, byte); break;
            case KIND_RAILCOM_LOCO: ReportRailComLoco(linear, byte); break;
            default: break;
        }
    }
    // The status at 127 is kept out: PollStatus needs the old value to see the change and stores
    // the new one itself.
    if (address < StatusAddress) image_[linear] = byte;
    // Told only once the byte is in the image, which is where the waiting reader looks.
    if (address == FormatAddress) formatReceived_.Set();
}

void SxInterface::ReportLocoByte(int linear, uint8_t value) {
    const LocoByte loco = DecodeLocoByte(value);
    // The event goes by address, so the loco index stays -1.
    reports_.PostLocoEvent(static_cast<int16_t>(linear), -1, static_cast<int16_t>(loco.Speed),
                           loco.Functions, static_cast<int16_t>(loco.Direction),
                           static_cast<int32_t>(AllChanged), ScaleOfStation);
}

void SxInterface::ReportAccessoryBits(int linear, uint8_t oldValue, uint8_t newValue) {
    for (int k = 0; k < 8; ++k) {
        const int bit = 1 << k;
        // Only bits that differ are reported, and a clear bit is state 1. From 0x05 to 0x06 at
        // linear address 262, accessory 2096 gets state 1 and 2097 state 0, while bit 2 is
        // unchanged and stays silent.
        if (((oldValue ^ newValue) & bit) == 0) continue;
        reports_.PostTurnoutEvent(static_cast<int16_t>(linear * 8 + k), -1,
                                  (newValue & bit) == 0 ? 1 : 0, 1);
    }
}

void SxInterface::DecodeZs2Slot(int address) {
    // The integer division finds the slot's first byte: address 9 gives 512 + 6 = 518.
    const int base = Bus2 + address / Zs2SlotSize * Zs2SlotSize;
    uint8_t b[Zs2SlotSize];
    for (int i = 0; i < Zs2SlotSize; ++i) b[i] = image_[base + i].load();
    // Bit 7 is clear for direction 1 on the bus, so it is flipped before the byte is split.
    const int speedByte = b[3] ^ 0x80;
    // Shifts the function bytes past F0: b[4] fills bits 1 to 8, b[5] bits 9 to 16, and F0 comes
    // from bit 1 of b[2].
    const int functions = b[4] * 2 + b[5] * 512 + ((b[2] & 0x02) != 0 ? 1 : 0);
    reports_.PostLocoEvent(static_cast<int16_t>(Zs2SlotAddress(b[0], b[1], b[2])), -1,
                           static_cast<int16_t>(speedByte & 0x7F), functions,
                           static_cast<int16_t>((speedByte & 0x80) != 0 ? 1 : 0),
                           static_cast<int32_t>(AllChanged), ScaleOfStation);
}

void SxInterface::ReportDetectorLoco(int sensor, int address) {
    // A handler that has been set takes the place of the block store.
    if (detectorLocos_) {
        detectorLocos_(sensor, address, "Sx RailCom");
    } else if (TBLOKKEN* blocks = StoresOfStations.blocks.load()) {
        blocks->ReportDetectorLoco(sensor, address, "Sx RailCom");
    }
    // Kept even when nobody took the report, since the two RailCom methods decide by it whether a
    // new loco address is still to come.
    railComLastLoco_ = address;
    railComAwaitingLoco_ = false;
}

// Three addresses in a row belong together: occupancy, this detector byte and the loco address.
// The byte holds the port in bits 0 to 2, occupied in bit 3, the toggle in bit 4 and the counter
// in bits 5 and 6: 0x3A is port 2, occupied, toggle 1, counter 1.
void SxInterface::ReportRailComDetector(int linear, uint8_t value) {
    const int port = value & 7;
    const int counter = (value >> 5) & 3;
    const int toggle = (value >> 4) & 1;
    Logger.LogPrint(LOG_COM,
                    "Mut8i Melder Adres: %3d, Waarde: 0x%2X (teller:%d, toggle:%d bezet:%d poort:%d",
                    linear, value, value >> 5, toggle, (value >> 3) & 1, port);
    // An unchanged counter is a repeat of a message already handled.
    if (counter == railComCounter_) return;
    railComToggle_ = toggle;
    railComCounter_ = counter;
    // A port whose occupancy bit is clear has no loco to report.
    if ((image_[Index(linear - 1)].load() & (1 << port)) == 0) return;
    const int loco = image_[Index(linear + 1)].load();
    // The loco byte follows the detector byte, so the image may still hold the loco of the last
    // report. The same address again is not trusted yet; ReportRailComLoco finishes the report
    // when the byte comes in.
    if (loco == railComLastLoco_) {
        railComAwaitingLoco_ = true;
        return;
    }
    // With feedback from address 16, the detector byte at 19 and port 2 give (19 - 1 - 16) * 8 + 2
    // = sensor 18.
    ReportDetectorLoco((linear - 1 - feedbackStart_.load()) * 8 + port, loco);
}

void SxInterface::ReportRailComLoco(int linear, uint8_t value) {
    Logger.LogPrint(LOG_COM, "Mut8i Lokadres Adres: %3d, Waarde: 0x%2X", linear, value);
    // Without a detector message that waits, the loco was already reported from the image.
    if (!railComAwaitingLoco_) return;
    const int port = image_[Index(linear - 1)].load() & 7;
    if ((image_[Index(linear - 2)].load() & (1 << port)) == 0) return;
    // One address further on than the detector byte, hence 2 is taken off for the same sensor
    // number. The loco comes from `value`, because the image gets this byte only after the call.
    ReportDetectorLoco((linear - 2 - feedbackStart_.load()) * 8 + port, value);
}

int SxInterface::ReadSensors(std::atomic<uint8_t>* busBytes, int start, int count) {
    if (subtype_ == SUBTYPE_SELECTRIX) return ReadPlainSensors(busBytes, start, count);
    if (subtype_ != SUBTYPE_FCC) return ResultInvalidSlot;  // they report by themselves
    constexpr int AllBytes = 226;
    std::array<uint8_t, AllBytes> reply{};
    const int result = Exchange({0x78, 0x03}, reply.data(), AllBytes);
    if (result != 0) return result;
    for (int j = 0; j < AllBytes; ++j) {
        // The reply is two blocks of 113 bytes, one for each bus: addresses 0 to 111, then the
        // status. Index 115 is address 2 on bus 1; 112 and 225 are the status bytes, where a value
        // other than 0 counts as power on.
        const int bus = j > 112 ? 1 : 0;
        const int address = j <= 111 ? j : (j == 112 || j == 225) ? StatusAddress : j - 113;
        const int value = address == StatusAddress && reply[j] != 0 ? 0x80 : reply[j];
        HandleBusValue(bus, address, value);
    }
    return 0;
}

int SxInterface::ReadPlainSensors(std::atomic<uint8_t>* busBytes, int start, int count) {
    // Held over the whole loop, because the bus is selected once and the reads after it name just
    // the address within that bus.
    std::lock_guard hold(requestLock_);
    // The Mut8i's loco-address byte behind the last feedback byte is read with it.
    const int extra = AddressKind(start + count) == KIND_RAILCOM_LOCO       ? 1
                      : AddressKind(start + count + 1) == KIND_RAILCOM_LOCO ? 2
                                                                            : 0;
    std::vector<uint8_t> prefix;
    AppendBusSelect(prefix, start >> 8, currentBus_);
    int result = WriteBytes(prefix);
    // The port of the last detector byte, or -1 when that was not occupied. Addresses are read
    // upwards, so it is known before the loco byte that needs it.
    int port = -1;
    // With start 10, count 2 and the loco byte at 13, two extra bytes are read, 12 and 13;
    // busBytes has room for the first two alone.
    for (int i = start; result == 0 && i < start + count + extra; ++i) {
        uint8_t byte = 0;
        result = Exchange({static_cast<uint8_t>(i & 0xFF), 0x00}, &byte, 1);
        if (result != 0) break;
        Logger.LogPrint(LOG_COM, "Sx Rcv Adres: %3d, Waarde: 0x%2X", i & 0xFF, byte);
        switch (AddressKind(i)) {
            case KIND_FEEDBACK:
                image_[Index(i)] = ReverseBits(byte);
                if (busBytes != nullptr && i - start < count) busBytes[i - start] = ReverseBits(byte);
                break;
            case KIND_RAILCOM_DETECTOR: port = (byte & 0x08) != 0 ? byte & 7 : -1; break;
            case KIND_RAILCOM_LOCO:
                if (port >= 0) ReportDetectorLoco((i - 2 - feedbackStart_.load()) * 8 + port, byte);
                break;
            default: break;
        }
    }
    return result;
}

// Asks for the addresses of one kind on a bus and reports those whose byte differs from the image.
// The first error ends the pass; addresses not reached keep their old image, so their changes are
// found by the next one.
int SxInterface::PollBus(int bus, uint8_t kind) {
    std::lock_guard hold(requestLock_);
    for (int address = 0; address < LocoAddressCount; ++address) {
        const int linear = bus * BusSize + address;
        if (AddressKind(linear) != kind) continue;
        std::vector<uint8_t> prefix;
        // Empty after the first address, unless another bus was selected since.
        AppendBusSelect(prefix, bus, currentBus_);
        int result = WriteBytes(prefix);
        uint8_t byte = 0;
        if (result == 0) result = Exchange({static_cast<uint8_t>(address), 0x00}, &byte, 1);
        if (result != 0) return result;
        const uint8_t old = image_[linear].load();
        if (byte == old) continue;
        if (kind == KIND_LOCO) {
            ReportLocoByte(linear, byte);
        } else {
            ReportAccessoryBits(linear, old, byte);
        }
        image_[linear] = byte;
    }
    return 0;
}

int SxInterface::PollLocos() {
    // The other stations push their locos, or deliver them with the bus reply in ReadSensors.
    return subtype_ == SUBTYPE_SELECTRIX ? PollBus(0, KIND_LOCO) : 0;
}

int SxInterface::PollAccessories() {
    if (subtype_ != SUBTYPE_SELECTRIX) return 0;
    for (int bus = 0; bus < BusCount; ++bus) {
        const int result = PollBus(bus, KIND_ACCESSORY);
        if (result != 0) return result;
    }
    return 0;
}

int SxInterface::GetRailFormatText(std::string& text) {
    if (subtype_ == SUBTYPE_FCC) {
        uint8_t format = 0;
        const int result = Exchange({0x00, 0x6E, 0x00}, &format, 1);
        text = result != 0 ? "Fehler: " + std::to_string(result) : FccFormatText(format);
        return result;
    }
    if (subtype_ != SUBTYPE_ZS2) {
        text = "(keine Formatumschaltung)";
        return 0;
    }
    std::lock_guard hold(requestLock_);
    std::vector<uint8_t> request;
    AppendBusSelect(request, 0, currentBus_);
    // 0x6E is 110, FormatAddress, read without bit 7. The pairs behind it write 0 to addresses
    // 104, 105 and 106.
    request.insert(request.end(), {0x6E, 0x00, 0xE8, 0x00, 0xE9, 0x00, 0xEA, 0x00});
    // A format report from before would end the wait at once with the old byte. The lock stays
    // held while the reader delivers the answer, so the reader's path must not take requestLock_.
    formatReceived_.event->Reset();
    int result = WriteBytes(request);
    if (result == 0 && !formatReceived_.WaitFor(clock_, AnswerWaitMs)) result = ResultReadTimedOut;
    text = result != 0 ? "Error: " + std::to_string(result)
                       : Zs2FormatText(image_[FormatAddress].load());
    return result;
}

int SxInterface::ChangeRailFormat() {
    if (subtype_ == SUBTYPE_FCC) {
        uint8_t reply[3] = {};
        return Exchange({0x83, 0xA0, 0x00, 0x00, 0x00}, reply, 3);
    }
    if (subtype_ != SUBTYPE_ZS2) return 0;
    std::lock_guard hold(requestLock_);
    std::vector<uint8_t> request;
    AppendBusSelect(request, 0, currentBus_);
    // Four writes, as bit 7 is set in each address byte: 0x20 to 106, 1 to 104 and 105, then 0xA0
    // to 106.
    request.insert(request.end(), {0xEA, 0x20, 0xE8, 0x01, 0xE9, 0x01, 0xEA, 0xA0});
    const int result = WriteBytes(request);
    // The lock is still held, which keeps other commands off the line for 200 ms after the change.
    clock_.SleepFor(200);
    return result;
}

int SxInterface::GetVersion(std::string& text) {
    if (subtype_ != SUBTYPE_FCC) {
        text = StationVersionText(subtype_);
        return 0;
    }
    std::array<uint8_t, 7> reply{};
    const int result = Exchange({0x81}, reply.data(), static_cast<int>(reply.size()));
    // On an error the caller's text stays as it was.
    if (result == 0) text = FccVersionText(reply);
    return result;
}

// --- RMX950 frames ---

void SxInterface::HandleRmxFrame(std::span<const uint8_t> frame) {
    // Runs on the reader thread. Status, image and tables are updated before the frame is queued,
    // so that a command woken by its answer finds them current.
    const uint8_t command = RmxCommandOf(frame);
    const std::span<const uint8_t> data = RmxDataOf(frame);
    switch (command) {
        case 0x04:
            if (!data.empty()) status_ = data[0];
            break;
        case 0x06:
            if (data.size() >= 3) HandleBusValue(data[0], data[1], data[2]);
            break;
        case 0x08: AddRmxListEntry(data); break;
        case 0x20: UpdateRmxSlot(data); break;
        default: break;
    }
    LogFrame("RMX Empfang:", frame);
    {
        std::lock_guard table(rmxLock_);
        // Nobody waits for an answer that stays this long; the oldest go first.
        if (rmxAnswers_.size() >= 2 * AnswerLimit) rmxAnswers_.pop_front();
        rmxAnswers_.push_back({command, std::vector<uint8_t>(data.begin(), data.end())});
    }
    // Set after the answer is in the queue, since NextRmxAnswer looks there when it wakes.
    formatAnswer_.Set();
}

bool SxInterface::NextRmxAnswer(RmxAnswer& answer, int64_t ms) {
    const int64_t deadline = clock_.Now() + ms;
    for (;;) {
        {
            std::lock_guard table(rmxLock_);
            // The queue decides, not the event: an answer already there is taken without waiting,
            // and a wake-up with an empty queue waits again for the rest of the time. The wait is
            // outside rmxLock_, which the reader needs to add an answer.
            if (!rmxAnswers_.empty()) {
                answer = std::move(rmxAnswers_.front());
                rmxAnswers_.pop_front();
                return true;
            }
        }
        const int64_t remaining = deadline - clock_.Now();
        if (remaining <= 0) return false;
        formatAnswer_.WaitFor(clock_, remaining);
    }
}

int SxInterface::RmxCommand(std::span<const uint8_t> frame, uint8_t expected, RmxAnswer* answer,
                            int64_t perAnswerMs, int maxAnswers) {
    std::lock_guard hold(requestLock_);
    int result = 0;
    // An empty frame sends nothing and keeps the queue, so the call just waits for a further
    // answer to an earlier command.
    if (!frame.empty()) {
        LogFrame("RMX Senden: ", frame);
        {
            // What is left from an earlier command answers nothing of this one.
            std::lock_guard table(rmxLock_);
            rmxAnswers_.clear();
        }
        result = WriteBytes(frame);
    }
    // The reader queues reports nobody asked for as well. Each of them renews the wait for the
    // next answer, so this limit ends a command that sees nothing but those.
    const int64_t limit = clock_.Now() + CommandLimitMs;
    RmxAnswer got;
    for (int answers = 0; result == 0;) {
        if (!NextRmxAnswer(got, perAnswerMs)) {
            result = ResultReadTimedOut;
            break;
        }
        // Tested before the error answer, so a caller that expects 0x01 gets it as a success.
        // Otherwise 0x01 ends the command with its first data byte as the result, or 0 without
        // data.
        if (got.Command == expected) break;
        if (got.Command == 0x01) {
            result = got.Data.empty() ? 0 : got.Data[0];
            break;
        }
        // With maxAnswers 2 the second answer that does not fit ends the command; 0 sets no such
        // limit.
        if ((maxAnswers > 0 && ++answers >= maxAnswers) || clock_.Now() >= limit)
            result = ResultReadTimedOut;
    }
    if (result != 0)
        Logger.LogPrint(LOG_COM, "RMX Kommando %#04x Fehler %d", RmxCommandOf(frame), result);
    // Handed over after a failure too: it is then the last answer received, or an empty one.
    if (answer != nullptr) *answer = std::move(got);
    return result;
}

void SxInterface::AddRmxListEntry(std::span<const uint8_t> data) {
    std::lock_guard table(rmxLock_);
    // Entries count only while a list is being read. A short one is dropped, and a full list takes
    // no more.
    if (!rmxListReading_ || data.size() < 4 || rmxList_.size() >= RmxListSize) return;
    RmxLocoEntry entry;
    // The high byte comes first: 0x01 0x2C is address 300.
    entry.Address = static_cast<uint16_t>(data[0] << 8 | data[1]);
    entry.Value = data[2];
    entry.Format = data[3];
    const auto name = data.subspan(4);
    // The name ends at its first zero byte, or with the data when there is none.
    entry.Name.assign(name.begin(), std::find(name.begin(), name.end(), 0));
    rmxList_.push_back(std::move(entry));
}

void SxInterface::UpdateRmxSlot(std::span<const uint8_t> data) {
    if (data.size() < 5) return;
    const auto address = static_cast<uint16_t>(data[0] << 8 | data[1]);
    const int slot = data[2];
    std::lock_guard table(rmxLock_);
    // Slot 0 means the loco has left its slot, so the entries with its address are emptied. A slot
    // number beyond the table is ignored.
    if (slot == 0) {
        for (RmxSlot& entry : rmxSlots_)
            if (entry.Address == address) entry = {};
    } else if (slot < RmxSlotCount) {
        rmxSlots_[slot] = {address, data[3], data[4], data[3] < 7};
    }
}

std::vector<RmxLocoEntry> SxInterface::RmxLocoList() const {
    std::lock_guard table(rmxLock_);
    std::vector<RmxLocoEntry> list;
    for (const RmxLocoEntry& entry : rmxList_) {
        // An entry with address and value 0 ends the list; it and what follows are left out of the
        // copy.
        if (entry.Address == 0 && entry.Value == 0) break;
        list.push_back(entry);
    }
    return list;
}
