/*
 * Checks the map from port numbers to device paths, its text file with one "port=device" line per
 * entry, and the search for serial devices in a folder. The map takes ports 1 to 999 with absolute
 * paths, and reading a file separates damage in single lines, which is reported and skipped, from
 * a file that is unreadable as a whole, which leaves the map alone. All file work happens in
 * scratch folders, and the device search gets such a folder in place of /dev, so the results do
 * not depend on the machine.
 */
#include "model/SerialPorts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "support/ScratchFolder.h"

namespace {

// Binary mode keeps line ends as given, which the test with a carriage return in its file relies
// on.
void WriteText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// Copies the whole stream buffer with its line ends. A file that cannot be opened gives an empty
// string, the same as an empty file.
std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The port file's name is fixed; just the folder is taken from the options path.
TEST(SerialPortMap, LivesBesideTheOptionsFile) {
    EXPECT_EQ(SerialPortMap::BesideOptions("/home/anna/anlage/Optionen.opt"),
              std::filesystem::path("/home/anna/anlage/Quorailix.ports"));
}

TEST(SerialPortMap, PortZeroAndUnmappedPortsHaveNoDevice) {
    SerialPortMap map;
    EXPECT_TRUE(map.SetDevicePath(1, "/dev/ttyUSB0"));
    // 999 is the highest port number accepted; 1000 is refused below.
    EXPECT_TRUE(map.SetDevicePath(999, "/dev/serial/by-id/usb-Uhlenbrock_63120-if00"));
    EXPECT_EQ(map.DevicePath(1), "/dev/ttyUSB0");
    EXPECT_EQ(map.DevicePath(999), "/dev/serial/by-id/usb-Uhlenbrock_63120-if00");
    EXPECT_EQ(map.DevicePath(0), "");
    EXPECT_EQ(map.DevicePath(2), "");

    // Nothing outside 1..999 and no relative or multi-line path gets in.
    for (const auto& [port, path] : std::vector<std::pair<int, std::string>>{
             {0, "/dev/ttyS0"}, {1000, "/dev/ttyS0"}, {-1, "/dev/ttyS0"},
             {3, "ttyS0"}, {3, "/dev/ttyS0\n4=/dev/ttyS1"}})
        EXPECT_FALSE(map.SetDevicePath(port, path)) << port << " " << path;
    // Port 3 was refused twice above and must still be unmapped. Had the path with the line break
    // been kept, the written file would have gained a second entry, for port 4.
    EXPECT_EQ(map.DevicePath(3), "");

    // An empty path is accepted and removes the mapping.
    EXPECT_TRUE(map.SetDevicePath(1, ""));
    EXPECT_EQ(map.DevicePath(1), "");
}

TEST(SerialPortMap, AWrittenFileReadsBackTheSame) {
    ScratchFolder folder("ports");
    SerialPortMap map;
    // Port 3 is set before port 1, yet the file lists 1 first: the entries are written in
    // ascending port order, whatever the order of the calls.
    map.SetDevicePath(3, "/dev/ttyACM0");
    map.SetDevicePath(1, "/dev/ttyUSB0");
    std::string error;
    ASSERT_TRUE(map.Write(folder / "Quorailix.ports", error)) << error;
    EXPECT_EQ(ReadText(folder / "Quorailix.ports"), "1=/dev/ttyUSB0\n3=/dev/ttyACM0\n");
    // Counts the folder's entries; the default-constructed iterator is the end.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                            std::filesystem::directory_iterator()),
              1);  // no temporary file is left

    SerialPortMap again;
    std::vector<std::string> problems;
    ASSERT_TRUE(again.Read(folder / "Quorailix.ports", problems));
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(again, map);
}

TEST(SerialPortMap, DamagedLinesAreLeftOutAndReported) {
    ScratchFolder folder("ports");
    WriteText(folder / "Quorailix.ports",
              "1=/dev/ttyUSB0\r\n"
              "\n"
              "zwei=/dev/ttyS1\n"
              "4=\n"
              "5=dev/ttyS4\n"
              "1000=/dev/ttyS9\n"
              "=/dev/ttyS0\n"
              "6 =/dev/ttyS5\n"
              "1=/dev/ttyS0\n"
              "\x01\xff\n"
              "2=/dev/ttyUSB1");  // the last line without its line end is whole
    SerialPortMap map;
    std::vector<std::string> problems;
    // Damaged lines do not make the reading fail; the caller learns of them through the problem
    // list alone.
    ASSERT_TRUE(map.Read(folder / "Quorailix.ports", problems));
    EXPECT_EQ(map.DevicePath(1), "/dev/ttyUSB0");
    EXPECT_EQ(map.DevicePath(2), "/dev/ttyUSB1");
    // An empty device, a relative path, a blank after the number and a number above 999 each leave
    // the port unmapped.
    for (const int port : {4, 5, 6, 1000})
        EXPECT_EQ(map.DevicePath(port), "") << port;
    ASSERT_EQ(problems.size(), 8u);
    EXPECT_EQ(problems[0], "Quorailix.ports line 3: not \"port=device\": zwei=/dev/ttyS1");
    EXPECT_EQ(problems[6], "Quorailix.ports line 9: port 1 given twice");
}

// A missing file counts as success and empties the map, so the mapping set beforehand is gone
// afterwards.
TEST(SerialPortMap, AMissingFileIsAnEmptyMap) {
    ScratchFolder folder("ports");
    SerialPortMap map;
    map.SetDevicePath(1, "/dev/ttyUSB0");
    std::vector<std::string> problems;
    EXPECT_TRUE(map.Read(folder / "Quorailix.ports", problems));
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(map, SerialPortMap());
}

TEST(SerialPortMap, AFileThatCannotBeReadChangesNothing) {
    ScratchFolder folder("ports");
    SerialPortMap map;
    map.SetDevicePath(1, "/dev/ttyUSB0");
    const SerialPortMap before = map;

    // 102400 bytes are refused as a whole, with one problem for the file instead of one per line.
    WriteText(folder / "big.ports", std::string(100 * 1024, '#'));
    // A folder does exist at the path, so it must not be mistaken for a missing file, which would
    // empty the map.
    std::filesystem::create_directory(folder / "folder.ports");
    for (const char* name : {"big.ports", "folder.ports"}) {
        std::vector<std::string> problems;
        EXPECT_FALSE(map.Read(folder / name, problems)) << name;
        EXPECT_EQ(problems.size(), 1u) << name;
        EXPECT_EQ(map, before) << name;
    }
}

TEST(SerialPortMap, AFailedWriteKeepsWhatWasThereAndLeavesNoTemporaryFile) {
    ScratchFolder folder("ports");
    // A folder in the way of the port file: the replacing rename fails.
    std::filesystem::create_directory(folder / "Quorailix.ports");
    // The file inside lets the test see that the obstacle was not cleared away to make room.
    WriteText(folder.Path() / "Quorailix.ports" / "kept", "1=/dev/ttyUSB0\n");
    SerialPortMap map;
    map.SetDevicePath(2, "/dev/ttyS1");
    std::string error;
    EXPECT_FALSE(map.Write(folder / "Quorailix.ports", error));
    EXPECT_NE(error.find("Quorailix.ports"), std::string::npos) << error;
    EXPECT_EQ(ReadText(folder.Path() / "Quorailix.ports" / "kept"), "1=/dev/ttyUSB0\n");
    // The one entry is the obstructing folder itself, so the file written before the rename has
    // been removed again.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(AvailableSerialPorts, ByIdFirstThenUsbAcmAndSerialInNumberOrder) {
    ScratchFolder dev("dev");
    std::filesystem::create_directories(dev / "serial/by-id");
    // Empty plain files take the place of devices, since the entries are chosen by name. They are
    // no links either, so they hide none of the tty entries below.
    for (const char* name : {"usb-FTDI_FT232R-if00-port0", "usb-Arduino_Mega-if00"})
        WriteText(dev.Path() / "serial/by-id" / name, "");
    // Created out of order. The numbers are compared as numbers, so ttyS2 comes before ttyS10, and
    // tty0, ttyS, ttySX1 and null fit none of the patterns and are left out.
    for (const char* name : {"ttyS10", "ttyS2", "ttyACM0", "ttyUSB1", "ttyUSB0", "tty0", "ttyS",
                             "ttySX1", "null", "ttyUSB10"})
        WriteText(dev / name, "");

    const std::string d = dev.Path().string();
    EXPECT_EQ(AvailableSerialPorts(dev.Path()),
              (std::vector<std::string>{
                  d + "/serial/by-id/usb-Arduino_Mega-if00",
                  d + "/serial/by-id/usb-FTDI_FT232R-if00-port0",
                  d + "/ttyUSB0",
                  d + "/ttyUSB1",
                  d + "/ttyUSB10",
                  d + "/ttyACM0",
                  d + "/ttyS2",
                  d + "/ttyS10",
              }));
}

TEST(AvailableSerialPorts, ADeviceWithAStableNameIsOfferedOnlyByThatName) {
    ScratchFolder dev("dev");
    std::filesystem::create_directories(dev / "serial/by-id");
    for (const char* name : {"ttyUSB0", "ttyUSB1", "ttyACM0"}) WriteText(dev / name, "");
    // The target is relative to the by-id folder, so two steps up lead back to the scratch folder.
    // The search has to resolve the link to see that it means ttyUSB1, which is then dropped from
    // the plain names; ttyUSB0 has no link and stays.
    std::filesystem::create_symlink("../../ttyUSB1", dev / "serial/by-id/usb-FTDI-port0");
    std::filesystem::create_symlink("../../ttyACM0", dev / "serial/by-id/usb-Arduino-if00");

    const std::string d = dev.Path().string();
    EXPECT_EQ(AvailableSerialPorts(dev.Path()),
              (std::vector<std::string>{d + "/serial/by-id/usb-Arduino-if00",
                                        d + "/serial/by-id/usb-FTDI-port0", d + "/ttyUSB0"}));
}

TEST(AvailableSerialPorts, AFolderWithoutPortsGivesNone) {
    ScratchFolder dev("dev");
    EXPECT_TRUE(AvailableSerialPorts(dev.Path()).empty());
    // A folder that does not exist gives an empty list too, not an exception.
    EXPECT_TRUE(AvailableSerialPorts(dev / "missing").empty());
}

}  // namespace
