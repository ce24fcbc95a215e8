/*
 * Tests the dialog that edits one station slot, from the controls offered for a product to what
 * OK, the defaults button and cancelling leave in dialog.Record. A test fills Record, shows the
 * dialog and examines the controls or Record. Since exec() blocks, clicks are armed beforehand
 * with WhenShown, which runs them from a timer inside the modal loop, and AnswerNextBox is armed
 * before a click that opens a message box. The device folder and the IP search can be passed to
 * the constructor, so tests can replace both. The last test goes through THoofdForm to the global
 * Options.
 */
#include "ui/Commparm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <fstream>
#include <functional>
#include <future>

#include "support/Eventually.h"
#include "support/ScratchFolder.h"
#include "ui/AnswerBox.h"
#include "ui/Hoofdwin.h"

namespace {

// Product type ids of the station table.
constexpr int16_t Maerklin6051 = 1;
constexpr int16_t EditsOne = 2;
constexpr int16_t IntelliboxP50 = 3;
constexpr int16_t IntelliboxExtended = 4;
constexpr int16_t TamsEasyControl = 5;
constexpr int16_t Ecos = 6;
constexpr int16_t LenzLi101 = 8;
constexpr int16_t Selectrix = 9;
constexpr int16_t Hsi88 = 10;
constexpr int16_t CdbSerialCan = 14;
constexpr int16_t CentralStation2 = 15;
constexpr int16_t Z21 = 21;
constexpr int16_t UconManager = 23;
constexpr int16_t Loconet = 30;
constexpr int16_t BiDiB = 34;

// Runs `step` on the dialog once it is shown modally.
void WhenShown(TfrmCommParm& dialog, std::function<void()> step) {
    // The dialog owns the timer, which gets control back inside the event loop of exec(), so this
    // must be called before exec(). `step` is copied into the connection, but whatever it captures
    // by reference must live until exec() returns.
    auto* timer = new QTimer(&dialog);
    QObject::connect(timer, &QTimer::timeout, [timer, &dialog, step] {
        if (QApplication::activeModalWidget() != &dialog) return;
        // Stopped first, because a step can open a message box whose own event loop would deliver
        // further ticks and could lead to the step running twice.
        timer->stop();
        step();
    });
    timer->start(5);
}

StationSlot SlotOf(int16_t type) {
    StationSlot slot;
    slot.StationType = type;
    // Port 0 passes OK even for a serial product: the storing tests for Loconet leave it in place.
    slot.Port = 0;
    slot.BaudRate = 9600;
    slot.IpAddress = "192.168.1.10";
    return slot;
}

struct EnablingRow {
    int16_t type;
    // `extended` covers four controls, the CTS box, timeout, gap and stop bits; `pulse` covers the
    // pulse time and both follow boxes.
    bool port, baudShown, baud, ip, find, extended, pulse, ecosExtra;
};

class CommParmEnabling : public testing::TestWithParam<EnablingRow> {};

TEST_P(CommParmEnabling, OffersWhatTheProductUses) {
    const EnablingRow& row = GetParam();
    TfrmCommParm dialog;
    dialog.Record = SlotOf(row.type);
    // The window has to be shown, because isVisible() is false for a child of a hidden window.
    dialog.show();
    EXPECT_EQ(dialog.PortBox()->isEnabled(), row.port);
    // Shown and enabled are separate: for Ecos, Z21 and UconManager the baud box is visible but
    // disabled, for CdbSerialCan and CentralStation2 it is hidden.
    EXPECT_EQ(dialog.BaudBox()->isVisible(), row.baudShown);
    EXPECT_EQ(dialog.BaudBox()->isEnabled(), row.baud);
    EXPECT_EQ(dialog.IpEdit()->isEnabled(), row.ip);
    EXPECT_EQ(dialog.IpFindButton()->isEnabled(), row.find);
    for (QWidget* extended :
         {static_cast<QWidget*>(dialog.CtsBox()), static_cast<QWidget*>(dialog.TimeoutEdit()),
          static_cast<QWidget*>(dialog.GapEdit()), static_cast<QWidget*>(dialog.StopBitsBox())})
        EXPECT_EQ(extended->isEnabled(), row.extended);
    EXPECT_EQ(dialog.PulseEdit()->isEnabled(), row.pulse);
    EXPECT_EQ(dialog.FollowLocosBox()->isEnabled(), row.pulse);
    EXPECT_EQ(dialog.FollowTurnoutsBox()->isEnabled(), row.pulse);
    EXPECT_EQ(dialog.EcosExtraBox()->isEnabled(), row.ecosExtra);
    // This box does not depend on the product: it is enabled in all eight rows.
    EXPECT_TRUE(dialog.HsiOverCanBox()->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Products, CommParmEnabling,
    testing::Values(
        //          port   shown  baud   ip     find   ext    pulse  ecos
        EnablingRow{IntelliboxP50, true, true, true, false, false, true, true, false},
        EnablingRow{Loconet, true, true, true, false, false, true, true, false},
        EnablingRow{Hsi88, true, true, true, false, false, true, false, false},
        EnablingRow{CdbSerialCan, true, false, false, false, true, false, true, false},
        EnablingRow{CentralStation2, false, false, false, true, true, false, true, false},
        EnablingRow{UconManager, false, true, false, true, true, false, true, false},
        EnablingRow{Ecos, false, true, false, true, false, false, true, true},
        EnablingRow{Z21, false, true, false, true, false, false, true, false}));

struct DefaultsRow {
    int16_t type;
    int16_t cts, timeout, gap, stopBits;
};

class CommParmDefaults : public testing::TestWithParam<DefaultsRow> {};

TEST_P(CommParmDefaults, ResetSetsTheProductsTimingAndKeepsPortBaudAndAddress) {
    const DefaultsRow& row = GetParam();
    TfrmCommParm dialog;
    StationSlot before = SlotOf(row.type);
    // CTS 7, timeout 1234 and gap 77 are values that no product's defaults set, so they show
    // whether the reset wrote a field. Hsi88, Z21 and BiDiB must hand them back untouched.
    before.Port = 999;
    before.CtsHandshake = 7;
    before.TimeoutMs = 1234;
    before.CommandGapMs = 77;
    before.StopBitsIndex = 1;
    dialog.Record = before;
    WhenShown(dialog, [&] {
        // The typed rate is there to be discarded: the defaults button itself closes the dialog as
        // accepted, without OK, and the record keeps its 9600.
        dialog.BaudBox()->setCurrentText(QStringLiteral("115200"));
        dialog.DefaultsButton()->click();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);

    // Starting from a copy of `before` makes the comparison cover port, baud rate and address too.
    // Port 999 stays even for Loconet, although picking USB and pressing OK is refused for it.
    StationSlot expected = before;
    expected.CtsHandshake = row.cts;
    expected.TimeoutMs = row.timeout;
    expected.CommandGapMs = row.gap;
    expected.StopBitsIndex = row.stopBits;
    EXPECT_EQ(dialog.Record, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Products, CommParmDefaults,
    testing::Values(DefaultsRow{Maerklin6051, 1, 10, 50, 2},
                    DefaultsRow{IntelliboxP50, 1, 10, 0, 2},
                    DefaultsRow{IntelliboxExtended, 1, 50, 0, 2},
                    DefaultsRow{TamsEasyControl, 1, 50, 0, 2}, DefaultsRow{EditsOne, 1, 80, 50, 2},
                    DefaultsRow{LenzLi101, 1, 50, 0, 1}, DefaultsRow{Selectrix, 0, 50, 0, 0},
                    DefaultsRow{Loconet, 1, 50, 0, 2},
                    // Other products keep what they had.
                    DefaultsRow{Hsi88, 7, 1234, 77, 1}, DefaultsRow{Z21, 7, 1234, 77, 1},
                    DefaultsRow{BiDiB, 7, 1234, 77, 1}));

// One entry on the controls, then OK: either stored, or refused with a message naming the
// field while the dialog stays open and the record stays as it was.
struct StoringRow {
    // Becomes the suffix of the test's name, so it must be unique and may hold only letters,
    // digits and underscores.
    const char* name;
    int16_t type;
    std::function<void(TfrmCommParm&)> enter;
    // Empty: refused with a message that begins with `refusal`.
    std::function<void(StationSlot&)> stored;
    const char* refusal = "";
};

class CommParmStoring : public testing::TestWithParam<StoringRow> {};

TEST_P(CommParmStoring, StoresValidEntriesAndRefusesOthers) {
    const StoringRow& row = GetParam();
    TfrmCommParm dialog;
    const StationSlot before = SlotOf(row.type);
    dialog.Record = before;
    std::string message;
    bool stayedOpen = false;
    WhenShown(dialog, [&] {
        row.enter(dialog);
        // The click on OK does not return while a refusal box is open, so the answer has to be
        // arranged first. For an entry that is to be stored none is arranged, because no box
        // should appear.
        if (!row.stored) AnswerNextBox(QMessageBox::Ok, &message);
        dialog.OkButton()->click();
        // Read before reject(), which is needed to end exec() after a refusal.
        stayedOpen = dialog.isVisible();
        if (stayedOpen) dialog.reject();
    });
    dialog.exec();

    if (row.stored) {
        // Only the row's own change is applied to the copy, so any other field altered by OK fails
        // the comparison.
        StationSlot expected = before;
        row.stored(expected);
        EXPECT_FALSE(stayedOpen);
        EXPECT_EQ(dialog.Record, expected);
    } else {
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(dialog.Record, before);
        // If no box appeared, `message` is still empty and this fails as well, since each refused
        // row names a beginning.
        EXPECT_TRUE(message.starts_with(row.refusal)) << message;
    }
}

// Sets the text rather than an index, so a row can enter a rate as typed, no number at all, or
// nothing.
void Baud(TfrmCommParm& d, const char* text) {
    d.BaudBox()->setCurrentText(QString::fromUtf8(text));
}

// An empty rate is stored as 19200, not as the slot's earlier 9600, and 1Mbaud is read as 1000000.
// A host name of 17 characters passes, one of 20 is refused.
INSTANTIATE_TEST_SUITE_P(
    Entries, CommParmStoring,
    testing::Values(
        StoringRow{"MegaBaud", Loconet, [](TfrmCommParm& d) { Baud(d, "1Mbaud"); },
                   [](StationSlot& s) { s.BaudRate = 1000000; }},
        StoringRow{"TypedBaud", Loconet, [](TfrmCommParm& d) { Baud(d, "57600"); },
                   [](StationSlot& s) { s.BaudRate = 57600; }},
        StoringRow{"EmptyBaud", Loconet, [](TfrmCommParm& d) { Baud(d, ""); },
                   [](StationSlot& s) { s.BaudRate = 19200; }},
        StoringRow{"LettersAsBaud",
                   Loconet,
                   [](TfrmCommParm& d) { Baud(d, "abc"); },
                   {},
                   "Baudrate: erlaubt sind die Zahlen 50 bis 4000000"},
        StoringRow{"EmptyTimes", Loconet,
                   [](TfrmCommParm& d) {
                       d.TimeoutEdit()->clear();
                       d.GapEdit()->clear();
                       d.PulseEdit()->clear();
                   },
                   [](StationSlot& s) {
                       // Empty times fall back to fixed values, which are not those of the
                       // defaults button: for Loconet that one sets a timeout of 50 and a gap of
                       // 0.
                       s.TimeoutMs = 500;
                       s.CommandGapMs = 50;
                       s.TurnoutPulseMs = 200;
                   }},
        StoringRow{"TimeoutTooLong",
                   Loconet,
                   [](TfrmCommParm& d) { d.TimeoutEdit()->setText(QStringLiteral("70000")); },
                   {},
                   "Timeout (ms): erlaubt sind die Zahlen 1 bis 30000"},
        StoringRow{"NegativeGap",
                   Loconet,
                   [](TfrmCommParm& d) { d.GapEdit()->setText(QStringLiteral("-1")); },
                   {},
                   "Zwischenzeit (ms): erlaubt sind die Zahlen 0 bis 10000"},
        StoringRow{
            "HostName", Z21,
            [](TfrmCommParm& d) { d.IpEdit()->setText(QStringLiteral("z21.modellbahn-19")); },
            [](StationSlot& s) { s.IpAddress = "z21.modellbahn-19"; }},
        StoringRow{
            "AddressOfTwentyCharacters",
            Z21,
            [](TfrmCommParm& d) { d.IpEdit()->setText(QStringLiteral("zentrale.modellbahn1")); },
            {},
            "IP Adresse:"},
        StoringRow{"NoAddress",
                   Z21,
                   [](TfrmCommParm& d) { d.IpEdit()->setText(QStringLiteral("192.168.0.300")); },
                   {},
                   "IP Adresse:"},
        StoringRow{"UsbForLoconet",
                   Loconet,
                   [](TfrmCommParm& d) { d.PortBox()->setCurrentIndex(d.PortBox()->count() - 1); },
                   {},
                   "Schnittstelle:"},
        StoringRow{"OneAndAHalfStopBits",
                   Loconet,
                   [](TfrmCommParm& d) { d.StopBitsBox()->setCurrentIndex(1); },
                   {},
                   "Stopbits:"},
        StoringRow{"ChecksAndStopBits", Selectrix,
                   [](TfrmCommParm& d) {
                       d.StopBitsBox()->setCurrentIndex(0);
                       d.CtsBox()->setChecked(false);
                       d.FollowLocosBox()->setChecked(true);
                   },
                   [](StationSlot& s) {
                       s.StopBitsIndex = 0;
                       // The boxes are stored as numbers, 0 for unchecked and 1 for checked.
                       s.CtsHandshake = 0;
                       s.FollowStationLocoControl = 1;
                   }}),
    [](const testing::TestParamInfo<StoringRow>& info) { return std::string(info.param.name); });

TEST(CommParm, UsbIsStoredAs999AndShownAgain) {
    TfrmCommParm dialog;
    dialog.Record = SlotOf(Hsi88);
    WhenShown(dialog, [&] {
        // USB is the last entry of the list. Hsi88 accepts it, while the storing tests expect a
        // refusal for Loconet.
        dialog.PortBox()->setCurrentIndex(dialog.PortBox()->count() - 1);
        dialog.OkButton()->click();
    });
    ASSERT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.Record.Port, 999);

    // Showing the dialog again fills the controls from Record, so 999 has to lead back to the USB
    // entry.
    dialog.show();
    EXPECT_EQ(dialog.PortBox()->currentText(), QString::fromUtf8(TfrmCommParm::UsbItem));
}

void Touch(const std::filesystem::path& file) {
    // Creates the file or empties an existing one. The stream is a temporary, so the file is
    // closed when the statement ends.
    std::ofstream(file).put('\n');
}

// The slot stores a port number, and the port map leads from that number to a device path. Because
// the path is the by-id link and not ttyUSB0, number 2 stays valid when the link later points to
// ttyUSB1.
TEST(CommParm, AStablePortNameKeepsTheSlotWhenTheAdapterIsPluggedInElsewhere) {
    ScratchFolder dev("dev");
    std::filesystem::create_directories(dev / "serial/by-id");
    Touch(dev / "ttyS0");
    Touch(dev / "ttyUSB0");
    const std::filesystem::path link = dev / "serial/by-id/usb-FTDI_FT232R-if00-port0";
    // A relative target counts from the link's own folder: two levels up from serial/by-id is the
    // scratch folder itself.
    std::filesystem::create_symlink("../../ttyUSB0", link);
    ScratchFolder options("options");
    const std::filesystem::path portFile = options / "Quorailix.ports";

    TfrmCommParm dialog(nullptr, {dev.Path(), {}});
    StationSlot slot = SlotOf(Loconet);
    SerialPortMap ports;
    // Number 1 is taken by ttyS0, so the link chosen below is given 2.
    ports.SetDevicePath(1, (dev / "ttyS0").string());
    QStringList offered;
    WhenShown(dialog, [&] {
        for (int i = 0; i < dialog.PortBox()->count(); ++i)
            offered << dialog.PortBox()->itemText(i);
        dialog.PortBox()->setCurrentText(QString::fromStdString(link.string()));
        dialog.OkButton()->click();
    });
    ASSERT_TRUE(EditStationSlot(dialog, slot, ports, portFile));
    // ttyUSB0 is not offered under its own name because the link already stands for it; ttyS0 has
    // no link and appears as itself.
    EXPECT_EQ(offered, (QStringList{QStringLiteral("keine"), QString::fromStdString(link.string()),
                                    QString::fromStdString((dev / "ttyS0").string()),
                                    QString::fromUtf8(TfrmCommParm::UsbItem)}));
    EXPECT_EQ(slot.Port, 2);
    SerialPortMap stored;
    std::vector<std::string> problems;
    // EditStationSlot has written the map to portFile; reading it into a fresh map shows that the
    // file holds all of it.
    ASSERT_TRUE(stored.Read(portFile, problems));
    EXPECT_EQ(stored, ports);
    EXPECT_EQ(stored.DevicePath(2), link.string());

    // Plugged into another socket: the kernel names it ttyUSB1, the stable name stays.
    std::filesystem::remove(dev / "ttyUSB0");
    Touch(dev / "ttyUSB1");
    // The old link has to go first, as create_symlink fails when the name already exists.
    std::filesystem::remove(link);
    std::filesystem::create_symlink("../../ttyUSB1", link);
    QString shown;
    WhenShown(dialog, [&] {
        shown = dialog.PortBox()->currentText();
        dialog.OkButton()->click();
    });
    ASSERT_TRUE(EditStationSlot(dialog, slot, ports, portFile));
    // The path appears without AbsentSuffix: the link leads to a device again, so the port counts
    // as attached and OK needs no answer to a question.
    EXPECT_EQ(shown, QString::fromStdString(link.string()));
    EXPECT_EQ(slot.Port, 2);
}

TEST(CommParm, AStoredPortThatIsNotAttachedIsShownAndKeptAfterAsking) {
    ScratchFolder dev("dev");
    TfrmCommParm dialog(nullptr, {dev.Path(), {}});
    const std::string gone = "/dev/serial/by-id/usb-Prolific-port0";
    // The scratch folder is empty, so this path counts as not attached, while the map still knows
    // it as number 4.
    dialog.Ports.SetDevicePath(4, gone);
    dialog.Record = SlotOf(Loconet);
    dialog.Record.Port = 4;
    QString shown;
    std::string question;
    bool openAfterNo = false;
    WhenShown(dialog, [&] {
        shown = dialog.PortBox()->currentText();
        // An answer serves the next box only, so one is arranged before each click on OK: No keeps
        // the dialog open, Yes lets it close.
        AnswerNextBox(QMessageBox::No);
        dialog.OkButton()->click();
        openAfterNo = dialog.isVisible();
        AnswerNextBox(QMessageBox::Yes, &question);
        dialog.OkButton()->click();
    });
    ASSERT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(shown, QString::fromStdString(gone) + QString::fromUtf8(TfrmCommParm::AbsentSuffix));
    EXPECT_TRUE(openAfterNo);
    EXPECT_NE(question.find(gone), std::string::npos) << question;
    EXPECT_EQ(dialog.Record.Port, 4);
    EXPECT_EQ(dialog.Ports.DevicePath(4), gone);
}

TEST(CommParm, TheIpSearchRunsAsideAndItsAnswerReplacesTheField) {
    // The search waits for this promise, which holds the dialog in its searching state for the
    // checks. If the search ran on the GUI thread, the click below would never return.
    std::promise<void> answer;
    std::shared_future<void> answered = answer.get_future().share();
    int searchedFamily = 0;
    TfrmCommParm dialog(nullptr, {"/nonexistent", [&](int family) {
                                      searchedFamily = family;
                                      answered.wait();
                                      return std::string("192.168.0.5");
                                  }});
    dialog.Record = SlotOf(UconManager);
    dialog.show();
    dialog.IpFindButton()->click();
    EXPECT_EQ(dialog.IpEdit()->text(), QStringLiteral("Suchen..."));
    EXPECT_FALSE(dialog.IpFindButton()->isEnabled());
    // Handling events while the search is pending must neither end it nor change the field.
    QApplication::processEvents();
    EXPECT_EQ(dialog.IpEdit()->text(), QStringLiteral("Suchen..."));

    answer.set_value();
    // The result reaches the field through the event loop, so events are processed between the
    // polls.
    EXPECT_TRUE(Eventually([&] { return dialog.IpEdit()->text() == QStringLiteral("192.168.0.5"); },
                           [] { QApplication::processEvents(); }));
    EXPECT_TRUE(dialog.IpFindButton()->isEnabled());
    // Read only after the answer has arrived in the field, when the search has finished writing
    // it.
    EXPECT_EQ(searchedFamily, 18);
}

// The program's dialog, as the options dialog's slot buttons open it through the main window.
TEST(ProgramStationSettings, EditOneSlotOfTheOptions) {
    // Options is global. The main window and the folder live in the inner block, so both are gone
    // before the saved options come back.
    const OPTIES saved = Options;
    Options = OPTIES();
    {
        ScratchFolder folder("station-settings-wired", ScratchFolder::Enter::Yes);
        // Declared after the folder and so destroyed before it, while its configuration path still
        // exists. The -V turns off the splash screen.
        THoofdForm main(nullptr, (folder / "Quorailix.cfg").string(), {"-V"});
        Options.Slots[2].StationType = Loconet;
        TfrmCommParm& dialog = *main.StationSettingsDialog();
        WhenShown(dialog, [&] {
            dialog.TimeoutEdit()->setText(QStringLiteral("250"));
            dialog.OkButton()->click();
        });
        // EditStationSettings does not return until the dialog closes, so the steps are armed
        // before each call.
        EXPECT_TRUE(main.EditStationSettings(2));
        EXPECT_EQ(Options.Slots[2].TimeoutMs, 250);

        WhenShown(dialog, [&] {
            dialog.TimeoutEdit()->setText(QStringLiteral("900"));
            dialog.reject();
        });
        // Cancelling reports false and the 900 never reaches the slot, which keeps the 250 stored
        // by the first call.
        EXPECT_FALSE(main.EditStationSettings(2));
        EXPECT_EQ(Options.Slots[2].TimeoutMs, 250);
    }
    Options = saved;
}

}  // namespace
