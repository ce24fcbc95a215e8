// The BiDiB driver's commands for its station's thread and the reader's handling of every
// message the bus sends.
#include "interfaces/BiDiBMessages.h"
#include "interfaces/OpenDcc.h"
#include "model/Log.h"

using namespace bidib;

namespace {

constexpr int16_t LocoReportScale = 128;
constexpr const char* RailComTag = "OpenDCC RailCom";
constexpr uint8_t AccessoryError = 0x80;  // in the execute byte of an accessory's state

}  // namespace

int TOpenDCC::SetTrackState(uint8_t state) {
    Message reply;
    const uint8_t data[] = {state};
    return Ask(0, MSG_CS_SET_STATE, data, {MSG_CS_STATE}, AckTimeoutMs, reply);
}

int TOpenDCC::SendStop() { return SetTrackState(CS_STATE_OFF); }

// In BiDiB a plain GO expects the host to keep repeating it before a watchdog runs out; this
// variant keeps the track running without such repeats.
int TOpenDCC::SendGo() { return SetTrackState(CS_STATE_GO_IGNORE_WATCHDOG); }

int TOpenDCC::StopLoco() { return SetTrackState(CS_STATE_STOP); }

// The first generator node in the table carries every drive command. A missing node, or a command
// DriveData has no bytes for, ends the call before anything is sent.
int TOpenDCC::SendLocoCommand(const LocoCommand& command) {
    const int node = FindNode([](const BiDiBNode& n) { return n.HasClass(CLASS_GENERATOR); });
    if (node < 0) return ResultNoCarrier;
    const std::optional<std::array<uint8_t, 9>> data = DriveData(command);
    if (!data) return ResultUnsupportedDecoder;
    Message reply;
    const int result = Ask(static_cast<uint8_t>(node), MSG_CS_DRIVE, *data, {MSG_CS_DRIVE_ACK},
                           AckTimeoutMs, reply);
    if (result != 0) return result;
    // The acknowledgement must echo the first two bytes sent and carry a level above zero. The
    // size test stands first, so a short reply counts as a mismatch and is not read past its end.
    const bool matches = reply.Data.size() >= 3 && reply.Data[2] > 0 &&
                         reply.Data[0] == (*data)[0] && reply.Data[1] == (*data)[1];
    return matches ? 0 : ResultReplyMismatch;
}

int TOpenDCC::SendAccessory(const AccessoryCommand& command) {
    return SendTurnoutCommand(command.Address, command.Output, command.PulseMs, command.Protocol);
}

// The node whose range holds the address gets the command, and the low byte of kind chooses the
// message. A port or accessory kind falls through to the track-signal generator when the node
// lacks the class for it; macros go out without a class test.
int TOpenDCC::SendTurnoutCommand(int address, int value, int pulseMs, int kind) {
    const int found = FindNode([&](const BiDiBNode& n) { return n.ServesAccessory(address); });
    if (found < 0) return ResultNoAccessoryNode;
    const BiDiBNode node = Node(found);
    const auto to = static_cast<uint8_t>(found);
    // The node counts its accessories from 0: with FirstAccessory 17, address 20 becomes 3.
    const auto local = static_cast<uint8_t>(address - node.FirstAccessory);
    const auto output = static_cast<uint8_t>(value);
    const int protocol = kind & 0xFF;
    Message reply;
    // A transport error or timeout wins over the comparison. The arguments are worked out before
    // the call even when Ask failed, so each comparison tests the reply's size before it reads a
    // byte.
    const auto answered = [&](int result, bool matches) {
        return result != 0 ? result : matches ? 0 : ResultReplyMismatch;
    };
    if (protocol == KindPort && node.HasClass(CLASS_SWITCH)) {
        // A kind of 0x0206 gives protocol 6 and port type 2.
        const auto portType = static_cast<uint8_t>(kind >> 8 & 0xFF);
        const uint8_t data[] = {portType, local, output};
        // A port that needs time answers with WAIT instead of STAT; both start with the port type
        // and number, so one comparison serves both.
        const int result =
            Ask(to, MSG_LC_OUTPUT, data, {MSG_LC_STAT, MSG_LC_WAIT}, AckTimeoutMs, reply);
        return answered(result, reply.Data.size() >= 2 && reply.Data[0] == portType &&
                                    reply.Data[1] == local);
    }
    if (protocol == KindAccessory && node.HasClass(CLASS_ACCESSORY)) {
        const uint8_t data[] = {local, output};
        const int result =
            Ask(to, MSG_ACCESSORY_SET, data, {MSG_ACCESSORY_STATE}, AckTimeoutMs, reply);
        return answered(result, reply.Data.size() >= 4 && reply.Data[0] == local &&
                                    (reply.Data[3] & AccessoryError) == 0);
    }
    if (protocol == KindMacro) {
        const uint8_t data[] = {local, output};
        const int result =
            Ask(to, MSG_LC_MACRO_HANDLE, data, {MSG_LC_MACRO_STATE}, AckTimeoutMs, reply);
        return answered(result, reply.Data.size() >= 2 && reply.Data[1] <= 2);
    }
    if (node.HasClass(CLASS_GENERATOR)) {
        // The generator gets the whole address, not the node's local number, because a decoder on
        // the track is reached by its DCC address.
        const std::array<uint8_t, 4> data = DccAccessoryData(address, value, pulseMs);
        const int result =
            Ask(to, MSG_CS_ACCESSORY, data, {MSG_CS_ACCESSORY_ACK}, AckTimeoutMs, reply);
        return answered(result, reply.Data.size() >= 3 && reply.Data[2] > 0 &&
                                    reply.Data[0] == data[0] && reply.Data[1] == data[1]);
    }
    return ResultNoCarrier;
}

int TOpenDCC::ReadSensors() {
    int result = 0;
    for (int address = 0; address < BiDiBNodeTable::Size; ++address) {
        const BiDiBNode node = Node(address);
        // A node without a range of sensors has nothing to ask for.
        if (node.Present == 0 || !node.HasClass(CLASS_OCCUPANCY) ||
            node.LastSensor < node.FirstSensor)
            continue;
        // The range counts from the node's own first sensor and its end is exclusive: sensors 9 to
        // 24 give {0, 16}. The same two bytes serve both requests.
        const uint8_t data[] = {0, static_cast<uint8_t>(node.LastSensor - node.FirstSensor + 1)};
        result = SendMessage(static_cast<uint8_t>(address), MSG_BM_GET_RANGE, data);
        if (result == 0 && node.FeatureOn(FEATURE_BM_ADDR_DETECT_AVAILABLE) &&
            node.FeatureOn(FEATURE_BM_ADDR_DETECT_ON))
            result = SendMessage(static_cast<uint8_t>(address), MSG_BM_ADDR_GET_RANGE, data);
    }
    return result;
}

int TOpenDCC::SendClock(int hours, int minutes, int factor) {
    return SendMessage(0, MSG_SYS_CLOCK, ClockData(hours, minutes, factor));
}

// Runs on the reader thread, so nothing here may call Ask: its reply would have to be taken by the
// very thread that waits for it. Answers go out through SendMessage instead.
void TOpenDCC::HandleMessage(const Message& message) {
    const uint8_t address = message.Address();
    if (message.FromDeeperNode() || address >= BiDiBNodeTable::Size) {
        Logger.LogPrint(LOG_COM, "I%d: OpenDCC message 0x%02X from a node below node %d ignored",
                        slot_, message.Type, address);
        return;
    }
    if (OfferReply(message)) return;
    const std::vector<uint8_t>& data = message.Data;
    // The handlers index the fixed bytes of a message without tests of their own and rely on the
    // counts asked for here.
    const auto needs = [&](size_t count) {
        if (data.size() >= count) return true;
        Logger.LogPrint(LOG_COM, "I%d: OpenDCC message too short:%s", slot_,
                        HexBytes(MessageBytes(message)).c_str());
        return false;
    };
    const BiDiBNode node = Node(address);
    switch (message.Type) {
        case MSG_SYS_ERROR:
            if (needs(1))
                Tell("Fehler " + std::to_string(data[0]) + " am OpenDCC Bus (" +
                     std::to_string(data[0]) + ")");
            break;
        case MSG_NODE_NA: Tell("OpenDCC Bus node nicht verfügbar"); break;
        case MSG_NODE_LOST:
            if (needs(2)) HandleNodeChange(message);
            break;
        case MSG_NODE_NEW:
            if (needs(9)) HandleNodeChange(message);
            break;
        case MSG_BM_OCC:
        case MSG_BM_FREE:
            if (needs(1)) HandleOccupancy(node, message);
            break;
        case MSG_BM_MULTIPLE:
            if (needs(2)) HandleOccupancy(node, message);
            break;
        case MSG_BM_ADDRESS:
            if (needs(1)) HandleTrainNumbers(node, message);
            break;
        case MSG_ACCESSORY_NOTIFY:
            if (needs(4)) HandleAccessoryNotify(node, message);
            break;
        case MSG_LC_NA:
            if (needs(3))
                Tell("Fehler " + std::to_string(data[2]) + " am OpenDCC Bus LC Node " +
                     std::to_string(address) + "Port" + std::to_string(data[0] + 256 * data[1]));
            break;
        case MSG_CS_DRIVE_MANUAL:
            if (const std::optional<LocoReport> loco = ParseDriveManual(data)) {
                owner_.PostLocoEvent(static_cast<int16_t>(loco->Address), -1,
                                     static_cast<int16_t>(loco->Speed), loco->Functions,
                                     static_cast<int16_t>(loco->Direction), loco->ChangedMask,
                                     LocoReportScale);
            } else {
                // Called only for its log line; a report of nine or more bytes that did not parse
                // is dropped without one.
                needs(9);
            }
            break;
        case MSG_CS_DRIVE_EVENT:
            if (needs(3) && data[2] == 1) {
                const int loco = outlets_.FindLoco(data[0] + 256 * data[1]);
                if (loco >= 0) Tell("Lok " + std::to_string(loco + 1) + " verloren");
            }
            break;
        case MSG_CS_ACCESSORY_MANUAL:
            if (needs(3))
                owner_.PostTurnoutEvent(
                    static_cast<int16_t>(data[0] + 256 * data[1] + node.FirstAccessory + 1), -1,
                    static_cast<int16_t>(data[2] & 0x1F), 1);
            break;
        default: break;
    }
}

// A multiple report writes its bits straight into the station's feedback bytes, while a single one
// is posted as an event. With sensor reports off both are skipped, but the mirror still goes out
// to a node that wants it, so that it stops repeating.
void TOpenDCC::HandleOccupancy(const BiDiBNode& node, const Message& message) {
    const std::vector<uint8_t>& data = message.Data;
    const bool reports = owner_.SensorReportsOn();
    uint8_t mirror = MSG_BM_MIRROR_MULTIPLE;
    if (message.Type == MSG_BM_MULTIPLE) {
        if (reports && busBytes_ != nullptr) {
            for (const OccupancyBit& bit : MultipleOccupancy(
                     data, {node.FirstSensor, node.LastSensor}, {busFirstByte_, busByteCount_})) {
                // Atomic operations change one bit without losing a change another thread makes to
                // the same byte: mask 0x04 sets with OR 0x04 and clears with AND 0xFB.
                std::atomic<uint8_t>& byte = busBytes_[bit.ByteIndex];
                if (bit.On)
                    byte.fetch_or(bit.Mask);
                else
                    byte.fetch_and(static_cast<uint8_t>(~bit.Mask));
            }
            // Posted once for the whole report, after its bits are in place.
            owner_.PostSensorDataChanged();
        }
    } else {
        const bool occupied = message.Type == MSG_BM_OCC;
        mirror = occupied ? MSG_BM_MIRROR_OCC : MSG_BM_MIRROR_FREE;
        if (reports) owner_.PostSensorEvent(node.FirstSensor + data[0], occupied);
    }
    // A node with secure acknowledgement repeats its report until it hears it back.
    if (node.FeatureOn(FEATURE_BM_SECACK_AVAILABLE) && node.FeatureOn(FEATURE_BM_SECACK_ON))
        SendMessage(message.Address(), mirror, data);
}

void TOpenDCC::HandleTrainNumbers(const BiDiBNode& node, const Message& message) {
    const std::vector<uint8_t>& data = message.Data;
    const int sensor = node.FirstSensor + data[0];
    // One detector can name several locos, two bytes each, low byte first; a lone last byte is
    // ignored. With FirstSensor 9, data {2, 0x2C, 0x81} reports address 300 on sensor 11.
    for (size_t pair = 1; pair + 1 < data.size(); pair += 2) {
        // The top two bits of the high byte tell the loco's orientation, not its address.
        const int address = data[pair] + 256 * (data[pair + 1] & 0x3F);
        if (address > 0) outlets_.ReportDetectorLoco(sensor, address, RailComTag);
    }
}

void TOpenDCC::HandleAccessoryNotify(const BiDiBNode& node, const Message& message) {
    const std::vector<uint8_t>& data = message.Data;
    const uint8_t number = data[0];
    const uint8_t aspect = data[1];
    if ((data[3] & AccessoryError) != 0) {
        const int error = data.size() >= 5 ? data[4] : 0;
        Tell("Fehler " + std::to_string(error) + " am OpenDCC Bus Zubehör Node " +
             std::to_string(message.Address()) + " Nummer " + std::to_string(number));
        return;
    }
    owner_.PostTurnoutEvent(static_cast<int16_t>(node.FirstAccessory + number), -1, aspect, 1);
    // Echoing number and aspect answers the notification; an accessory in error gets no such
    // answer, because that branch has already returned.
    const uint8_t answer[] = {number, aspect};
    SendMessage(message.Address(), MSG_ACCESSORY_SET, answer);
}

void TOpenDCC::HandleNodeChange(const Message& message) {
    const std::vector<uint8_t>& data = message.Data;
    nodeTableVersion_ = data[0];
    const uint8_t version[] = {data[0]};
    // Sent even when the address lies outside the table, since in BiDiB the interface expects the
    // new version to be acknowledged.
    SendMessage(0, MSG_NODE_CHANGED_ACK, version);
    const uint8_t address = data[1];
    if (address < BiDiBNodeTable::Size) {
        std::lock_guard nodes(nodesLock_);
        if (message.Type == MSG_NODE_LOST) {
            // Only the presence is cleared; the rest of the entry stays as it was, unlike after
            // RemoveNode.
            nodes_[address].Present = 0;
        } else {
            nodes_.PlaceNode(address, std::span<const uint8_t, 7>(&data[2], 7));
            nodes_[address].SequenceNumber = 0;
        }
    }
    // Called after the lock's scope has ended: a listener that reads the table through Node would
    // otherwise block on the same mutex.
    NotifyNodeTable();
}
