/*
 * Rebuilds 32-bit loco identifications from two feedback bytes and gives a completed one to the
 * block of its channel. Reset has to run first, since it ties channels to blocks.
 * DecodeSensorBytes then collects four bytes per channel and hands a changed value to PassOn,
 * which looks up the loco and sets the block's train number.
 */
#include "interfaces/Td88.h"

#include "platform/BinaryFile.h"

void TD88::Clear() {
    enabled_ = 0;
    startBit_ = 0;
}

void TD88::Reset(const std::function<int(int block)>& detectorIdOfBlock) {
    channels_.fill(Td88Channel());
    lastControl_ = -1;
    for (int block = 0; block < BlockCount; ++block) {
        const int detector = detectorIdOfBlock(block);
        if (detector >= 0 && detector < ChannelCount)
            channels_[detector].Block = static_cast<int16_t>(block);
    }
}

void TD88::DecodeSensorBytes(const unsigned char* bytes, int count) {
    if (!enabled_) return;
    const int first = startBit_ / 8;
    if (startBit_ < 0 || startBit_ > LastDecodableStartBit || first + 1 >= count) return;
    const int control = bytes[first];
    if (control == lastControl_) return;  // the module has not moved on
    lastControl_ = control;

    // Control 0x2A means channel 5, position 2.
    Td88Channel& channel = channels_[control >> 3];
    const int position = control & 3;
    if (position != channel.Counter) {
        // A byte was missed: the channel starts over and this byte is dropped.
        channel.Value = 0;
        channel.LastValue = 0;
        channel.Counter = 0;
        return;
    }
    // Position 0 fills bits 24 to 31, position 3 bits 0 to 7: the bytes 0x12, 0x34, 0x56, 0x78
    // give 0x12345678.
    channel.Value = (channel.Value & ~(0xFFu << (8 * (3 - position)))) |
                    static_cast<uint32_t>(bytes[first + 1]) << (8 * (3 - position));
    if (++channel.Counter < 4) return;
    channel.Counter = 0;
    // A repeated identification is not passed on again until Reset or a missed byte has zeroed
    // LastValue.
    if (channel.Value != channel.LastValue) PassOn(channel);
}

void TD88::PassOn(Td88Channel& channel) {
    const int loco = targets_.findLocoById ? targets_.findLocoById(channel.Value) : -1;
    if (targets_.setTrainNumber) targets_.setTrainNumber(channel.Block, loco, Tag);
    channel.LastValue = channel.Value;
}

CommitStep TD88::StageLayoutSection(BinaryReader& in, int /*layoutVersion*/) {
    uint8_t enabled = 0;
    int16_t startBit = 0;
    if (!in.Read(enabled) || !in.Read(startBit)) return {};
    if (enabled > 1 || startBit < 0 || startBit >= SensorCount || startBit % 8 != 0) {
        in.Fail();
        return {};
    }
    // Runs at commit, so a refused section leaves both settings untouched.
    return [this, enabled, startBit] {
        enabled_ = enabled;
        startBit_ = startBit;
    };
}

void TD88::WriteLayoutSection(BinaryWriter& out) const {
    out.Write(enabled_);
    out.Write(startBit_);
}
