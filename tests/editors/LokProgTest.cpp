/*
 * Tests the decoder programming window against a fake command station, so that no hardware is
 * needed and the reader's answer comes exactly when a test wants it. A test sets the options and
 * the fake's flags, opens the window, fills its fields and clicks; the window then calls the fake,
 * which notes each read or write and gives back a result code. A CV read blocks inside the fake
 * away from the GUI thread until the test releases an answer. The order is therefore click, wait
 * until the reader waits, answer, and wait until the window no longer waits. Notes and answer are
 * shared between threads under one mutex.
 */
#include "editors/LokProg.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "model/Opties.h"
#include "operation/Lok.h"
#include "support/EventuallyOnGui.h"
#include "support/SavedGlobals.h"

namespace {

// A command station that records every CV command, with a RailCom reader whose answer the
// test releases.
class RecordingProgramming : public MainTrackProgramming {
  public:
    // The defaulted comparison lets a test match the whole list of commands at once, so an extra,
    // missing or reordered call fails too. A read has no value to send and is noted with 0.
    struct Command {
        std::string kind;
        int slot, address, decoderKind, cv, value;
        bool operator==(const Command&) const = default;
    };

    bool IsConnected(int) const override { return connected; }
    int WriteCv(int slot, int address, int decoderKind, int cv, int value) override {
        Record({"write", slot, address, decoderKind, cv, value});
        return result;
    }
    int ReadCv(int slot, int address, int decoderKind, int cv) override {
        Record({"read", slot, address, decoderKind, cv, 0});
        return result;
    }
    std::string ErrorText(int) const override { return "Zeitüberschreitung"; }
    bool HasRailComReader() const override { return hasReader; }
    // Blocks the calling thread until Answer() has supplied something, even if that happened
    // before the wait began, because the predicate is tested first. The wait gives up the mutex,
    // so ReaderWaits() and Commands() still work meanwhile. A timeout leaves the caller's value
    // untouched and returns false.
    bool AwaitCvAnswer(int& value) override {
        std::unique_lock lock(mutex_);
        waiting_ = true;
        released_.wait(lock, [this] { return answer_.has_value(); });
        waiting_ = false;
        const std::optional<int> answer = *answer_;
        // The answer is used up here; otherwise the next read would return at once with the old
        // one.
        answer_.reset();
        if (answer) value = *answer;
        return answer.has_value();
    }

    // The reader's answer to the read that waits: a value, or none for a timeout.
    void Answer(std::optional<int> value) {
        std::lock_guard lock(mutex_);
        // This engages the outer optional even when the value is empty, so a timeout also counts
        // as an answer and ends the wait.
        answer_ = value;
        released_.notify_all();
    }
    bool ReaderWaits() {
        std::lock_guard lock(mutex_);
        return waiting_;
    }
    // Returns a copy taken under the lock, because the window's thread may still be adding
    // commands.
    std::vector<Command> Commands() {
        std::lock_guard lock(mutex_);
        return commands_;
    }

    bool connected = true;
    bool hasReader = true;
    // Result of both CV calls: with 0 the window reports success, with another code it shows
    // ErrorText().
    int result = 0;

  private:
    void Record(const Command& command) {
        std::lock_guard lock(mutex_);
        commands_.push_back(command);
    }

    std::mutex mutex_;
    std::condition_variable released_;
    // Two levels: the outer optional tells whether the test has answered at all, the inner one
    // whether that answer is a value or a timeout. Answer(42) gives a value, Answer(std::nullopt)
    // a timeout, and an empty outer optional keeps the reader waiting.
    std::optional<std::optional<int>> answer_;
    bool waiting_ = false;
    std::vector<Command> commands_;
};

constexpr int TamsEasyControl = 5;   // P50X, subtype 3
constexpr int TamsRedbox = 25;       // P50X, subtype 2
constexpr int CdbWithoutGBox = 20;   // Märklin CAN, subtype 3

class DecoderProgramming : public testing::Test {
  protected:
    // Runs after saved_ has been constructed from Options, so the globals can be overwritten here.
    // The loco station is slot index 1, the same slot that SetProduct() fills. The third loco
    // loses its address afterwards, to give the refusal tests a loco that exists but cannot be
    // addressed.
    DecoderProgramming() {
        Options = OPTIES();
        Options.LocoStation = 1;
        SetProduct(TamsEasyControl);
        locos_.AddLoco("BR 01", 1, STEPS_DCC28);
        locos_.AddLoco("BR 44", 44, STEPS_MM28);
        const int loco3 = locos_.AddLoco("BR 03", 3, STEPS_DCC128);
        locos_.GetRecord(loco3)->Address = 0;
    }
    // A read still waiting ends, so that the window's thread can be joined.
    ~DecoderProgramming() override { station_.Answer(std::nullopt); }
    static void SetProduct(int product) { Options.Slots[1].StationType = static_cast<int16_t>(product); }
    void Open() {
        window_ = std::make_unique<TfrmLokProg>(station_, locos_);
        window_->show();
    }
    void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    QString Result() const { return window_->edCVWaarde->text(); }

    SavedValue<OPTIES> saved_{Options};
    RecordingProgramming station_;
    TLoks locos_;
    // Declared last and so destroyed first: the station and the locos it refers to outlive the
    // window.
    std::unique_ptr<TfrmLokProg> window_;
};

// `write` is the expected state of the entry fields and the write button together, `read` that of
// the read button alone.
struct EnablingRow {
    const char* name;
    int product;
    bool write;
    bool read;
};

class Enabling : public DecoderProgramming, public testing::WithParamInterface<EnablingRow> {};

// The product has to be set before Open(), since the window gets no later notice of it here. The
// close button stays usable for every product.
TEST_P(Enabling, FollowsFamilyAndSubtypeOfTheDefaultLocoStation) {
    SetProduct(GetParam().product);
    Open();
    for (QWidget* control : {static_cast<QWidget*>(window_->rgLokAdres),
                             static_cast<QWidget*>(window_->edAdres),
                             static_cast<QWidget*>(window_->edCV),
                             static_cast<QWidget*>(window_->edProgCVwaarde),
                             static_cast<QWidget*>(window_->btnPOM)})
        EXPECT_EQ(control->isEnabled(), GetParam().write) << control->objectName().toStdString();
    EXPECT_EQ(window_->btnLeesCv->isEnabled(), GetParam().read);
    EXPECT_TRUE(window_->btnClose->isEnabled());
}

// EasyControl and Redbox are both P50X, yet only subtype 3 may read. The Märklin CAN row with
// subtype 3 reads as well, while the last four rows allow neither, so family and subtype count
// together.
INSTANTIATE_TEST_SUITE_P(
    Products, Enabling,
    testing::Values(EnablingRow{"EasyControl", TamsEasyControl, true, true},
                    EnablingRow{"Redbox", TamsRedbox, true, false},
                    EnablingRow{"CdbWithoutGBox", CdbWithoutGBox, true, true},
                    EnablingRow{"CdbTwo", 14, true, false},
                    EnablingRow{"IntelliboxP50", 3, false, false},
                    EnablingRow{"LenzUsbSubtypeTwo", 16, false, false},
                    EnablingRow{"FccSubtypeThree", 18, false, false},
                    EnablingRow{"Keine", 0, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DecoderProgramming, IsTheLokprogrammiererOfItsSize) {
    Open();
    EXPECT_EQ(window_->windowTitle(), "Lokprogrammierer");
    EXPECT_EQ(window_->size(), QSize(390, 275));
    EXPECT_EQ(window_->lblAdres->text(), "Lok:");
    window_->rbAdres->click();
    EXPECT_EQ(window_->lblAdres->text(), "Adres:");
    EXPECT_EQ(Result(), "-");
}

TEST_F(DecoderProgramming, AStationNotConnectedDisablesEverythingAndSaysSo) {
    station_.connected = false;
    Open();
    EXPECT_FALSE(window_->btnPOM->isEnabled());
    EXPECT_FALSE(window_->btnLeesCv->isEnabled());
    // Slots count from 0 in the options but from 1 on screen: LocoStation 1 is shown as "Zentrale
    // 2".
    EXPECT_EQ(Result(), "Zentrale 2 nicht verbunden");
}

// One refused entry. `byLoco` decides whether `address` is typed as a loco number or as a decoder
// address.
struct RefusalRow {
    const char* name;
    bool byLoco;
    const char* address;
    const char* cv;
    const char* value;
    const char* shown;
};

class BadEntry : public DecoderProgramming, public testing::WithParamInterface<RefusalRow> {};

TEST_P(BadEntry, ShowsErrorValueAndSendsNothing) {
    const RefusalRow& row = GetParam();
    Open();
    (row.byLoco ? window_->rbLok : window_->rbAdres)->setChecked(true);
    window_->edAdres->setText(row.address);
    window_->edCV->setText(row.cv);
    window_->edProgCVwaarde->setText(row.value);
    Click(window_->btnPOM);
    EXPECT_EQ(Result().toStdString(), row.shown);
    // The value matters only for writing.
    if (!std::string_view(row.shown).starts_with("Error value: Wert")) {
        Click(window_->btnLeesCv);
        EXPECT_EQ(Result().toStdString(), row.shown);
    }
    // The refusal comes before any command goes out and before a wait starts, so there is nothing
    // to wait for here.
    EXPECT_TRUE(station_.Commands().empty());
    EXPECT_FALSE(window_->Waiting());
}

// Each row has a single bad field, mostly one past its limit, such as 10240 against 10239 or 256
// against 255. In the first row loco 3 exists, but its address was set to 0, so the message asks
// for a loco with an address.
INSTANTIATE_TEST_SUITE_P(
    Fields, BadEntry,
    testing::Values(
        RefusalRow{"LocoWithoutAddress", true, "3", "1", "3",
                   "Error value: Lok mit Adresse 1 bis 10239"},
        RefusalRow{"LocoNumberTooHigh", true, "251", "1", "3", "Error value: Lok 1 bis 250"},
        RefusalRow{"AddressTooHigh", false, "10240", "1", "3",
                   "Error value: Adresse 1 bis 10239"},
        RefusalRow{"CvNoNumber", false, "3", "abc", "3", "Error value: CV 1 bis 1024"},
        RefusalRow{"CvTooHigh", false, "3", "1025", "3", "Error value: CV 1 bis 1024"},
        RefusalRow{"ValueBlank", false, "3", "1", "", "Error value: Wert 0 bis 255"},
        RefusalRow{"ValueTooHigh", false, "3", "1", "256", "Error value: Wert 0 bis 255"}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers both ways to name the decoder. By loco, the typed 2 becomes record index 1, which
// supplies address 44 and the speed step kind. By address, the typed 3 is sent as it stands with
// decoder kind 4, while CV 29 and value 6 remain in their fields from the first write.
TEST_F(DecoderProgramming, AWriteReachesTheStationAsAddressKindCvAndValue) {
    Open();
    window_->edAdres->setText("2");  // the second loco: address 44, Motorola 28
    window_->edCV->setText("29");
    window_->edProgCVwaarde->setText("6");
    Click(window_->btnPOM);
    ASSERT_TRUE(EventuallyOnGui([&] { return !window_->Waiting(); }));
    EXPECT_EQ(station_.Commands(), (std::vector<RecordingProgramming::Command>{
                                       {"write", 1, 44, locos_.GetSpeedStepKind(1), 29, 6}}));
    EXPECT_EQ(Result(), "OK");

    station_.result = 258;
    window_->rbAdres->setChecked(true);
    window_->edAdres->setText("3");
    Click(window_->btnPOM);
    ASSERT_TRUE(EventuallyOnGui([&] { return !window_->Waiting(); }));
    EXPECT_EQ(station_.Commands().back(), (RecordingProgramming::Command{"write", 1, 3, 4, 29, 6}));
    EXPECT_EQ(Result(), "Zeitüberschreitung");
}

TEST_F(DecoderProgramming, AReadShowsTheAnswerWhileTheWindowStaysLive) {
    Open();
    window_->rbAdres->setChecked(true);
    window_->edAdres->setText("3");
    window_->edCV->setText("8");
    Click(window_->btnLeesCv);
    EXPECT_EQ(Result(), "Busy");
    // Once the reader waits, the read cannot end by itself, so the checks on the disabled buttons
    // below do not race with the answer.
    ASSERT_TRUE(Eventually([&] { return station_.ReaderWaits(); }));
    EXPECT_FALSE(window_->btnLeesCv->isEnabled());
    EXPECT_FALSE(window_->btnPOM->isEnabled());
    // The window's events go on while the reader waits.
    bool timerRan = false;
    // A timer without delay fires only when the event loop runs; if the read blocked the GUI
    // thread, the flag would stay false.
    QTimer::singleShot(0, window_.get(), [&] { timerRan = true; });
    EXPECT_TRUE(EventuallyOnGui([&] { return timerRan; }));

    station_.Answer(42);
    ASSERT_TRUE(EventuallyOnGui([&] { return !window_->Waiting(); }));
    EXPECT_EQ(Result(), "42");
    EXPECT_TRUE(window_->btnLeesCv->isEnabled());
    EXPECT_EQ(station_.Commands(),
              (std::vector<RecordingProgramming::Command>{{"read", 1, 3, 4, 8, 0}}));

    // A second read on the same window shows that the first one left it usable. This time the
    // empty answer makes the reader return false.
    Click(window_->btnLeesCv);
    ASSERT_TRUE(Eventually([&] { return station_.ReaderWaits(); }));
    station_.Answer(std::nullopt);
    ASSERT_TRUE(EventuallyOnGui([&] { return !window_->Waiting(); }));
    EXPECT_EQ(Result(), "Keine Antwort");
}

TEST_F(DecoderProgramming, AReadWithoutRailComReaderSaysSo) {
    station_.hasReader = false;
    Open();
    Click(window_->btnLeesCv);
    ASSERT_TRUE(EventuallyOnGui([&] { return !window_->Waiting(); }));
    EXPECT_EQ(Result(), "Kein RailCom-Leser");
    // The window asks for the reader before it sends the read, so the station gets no command.
    EXPECT_TRUE(station_.Commands().empty());
}

// The read starts with the fields as the window opens them. Closing only hides the window; the
// read ends when the answer arrives, and 42 must not replace the "Busy" that was shown at closing.
TEST_F(DecoderProgramming, ClosingDuringAReadDropsTheLateAnswerAndLeavesNoThread) {
    Open();
    Click(window_->btnLeesCv);
    ASSERT_TRUE(Eventually([&] { return station_.ReaderWaits(); }));
    Click(window_->btnClose);
    EXPECT_FALSE(window_->isVisible());
    station_.Answer(42);
    ASSERT_TRUE(EventuallyOnGui([&] { return !window_->Waiting(); }));
    EXPECT_EQ(Result(), "Busy");
}

}  // namespace
