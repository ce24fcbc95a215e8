/*
 * Holds fixed texts for BiDiB nodes: a product table searched by number, and a name array indexed
 * directly by feature number. GetBiDiBProductName walks the table itself, while readers of
 * BiDiBFeatureNames pick an entry on their own and must keep the index within 0 to 127. Both
 * tables consist of string literals and are not written after they are built, so the pointers
 * handed out stay valid for the whole run and need neither a lock nor a free.
 */
#include "interfaces/BiDiBNames.h"

namespace {

// The rows are not sorted by number (32770 stands before 32769, and 1 after both), so a lookup has
// to scan and cannot bisect. Of two rows with the same number, the later would never be found.
// Different numbers may share a name, as 103 and 104 do, so a name does not lead back to one
// product.
constexpr BiDiBProductRow Products[] = {
    {101, "OpenDCC BiDiB-IF"},
    {102, "OpenDCC GBM16TC"},
    {103, "OpenDCC GBMBoost"},
    {104, "OpenDCC GBMBoost"},
    {105, "BiDiB-S88-Bridge"},
    {106, "BiDiB-IO16"},
    {107, "LightControl 1"},
    {108, "MobaList"},
    {110, "LightControl 1 Bootloader"},
    {111, "GBMBoost 1 Bootloader"},
    {112, "BiDiBOne Bootloader"},
    {113, "OneTester"},
    {114, "OneHub"},
    {115, "OneDMX"},
    {117, "OneControl"},
    {118, "BiDiBOne - OneIO"},
    {119, "StepControl 1 Bootloader"},
    {120, "StepControl 1"},
    {121, "OneST"},
    {122, "OneDriveTurn"},
    {123, "STµ - Servo, frog polarisation"},
    {124, "S88-Bridge + TLE"},
    {125, "Boot644P"},
    {126, "MobaList644"},
    {127, "MobaLED"},
    {128, "MobaIO24"},
    {129, "OneWS"},
    {130, "ST4"},
    {131, "Bootloader IF2"},
    {132, "BiDiB-IF2"},
    {134, "GBM16TS"},
    {203, "OneIR"},
    {204, "OneOC"},
    {205, "NeoControl Light"},
    {206, "NeoControl Signal"},
    {208, "WSµ-TLE Testboard"},
    {220, "Switch-64"},
    {221, "LED-Optics"},
    {32770, "BiDiB-RF-Basis"},
    {32769, "BiDiB-RF-Basis-Bootloader"},
    {1, "Boot-Loader"},
    {144, "Interface"},
    {145, "s88 Module"},
    {146, "Booster"},
    {151, "Multi-Decoder"},
};

// The index is the feature's number in the protocol: entry 2 holds the name whose value in
// bidib::Feature is 2. A new name goes in at its own number, and the gaps between the blocks, such
// as 33 to 39, stay empty.
constexpr std::array<const char*, NamedBiDiBFeatures> MakeFeatureNames() {
    std::array<const char*, NamedBiDiBFeatures> names{};
    // Value initialisation leaves null pointers, so every entry first gets an empty string; the
    // gaps can then be read as text without a null check.
    for (const char*& name : names)
        name = "";
    names[0] = "FEATURE_BM_SIZE";
    names[1] = "FEATURE_BM_ON";
    names[2] = "FEATURE_BM_SECACK_AVAILABLE";
    names[3] = "FEATURE_BM_SECACK_ON";
    names[4] = "FEATURE_BM_CURMEAS_AVAILABLE";
    names[5] = "FEATURE_BM_CURMEAS_INTERVAL";
    names[6] = "FEATURE_BM_DC_MEAS_AVAILABLE";
    names[7] = "FEATURE_BM_DC_MEAS_ON";
    names[8] = "FEATURE_BM_ADDR_DETECT_AVAILABLE";
    names[9] = "FEATURE_BM_ADDR_DETECT_ON";
    names[10] = "FEATURE_BM_ADDR_AND_DIR";
    names[11] = "FEATURE_BM_ISTSPEED_AVAILABLE";
    names[12] = "FEATURE_BM_ISTSPEED_INTERVAL";
    names[13] = "FEATURE_BM_CV_AVAILABLE";
    names[14] = "FEATURE_BM_CV_ON";
    names[15] = "FEATURE_BST_VOLT_ADJUSTABLE";
    names[16] = "FEATURE_BST_VOLT";
    names[17] = "FEATURE_BST_CUTOUT_AVAIALABLE";
    names[18] = "FEATURE_BST_CUTOUT_ON";
    names[19] = "FEATURE_BST_TURNOFF_TIME";
    names[20] = "FEATURE_BST_INRUSH_TURNOFF_TIME";
    names[21] = "FEATURE_BST_AMPERE_ADJUSTABLE";
    names[22] = "FEATURE_BST_AMPERE";
    names[23] = "FEATURE_BST_CURMEAS_INTERVAL";
    names[24] = "FEATURE_BST_CV_AVAILABLE";
    names[25] = "FEATURE_BST_CV_ON";
    names[26] = "FEATURE_BST_INHIBIT_AUTOSTART";
    names[27] = "FEATURE_BST_INHIBIT_LOCAL_ONOFF";
    names[28] = "FEATURE_BM_DYN_STATE_INTERVAL";
    names[29] = "FEATURE_BM_RCPLUS_AVAILABLE";
    names[30] = "FEATURE_BM_TIMESTAMP";
    names[31] = "FEATURE_BM_POSITION_ON";
    names[32] = "FEATURE_BM_POSITION_SECACK";
    names[40] = "FEATURE_ACCESSORY_COUNT";
    names[41] = "FEATURE_ACCESSORY_SURVEILLED";
    names[42] = "FEATURE_ACCESSORY_MACROMAPPED";
    names[50] = "FEATURE_CTRL_INPUT_COUNT";
    names[51] = "FEATURE_CTRL_INPUT_NOTIFY";
    names[52] = "FEATURE_CTRL_SWITCH_COUNT";
    names[53] = "FEATURE_CTRL_LIGHT_COUNT";
    names[54] = "FEATURE_CTRL_SERVO_COUNT";
    names[55] = "FEATURE_CTRL_SOUND_COUNT";
    names[56] = "FEATURE_CTRL_MOTOR_COUNT";
    names[57] = "FEATURE_CTRL_ANALOGOUT_COUNT";
    names[58] = "FEATURE_CTRL_STRETCH_DIMM";
    names[59] = "FEATURE_CTRL_BACKLIGHT_COUNT";
    names[60] = "FEATURE_CTRL_MAC_LEVEL";
    names[61] = "FEATURE_CTRL_MAC_SAVE";
    names[62] = "FEATURE_CTRL_MAC_COUNT";
    names[63] = "FEATURE_CTRL_MAC_SIZE";
    names[64] = "FEATURE_CTRL_MAC_START_MAN";
    names[65] = "FEATURE_CTRL_MAC_START_DCC";
    names[66] = "FEATURE_CTRL_PORT_QUERY_AVAILABLE";
    names[67] = "FEATURE_CTRL_PORT_FLAT_MODEL";
    names[68] = "FEATURE_CTRL_PORT_FLAT_MODEL_EXTENDED";
    names[97] = "FEATURE_GEN_SPYMODE";
    names[98] = "FEATURE_GEN_WATCHDOG";
    names[99] = "FEATURE_GEN_DRIVE_ACK";
    names[100] = "FEATURE_GEN_SWITCH_ACK";
    names[101] = "FEATURE_GEN_LOK_DB_SIZE";
    names[102] = "FEATURE_GEN_LOK_DB_STRING";
    names[103] = "FEATURE_GEN_POM_REPEAT";
    names[104] = "FEATURE_GEN_DRIVE_BUS";
    names[105] = "FEATURE_GEN_LOK_LOST_DETECT";
    names[106] = "FEATURE_GEN_NOTIFY_DRIVE_MANUAL";
    names[107] = "FEATURE_GEN_START_STATE";
    names[108] = "FEATURE_GEN_RCPLUS_AVAILABLE";
    return names;
}

}  // namespace

// The initialiser is a constant expression, so the array is filled before any dynamic
// initialisation and other static objects may read it. The header's extern declaration gives this
// const object the external linkage it would otherwise lack.
const std::array<const char*, NamedBiDiBFeatures> BiDiBFeatureNames = MakeFeatureNames();

// The number needs more than a signed 16-bit type: ID bytes 0x02 and 0x80 make 0x8002, which is
// 32770.
const char* GetBiDiBProductName(int32_t productNumber) {
    for (const BiDiBProductRow& row : Products)
        if (row.Number == productNumber) return row.Name;
    return UnknownBiDiBProduct;
}
