/*
 * Tests the RailCom detector unit's protocol in two layers: the parser that cuts a byte stream
 * into frames, and the reader TRAILCOM behind a simulated serial port. Frames that arrive update a
 * table of detectors, and EvaluateDetectors or a query passes the addresses on to the blocks.
 * Recorded lines show what got through and in which order. Time-outs in the reader tests run on a
 * manual clock, so a call that is meant to time out needs another thread while the clock is moved.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "interfaces/RailComProtocol.h"
#include "interfaces/RailComReader.h"
#include "interfaces/StationDriver.h"
#include "support/Eventually.h"
#include "support/Hex.h"
#include "support/SimulatedStation.h"

namespace {

struct FrameCase {
    // Becomes part of the test's name, so only letters, digits and underscores will do.
    const char* name;
    // A frame is a marker, its data and the end byte FF. FC 03 0C 35 FF is detector 3 with address
    // 0x0C35 = 3125, high byte first. Unused high bits are masked away, so E3 8C 35 gives the
    // same. A frame with a wrong end byte is reported as dropped, while bytes before a marker
    // vanish without a trace.
    const char* stream;
    std::vector<std::string> frames;  // "detector n address", "version serial sw hw", "cv v", "dropped"
};

std::string Describe(const railcom::Frame& f) {
    switch (f.What) {
        case railcom::Frame::Kind::Detector:
            return "detector " + std::to_string(f.Detector) + " " + std::to_string(f.Address);
        case railcom::Frame::Kind::Version:
            return "version " + std::to_string(f.Serial) + " " + std::to_string(f.Software) + " " +
                   std::to_string(f.Hardware);
        case railcom::Frame::Kind::Cv:
            return "cv " + std::to_string(f.CvValue);
        case railcom::Frame::Kind::Dropped:
            return "dropped";
    }
    // Reached only by a value outside the enumeration.
    return "?";
}

class RailComFrames : public testing::TestWithParam<FrameCase> {};

TEST_P(RailComFrames, DecodeWholeAndSplit) {
    const FrameCase& c = GetParam();
    const std::vector<uint8_t> stream = Hex(c.stream);
    // The same stream must give the same frames however it is cut up, so the parser has to keep an
    // unfinished frame from one Feed to the next.
    for (const size_t piece : {stream.size(), size_t{1}, size_t{3}}) {
        railcom::FrameParser parser;
        std::vector<std::string> frames;
        for (size_t at = 0; at < stream.size(); at += piece) {
            const size_t size = std::min(piece, stream.size() - at);
            for (const railcom::Frame& f : parser.Feed(stream.data() + at, size))
                frames.push_back(Describe(f));
        }
        EXPECT_EQ(frames, c.frames) << "pieces of " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Unit, RailComFrames,
    testing::Values(
        FrameCase{"DetectorReport", "FC 03 0C 35 FF", {"detector 3 3125"}},
        FrameCase{"Version", "FD 01 02 15 0B FF", {"version 258 21 11"}},
        FrameCase{"CvValue", "FE 00 2A FF", {"cv 42"}},
        FrameCase{"HighBitsMasked", "FC E3 8C 35 FF", {"detector 3 3125"}},
        FrameCase{"WrongEndByte", "FC 03 0C 35 00 FC 04 00 07 FF", {"dropped", "detector 4 7"}},
        FrameCase{"GarbageBeforeAMarker", "00 11 FF 42 FE 01 05 FF", {"cv 5"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RailComCommands, AreOneByte) {
    // Query 0 has a byte of its own. Other detectors add their number to 0x40, as in 0x40 + 30 =
    // 0x5E, and programming adds it to 0x80.
    EXPECT_EQ(railcom::QueryCommand(0), 0x20);
    EXPECT_EQ(railcom::QueryCommand(30), 0x5E);
    EXPECT_EQ(railcom::VersionCommand, 0x60);
    EXPECT_EQ(railcom::ProgramCommand(5), 0x85);
}

// What the reader passed on to the blocks.
class RecordingBlocks {
  public:
    // The functions point back to this object, so it must outlive the reader. Only address 3125
    // belongs to a loco, number 7.
    RailComTargets Targets() {
        RailComTargets t;
        t.findLocoByAddress = [](int address, int) { return address == 3125 ? 7 : -1; };
        t.reportOccupancy = [this](int block, int train) {
            Add("occupancy " + std::to_string(block) + " " + std::to_string(train));
        };
        t.setTrainNumber = [this](int block, int train, const char* tag) {
            Add("train " + std::to_string(block) + " " + std::to_string(train) + " " + tag);
        };
        return t;
    }
    std::vector<std::string> Lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

  private:
    void Add(std::string line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    }
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

class RailComReaderTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(reader_.OpenPort(3), 0);
        // Detector 3 in block 10, detector 4 in block 11, detector 28 is no detector.
        reader_.Reset([](int block) {
            return block == 10 ? 3 : block == 11 ? 4 : block == 12 ? 28 : -1;
        });
    }
    void TearDown() override { reader_.ClosePort(); }

    // Runs `call` on a thread and moves the clock on until it is done.
    template <typename Call>
    void WhileClockRuns(Call call) {
        std::atomic<bool> done{false};
        std::thread caller([&] {
            call();
            done = true;
        });
        while (!done) {
            if (clock_.WaitingCount() > 0) clock_.Advance(100);
            std::this_thread::yield();
        }
        caller.join();
    }

    // The reader refers to the unit, the clock and the blocks, so it is declared after them and
    // destroyed before them.
    SimulatedStation unit_{SimulatedStation::Transport::Pty};
    ManualClock clock_;
    RecordingBlocks blocks_;
    TRAILCOM reader_{[this](int port) { return port == 3 ? unit_.DevicePath() : std::string(); },
                     blocks_.Targets(), clock_};
};

TEST_F(RailComReaderTest, PassesAChangedAddressOnceAndAgainAfterAQuery) {
    EXPECT_EQ(reader_.EvaluateDetectors(false), TRAILCOM::ResultNoReport);
    // Detector 3 reports 3125, detector 4 reports 0x04D2 = 1234, and detector 28 reports 9, which
    // must not reach block 12.
    unit_.Push(Hex("FC 03 0C 35 FF FC 04 04 D2 FF FC 1C 00 09 FF"));
    ASSERT_TRUE(Eventually([&] { return reader_.Detector(4).Address.load() == 1234; }));
    ASSERT_EQ(reader_.EvaluateDetectors(false), 0);
    // An address without a loco is passed on as 3000 plus the address, here 4234. Each block gets
    // its occupancy before its train number.
    const std::vector<std::string> passed{
        "occupancy 10 7", "train 10 7 RailCom.Invoer",          // a loco with address 3125
        "occupancy 11 4234", "train 11 4234 RailCom.Invoer"};  // none has 1234
    EXPECT_EQ(blocks_.Lines(), passed);

    blocks_.Clear();
    EXPECT_EQ(reader_.EvaluateDetectors(false), 0);
    EXPECT_TRUE(blocks_.Lines().empty());

    // The query is answered with the address already known. It is passed on again nevertheless,
    // for this one detector only.
    unit_.Answer(Hex("43"), Hex("FC 03 0C 35 FF"));
    EXPECT_EQ(reader_.VraagOp(3), 0);
    EXPECT_EQ(blocks_.Lines(),
              (std::vector<std::string>{"occupancy 10 7", "train 10 7 RailCom.Invoer"}));

    blocks_.Clear();
    // Address 0 means that the block is empty and is passed on as train -1.
    unit_.Push(Hex("FC 03 00 00 FF"));
    ASSERT_TRUE(Eventually([&] { return reader_.Detector(3).Address.load() == 0; }));
    reader_.EvaluateDetectors(false);
    EXPECT_EQ(blocks_.Lines(),
              (std::vector<std::string>{"occupancy 10 -1", "train 10 -1 RailCom.Invoer"}));
}

TEST_F(RailComReaderTest, AQueryBeyondTheTableChangesNoEntry) {
    unit_.Answer(Hex("5E"), Hex("FC 1E 00 05 FF"));
    // The answer for detector 30 ends the query with success, although the table has no entry to
    // store it in.
    EXPECT_EQ(reader_.VraagOp(30), 0);
    EXPECT_EQ(unit_.Received(), Hex("5E"));
    for (int n = 0; n < railcom::DetectorCount; ++n) {
        EXPECT_EQ(reader_.Detector(n).Address.load(), 0) << n;
    }
    for (int n = 0; n < railcom::DetectorCount; ++n)
        EXPECT_NE(reader_.Detector(n).Block.load(), 12) << "detector 28 is none";
}

TEST_F(RailComReaderTest, AStaleReportDoesNotAnswerAQuery) {
    // The report is in the table before the query starts. The query must wait for a new one and
    // not take this address as its answer.
    unit_.Push(Hex("FC 04 00 07 FF"));
    ASSERT_TRUE(Eventually([&] { return reader_.Detector(4).Address.load() == 7; }));
    int result = 0;
    WhileClockRuns([&] { result = reader_.VraagOp(4); });
    EXPECT_EQ(result, TRAILCOM::ResultNoReport);
    EXPECT_TRUE(blocks_.Lines().empty());
}

TEST_F(RailComReaderTest, VersionOnlyFromAnAnswerToTheRequest) {
    // The reply is 0x0102 = 258 for the serial number, 0x15 = 21 for the software and 0x0B = 11
    // for the hardware.
    unit_.Expect(Hex("60"), Hex("FD 01 02 15 0B FF"));
    int software = -1, hardware = -1, serial = -1;
    ASSERT_EQ(reader_.Versie(software, hardware, serial), 0);
    EXPECT_EQ(software, 21);
    EXPECT_EQ(hardware, 11);
    EXPECT_EQ(serial, 258);

    // The first answer does not answer the next request.
    software = hardware = serial = -1;
    int result = 0;
    WhileClockRuns([&] { result = reader_.Versie(software, hardware, serial); });
    EXPECT_EQ(result, ResultReadTimedOut);
    // On a time-out the caller's variables keep their values.
    EXPECT_EQ(software, -1);
}

TEST_F(RailComReaderTest, CvReadBackAndItsTimeOut) {
    int value = 99;
    std::thread reading([&] { reader_.LeesCV(value); });
    // The value is sent only once the call is waiting, so it cannot count as an old one.
    ASSERT_TRUE(Eventually([&] { return clock_.WaitingCount() > 0; }));
    unit_.Push(Hex("FE 00 2A FF"));
    reading.join();
    EXPECT_EQ(value, 42);

    value = 99;
    // A time-out is no error here: the result is 0 and the value stays as it was. The limit is
    // 3000 ms, and the join returns only because the last millisecond ends the wait.
    std::thread waiting([&] { EXPECT_EQ(reader_.LeesCV(value), 0); });
    ASSERT_TRUE(Eventually([&] { return clock_.WaitingCount() > 0; }));
    clock_.Advance(2999);
    EXPECT_EQ(value, 99);
    clock_.Advance(1);
    waiting.join();
    EXPECT_EQ(value, 99);
}

TEST_F(RailComReaderTest, ProgramsADetectorNumber) {
    EXPECT_EQ(reader_.Programmeer(5), 0);
    // Programming has no reply to wait for, so the byte may arrive after the call has returned.
    ASSERT_TRUE(Eventually([&] { return unit_.Received() == Hex("85"); }));
}

TEST(RailComPorts, NoPortOpensNothingAndAnUnmappedPortIsNoDevice) {
    RecordingBlocks blocks;
    // Port 0 means no port and is no error. Port 9 maps to an empty path and gives ENODEV, while
    // port 2 has a path that does not exist and gives ENOENT.
    TRAILCOM reader([](int port) { return port == 2 ? "/dev/quorailix-no-such-port" : ""; },
                    blocks.Targets());
    EXPECT_EQ(reader.OpenPort(0), 0);
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.OpenPort(9), ENODEV);
    EXPECT_EQ(reader.OpenPort(2), ENOENT);
    // On a closed port the calls return 0 at once and leave the value alone.
    EXPECT_EQ(reader.VraagOp(3), 0);  // without a port: nothing
    int value = 4;
    EXPECT_EQ(reader.LeesCV(value), 0);
    EXPECT_EQ(value, 4);
}

}  // namespace
