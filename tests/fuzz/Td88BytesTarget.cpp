// The TD-88 decoder over a stream of feedback refreshes. The first input byte places the
// module's two bytes among the feedback bytes; each further pair is one refresh's control
// and data byte. Channel n reports for block n; every identification passed on must be the
// data bytes that channel received last, in order of their positions.
#include <array>

#include "FuzzSupport.h"
#include "interfaces/Td88.h"

namespace {

constexpr int FeedbackBytes = 260;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    TD88 decoder;
    decoder.SetEnabled(true);
    decoder.SetStartBit(data[0] % (TD88::LastDecodableStartBit / 8 + 1) * 8);
    decoder.Reset([](int block) { return block < TD88::ChannelCount ? block : 99; });

    int channelFed = -1;
    std::array<std::array<uint8_t, 4>, TD88::ChannelCount> received{};
    bool passedOn = false;
    decoder.SetTargets({[&](uint32_t id) {
                            const auto& bytes = received[channelFed];
                            const uint32_t expected = uint32_t{bytes[0]} << 24 |
                                                      uint32_t{bytes[1]} << 16 |
                                                      uint32_t{bytes[2]} << 8 | bytes[3];
                            fuzz::Require(id == expected, "an identification of other bytes");
                            return -1;
                        },
                        [&](int block, int, const char*) {
                            fuzz::Require(block == channelFed, "a train number for another block");
                            passedOn = true;
                        }});

    std::array<unsigned char, FeedbackBytes> feedback{};
    const int first = decoder.StartBit() / 8;
    int lastControl = -1;
    for (size_t i = 1; i + 1 < size; i += 2) {
        feedback[first] = data[i];
        feedback[first + 1] = data[i + 1];
        channelFed = data[i] >> 3;
        // A repeated control byte means the module has not moved on: its data is no news.
        if (data[i] != lastControl) received[channelFed][data[i] & 3] = data[i + 1];
        lastControl = data[i];
        decoder.DecodeSensorBytes(feedback.data(), FeedbackBytes);
        for (int c = 0; c < TD88::ChannelCount; ++c)
            fuzz::Require(decoder.Channel(c).Counter >= 0 && decoder.Channel(c).Counter < 4,
                          "a channel counts past its four bytes");
    }
    if (passedOn) fuzz::CountAccepted();
    return 0;
}
