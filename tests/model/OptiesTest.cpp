/*
 * Writes options files and reads them back, covering the current layout, damaged files and the
 * layouts of versions 0 to 15. Some files come from OPTIES::WriteFile, others are put together
 * byte by byte with OldFile, so that the reader is also tested against bytes its own writer did
 * not produce. ReadFile and WriteFile work on the OPTIES object and on the global TrainCategories
 * together, which is why tests reset that list before reading. Failures show up both as a false
 * result and as boxes recorded by the main window.
 */
#include "model/Opties.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "model/MeasuringSettings.h"
#include "model/MessageTable.h"
#include "model/TrainCategories.h"
#include "platform/BinaryFile.h"
#include "support/RecordingMainWindow.h"
#include "support/ScratchFolder.h"

namespace {

// Gives each test its own folder, a recording window for message boxes and a category list with
// default names. The list is global, so without the reset in SetUp a name set by one test would
// still be there in the next.
class OptionsFile : public testing::Test {
  protected:
    void SetUp() override {
        path_ = (folder_ / "Quorailix.cfg").string();
        TrainCategories = TrainCategoryList();
    }

    // Replaces the file's content. The stream is a temporary, so it is flushed and closed when the
    // statement ends and the bytes are on disk before a test calls ReadFile.
    void Put(const std::vector<uint8_t>& bytes) {
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    // Uses EXPECT because the ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    std::vector<uint8_t> Get() const {
        std::vector<uint8_t> bytes;
        EXPECT_EQ(ReadWholeFile(path_, bytes), 0);
        return bytes;
    }

    RecordingMainWindow window_;
    ScratchFolder folder_{"options"};
    std::string path_;
};

// Options with every field away from its default.
OPTIES Changed() {
    OPTIES o;
    for (int i = 0; i < 4; ++i) {
        // Type, port and address differ from slot to slot, so slots stored in the wrong order
        // would be noticed. Slot 4 gets port 999, the value PortText shows as USB.
        StationSlot& s = o.Slots[i];
        s.StationType = static_cast<int16_t>(10 + i);
        s.Port = i == 3 ? 999 : static_cast<int16_t>(i + 1);
        s.BaudRate = 57600;
        s.CtsHandshake = 0;
        s.TimeoutMs = 20;
        s.CommandGapMs = 5;
        s.StopBitsIndex = 1;
        s.TurnoutPulseMs = 150;
        s.IpAddress = "192.168.0." + std::to_string(100 + i);
        s.HsiOverCan = 1;
        s.FollowStationTurnoutControl = 1;
    }
    o.RailComPort = 3;
    o.LocoStation = 1;
    o.TurnoutStation = 2;
    o.SensorPollMs = 250;
    o.TurnoutInitialisation = 2;
    o.SecondsPerModelMinute = 15;
    o.ProcessMacros = 0;
    o.TrainFollowing = 0;
    o.ProcessStations = 0;
    o.TimetableOn = 0;
    o.ExpertMode = 0;
    o.NetworkServerRole = 0;
    o.NetworkClient = 1;
    o.ServerName = "stellwerk.local";
    o.AuxKeysOff = 0;
    o.LocoSelectionSteers = 0;
    o.LocoSelectionLayout = 1;
    o.AddNewRailComLocos = 1;
    o.AutoDeparture = 3;
    o.OverlapReleasedWithRoute = 1;
    o.NetworkTcpPort = 12000;
    o.WebInterfacePort = 8080;
    o.Mfx28Steps = 0;
    o.PanelPlacement = 2;
    o.GhostTrainDetection = 1;
    o.ForcedBlockReleaseOrder = 0;
    o.DeparturePause = 7;
    o.ReversingProbability = 20;
    o.Scale = 160;
    o.SaveOnExit = 2;
    o.ShowTrainNumberAlways = 1;
    o.SrcpServer = 1;
    o.SensorDebounce = 15;
    o.SensorReadAtGo = 2;
    o.DynamicRoutes = 0;
    o.ShowDirection = 1;
    o.DepartAfterReversing = 1;
    o.TrainsFromServer = 1;
    o.AutoTrainAlwaysAtSsb = 0;
    o.FastLocoControl = 0;
    o.TrainNameInLocoWindow = 0;
    o.DefaultAppearance.Style = 4;
    o.DefaultAppearance.SbbSignals = 1;
    o.DefaultAppearance.EstwKeys = 1;
    o.DefaultAppearance.TurnoutNumberDisplay = 3;
    o.DefaultAppearance.NumberFont = {"DejaVu Sans",         0x0000FF, 9,
                                      FontBold | FontItalic, 0,        0xFFFFFF};
    // The second entry, the loco file, stays empty on purpose: that name is not restored from the
    // file, so a value here would make the round trip compare unequal. The umlaut in the first
    // name checks the conversion of text.
    o.StartupFiles = {"/home/bahn/Anlage Süd.zvw", "",
                      "/home/bahn/a.stw",          "/home/bahn/a.drg",
                      "/home/bahn/a.prg",          "/home/bahn/a.zug"};
    return o;
}

// Sets every option away from its default, because a field that is forgotten in writing or reading
// would otherwise come back right by accident. A new field in OPTIES should therefore also get a
// value in Changed().
TEST_F(OptionsFile, RoundTripKeepsEverySettingAndTheCategories) {
    OPTIES written = Changed();
    written.FileName = path_;
    TrainCategories.SetName(5, "Nahverkehr");
    TrainCategories.SetPassengerFlag(8, 1);
    TrainCategories.SetName(16, "Bauzug Ost");
    ASSERT_TRUE(written.WriteFile());

    // Without this reset the names set above would still be in memory, and the checks below would
    // pass even if the file held no categories. Category 7 was never changed and must come back
    // with its default name.
    TrainCategories = TrainCategoryList();
    OPTIES read;
    ASSERT_TRUE(read.ReadFile(path_));
    EXPECT_EQ(read, written);
    EXPECT_EQ(TrainCategories.GetName(5), "Nahverkehr");
    EXPECT_EQ(TrainCategories.GetName(16), "Bauzug Ost");
    EXPECT_TRUE(TrainCategories.IsPassengerCategory(8));
    EXPECT_EQ(TrainCategories.GetName(7), "Güterzug 1");
    EXPECT_TRUE(window_.boxes.empty());
}

// A round trip still succeeds when writer and reader shift a field in the same way, yet files
// already on disk would then be misread. Checking absolute offsets catches that.
TEST_F(OptionsFile, TheFixedPartLiesAtItsOffsets) {
    OPTIES o = Changed();
    o.FileName = path_;
    ASSERT_TRUE(o.WriteFile());
    const std::vector<uint8_t> b = Get();
    // Words are stored low byte first. The result is signed, so the port number is cast back to
    // unsigned where it is compared; a port above 32767 would otherwise come out negative.
    auto word = [&](size_t at) { return static_cast<int16_t>(b[at] | (b[at + 1] << 8)); };

    const std::vector<uint8_t> header(b.begin(), b.begin() + 10);
    EXPECT_EQ(header, (std::vector<uint8_t>{'C', 'O', 'N', 'F', 'I', 'G', '1', '5', 0, 0}));
    // The header takes 10 bytes and each slot 64, so slot 4 starts at 10 + 3 * 64 = 202 and the
    // fields after the slots at 10 + 4 * 64 = 266.
    EXPECT_EQ(word(10), 10);                // slot 1 station type
    EXPECT_EQ(word(10 + 64 * 3 + 2), 999);  // slot 4 port
    EXPECT_EQ(b[10 + 18], '1');             // slot 1 IP address
    EXPECT_EQ(b[10 + 38], 1);               // slot 1 HSI over CAN
    EXPECT_EQ(b[10 + 41], 1);               // slot 1 follows turnout control
    EXPECT_EQ(word(266), 3);                // RailCom port
    EXPECT_EQ(word(272), 250);              // sensor poll
    EXPECT_EQ(word(290), 1);                // network client
    // The name sits in a field of 80 bytes, from 292 to 371. This constructor stops at the first
    // zero byte, so the check also needs the text to be terminated inside the file.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[292])), "stellwerk.local");
    EXPECT_EQ(b[372], 1);                                // reserved
    EXPECT_EQ(word(377), 3);                             // automatic departure
    EXPECT_EQ(static_cast<uint16_t>(word(380)), 12000);  // network port
    EXPECT_EQ(word(382), 8080);                          // web port
    EXPECT_EQ(word(385), 2);                             // panel placement
    EXPECT_EQ(word(393), 160);                           // scale
    EXPECT_EQ(b[395], 2);                                // save on exit
    EXPECT_EQ(b[398], 15);                               // sensor debounce
    EXPECT_EQ(word(399), 2);                             // sensor read at GO
    EXPECT_EQ(b[407], 0);                                // train name in loco window
    EXPECT_EQ(word(408), 11);                            // appearance: name length of "DejaVu Sans"
    // The file ends with the 40-byte image of the measuring settings.
    const auto image = MeasuringSettings.Image();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), b.end() - 40));
}

TEST_F(OptionsFile, TheLocoFileNameIsNeverKept) {
    OPTIES o = Changed();
    o.FileName = path_;
    o.StartupFiles[LocoFile] = "/home/bahn/a.lok";
    ASSERT_TRUE(o.WriteFile());
    OPTIES read;
    // The value already in memory has to survive the reading: ReadFile neither takes over the
    // stored loco name nor clears this one.
    read.StartupFiles[LocoFile] = "in memory.lok";
    ASSERT_TRUE(read.ReadFile(path_));
    EXPECT_EQ(read.StartupFiles[LocoFile], "in memory.lok");
    EXPECT_EQ(read.StartupFiles[LayoutFile], "/home/bahn/Anlage Süd.zvw");
}

TEST_F(OptionsFile, AMissingFileKeepsTheDefaultsWithoutAMessage) {
    OPTIES o;
    EXPECT_FALSE(o.ReadFile(path_));
    EXPECT_TRUE(window_.boxes.empty());
    OPTIES defaults;
    // ReadFile records the path even when it fails, so the object used for comparison needs the
    // same FileName to be equal.
    defaults.FileName = path_;
    EXPECT_EQ(o, defaults);
    EXPECT_EQ(o.NetworkServerRole, 0);
}

TEST_F(OptionsFile, AFileThatCannotBeWrittenShowsMessage49) {
    OPTIES o;
    // The folder "missing" is never created, so opening the file fails with error 2, which is
    // ENOENT, and that number appears in the message text.
    o.FileName = (folder_ / "missing" / "Quorailix.cfg").string();
    EXPECT_FALSE(o.WriteFile());
    ASSERT_EQ(window_.boxes.size(), 1u);
    EXPECT_EQ(window_.boxes[0].text, "Fehler 2 beim Öffnen der Konfigurationsdatei.");
    EXPECT_EQ(window_.boxes[0].caption, "Fehler");
}

// Reading is all or nothing for these damages: when it fails, neither the options object nor the
// global categories may hold a part of the file.
TEST_F(OptionsFile, ADamagedFileChangesNothingAndSaysSo) {
    OPTIES o = Changed();
    o.FileName = path_;
    // The file carries "RE" for category 3 while the list is reset to its defaults before each
    // reading, so a category taken over from a damaged file would be visible.
    TrainCategories.SetName(3, "RE");
    ASSERT_TRUE(o.WriteFile());
    std::vector<uint8_t> full = Get();

    struct Damage {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Damage> damages;
    // Byte 300 lies inside the server name, which starts at 292.
    damages.push_back({"cut in the fixed part", {full.begin(), full.begin() + 300}});
    damages.push_back({"cut in the file names", {full.begin(), full.end() - 200}});
    std::vector<uint8_t> longName = full;
    // The first start-up name follows the appearance: two font records and 39 bytes.
    const size_t firstName = 408 + (2 + 11 + 13) + (2 + 5 + 13) + 39;
    // The two font records take 26 and 20 bytes: a length word, the name, then 13 bytes for
    // colour, size, style and background. The 39 bytes after them are display 1, style 2, position
    // flag 1, reserved word 2, two flags and 31 zeros. This check makes sure that the next line
    // hits the length of the name. It counts 25 although UTF-8 needs 26 bytes, so the umlaut is
    // stored as one byte.
    ASSERT_EQ(longName[firstName], 25);  // "/home/bahn/Anlage Süd.zvw"
    // This is the high byte of the length word, which becomes 3 * 256 + 25 = 793.
    longName[firstName + 1] = 0x03;      // now 793 characters long
    damages.push_back({"name too long", longName});
    std::vector<uint8_t> badVersion = full;
    badVersion[7] = 'x';
    damages.push_back({"version not a number", badVersion});

    for (const Damage& d : damages) {
        Put(d.bytes);
        TrainCategories = TrainCategoryList();
        // Starts from changed options instead of defaults, so that a reader which resets the
        // object on failure would also be caught.
        OPTIES before = Changed();
        before.FileName = path_;
        OPTIES read = before;
        window_.boxes.clear();
        EXPECT_FALSE(read.ReadFile(path_)) << d.what;
        EXPECT_EQ(read, before) << d.what;
        EXPECT_EQ(TrainCategories.GetName(3), "Regionalexpress") << d.what;
        ASSERT_EQ(window_.boxes.size(), 1u) << d.what;
        EXPECT_EQ(window_.boxes[0].text, "Datei " + path_ + " kann nicht gelesen werden (Fehler 5)")
            << d.what;
    }
}

TEST_F(OptionsFile, AnOverlongNameIsWrittenEmptySoTheFileStaysReadable) {
    OPTIES o;
    o.FileName = path_;
    // The name has 305 characters. Writing it in full would produce a file that ReadFile rejects
    // as damaged, so the writer stores an empty name and the other names stay readable.
    o.StartupFiles[LayoutFile] = "/" + std::string(300, 'a') + ".zvw";
    o.StartupFiles[MacroFile] = "/home/bahn/a.prg";
    ASSERT_TRUE(o.WriteFile());
    OPTIES read;
    ASSERT_TRUE(read.ReadFile(path_));
    EXPECT_EQ(read.StartupFiles[LayoutFile], "");
    EXPECT_EQ(read.StartupFiles[MacroFile], "/home/bahn/a.prg");
}

// An options file of an older version, built field by field as that version stored it.
struct OldFile {
    int version;
    bool header = true;
    int16_t scale = 45;
    int16_t reservedWord = 0;

    std::vector<uint8_t> Bytes() const {
        BinaryWriter out;
        if (header) {
            out.WriteBytes("CONFIG", 6);
            out.Write(static_cast<uint8_t>('0' + version / 10));
            out.Write(static_cast<uint8_t>('0' + version % 10));
            out.WriteZeros(2);
        }
        // Each slot is built with 64 bytes, but versions before 4 store only the first 44. The
        // address occupies bytes 18 to 37 and is therefore complete in both forms.
        const size_t slotSize = version < 4 ? 44 : 64;
        for (int i = 0; i < 4; ++i) {
            BinaryWriter slot;
            slot.Write(int16_t{21});     // station type
            slot.Write(int16_t{2});      // port
            slot.Write(int32_t{19200});  // baud rate
            slot.WriteZeros(2 + 2 + 2 + 2);
            slot.Write(int16_t{300});  // pulse
            slot.WriteFixedText(20, "10.0.0.9");
            slot.WriteZeros(64 - slot.Size());
            out.WriteBytes(slot.Bytes().data(), slotSize);
        }
        // Thirteen words, 26 bytes, from the RailCom port to the network client. The fourth is the
        // sensor poll time of 500 that the tests look for.
        for (int16_t v : {0, 1, 1, 500, 1, 60, 1, 1, 1, 1, 1, 0, 0})
            out.Write(v);
        out.WriteFixedText(80, "server");
        out.WriteZeros(5);          // 372 .. 376
        out.Write(int16_t{2});      // automatic departure
        out.WriteZeros(1);          // overlap
        out.Write(int16_t{10080});  // network port
        out.Write(int16_t{0});      // web port
        out.WriteZeros(1);          // Mfx
        out.Write(int16_t{1});      // panel placement
        out.WriteZeros(2);          // ghost train, forced order
        out.Write(int16_t{4});      // departure pause
        out.Write(int16_t{30});     // reversing probability
        out.Write(scale);
        out.Write(uint8_t{2});  // save on exit
        if (version >= 1) {
            out.Write(uint8_t{1});  // always show train numbers
            out.Write(uint8_t{1});  // SRCP server
        }
        if (version >= 2) out.Write(uint8_t{7});
        if (version >= 7) out.Write(int16_t{1});
        // One byte for each listed version, all zero. Version 13 is absent because it adds no byte
        // here. The first is DynamicRoutes from version 8, the last TrainNameInLocoWindow from
        // version 15; both default to 1, so a stored zero can be told from a field that was not
        // read.
        for (int since : {8, 9, 10, 11, 12, 14, 15}) {
            if (version >= since) out.Write(uint8_t{0});
        }
        for (const char* face : {"Courier", "Times"}) {
            out.WriteCountedText(face, false);
            out.Write(uint32_t{0x00FF00});
            out.Write(int32_t{12});
            out.Write(uint8_t{FontBold});
            out.Write(uint32_t{PanelBackgroundMarker});
        }
        out.Write(uint8_t{2});  // turnout-number display
        out.Write(int16_t{6});  // style
        out.Write(uint8_t{0});  // always show position
        out.Write(reservedWord);
        if (version >= 5) {
            out.Write(uint8_t{1});  // SBB signals
            out.Write(uint8_t{1});  // ESTW keys
            out.WriteZeros(31);
        }
        if (version >= 1) {
            for (const char* name : {"old.zvw", "old.lok", "old.stw", "old.drg", "old.prg", ""}) {
                out.WriteCountedText(name, true);
            }
        }
        if (version >= 3) {
            for (int c = 1; c <= 16; ++c) {
                out.WriteCountedText("Gattung " + std::to_string(c), true);
                out.Write(uint8_t{1});
            }
        }
        // Only versions 6 to 12 carry these 26 bytes after the categories.
        if (version >= 6 && version <= 12) out.WriteZeros(26);
        return out.Bytes();
    }
};

TEST_F(OptionsFile, OlderVersionsReadWhatTheyStored) {
    for (int version = 0; version <= 15; ++version) {
        Put(OldFile{version}.Bytes());
        TrainCategories = TrainCategoryList();
        OPTIES o;
        // Both flags start at 1 to show what happens when a file older than version 5 does not
        // contain them: SbbSignals is set to 0, whereas EstwKeys keeps the value it had before
        // reading.
        o.DefaultAppearance.SbbSignals = 1;
        o.DefaultAppearance.EstwKeys = 1;
        ASSERT_TRUE(o.ReadFile(path_)) << "version " << version;
        EXPECT_EQ(o.Version, version);
        EXPECT_EQ(o.Slots[2].StationType, 21);
        EXPECT_EQ(o.Slots[2].BaudRate, 19200);
        EXPECT_EQ(o.Slots[2].TurnoutPulseMs, 300);
        EXPECT_EQ(o.Slots[2].IpAddress, "10.0.0.9");
        EXPECT_EQ(o.SensorPollMs, 500);
        EXPECT_EQ(o.ServerName, "server");
        EXPECT_EQ(o.Scale, 45);
        EXPECT_EQ(o.SaveOnExit, 2);
        EXPECT_EQ(o.ShowTrainNumberAlways, version >= 1 ? 1 : 0);
        EXPECT_EQ(o.SensorDebounce, version >= 2 ? 7 : 0);
        EXPECT_EQ(o.SensorReadAtGo, version >= 7 ? 1 : 0);
        EXPECT_EQ(o.DynamicRoutes, version >= 8 ? 0 : 1);
        EXPECT_EQ(o.TrainNameInLocoWindow, version >= 15 ? 0 : 1);
        EXPECT_EQ(o.DefaultAppearance.Style, 6);
        EXPECT_EQ(o.DefaultAppearance.NumberFont.Name, "Courier");
        EXPECT_EQ(o.DefaultAppearance.SbbSignals, version >= 5 ? 1 : 0);
        EXPECT_EQ(o.DefaultAppearance.EstwKeys, 1);
        EXPECT_EQ(o.StartupFiles[LayoutFile], version >= 1 ? "old.zvw" : "");
        // The file does contain "old.lok" from version 1 on, but it is passed over, as in files of
        // the current version.
        EXPECT_EQ(o.StartupFiles[LocoFile], "");
        EXPECT_EQ(TrainCategories.GetName(4), version >= 3 ? "Gattung 4" : "Regionalbahn 1");
        // Category 7 is not a passenger category by default, so true can only come from the file,
        // and categories are stored from version 3 on.
        EXPECT_EQ(TrainCategories.IsPassengerCategory(7), version >= 3);
        EXPECT_TRUE(window_.boxes.empty()) << "version " << version;
    }
}

// Without the "CONFIG" mark the slots begin at byte 0. The reader has to notice that and treat
// those first bytes as slot data, or else every later field would be off by 10 bytes.
TEST_F(OptionsFile, AFileWithoutHeaderIsVersionZeroWithShortSlots) {
    OldFile file{0};
    file.header = false;
    Put(file.Bytes());
    OPTIES o;
    ASSERT_TRUE(o.ReadFile(path_));
    EXPECT_EQ(o.Version, 0);
    EXPECT_EQ(o.Slots[0].StationType, 21);
    EXPECT_EQ(o.Slots[3].IpAddress, "10.0.0.9");
    EXPECT_EQ(o.SensorPollMs, 500);
}

TEST_F(OptionsFile, AStoredScaleOfZeroReadsAs87) {
    OldFile file{15};
    file.scale = 0;
    Put(file.Bytes());
    OPTIES o;
    ASSERT_TRUE(o.ReadFile(path_));
    EXPECT_EQ(o.Scale, 87);
}

TEST_F(OptionsFile, AnAppearanceThatCannotBeReadShowsMessage51AndGoesOn) {
    // A version-5 file cut inside its appearance block.
    std::vector<uint8_t> bytes = OldFile{5}.Bytes();
    // The appearance starts at 399 in version 5, since the sensor word and the seven flags of
    // later versions, 9 bytes, are not there yet. The file ends at 424, so the 22-byte Courier
    // record is complete and the second font record breaks off after 3 bytes.
    bytes.resize(408 - 4 + 20);
    Put(bytes);
    OPTIES o;
    EXPECT_FALSE(o.ReadFile(path_));
    // Only message 51 may appear; the general message about an unreadable file must not follow it.
    ASSERT_EQ(window_.boxes.size(), 1u);
    EXPECT_EQ(window_.boxes[0].text,
              "Sie haben eine alte Konfigurationsdatei,\nsie müssen die Einstellungen neu "
              "eingeben!");
}

// 0 means that no port is shown and 999 is the marker for USB; the 3 stands for an ordinary port,
// which is shown with its own number.
TEST(StationSlotText, PortTexts) {
    EXPECT_EQ(OPTIES::PortText(0), " - ");
    EXPECT_EQ(OPTIES::PortText(999), "USB");
    EXPECT_EQ(OPTIES::PortText(3), "COM 3");
}

}  // namespace
