/*
 * Writes small access files into a scratch folder and checks what ListenerAccess makes of them.
 * Read takes in the whole file or, at a bad line, none of it; For and DiscoveryPort then give the
 * settings in force. A missing file counts as success and leaves the defaults.
 */
#include "model/ListenerAccess.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/ScratchFolder.h"

namespace {

// Binary mode keeps the line ends exactly as the test wrote them. The stream is a temporary,
// closed at the end of the statement, so a Read that follows finds the complete text.
void WriteText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

class ListenerAccessFile : public testing::Test {
  protected:
    std::filesystem::path File() const { return ListenerAccess::BesideOptions(folder_ / "x.cfg"); }

    ScratchFolder folder_{"listeneraccess"};
    ListenerAccess access_;
    std::vector<std::string> problems_;
};

TEST_F(ListenerAccessFile, WithoutAFileEveryListenerStaysOnThisComputer) {
    EXPECT_EQ(File().filename(), "Quorailix.access");
    ASSERT_TRUE(access_.Read(File(), problems_));
    const ListenerSettings network = access_.For("network");
    EXPECT_EQ(network.bind.host, "127.0.0.1");
    EXPECT_TRUE(network.allowList.empty());
    EXPECT_EQ(network.connectionLimit, 8);
    EXPECT_EQ(access_.DiscoveryPort(), 10082);
}

TEST_F(ListenerAccessFile, EachListenerReadsItsOwnLines) {
    // Mixes both kinds of line end with a comment and an empty line. The repeated allow lines add
    // up in file order instead of replacing one another.
    WriteText(File(),
              "# opened to the club's LAN\r\n"
              "network.bind=192.168.1.10\r\n"
              "network.allow=192.168.1.0/24\n"
              "network.allow=10.0.0.7\n"
              "\n"
              "network.limit=3\n"
              "discovery.port=0\n"
              "srcp.limit=2\n");
    ASSERT_TRUE(access_.Read(File(), problems_)) << problems_.front();
    const ListenerSettings network = access_.For("network");
    EXPECT_EQ(network.bind.host, "192.168.1.10");
    EXPECT_EQ(network.allowList, (std::vector<std::string>{"192.168.1.0/24", "10.0.0.7"}));
    EXPECT_EQ(network.connectionLimit, 3);
    // For srcp the file sets just a limit, so its address keeps the default and takes nothing from
    // the network lines.
    EXPECT_EQ(access_.For("srcp").bind.host, "127.0.0.1");
    EXPECT_EQ(access_.For("srcp").connectionLimit, 2);
    EXPECT_EQ(access_.DiscoveryPort(), 0);
}

class DamagedAccessLine : public ListenerAccessFile,
                          public testing::WithParamInterface<const char*> {};

// One bad line refuses the whole file: the settings read before stay, and the line is named.
TEST_P(DamagedAccessLine, RefusesTheFileAndKeepsTheSettings) {
    // Starts from 4 and 10090, which differ from the defaults 8 and 10082, so that keeping the
    // settings can be told from resetting them.
    WriteText(File(), "network.limit=4\ndiscovery.port=10090\n");
    ASSERT_TRUE(access_.Read(File(), problems_));
    WriteText(File(), std::string("network.bind=0.0.0.0\nnetwork.allow=10.0.0.0/8\n") +
                          GetParam() + "\n");
    EXPECT_FALSE(access_.Read(File(), problems_));
    ASSERT_EQ(problems_.size(), 1u);
    EXPECT_NE(problems_.front().find(":3: "), std::string::npos) << problems_.front();
    EXPECT_EQ(access_.For("network").connectionLimit, 4);
    EXPECT_EQ(access_.For("network").bind.host, "127.0.0.1");
    EXPECT_TRUE(access_.For("network").allowList.empty());
    EXPECT_EQ(access_.DiscoveryPort(), 10090);
}

// Covers incomplete addresses, a prefix above 32, host names, limits of 0 and 65, trailing
// characters, unknown or missing names, a missing value and a port above 65535.
INSTANTIATE_TEST_SUITE_P(Lines, DamagedAccessLine,
                         testing::Values("network.allow=192.168.1", "network.allow=10.0.0.0/33",
                                         "network.allow=lan", "network.bind=pc-anna",
                                         "network.limit=0", "network.limit=65", "network.limit=8x",
                                         "network.port=10080", "limit=8", ".bind=1.2.3.4",
                                         "network.bind", "discovery.port=65536",
                                         "discovery.bind=127.0.0.1"));

}  // namespace
