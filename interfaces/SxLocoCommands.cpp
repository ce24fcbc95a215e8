// The Selectrix driver's loco commands per command station, and the RMX950's loco list.

#include <cerrno>

#include "interfaces/SxInterface.h"
#include "model/Log.h"
#include "model/MainWindowInterface.h"
#include "operation/Lok.h"

using namespace sx;

namespace {

// In ChangedMask, bits 30 and 31 report speed or direction and bits 0 to 27 the functions, bit n
// standing for Fn. A mask of just bits 28 or 29 makes the slot-based paths send nothing.
constexpr uint32_t SpeedOrDirection = 0xC0000000;
constexpr uint32_t AnyFunction = 0x0FFFFFFF;
constexpr uint32_t F1ToF16 = 0x1FFFE;
constexpr int MessageLevelYellow = 2;

uint8_t High(int value) {
    return static_cast<uint8_t>(value >> 8);
}
uint8_t Low(int value) {
    return static_cast<uint8_t>(value);
}

}  // namespace

// Splits FunctionBits so that F0 travels alone and bit 0 of the rest is F1: a value of 5 (F0 and
// F2) becomes f0 = 1 and functions = 2.
int SxInterface::SendLoco(const LocoCommand& command) {
    return SendLocoCommand(command.Address, command.DecoderType, command.SpeedStep,
                           command.Direction, command.FunctionBits & 1, command.FunctionBits >> 1,
                           command.ProtocolClass, command.SpeedSteps, command.ChangedMask);
}

// Chooses the frame by station and protocol class. On the slot-based paths a speed or direction
// change takes precedence, so functions go out in a call without those bits. Selectrix locos on an
// FCC or ZS2 pass both blocks and end at the classic byte; the RMX950 uses slots for every class.
int SxInterface::SendLocoCommand(int address, int decoderType, int speedStep, int direction,
                                 int f0, int functions, int protocolClass, int speedSteps,
                                 uint32_t changedMask) {
    Logger.LogPrint(LOG_COM, "Sx LOK adresse %d", address);
    // A 27-step decoder counts its steps up to 28 in the loco list.
    if (decoderType == DECODER_DCC27 && speedStep == 28) speedStep = 27;
    const bool speed = (changedMask & SpeedOrDirection) != 0;
    const bool anyFunction = (changedMask & AnyFunction) != 0;
    if (subtype_ == SUBTYPE_FCC && protocolClass != CLASS_SELECTRIX) {
        if (speed) return FccLocoSpeed(address, speedStep, direction, protocolClass, speedSteps);
        return anyFunction ? FccLocoFunctions(address, f0, functions, changedMask) : 0;
    }
    if (subtype_ == SUBTYPE_ZS2 && protocolClass != CLASS_SELECTRIX) {
        if (speed) return Zs2LocoSpeed(address, speedStep, direction, protocolClass, speedSteps);
        return anyFunction ? Zs2LocoFunctions(address, f0, functions, protocolClass, speedSteps)
                           : 0;
    }
    if (subtype_ == SUBTYPE_RMX950) {
        // Keeps the slot lookup and the command together. RmxFindSlot can reach RmxAddLoco, which
        // locks requestLock_ again on this thread, so the mutex has to stay recursive.
        std::lock_guard hold(requestLock_);
        int slot = 0;
        if (RmxFindSlot(address, protocolClass, speedSteps, slot) != 0) return ResultNoRmxSlot;
        const auto s = static_cast<uint8_t>(slot);
        if (speed) {
            // The direction byte is inverted here: a nonzero direction sends 0, zero sends 1.
            return RmxCommand(RmxFrame(0x24, {s, static_cast<uint8_t>(speedStep),
                                              static_cast<uint8_t>(direction != 0 ? 0 : 1)}),
                              0x24);
        }
        if (!anyFunction) return 0;
        // Rejoins what SendLoco split: f0 = 1 and functions = 2 give 5 again. The three bytes
        // after the slot number hold F0 to F23, so F24 and above are not sent.
        const int f = functions * 2 + (f0 != 0 ? 1 : 0);
        return RmxCommand(RmxFrame(0x28, {s, Low(f), Low(f >> 8), Low(f >> 16)}), 0x28);
    }
    return SendClassicLoco(address, speedStep, direction, f0, functions & 1, speedSteps);
}

// Writes one loco byte to a linear address whose upper part is the bus: 261 (0x105) gives bus 1
// and target 0x85, with bit 7 set for the write. The range check also protects the index into
// image_.
int SxInterface::SendClassicLoco(int address, int speedStep, int direction, int f0, int f1,
                                 int speedSteps) {
    if (address < 0 || address >= LinearAddressCount) return EINVAL;
    const uint8_t byte =
        EncodeLocoByte(SelectrixSpeed(speedStep, speedSteps), direction, f0, f1);
    const auto bus = static_cast<uint8_t>(address >> 8);
    const auto target = static_cast<uint8_t>((address & 0xFF) | 0x80);
    const int result = subtype_ == SUBTYPE_FCC ? ExchangeForResult({bus, target, byte})
                                               : WriteOnBus(bus, {target, byte});
    // The image follows a successful send, so after a failure it still holds the earlier byte.
    if (result == 0) image_[address] = byte;
    return result;
}

// Address -1 stops through the station: a command of its own on the RMX950, SendStop elsewhere. A
// single loco is stopped by zeroing its whole classic byte, functions included; on the RMX950 that
// case returns 0 with nothing sent.
int SxInterface::StopLoco(int address) {
    if (address == -1) {
        if (subtype_ == SUBTYPE_RMX950) return RmxCommand(RmxFrame(0x03, {0x00, 0x08}), 0x04);
        return SendStop();
    }
    if (subtype_ == SUBTYPE_RMX950) return 0;
    if (address < 0 || address >= LinearAddressCount) return EINVAL;
    const auto bus = static_cast<uint8_t>(address >> 8);
    const auto target = static_cast<uint8_t>((address & 0xFF) | 0x80);
    image_[address] = 0;
    return subtype_ == SUBTYPE_FCC ? ExchangeForResult({bus, target, 0x00})
                                   : WriteOnBus(bus, {target, 0x00});
}

// --- FCC loco slots ---

int SxInterface::FccLocoSpeed(int address, int speedStep, int direction, int protocolClass,
                              int speedSteps) {
    // The lock spans search, request and drive command, so two threads cannot claim the same free
    // entry. A known loco is found by address alone and skips the slot request.
    std::lock_guard hold(requestLock_);
    FccSlot* slot = nullptr;
    for (FccSlot& entry : fccSlots_)
        if (entry.Used && entry.Address == address) slot = &entry;
    if (slot == nullptr) {
        // The entry is a candidate until the FCC has answered: it is filled in after the last
        // check, so the error returns leave it free.
        for (FccSlot& entry : fccSlots_) {
            if (!entry.Used) {
                slot = &entry;
                break;
            }
        }
        if (slot == nullptr) return ResultNoFreeSlot;
        const std::optional<uint8_t> format = FccFormat(protocolClass, speedSteps, address);
        if (!format) return ResultFormatNotAddable;
        const uint16_t word = FccAddressWord(protocolClass, address);
        uint8_t reply = 0;
        const int result = Exchange({0x79, 0x01, High(word), Low(word), *format}, &reply, 1);
        if (result != 0) return result;
        // The reply is the FCC's slot number, which need not equal the entry's index in fccSlots_.
        if (reply >= FccSlotCount) return ResultInvalidSlot;
        *slot = {static_cast<int16_t>(address), reply, true};
    }
    return ExchangeForResult({0x79, 0x13, static_cast<uint8_t>(slot->Number),
                              FccSpeedByte(speedStep, direction, protocolClass), 0x00});
}

// Works with slots that FccLocoSpeed has obtained. A loco without one gets no frame and the result
// is 0, since functions alone do not request a slot.
int SxInterface::FccLocoFunctions(int address, int f0, int functions, uint32_t changedMask) {
    std::lock_guard hold(requestLock_);
    const FccSlot* slot = nullptr;
    for (const FccSlot& entry : fccSlots_)
        if (entry.Used && entry.Address == address) slot = &entry;
    if (slot == nullptr) return 0;
    const auto number = static_cast<uint8_t>(slot->Number);
    int result = 0;
    if ((changedMask & 1) != 0)
        result = ExchangeForResult({0x79, 0x05, number, static_cast<uint8_t>(f0 != 0 ? 2 : 0), 0x00});
    // Bit 0 of functions is F1, so the two bytes hold F1 to F8 and F9 to F16: F9 alone is 0x100
    // and sends 0x00, 0x01. Changes to F17 and above send nothing.
    if ((changedMask & F1ToF16) != 0)
        result = ExchangeForResult({0x79, 0x16, number, Low(functions), Low(functions >> 8)});
    return result;
}

// --- ZS2 SX2 slots ---

int SxInterface::Zs2FindSlot(int address, int protocolClass, int speedSteps, int& group) {
    // The slots live on bus 2 and are mirrored in image_: offset 0 is the format, 1 and 2 the
    // address, 3 the speed with direction, 4 and 5 the functions. Callers hold requestLock_, which
    // makes searching and claiming one step.
    constexpr int Bus2 = 2 * BusSize;
    const uint8_t format = Zs2Format(protocolClass, speedSteps, address);
    const auto [first, second] = Zs2AddressBytes(protocolClass, speedSteps, address);
    for (int g = 0; g < Zs2SlotCount; ++g) {
        const int base = Bus2 + g * Zs2SlotSize;
        // Bits 0 and 1 of b2 carry the 14-step mark and F0.
        if (image_[base] == format && image_[base + 1] == first &&
            (image_[base + 2] & 0xFC) == (second & 0xFC)) {
            group = g;
            return 0;
        }
    }
    // Claiming starts after the full search for a match; taking a free slot earlier could give a
    // second one to a loco that already sits further back. A format of 0 marks a free slot.
    for (int g = 0; g < Zs2SlotCount; ++g) {
        const int base = Bus2 + g * Zs2SlotSize;
        if (image_[base] != 0) continue;
        const auto at = [g](int offset) { return static_cast<uint8_t>((g * Zs2SlotSize + offset) | 0x80); };
        const int result = WriteOnBus(2, {at(0), format, at(1), first, at(2), second});
        if (result != 0) return result;
        // Claimed at once, so that the next command does not claim another slot before the
        // ZS2 has reported this one back.
        image_[base] = format;
        image_[base + 1] = first;
        image_[base + 2] = second;
        group = g;
        return 0;
    }
    return ResultNoFreeSlot;
}

int SxInterface::Zs2LocoSpeed(int address, int speedStep, int direction, int protocolClass,
                              int speedSteps) {
    std::lock_guard hold(requestLock_);
    int g = 0;
    const int found = Zs2FindSlot(address, protocolClass, speedSteps, g);
    if (found != 0) return found;
    // Direction 0 sets bit 7: step 10 is sent as 138 for direction 0 and as 10 otherwise.
    return WriteOnBus(2, {static_cast<uint8_t>((g * Zs2SlotSize + 3) | 0x80),
                          static_cast<uint8_t>(speedStep + (direction == 0 ? 128 : 0))});
}

int SxInterface::Zs2LocoFunctions(int address, int f0, int functions, int protocolClass,
                                  int speedSteps) {
    std::lock_guard hold(requestLock_);
    int g = 0;
    const int found = Zs2FindSlot(address, protocolClass, speedSteps, g);
    if (found != 0) return found;
    // F0 shares its byte with address bits, so these have to be rebuilt for the write. SX2 address
    // 1234 gives 34 * 4 = 136, or 138 with F0 on; for other classes Low keeps the low six address
    // bits.
    const int addressBits = protocolClass == CLASS_SX2 ? address % 100 * 4 : address * 4;
    const auto at = [g](int offset) { return static_cast<uint8_t>((g * Zs2SlotSize + offset) | 0x80); };
    return WriteOnBus(2, {at(2), Low((f0 != 0 ? 2 : 0) + addressBits), at(4), Low(functions),
                          at(5), Low(functions >> 8)});
}

// --- RMX950 slots and loco list ---

int SxInterface::RmxGetSlot(int address, int& slot) {
    Logger.LogPrint(LOG_COM, "Sx GETSLOT");
    RmxAnswer answer;
    const int result = RmxCommand(RmxFrame(0x20, {High(address), Low(address)}), 0x20, &answer);
    if (result != 0) return result;
    // Slot 0 means that none was given, and the upper limit keeps the number a valid index into
    // rmxSlots_.
    if (answer.Command != 0x20 || answer.Data.size() < 3 || answer.Data[2] == 0 ||
        answer.Data[2] >= RmxSlotCount)
        return ResultNoRmxSlot;
    slot = answer.Data[2];
    std::lock_guard table(rmxLock_);
    rmxSlots_[static_cast<size_t>(slot)].Address = static_cast<uint16_t>(address);
    return 0;
}

int SxInterface::RmxFindSlot(int address, int protocolClass, int speedSteps, int& slot) {
    {
        // The block ends the lock before RmxGetSlot, which takes rmxLock_ itself.
        std::lock_guard table(rmxLock_);
        for (int s = 0; s < RmxSlotCount; ++s) {
            if (address != 0 && rmxSlots_[static_cast<size_t>(s)].Address == address) {
                slot = s;
                return 0;
            }
        }
    }
    if (RmxGetSlot(address, slot) == 0) return 0;
    // Without an entry in its list the RMX950 gives the loco no slot, so it could not be driven.
    const int added = RmxAddLoco("Qrlx", address, protocolClass, speedSteps);
    const std::string text = "RMX950: Lok " + std::to_string(address) +
                             " als \"Qrlx\" in der Zentrale angelegt (" + std::to_string(added) + ")";
    Logger.LogPrint(LOG_COM, "%s", text.c_str());
    if (MainWindowInterface* window = MainWindow()) window->AddMessage(text, MessageLevelYellow);
    return added == 0 ? RmxGetSlot(address, slot) : added;
}

int SxInterface::RmxReadLocoList() {
    if (subtype_ != SUBTYPE_RMX950) return ResultNotRmx950;
    std::lock_guard hold(requestLock_);
    {
        // List and flag are prepared before the request goes out, as entries may arrive right
        // after it; the lock is released again for the wait.
        std::lock_guard table(rmxLock_);
        rmxList_.clear();
        rmxListReading_ = true;
    }
    RmxAnswer answer;
    int result = RmxCommand(RmxFrame(0x08, {0x02}), 0x00, &answer);
    // 1: the list follows, ended by another answer 0; entries do not count against the bound.
    if (result == 0 && !answer.Data.empty() && answer.Data[0] == 1)
        result = RmxCommand({}, 0x00, nullptr, LocoListWaitMs, 0);
    // Reached after a failed request too, so the reading flag does not stay set.
    std::lock_guard table(rmxLock_);
    rmxListReading_ = false;
    return result;
}

int SxInterface::RmxAddLoco(const std::string& name, int address, int protocolClass,
                            int speedSteps) {
    if (subtype_ != SUBTYPE_RMX950) return ResultNotRmx950;
    const std::optional<uint8_t> format = RmxFormat(protocolClass, speedSteps, address);
    if (!format) return ResultFormatNotAddable;
    const std::vector<uint8_t> frame = RmxAddLocoFrame(name, address, *format);
    // Held over both sends and the pause, which keeps other requests under requestLock_ from
    // coming between them.
    std::lock_guard hold(requestLock_);
    const int result = RmxCommand(frame, 0x00);
    if (result != 0) return result;
    // The same frame once more: the RMX950 answers it with the new entry (command 8).
    clock_.SleepFor(AddRepeatMs);
    return RmxCommand(frame, 0x08);
}

int SxInterface::RmxDeleteLoco(int address) {
    if (subtype_ != SUBTYPE_RMX950) return ResultNotRmx950;
    if (address <= 0 || address > 9999) return 0;
    return RmxCommand(RmxFrame(0x08, {High(address), Low(address), 0x00, 0x1F}), 0x00);
}
