#pragma once

// Builders of layout-file sections in the forms of older versions, written field by field as
// those files hold them.

#include <cstdint>
#include <vector>

#include "model/Blok.h"
#include "model/Wissel.h"
#include "platform/BinaryFile.h"

// A turnout record of an older layout version.
struct OldTurnoutRecord {
    int slots = 10;
    bool ssbGoalIsKey = true;
    bool alwaysSwitch = true;
    int16_t address0 = 0;
    int16_t reference = -1;  // coupled, dependency and SSB goal
};

inline void WriteOldTurnoutRecord(BinaryWriter& out, const OldTurnoutRecord& r) {
    out.Write<uint8_t>(1);
    out.Write<uint16_t>(TURNOUT_SIMPLE);
    for (int j = 0; j < r.slots; ++j)
        out.Write<int16_t>(j == 0 ? r.address0 : 7);
    for (int j = 0; j < r.slots; ++j)
        out.Write<int16_t>(1);
    out.Write<int16_t>(1);  // basic position
    out.Write<int16_t>(r.reference);
    out.Write<int16_t>(r.reference);
    out.Write<int16_t>(0);  // pulse
    out.Write<uint8_t>(0);
    out.WriteFixedText(10, "Alt");
    out.Write<int16_t>(2);
    out.Write<int32_t>(0);  // no picture
    out.Write<int16_t>(-1);
    out.Write<uint8_t>(1);
    out.Write<uint8_t>(0);
    out.Write<uint8_t>(0);
    out.Write<int16_t>(r.reference);
    if (r.ssbGoalIsKey) out.Write<int16_t>(0);
    out.Write<int16_t>(1);  // protocol
    out.Write<int16_t>(-1);
    for (int j = 0; j < 4; ++j)
        out.Write<int16_t>(-1);
    for (int j = 0; j < 4; ++j)
        out.Write<uint8_t>(1);
    out.Write<uint8_t>(0);
    if (r.alwaysSwitch) out.Write<uint8_t>(0);
}

inline std::vector<uint8_t> OldTurnoutSection(const OldTurnoutRecord& record, int count = 1) {
    BinaryWriter out;
    out.Write<int16_t>(static_cast<int16_t>(count));
    out.Write<int16_t>(9);
    for (int n = 0; n < count; ++n)
        WriteOldTurnoutRecord(out, record);
    return out.Bytes();
}

// A block record as a layout file of `version` stores it, written field by field from the
// file's field table with recognisable values. Record 0 names no signals the old way (255).
inline void WriteOldBlockRecord(BinaryWriter& out, int version, int index) {
    const auto i16 = [&](int value) { out.Write(static_cast<int16_t>(value)); };
    const auto u8 = [&](int value) { out.Write(static_cast<uint8_t>(value)); };
    const int16_t none = index == 0 ? 255 : 30;
    if (version >= 62) {
        const char name[16] = "Gleis 7";
        out.WriteBytes(name, sizeof name);
    }
    u8(BLOCK_LINE);
    i16(10), i16(11);                      // occupancy sensors
    i16(20), i16(21);                      // release sensors
    out.Write(uint16_t(0x0ABC));           // polarity
    i16(none), i16(31);                    // entry signals
    i16(none), i16(33);                    // exit signals
    i16(40), i16(41);                      // stop points
    i16(index);                            // number
    i16(50), i16(51);                      // brake points
    i16(0x0100);                           // contact type: low byte 0
    i16(0x0701);                           // configured direction: low byte 1
    if (version >= 91) i16(0);             // default direction
    if (version >= 92) i16(none), i16(1);  // illumination turnout and position
    if (version >= 57) u8(1);              // stub
    u8(0);                                 // signal drops after leaving
    i16(7);                                // departure pause
    u8(1), u8(1);                          // no braking, direct stop
    u8(1), u8(0);                          // stop by distance
    u8(0), u8(1);                          // brake by distance
    u8(2);                                 // stop alignment
    if (version < 53)
        for (int sound : {5, 32767, 6, 32767, 8, 9, 10, 32767})
            i16(sound);
    out.Write(int32_t(2000));           // release pause
    out.Write(uint16_t(0x8005));        // detector
    u8(0), u8(0);                       // show direction symbol, automatic
    i16(250);                           // length
    i16(80), i16(90);                   // maximum speed
    i16(3), i16(4);                     // minimum dwell
    i16(30), i16(40);                   // maximum dwell
    u8(1);                              // catenary
    u8(1), u8(0);                       // long train allowed
    if (version >= 97) i16(1), i16(2);  // departure rules
    const int categories = version >= 57 ? 17 : 9;
    for (int side = 0; side < 2; ++side)
        for (int category = 0; category < categories; ++category)
            i16(2 + side * 100 + category);
    if (version >= 56)
        for (int side = 0; side < 2; ++side)
            for (int category = 0; category < categories; ++category)
                i16(50 + side * 10 + category);
    u8(1), u8(0);               // speedometer type, measurement armed
    i16(60), i16(61), i16(62);  // measuring start, end, distance
    if (version >= 53) {
        i16(9999), u8(3), u8(4), i16(12), u8(5), i16(77);
        i16(0);
    }
}

inline BinaryReader OldBlockSection(int version, int count) {
    BinaryWriter out;
    out.Write(int16_t(count));
    out.Write(int16_t(24));
    for (int i = 0; i < count; ++i)
        WriteOldBlockRecord(out, version, i);
    return BinaryReader(out.Bytes());
}

// A track cell of ten bytes, as files from version 90 hold it.
inline void WriteCell(BinaryWriter& out, int16_t glyph, int16_t block) {
    for (int16_t word : {glyph, int16_t{0}, int16_t{0}, int16_t{255}, block})
        out.Write(word);
}
