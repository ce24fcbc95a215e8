/*
 * Drives a TcpClient against a listener on the loopback address and checks the statuses and text
 * that come back. One case follows a conversation from connect through request and split reply to
 * the peer's close; the other fills a listener's queue until a connect gets no answer.
 */
#include "platform/TcpClient.h"

#include <gtest/gtest.h>

#include "LoopbackListener.h"
#include "support/Eventually.h"

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

namespace {

const uint8_t* BytesOf(const std::string& text) {
    return reinterpret_cast<const uint8_t*>(text.data());
}

// Makes a single Read, not a loop, so the text is whatever part had arrived, at most 256 bytes. On
// a timeout or a close the callers expect "", so count has to be 0 there.
std::string ReadOnce(TcpClient& client, int timeoutMs, IoStatus expected = IoStatus::Done) {
    uint8_t chunk[256];
    const IoResult read = client.Read(chunk, sizeof chunk, timeoutMs);
    EXPECT_EQ(read.status, expected);
    return std::string(reinterpret_cast<const char*>(chunk), read.count);
}

TEST(TcpClient, AReplySplitAcrossReadsArrivesPartByPartAndThePeersCloseIsSeen) {
    LoopbackListener station;
    TcpClient client;
    ASSERT_EQ(client.Connect({"127.0.0.1", station.Port()}, PatienceMs), 0);
    ASSERT_TRUE(station.Accept());

    const std::string request = "get(1, status)\n";
    EXPECT_EQ(client.Write(BytesOf(request), request.size(), PatienceMs).status, IoStatus::Done);
    EXPECT_EQ(station.Receive(request.size()), request);

    station.Send("<REPLY get(1, ");
    EXPECT_EQ(ReadOnce(client, PatienceMs), "<REPLY get(1, ");
    station.Send("status)>\n<END 0 (OK)>\n");
    EXPECT_EQ(ReadOnce(client, PatienceMs), "status)>\n<END 0 (OK)>\n");
    // The timeout must leave the connection usable, because the next step still reads the peer's
    // close from it.
    EXPECT_EQ(ReadOnce(client, 20, IoStatus::TimedOut), "");

    station.HangUp();
    EXPECT_EQ(ReadOnce(client, PatienceMs, IoStatus::Closed), "");
}

TEST(TcpClient, AConnectThatIsNotAnsweredEndsAtItsTimeout) {
    // With a backlog of 0 the listener takes one connection unaccepted; the SYNs of any
    // further ones are dropped, so their connect() hangs.
    LoopbackListener full(0);
    std::vector<std::unique_ptr<TcpClient>> fillers;
    int error = 0;
    // The fillers stay alive in the vector so that their connections keep the queue occupied. The
    // cap of 8 ends the loop if no connect ever fails, and the ETIMEDOUT check then reports it.
    while (error == 0 && fillers.size() < 8) {
        fillers.push_back(std::make_unique<TcpClient>());
        error = fillers.back()->Connect({"127.0.0.1", full.Port()}, 100);
    }
    EXPECT_EQ(error, ETIMEDOUT);
    EXPECT_FALSE(fillers.back()->IsOpen());
}

}  // namespace
