/*
 * Writes the open child windows as a layout section, reads sections back and compares windows and
 * keys. A section is a 16-bit count, then for each entry four 16-bit geometry values, a kind byte
 * and data that depend on the kind, and at the end three key bytes and eight bytes of time.
 * Written and Read go through the main window, while Section builds bytes by hand for cases it
 * would not write. Accepted entries replace the open track windows; a refused section changes
 * neither windows nor keys. The last two tests take the section through the run state file.
 */
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

#include "TrackWindowFixture.h"
#include "model/WindowLayout.h"
#include "support/ScratchFolder.h"

namespace {

// One entry of a section made by hand: the geometry, the kind and the kind's data.
struct Entry {
    uint8_t kind;
    // Written without a length in front, so the reader must know from the kind, and for locos from
    // the version, how many bytes follow.
    std::vector<uint8_t> data;
    // Top, left, height, width is the order in the section; QRect takes left, top, width, height.
    int16_t top = 10;
    int16_t left = 20;
    int16_t height = 300;
    int16_t width = 400;
};

// Each value is written in the width of its own type, so callers name the type: int32_t{3} gives
// four bytes and uint8_t{1} one. The fold over the comma keeps the order of the arguments.
template <typename... Values>
std::vector<uint8_t> Bytes(Values... values) {
    BinaryWriter out;
    (out.Write(values), ...);
    return out.Bytes();
}

std::vector<uint8_t> TrackData(int16_t horizontal, int16_t vertical, int16_t zoomX, int16_t zoomY) {
    return Bytes(horizontal, vertical, zoomX, zoomY);
}

// The count is written as given and not taken from the entries, so that a section can claim more
// than it holds or a negative number. The keys are the turnout group key, a reserved byte and the
// signal group key.
std::vector<uint8_t> Section(int16_t count, const std::vector<Entry>& entries,
                             std::array<uint8_t, 3> keys = {1, 0, 1}) {
    BinaryWriter out;
    out.Write(count);
    for (const Entry& entry : entries) {
        out.Write(entry.top);
        out.Write(entry.left);
        out.Write(entry.height);
        out.Write(entry.width);
        out.Write(entry.kind);
        out.WriteBytes(entry.data.data(), entry.data.size());
    }
    WriteWindowLayoutTail(out, keys);
    return out.Bytes();
}

class SavedWindows : public TrackWindowTest {
  protected:
    std::vector<uint8_t> Written() {
        BinaryWriter out;
        main_->WriteWindowLayout(out);
        return out.Bytes();
    }
    bool Read(std::vector<uint8_t> bytes, int version = 18) {
        BinaryReader in(std::move(bytes));
        return main_->ReadWindowLayout(in, version);
    }
    // The child sits in an MDI frame, and it is the frame's geometry that is saved.
    static QRect FrameOf(const QWidget* window) { return window->parentWidget()->geometry(); }

    // Every child window closed and deleted.
    void CloseAll() {
        main_->MdiArea()->closeAllSubWindows();
        // Closing leaves the deletion to a deferred event that processEvents does not handle here,
        // so it is sent explicitly. Otherwise closed windows could outlive this call and disturb
        // the comparison after a read.
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(main_->MdiArea()->subWindowList().isEmpty());
    }
};

TEST_F(SavedWindows, TwoTrackWindowsComeBackWithTheirOwnZoomAndScrollPositions) {
    TfrmSpoor* first = Open(QSize(400, 300));
    first->SetZoom(50, 50);
    first->horizontalScrollBar()->setValue(300);
    first->verticalScrollBar()->setValue(200);
    TfrmSpoor* second = Open(QSize(500, 250));
    second->SetZoom(150, 120);
    // Only the vertical position is moved, so a mix-up with the other window or the other
    // direction would show.
    second->verticalScrollBar()->setValue(40);
    second->parentWidget()->move(60, 70);
    const QRect firstFrame = FrameOf(first);
    const QRect secondFrame = FrameOf(second);
    TfrmMeldingen* messages = main_->ShowMessagesWindow();
    messages->parentWidget()->setGeometry(30, 40, 500, 200);
    main_->TurnoutGroupKey = 1;
    main_->SignalGroupKey = 1;
    const std::vector<uint8_t> saved = Written();

    CloseAll();
    // Opened and the keys cleared before the read: the window must disappear and the keys must
    // come from the section.
    TfrmSpoor* other = main_->sbRailplanClick();
    main_->TurnoutGroupKey = 0;
    main_->SignalGroupKey = 0;
    ASSERT_TRUE(Read(saved));
    // Lets the restored windows take their size before their scroll positions are compared.
    QApplication::processEvents();

    const std::vector<TfrmSpoor*> windows = main_->TrackWindows();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(std::count(windows.begin(), windows.end(), other), 0);
    EXPECT_EQ(windows[0]->ZoomX(), 50);
    EXPECT_EQ(windows[0]->HorizontalPosition(), 300);
    EXPECT_EQ(windows[0]->VerticalPosition(), 200);
    EXPECT_EQ(FrameOf(windows[0]), firstFrame);
    EXPECT_EQ(windows[1]->ZoomX(), 150);
    EXPECT_EQ(windows[1]->ZoomY(), 120);
    EXPECT_EQ(windows[1]->HorizontalPosition(), 0);
    EXPECT_EQ(windows[1]->VerticalPosition(), 40);
    EXPECT_EQ(FrameOf(windows[1]), secondFrame);
    ASSERT_NE(main_->MessagesWindow(), nullptr);
    EXPECT_EQ(FrameOf(main_->MessagesWindow()), QRect(30, 40, 500, 200));
    EXPECT_EQ(main_->TurnoutGroupKey, 1);
    EXPECT_EQ(main_->SignalGroupKey, 1);
    // Written again, the section is the same but for its time.
    const std::vector<uint8_t> again = Written();
    ASSERT_EQ(again.size(), saved.size());
    // The last eight bytes are the time of writing and may differ.
    EXPECT_TRUE(std::equal(saved.begin(), saved.end() - 8, again.begin()));
}

TEST_F(SavedWindows, TheSectionHoldsCountEntriesKeysAndTheTime) {
    TfrmSpoor* window = Open(QSize(300, 200));
    window->SetZoom(80, 90);
    window->parentWidget()->setGeometry(5, 6, 320, 260);
    main_->TurnoutGroupKey = 1;
    const std::vector<uint8_t> bytes = Written();
    // Count 2, geometry 8, kind 1, track data 8, keys 3 and time 8 make 30 bytes; the time begins
    // at 30 - 8 = 22.
    ASSERT_EQ(bytes.size(), 2u + 8u + 1u + 8u + 3u + 8u);
    EXPECT_EQ(bytes, [&] {
        BinaryWriter out;
        out.Write(int16_t{1});
        // The frame at x 5, y 6, 320 wide and 260 high is written as top 6, left 5, height 260,
        // width 320. The loop variable makes each value 16 bits wide.
        for (int16_t value : {6, 5, 260, 320})
            out.Write(value);
        out.Write(uint8_t{WINDOW_TRACK});
        for (int16_t value : {0, 0, 80, 90})
            out.Write(value);
        for (uint8_t key : {1, 0, 0})
            out.Write(key);
        out.WriteBytes(bytes.data() + 22, 8);  // the time, checked below
        return out.Bytes();
    }());
    double days = 0;
    std::memcpy(&days, bytes.data() + 22, sizeof days);
    const double now =
        25569.0 +
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() /
            86400.0;
    EXPECT_NEAR(days, now, 1.0 / 24);
}

TEST_F(SavedWindows, NoEntriesKeepTheOpenWindowsAndTakeTheKeys) {
    TfrmSpoor* window = Open(QSize(300, 200));
    ASSERT_TRUE(Read(Section(0, {}, {1, 7, 1})));
    EXPECT_EQ(main_->TrackWindows(), std::vector<TfrmSpoor*>{window});
    EXPECT_EQ(main_->TurnoutGroupKey, 1);
    EXPECT_EQ(main_->SignalGroupKey, 1);
    // Count, geometry, kind, track data and the first key come before it, which puts the reserved
    // byte at offset 20. The program gives it no key of its own but writes back the 7 it has read.
    EXPECT_EQ(Written()[2 + 8 + 1 + 8 + 1], 7);  // the reserved byte is kept
}

TEST_F(SavedWindows, EntriesOfWindowsThatDoNotExistYetAreReadPast) {
    struct Case {
        const char* name;
        Entry entry;
        int version;
    };
    const Case cases[] = {
        {"loco, version 11", {WINDOW_LOCO, Bytes(int32_t{3})}, 11},
        {"loco, version 12", {WINDOW_LOCO, Bytes(int32_t{249}, uint8_t{1})}, 12},
        {"no loco", {WINDOW_LOCO, Bytes(int32_t{-1}, uint8_t{0})}, 18},
        {"other", {WINDOW_OTHER, {}}, 18},
        {"clock", {WINDOW_CLOCK, {}}, 18},
        {"turntable", {WINDOW_TURNTABLE, {}}, 18},
        {"trains", {WINDOW_TRAINS, {}}, 18},
        {"sensor monitor", {WINDOW_SENSOR_MONITOR, {}}, 18},
        {"loco list", {WINDOW_LOCO_LIST, {}}, 18},
        {"unknown kind", {42, {}}, 18},
    };
    for (const Case& c : cases) {
        // A track window is opened for every case, so that its disappearance shows the section was
        // accepted and not merely ignored.
        main_->sbRailplanClick();
        main_->TurnoutGroupKey = 0;
        main_->SignalGroupKey = 0;
        ASSERT_TRUE(Read(Section(1, {c.entry}), c.version)) << c.name;
        // The keys after the entry were read in their place.
        EXPECT_EQ(main_->TurnoutGroupKey, 1) << c.name;
        EXPECT_EQ(main_->SignalGroupKey, 1) << c.name;
        EXPECT_TRUE(main_->TrackWindows().empty()) << c.name;
    }
    // The version-11 entry read as a later version lacks its flag byte.
    TfrmSpoor* window = main_->sbRailplanClick();
    // The reader takes the missing flag from the first key byte, so everything after it moves up
    // by one and the section ends a byte too early.
    EXPECT_FALSE(Read(Section(1, {cases[0].entry}), 12));
    EXPECT_EQ(main_->TrackWindows(), std::vector<TfrmSpoor*>{window});
}

TEST_F(SavedWindows, TheMessagesWindowIsMadeAgainWhenItWasClosed) {
    main_->ShowMessagesWindow()->parentWidget()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(main_->MessagesWindow(), nullptr);
    // The section names no track window, so this one has to be closed by the read.
    Open(QSize(300, 200));
    // Top 15, left 25, height 180, width 600, compared below as a QRect in its own order.
    ASSERT_TRUE(Read(Section(1, {{WINDOW_MESSAGES, {}, 15, 25, 180, 600}})));
    ASSERT_NE(main_->MessagesWindow(), nullptr);
    EXPECT_TRUE(main_->MessagesWindow()->isVisible());
    EXPECT_EQ(FrameOf(main_->MessagesWindow()), QRect(25, 15, 600, 180));
    EXPECT_TRUE(main_->TrackWindows().empty());
}

TEST_F(SavedWindows, AShortOrInvalidSectionLeavesTheOpenWindowsAlone) {
    TfrmSpoor* saved = Open(QSize(300, 200));
    saved->SetZoom(50, 50);
    main_->ShowMessagesWindow();
    main_->TurnoutGroupKey = 1;
    const std::vector<uint8_t> whole = Written();
    CloseAll();
    main_->TurnoutGroupKey = 0;
    // A QPointer turns null when its window is deleted, so a new window at the same address is not
    // taken for the old one.
    QPointer<TfrmSpoor> open = Open(QSize(300, 200));
    open->SetZoom(70, 70);

    // Pending closes and deletions are carried out first; otherwise a window already given up
    // would still look open and the loss would show only in a later case. The zoom of 70 differs
    // from the saved 50, and the saved section has a messages window and a key of 1, so a partial
    // restore is noticed too.
    const auto untouched = [&](const std::string& name) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(open.isNull()) << name;
        EXPECT_EQ(main_->TrackWindows(), std::vector<TfrmSpoor*>{open.data()}) << name;
        EXPECT_EQ(open->ZoomX(), 70) << name;
        EXPECT_EQ(main_->MessagesWindow(), nullptr) << name;
        EXPECT_EQ(main_->TurnoutGroupKey, 0) << name;
    };
    // Every cut is tried, from an empty section to one that lacks the last byte of the time. The
    // whole section has to be read and checked before the first window is closed.
    for (size_t length = 0; length < whole.size(); ++length) {
        EXPECT_FALSE(Read({whole.begin(), whole.begin() + static_cast<long>(length)})) << length;
        untouched("cut at " + std::to_string(length));
    }

    const Entry good{WINDOW_TRACK, TrackData(0, 0, 100, 100)};
    struct Case {
        const char* name;
        int16_t count;
        Entry entry;
    };
    // Each bad entry is a complete one with a single value out of range, so it is the value and
    // not a lack of bytes that must cause the refusal.
    const Case cases[] = {
        {"zoom 9", 2, {WINDOW_TRACK, TrackData(0, 0, 9, 100)}},
        {"zoom 201", 2, {WINDOW_TRACK, TrackData(0, 0, 100, 201)}},
        {"scrolled left of the plan", 2, {WINDOW_TRACK, TrackData(-1, 0, 100, 100)}},
        {"scrolled above the plan", 2, {WINDOW_TRACK, TrackData(0, -8, 100, 100)}},
        {"negative width", 2, {WINDOW_MESSAGES, {}, 0, 0, 100, -1}},
        {"negative height", 2, {WINDOW_MESSAGES, {}, 0, 0, -1, 100}},
        {"loco 250", 2, {WINDOW_LOCO, Bytes(int32_t{250}, uint8_t{0})}},
        {"loco -2", 2, {WINDOW_LOCO, Bytes(int32_t{-2}, uint8_t{0})}},
        {"tab -1",
         2,
         {WINDOW_SIGNAL_BOX,
          [] {
              std::vector<uint8_t> data = Bytes(int16_t{-1});
              // Two bytes of tab and 100 zero bytes fill the entry to 102.
              data.resize(102);
              return data;
          }()}},
        {"negative count", -1, good},
        {"more entries than written", 3, good},
    };
    // With a count of 3 and two entries written, the reader would need at least 9 more bytes for
    // geometry and kind besides the 11 of keys and time, but only those 11 remain.
    for (const Case& c : cases) {
        // A good entry first: nothing of it may be restored either.
        EXPECT_FALSE(Read(Section(c.count, {good, c.entry}))) << c.name;
        untouched(c.name);
    }
    // The undamaged section is still accepted after all the refusals, so none of them left the
    // main window unable to restore.
    ASSERT_TRUE(Read(whole));
    ASSERT_EQ(main_->TrackWindows().size(), 1u);
    EXPECT_EQ(main_->TrackWindows()[0]->ZoomX(), 50);
    EXPECT_NE(main_->MessagesWindow(), nullptr);
}

TEST_F(SavedWindows, TheRunStateFileCarriesTheWindows) {
    // Entered: the operating hours go beside the program when no loco file is named.
    const ScratchFolder folder("layout", ScratchFolder::Enter::Yes);
    Layout->FileNames.LayoutFileName = (folder / "Anlage.zvw").string();
    TfrmSpoor* window = Open(QSize(300, 200));
    window->SetZoom(60, 60);
    ASSERT_TRUE(Layout->SchrijfSpeelstand());
    CloseAll();
    // Has the default zoom; exactly one window with zoom 60 afterwards means this one was replaced
    // by the saved one.
    main_->sbRailplanClick();
    int code = 0;
    EXPECT_TRUE(Layout->LeesSpeelstand(code)) << code;
    ASSERT_EQ(main_->TrackWindows().size(), 1u);
    EXPECT_EQ(main_->TrackWindows()[0]->ZoomX(), 60);
}

TEST_F(SavedWindows, ARefusedRunStateFileLeavesTheWindowsAsTheyAre) {
    ScratchFolder folder("window-layout", ScratchFolder::Enter::Yes);
    // Layout outlives the test, so its file name is put back at the end.
    const std::string previousName = Layout->FileNames.LayoutFileName;
    Layout->FileNames.LayoutFileName = (folder / "Anlage.zvw").string();
    Open(QSize(300, 200))->SetZoom(60, 60);
    main_->TurnoutGroupKey = 1;
    ASSERT_TRUE(Layout->SchrijfSpeelstand());
    // The windows' section is whole; the file ends before its control line.
    const std::string path = Layout->RunStateFileName();
    std::vector<uint8_t> bytes;
    ASSERT_EQ(ReadWholeFile(path, bytes), 0);
    // Although the windows could be restored from what is left, they must wait until the whole
    // file has been accepted.
    bytes.resize(bytes.size() - 20);
    ASSERT_TRUE(SaveFileReplacing(path, bytes).Ok());

    CloseAll();
    main_->sbRailplanClick();
    ASSERT_EQ(main_->TrackWindows().size(), 1u);
    QPointer<TfrmSpoor> open = main_->TrackWindows()[0];
    // The file holds a 1, so a key taken over too early would show.
    main_->TurnoutGroupKey = 0;
    int code = 0;
    EXPECT_FALSE(Layout->LeesSpeelstand(code));
    // Gives a deletion that the refused load might have posted the chance to happen before the
    // window is looked for.
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(main_->TrackWindows().size(), 1u);
    EXPECT_EQ(main_->TrackWindows()[0], open.data());
    EXPECT_NE(open->ZoomX(), 60);
    EXPECT_EQ(main_->TurnoutGroupKey, 0);
    Layout->FileNames.LayoutFileName = previousName;
}

}  // namespace
