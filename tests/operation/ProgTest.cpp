/*
 * Tests PROG, the store and interpreter of the layout's macros: the command language, the text and
 * binary files, the saved run state and the stepping. Macro text is parsed into opcode and operand
 * records kept in slots; Tick then executes the running ones against neighbour interfaces, here
 * recorders that turn calls into text. Numbers in macro text and messages count from 1, while
 * slots, variables and the calls to the stores count from 0. A macro has to be stored, covered by
 * the stepping bound that Reset sets, and started before Tick runs it.
 */
#include "operation/Prog.h"

#include <gtest/gtest.h>

#include <map>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "model/Opties.h"
#include "platform/BinaryFile.h"
#include "support/SavedGlobals.h"
#include "support/RecordingMainWindow.h"
#include "support/ScratchFolder.h"

namespace {

MacroInstruction Parsed(const std::string& text) {
    MacroInstruction line;
    // An expectation rather than an assertion, since Google Test's fatal assertions need a
    // function returning void. After a failure the test goes on with the line as the parser left
    // it.
    EXPECT_TRUE(PROG::ParseInstruction(text, line)) << text;
    return line;
}

// Builds a macro from numbered lines; numbers count from 1, and lines not named stay empty.
MacroRecord Macro(std::initializer_list<std::pair<int, std::string>> lines, bool bySensor) {
    MacroRecord macro;
    for (const auto& [number, text] : lines)
        macro.Lines[number - 1] = Parsed(text);
    macro.StartBySensor = bySensor ? 1 : 0;
    return macro;
}

// An input is parsed, formatted and parsed again. The written form must give the same record,
// otherwise saving a macro and loading it would change it.
TEST(MacroLanguage, LinesAreReadInEitherFormAndWrittenInTheCallForm) {
    const struct {
        const char* input;
        int16_t opcode;
        const char* written;
    } cases[] = {
        {"LOK 5 60", MACRO_LOK, "lok(5, 60)"},
        {"contact(5, off)", MACRO_PMU, "contact(5, off)"},
        {"contact(5)", MACRO_PMA, "contact(5, on)"},
        {"PMU 5", MACRO_PMU, "contact(5, off)"},
        {"switch(12, gb)", MACRO_WSL, "switch(12, 1, lock)"},
        {"switch(12, free)", MACRO_WSL, "switch(12, 1, unlock)"},
        {"WSL 3 ra", MACRO_WSL, "switch(3, 2)"},
        {"switch(3, 4, LOCK)", MACRO_WSL, "switch(3, 4, lock)"},
        {"let(a, 5)", MACRO_LET, "let(A, 5)"},
        {"LET A 5", MACRO_LET, "let(A, 5)"},
        {"ifvar(z, -3, 30)", MACRO_IFV, "ifvar(Z, -3, 30)"},
        {"ifswitch(5, gb, 3)", MACRO_IFW, "ifswitch(5, 9, 3)"},
        {"command(1, 2)", MACRO_CMD2, "command(1, 2)"},
        {"CMD 1 2 3", MACRO_CMD3, "command(1, 2, 3)"},
        {"function(5, 3, on)", MACRO_FCND, "function(5, 3, on)"},
        {"FCN(5, 12)", MACRO_FCN, "function(5, 12)"},
        {"blockfunction(5, 3, x)", MACRO_BFCN, "blockfunction(5, 3, off)"},
        {"blockmoveauto(4, r)", MACRO_VPA, "blockmoveauto(4, R)"},
        {"ifroute(3, ON, 7)", MACRO_IFS, "ifroute(3, on, 7)"},
        {"  end", MACRO_END, "end"},
        {"STP", MACRO_STP, "stop"},
        {"pause(-3)", MACRO_PSE, "pause(0)"},  // a negative first argument clears them all
        {"", MACRO_EMPTY, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const MacroInstruction line = Parsed(c.input);
        EXPECT_EQ(line.Opcode, c.opcode);
        EXPECT_EQ(PROG::FormatInstruction(line), c.written);
        EXPECT_EQ(Parsed(c.written), line);
    }
    // A position is stored one lower than it is written: "gb" is written as 1 and stored as 0. The
    // last operand is 1 for lock, 2 for unlock and 0 when neither was given. In "ifswitch" the
    // same word "gb" is written as 9 instead.
    EXPECT_EQ(Parsed("switch(12, gb)"), (MacroInstruction{MACRO_WSL, 12, 0, 1}));
    EXPECT_EQ(Parsed("switch(12, free)"), (MacroInstruction{MACRO_WSL, 12, 0, 2}));
    // An opcode without a command still gets a text, so formatting such a record does not fail.
    EXPECT_EQ(PROG::FormatInstruction({60, 1, 2, 3}), "(unknown command)");
}

TEST(MacroLanguage, SyntaxErrorsGiveAnEmptyLine) {
    for (const char* text : {"let(5, 1)",
                             "lok(251, 5)",
                             "lok(0, 5)",
                             "lok(5, 128)",
                             "goto(31)",
                             "start(201)",
                             "route(0, on)",
                             "route(3, maybe)",
                             "switch(3, 101)",
                             "switch(3, 2, sperre)",
                             "switch(3, x)",
                             "contact(5, maybe)",
                             "command",
                             "xyz(1)",
                             "lok(5, x)",
                             "lok(5)",
                             "blockspeed(1, 127)",
                             "setcontact(3, 2)",
                             "controller(17, 3)",
                             "dir(250)",
                             "blockdir(1000)",
                             "lokkmh(3, -1)",
                             "pause(40000)",
                             "blockmoveauto(4, M)"}) {
        SCOPED_TRACE(text);
        // Starts out filled to show that a failed parse clears the line instead of leaving old
        // operands behind.
        MacroInstruction line{MACRO_LOK, 1, 2, 3};
        EXPECT_FALSE(PROG::ParseInstruction(text, line));
        EXPECT_EQ(line, MacroInstruction());
    }
}

class Macros : public testing::Test {
  protected:
    ScratchFolder folder_{"prg"};
    // Collects the message boxes, so a test can check their text without a dialog appearing.
    RecordingMainWindow window_;
    PROG macros_;
};

TEST_F(Macros, ANewStoreHoldsTwoHundredEmptyMacros) {
    EXPECT_TRUE(macros_.HasMacro(0));
    EXPECT_TRUE(macros_.HasMacro(199));
    EXPECT_FALSE(macros_.HasMacro(200));
    EXPECT_EQ(*macros_.GetMacro(5), MacroRecord());
    const std::string text = macros_.WriteFileText();
    // The first 41 characters are the title line (21 with its line end), the macro header (11) and
    // the start of the "<start" line (9). An empty macro is written with its header and footer but
    // no numbered lines.
    EXPECT_EQ(text.substr(0, 41), "<!Quorailix Macros>\r\n<MACRO=1>\r\n<start=no");
    EXPECT_NE(text.find("<MACRO=200>\r\n<start=no>\r\n<\\MACRO>\r\n\r\n"), std::string::npos);

    // A freed slot differs from an empty macro: it is left out of the file, so only the title line
    // remains.
    macros_.FreeAll();
    EXPECT_FALSE(macros_.HasMacro(0));
    EXPECT_EQ(macros_.WriteFileText(), "<!Quorailix Macros>\r\n");
}

TEST_F(Macros, TheTextFileRoundTripsByteForByte) {
    macros_.FreeAll();
    const char* everyOpcode[] = {"switch(1, 2, lock)",
                                 "lok(250, 127)",
                                 "route(3, on)",
                                 "contact(4, on)",
                                 "contact(4, off)",
                                 "pause(10)",
                                 "ifcontact(7, 30)",
                                 "goto(1)",
                                 "bel(1)",
                                 "stop",
                                 "let(B, -7)",
                                 "inc(C)",
                                 "dec(D)",
                                 "ifvar(E, 1, 2)",
                                 "ifvarg(F, 3, 4)",
                                 "ifswitch(5, 17, 6)",
                                 "ifroute(7, off, 8)",
                                 "ifbutton(9, on, 10)",
                                 "button(11, off)",
                                 "start(200)",
                                 "end",
                                 "block(12, on)",
                                 "blockspeed(13, 126)",
                                 "blockspeedprev(14)",
                                 "iflok(15, 16, 17)",
                                 "blockmove(18, 19)",
                                 "blockspeedslow(20)",
                                 "blockspeedfast(21)",
                                 "lokspeedslow(22)",
                                 "lokspeedfast(23)",
                                 "ifblock(24, 25)",
                                 "blockmoveauto(26, L)",
                                 "command(27)",
                                 "command(28, 29)",
                                 "command(30, 31, 32)",
                                 "controller(16, 33)",
                                 "checkroute(34, on)",
                                 "lokdirect(35, 0)",
                                 "play(36)",
                                 "dir(249)",
                                 "function(37, 255)",
                                 "function(38, 4, off)",
                                 "blockfunction(39, 5, on)",
                                 "setcontact(40, 1)",
                                 "pausem(500)",
                                 "iftrain(41, 1501, 12)",
                                 "lokkmh(42, 0)",
                                 "blockspeedkmh(43, 80)",
                                 "blockdir(999)",
                                 "signalssb(44)"};
    MacroRecord first;
    MacroRecord second;
    int n = 0;
    for (const char* text : everyOpcode) {
        // The list has 50 lines and a macro holds 30, so the first 30 fill slot 0 and the other 20
        // go to slot 199. This also covers both ends of the store.
        MacroRecord& macro = n < 30 ? first : second;
        macro.Lines[n % 30] = Parsed(text);
        ++n;
    }
    second.StartBySensor = 1;
    macros_.SetMacro(0, first);
    macros_.SetMacro(199, second);
    const std::string text = macros_.WriteFileText();
    EXPECT_NE(text.find("<MACRO=1>\r\n<start=no>\r\n  1 switch(1, 2, lock)\r\n  2 lok(250, 127)"),
              std::string::npos);
    // Line numbers are padded to three characters, which gives two blanks before 1 and one before
    // 20.
    EXPECT_NE(text.find(" 20 start(200)\r\n"), std::string::npos);

    const std::string path = (folder_ / "makros.prg").string();
    ASSERT_TRUE(macros_.WriteFile(path));
    PROG read;
    ASSERT_TRUE(read.ReadFile(path));
    EXPECT_EQ(read.WriteFileText(), text);
    EXPECT_EQ(*read.GetMacro(0), first);
    EXPECT_EQ(*read.GetMacro(199), second);
    // A new store has an empty macro in slot 1. Reading replaces the whole store, so a slot
    // missing from the file is free afterwards.
    EXPECT_FALSE(read.HasMacro(1));
    EXPECT_TRUE(window_.boxes.empty());
}

TEST_F(Macros, AHandWrittenTextFileIsRead) {
    const std::string text =
        "<!quorailix macros>\n"
        "stray line outside any macro\n"
        "<makro=3>\n"
        "   4 LOK 5 60\n"
        "no number: skipped\n"
        "  0 lok(1, 1)\n"
        "<\\makro>\n"
        "<MACRO=7>\r\n"
        "<START=Melder>\r\n"
        "  1 goto(1)\r\n"
        "<MACRO=0>\n";
    ASSERT_TRUE(macros_.ReadFileBytes(text));
    EXPECT_FALSE(macros_.HasMacro(0));
    const MacroRecord& third = *macros_.GetMacro(2);
    // Without a start line a macro counts as started by its sensor.
    EXPECT_EQ(third.StartBySensor, 1);  // no "<start" line
    EXPECT_EQ(third.Lines[3], (MacroInstruction{MACRO_LOK, 5, 60, 0}));
    EXPECT_EQ(third.Lines[0], MacroInstruction());
    EXPECT_EQ(macros_.GetMacro(6)->Lines[0], (MacroInstruction{MACRO_GTO, 1, 0, 0}));
    EXPECT_EQ(macros_.GetMacro(6)->StartBySensor, 1);
}

TEST_F(Macros, ASyntaxErrorNamesMacroAndLineAndChangesNothing) {
    // For a bad instruction the message gives the number written in the macro, such as 12,
    // although it is the third line of the text. For the bad macro number 201 the 2 matches the
    // header's place in the file.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"<!Quorailix Macros>\r\n<MACRO=2>\r\n 12 lok(0, 3)\r\n",
         "Makro 2\nFalscher Syntax in Zeile 12"},
        {"<!Quorailix Macros>\r\n<MACRO=2>\r\n 31 end\r\n", "Makro 2\nFalscher Syntax in Zeile 31"},
        {"<!Quorailix Macros>\r\n<MACRO=201>\r\n", "Makro 201\nFalscher Syntax in Zeile 2"},
    };
    // A marker that must survive the failed reads. Macro 2 in the bad texts is slot 1, which must
    // stay present as well, so nothing may be taken over before the whole text is accepted.
    macros_.SetMacro(4, Macro({{1, "end"}}, true));
    for (const auto& c : cases) {
        window_.boxes.clear();
        EXPECT_FALSE(macros_.ReadFileBytes(c.text));
        ASSERT_EQ(window_.boxes.size(), 1u);
        EXPECT_EQ(window_.boxes[0].text, c.message);
        EXPECT_EQ(window_.boxes[0].caption, "Makro Fehler");
        EXPECT_EQ(macros_.GetMacro(4)->Lines[0].Opcode, MACRO_END);
        EXPECT_TRUE(macros_.HasMacro(1));
    }
    EXPECT_FALSE(macros_.ReadFile((folder_ / "missing.prg").string()));
    EXPECT_TRUE(macros_.HasMacro(4));
}

TEST_F(Macros, AFailedWriteShowsMessage52) {
    // The folder "no" does not exist, so the file cannot be opened. The caller gets false and the
    // user exactly one message.
    EXPECT_FALSE(macros_.WriteFile((folder_ / "no" / "such.prg").string()));
    ASSERT_EQ(window_.boxes.size(), 1u);
    EXPECT_EQ(window_.boxes[0].text, "Fehler 2 beim Schreiben der Makrodaten.");
}

// The older binary form: a count, then per macro its slot, running byte, line byte, deadline
// and 30 lines of four bytes.
std::string BinaryFile(int16_t slot, std::vector<std::array<uint8_t, 4>> lines, uint8_t running = 1,
                       uint8_t currentLine = 2) {
    BinaryWriter out;
    out.Write(int16_t{1});
    out.Write(slot);
    out.Write(running);
    out.Write(currentLine);
    out.Write(int32_t{1234});
    // Pads the macro to its full 30 lines; the added entries are all zero. One macro gives 2 + 2 +
    // 1 + 1 + 4 + 120 = 130 bytes.
    lines.resize(30);
    for (const auto& line : lines)
        out.WriteBytes(line.data(), line.size());
    return std::string(out.Bytes().begin(), out.Bytes().end());
}

TEST_F(Macros, TheOlderBinaryFormIsStillRead) {
    ASSERT_TRUE(macros_.ReadFileBytes(
        BinaryFile(9, {{MACRO_LOK, 5, 60, 0}, {MACRO_LET, 2, 200, 0}, {MACRO_WSL, 3, 1, 1}})));
    EXPECT_FALSE(macros_.HasMacro(0));
    const MacroRecord& macro = *macros_.GetMacro(9);
    EXPECT_EQ(macro.Running, 1);
    EXPECT_EQ(macro.CurrentLine, 2);
    EXPECT_EQ(macro.WaitDeadline, 1234);
    // This form has no field for the start mode, and the reader sets it to start by sensor.
    EXPECT_EQ(macro.StartBySensor, 1);
    EXPECT_EQ(macro.Lines[0], (MacroInstruction{MACRO_LOK, 5, 60, 0}));
    // The operand byte is read as unsigned: 200 stays 200 and does not become -56.
    EXPECT_EQ(macro.Lines[1], (MacroInstruction{MACRO_LET, 2, 200, 0}));
    EXPECT_EQ(macro.Lines[2], (MacroInstruction{MACRO_WSL, 3, 1, 1}));
}

TEST_F(Macros, DamagedBinaryFilesChangeNothing) {
    const std::string good = BinaryFile(9, {{MACRO_LOK, 5, 60, 0}});
    // The cases lie just outside what is valid: slot 200 after 199, opcode 51, running byte 2,
    // line index 30 after 29, then a file one byte short. The last one is only a count of 201, low
    // byte first; its length is passed because the text contains a zero byte.
    const std::vector<std::string> damaged = {
        BinaryFile(200, {}),
        BinaryFile(9, {{51, 0, 0, 0}}),
        BinaryFile(9, {{MACRO_LET, 26, 1, 0}}),  // no variable after Z
        BinaryFile(9, {{MACRO_LOK, 0, 60, 0}}),  // loco 0
        BinaryFile(9, {}, 2),
        BinaryFile(9, {}, 1, 30),
        good.substr(0, good.size() - 1),
        std::string("\xC9\x00", 2),
    };
    for (const std::string& bytes : damaged) {
        EXPECT_FALSE(macros_.ReadFileBytes(bytes));
        // Slot 0 would be free had the store been cleared before the file was checked.
        EXPECT_TRUE(macros_.HasMacro(0));
        EXPECT_EQ(*macros_.GetMacro(9), MacroRecord());
    }
}

TEST_F(Macros, RunStateHasSevenBytesPerSlotThenTheVariables) {
    MacroRecord& macro = *macros_.GetMacro(1);
    macro.Running = 1;
    macro.CurrentLine = 29;
    macro.WaitDeadline = -2500;
    // A freed slot still takes up its seven bytes, written as zeros, so later slots keep their
    // offsets.
    macros_.FreeMacro(0);
    macros_.SetVariable(25, -9);
    BinaryWriter out;
    macros_.WriteRunState(out);
    const std::vector<uint8_t>& bytes = out.Bytes();
    // 200 slots of seven bytes are 1400, and 26 variables of two bytes add 52. In a slot the
    // running byte comes first, then two bytes of line index and four of deadline, low byte first:
    // -2500 is 0xFFFFF63C, stored as 3C F6 FF FF.
    ASSERT_EQ(bytes.size(), 1452u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 14),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 1, 29, 0, 0x3C, 0xF6, 0xFF, 0xFF}));

    PROG read;
    BinaryReader in(bytes);
    ASSERT_TRUE(read.ReadRunState(in));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(*read.GetMacro(1), macro);
    EXPECT_EQ(*read.GetMacro(0), MacroRecord());
    EXPECT_EQ(read.GetVariable(25), -9);

    for (const auto& [offset, value] : {std::pair<size_t, uint8_t>{7, 2}, {8, 30}, {9, 0x80}}) {
        std::vector<uint8_t> damaged = bytes;
        // Offsets 7 to 9 belong to slot 1: its running byte and the two bytes of its line index.
        // 0x80 in the high byte makes the index negative. The variables come after the slots, so
        // their staying 0 shows that nothing was taken over piecemeal.
        damaged[offset] = value;
        PROG untouched;
        BinaryReader bad(damaged);
        EXPECT_FALSE(untouched.ReadRunState(bad));
        EXPECT_EQ(*untouched.GetMacro(1), MacroRecord());
        EXPECT_EQ(untouched.GetVariable(25), 0);
    }
}

TEST_F(Macros, StartAndReset) {
    macros_.SetMacro(3, Macro({{1, "end"}}, false));
    macros_.SetMacro(4, Macro({{1, "end"}}, true));
    macros_.FreeMacro(199);
    // Slot 3 is not started by its sensor, and for slot 4 the sensor becomes free, so neither
    // starts. Only occupation of the sensor with the macro's own index does.
    macros_.OnSensorChanged(3, true);
    macros_.OnSensorChanged(4, false);
    EXPECT_EQ(macros_.GetMacro(3)->Running, 0);
    EXPECT_EQ(macros_.GetMacro(4)->Running, 0);
    macros_.OnSensorChanged(4, true);
    macros_.StartMacro(3, false);
    // Starting a free slot or a negative number must be ignored without touching memory outside
    // the store.
    macros_.StartMacro(199, false);
    macros_.StartMacro(-1, false);
    EXPECT_EQ(macros_.GetMacro(3)->Running, 1);
    EXPECT_EQ(macros_.GetMacro(4)->Running, 1);

    MacroRecord& macro = *macros_.GetMacro(3);
    macro.CurrentLine = 5;
    macro.WaitDeadline = 99;
    macros_.SetVariable(0, 4);
    // With true, the running flag, line and variables are kept and only the deadline is cleared.
    // With false, the macros stop at their first line and the variables return to 0.
    macros_.Reset(true);
    // The bound is one past the highest slot in use. Slot 199 was freed and slot 198 still holds a
    // macro, so it is 199.
    EXPECT_EQ(macros_.SteppingBound(), 199);
    EXPECT_EQ(macro.Running, 1);
    EXPECT_EQ(macro.CurrentLine, 5);
    EXPECT_EQ(macro.WaitDeadline, 0);
    EXPECT_EQ(macros_.GetVariable(0), 4);
    macros_.Reset(false);
    EXPECT_EQ(macro.Running, 0);
    EXPECT_EQ(macro.CurrentLine, 0);
    EXPECT_EQ(macros_.GetVariable(0), 0);
}

TEST_F(Macros, MacrosAndSensorOperandsFollowRemovedAndInsertedSensors) {
    macros_.SetMacro(7, Macro({{1, "lok(1, 1)"}}, true));
    macros_.SetMacro(16, Macro({{1, "contact(17, on)"}, {2, "start(8)"}, {3, "lok(17, 1)"}}, true));
    // The first argument is the index of the last sensor that stays, the second the number
    // removed. Sensor 17 has index 16 and becomes index 8, which is sensor 9; the macro in slot 16
    // moves to slot 8 with it. The loco number 17 is no sensor and stays.
    macros_.RenumberSensors(7, 8, false);  // sensors 9 to 16 removed
    const MacroRecord& moved = *macros_.GetMacro(8);
    EXPECT_EQ(PROG::FormatInstruction(moved.Lines[0]), "contact(9, on)");
    EXPECT_EQ(PROG::FormatInstruction(moved.Lines[1]), "start(8)");
    EXPECT_EQ(PROG::FormatInstruction(moved.Lines[2]), "lok(17, 1)");
    EXPECT_EQ(PROG::FormatInstruction(macros_.GetMacro(7)->Lines[0]), "lok(1, 1)");
    EXPECT_EQ(*macros_.GetMacro(192), *macros_.GetMacro(199));  // the last slots keep theirs

    // Slot 8 moves back to slot 16, and its operand 9 becomes 17 again. Slot 8 is not emptied by
    // the move, so it holds the same program with the same new operand.
    macros_.RenumberSensors(7, 8, true);  // and inserted again
    EXPECT_EQ(PROG::FormatInstruction(macros_.GetMacro(16)->Lines[0]), "contact(17, on)");
    EXPECT_EQ(PROG::FormatInstruction(macros_.GetMacro(8)->Lines[0]), "contact(17, on)");
}

}  // namespace

namespace {

// Records what the macros command, one text per call; the sensors, routes and blocks answer
// as the test sets them.
class RecordingMacroStores : public MacroTurnoutsInterface,
                             public MacroRoutesInterface,
                             public MacroBlocksInterface,
                             public MacroLocosInterface,
                             public MacroSensorsInterface,
                             public SoundPlayerInterface {
  public:
    std::vector<std::string> calls;
    // Sensors and routes are entered by index, so contact 5 in a macro is 4 here.
    std::set<int> occupiedSensors;
    std::set<int> refusedRoutes;
    std::map<int, int> blockLocos;

    // Flags are recorded as 0 or 1, so a locked turnout 12 at its first position reads "turnout
    // 11,0,1".
    bool SetTurnoutPosition(int n, int position, bool lock) override {
        return Record("turnout " + Args({n, position, lock}));
    }
    void ChangeRouteLock(int n, bool lock) override { Record("routelock " + Args({n, lock})); }
    int GetShownPosition(int) const override { return 0; }
    bool RequestAutoRoute(int signal) override { return Record("ssb " + Args({signal})); }
    bool SetRouteByIndex(int n, bool set, const char* tag) override {
        // The attempt is recorded even if the route is then refused, which lets a test count the
        // retries.
        Record("route " + Args({n, set}) + " " + tag);
        return refusedRoutes.count(n) == 0;
    }
    bool IsRouteSignalled(int) const override { return false; }
    void VerhoogMeld(int n) override { Record("raise " + Args({n})); }
    void VerlaagMeld(int n) override { Record("lower " + Args({n})); }
    bool IsOccupied(int) const override { return false; }
    int GetLoco(int n) const override {
        const auto found = blockLocos.find(n);
        // 255 is the answer for a block without a loco.
        return found != blockLocos.end() ? found->second : 255;
    }
    int GetTrainNumber(int) const override { return -1; }
    void MoveTrainNumber(int from, int to) override { Record("move " + Args({from, to})); }
    void VolgTrein(int n, int direction) override { Record("follow " + Args({n, direction})); }
    void SetLocoSpeed(int loco, int step) override { Record("speed " + Args({loco, step})); }
    void SetSpeedDirect(int loco, int step) override { Record("direct " + Args({loco, step})); }
    void BaanvakSnelheid(int loco, int kmh, int mode, bool force) override {
        Record("limit " + Args({loco, kmh, mode, force}));
    }
    void VeranderLokRichting(int loco, int direction) override {
        Record("dir " + Args({loco, direction}));
    }
    void SetFunctionMask(int loco, uint32_t mask) override {
        // The cast is needed because a braced list does not allow narrowing from an unsigned to a
        // signed integer.
        Record("mask " + Args({loco, static_cast<int>(mask)}));
    }
    void SetFunction(int loco, bool on, int typeCode) override {
        Record("function " + Args({loco, on, typeCode}));
    }
    bool IsSensorOccupied(int sensor) const override { return occupiedSensors.count(sensor) > 0; }
    void SetManualState(int sensor, bool on) override { Record("manual " + Args({sensor, on})); }
    void PlaySoundNumber(int sound) override { Record("sound " + Args({sound})); }

  private:
    // Returns true so that overrides reporting success can pass the result straight on.
    bool Record(std::string call) {
        calls.push_back(std::move(call));
        return true;
    }
    static std::string Args(std::initializer_list<int> values) {
        std::string text;
        for (int value : values) {
            if (!text.empty()) text += ',';
            text += std::to_string(value);
        }
        return text;
    }
};

// Macros stepped by hand on a test clock against recording stores.
class MacroRuns : public testing::Test {
  protected:
    void SetUp() override {
        MacroNeighbours neighbours;
        neighbours.turnouts = &stores_;
        neighbours.routes = &stores_;
        neighbours.blocks = &stores_;
        neighbours.locos = &stores_;
        neighbours.sensors = &stores_;
        neighbours.sounds = &stores_;
        macros_.SetNeighbours(neighbours);
        // Removes the empty macros a new store begins with, so the bound depends only on the slots
        // a test fills.
        macros_.FreeAll();
    }
    // Stores the macro in slot `n`, resets without keeping and starts it.
    void Run(int n, std::initializer_list<std::pair<int, std::string>> lines) {
        macros_.SetMacro(n, Macro(lines, false));
        // Must come between storing and starting: it raises the bound to include slot n, and it
        // would clear a running flag set earlier. It also stops other macros and zeroes the
        // variables.
        macros_.Reset(false);
        macros_.StartMacro(n, false);
    }
    const MacroRecord& macro(int n) { return *macros_.GetMacro(n); }

    // Gives the global switch its earlier value back, so a test that changes it does not affect
    // the next one.
    SavedValue<int16_t> savedSwitch_{Options.ProcessMacros};
    RecordingMacroStores stores_;
    PROG macros_;
};

}  // namespace

TEST_F(MacroRuns, EachInstructionCommandsItsStore) {
    struct Case {
        std::string line;
        std::string call;
    };
    stores_.blockLocos[4] = 17;  // block 5 holds loco 18
    // The expected text shows the shift from written numbers to indexes: switch 12 is turnout 11,
    // and a block command finds its loco through the block, so block 5 leads to loco index 17.
    // "free" alone releases the lock without setting the turnout.
    const Case cases[] = {
        {"switch(12, gb)", "turnout 11,0,1"},
        {"switch(12, 2)", "turnout 11,1,0"},
        {"switch(12, free)", "routelock 11,0"},
        {"lok(3, 10)", "speed 2,10"},
        {"route(4, off)", "route 3,0 PROG::VoerProgrammaUit"},
        {"play(2)", "sound 1"},
        {"block(7, on)", "raise 6"},
        {"block(7, off)", "lower 6"},
        {"blockspeed(5, 40)", "speed 17,40"},
        {"blockspeedprev(5)", "limit 17,-1,0,0"},
        {"blockspeedslow(5)", "limit 17,30,2,1"},
        {"lokspeedfast(3)", "limit 2,120,2,1"},
        {"lokkmh(3, 55)", "limit 2,55,2,1"},
        {"blockmove(5, 6)", "move 4,5"},
        {"blockmoveauto(5, R)", "follow 4,1"},
        {"lokdirect(3, 9)", "direct 2,9"},
        {"dir(3)", "dir 2,99"},
        {"blockdir(5)", "dir 17,99"},
        {"function(3, 6)", "mask 2,6"},
        {"function(3, 4, on)", "function 2,1,4"},
        {"blockfunction(5, 4, off)", "function 17,0,4"},
        {"setcontact(9, 1)", "manual 8,1"},
        {"signalssb(30)", "ssb 29"},
    };
    for (const Case& c : cases) {
        stores_.calls.clear();
        Run(0, {{1, c.line}});
        // One tick is enough: after the instruction the macro passes over its empty lines and
        // ends, so nothing of it carries on into the next case.
        macros_.Tick(1000);
        EXPECT_EQ(stores_.calls, std::vector<std::string>{c.call}) << c.line;
        EXPECT_EQ(macro(0).Running, 0) << c.line;  // past the last line: ended
    }
}

TEST_F(MacroRuns, ALoopRunsThirtyOneInstructionsPerTickAndLetsTheOthersStep) {
    Run(0, {{1, "inc(a)"}, {2, "goto(1)"}});
    macros_.SetMacro(1, Macro({{1, "inc(b)"}, {2, "pausem(5)"}}, false));
    // Slot 1 was stored after Run had set the bound, so a second reset is needed to include it.
    // That reset stops slot 0 as well, which is why both are started again.
    macros_.Reset(false);
    macros_.StartMacro(0, false);
    macros_.StartMacro(1, false);
    macros_.Tick(1000);
    EXPECT_EQ(macros_.GetVariable(0), 16);  // 31 instructions: 16 "inc", 15 "goto"
    EXPECT_EQ(macros_.GetVariable(1), 1);
    macros_.Tick(1001);
    // The second tick begins with "goto", so its 31 instructions contain 15 more "inc", and 16 +
    // 15 = 31.
    EXPECT_EQ(macros_.GetVariable(0), 31);
    EXPECT_EQ(macro(1).CurrentLine, 1);  // still in its pause
}

TEST_F(MacroRuns, WaitsKeepTheirLine) {
    // Index 2 is route 3. A refused "checkroute" does not move on, so the macro spends its whole
    // share of the tick on repeating it.
    stores_.refusedRoutes = {2};
    Run(0, {{1, "checkroute(3, on)"}, {2, "contact(5, on)"}, {3, "pause(2)"}, {4, "pausem(150)"},
            {5, "let(a, 5)"}, {6, "ifvar(a, 5, 8)"}, {7, "end"}, {8, "inc(z)"}});
    macros_.Tick(1000);
    EXPECT_EQ(macro(0).CurrentLine, 0);
    EXPECT_EQ(stores_.calls.size(), 31u);  // the refused route is tried 31 times per tick
    stores_.refusedRoutes.clear();
    macros_.Tick(1001);
    EXPECT_EQ(macro(0).CurrentLine, 1);  // waits for sensor 5
    macros_.Tick(1002);
    EXPECT_EQ(macro(0).CurrentLine, 1);
    stores_.occupiedSensors = {4};
    macros_.Tick(1003);
    EXPECT_EQ(macro(0).CurrentLine, 2);
    // The pause begins in the tick in which its line is reached and counts seconds: 1003 + 2000.
    // The next tests show that the deadline itself already counts as reached.
    EXPECT_EQ(macro(0).WaitDeadline, 3003);
    macros_.Tick(3002);
    EXPECT_EQ(macro(0).CurrentLine, 2);
    macros_.Tick(3003);
    EXPECT_EQ(macro(0).CurrentLine, 3);
    // "pausem" counts milliseconds: 3003 + 150. Its deadline starts from the tick that ended the
    // previous pause.
    EXPECT_EQ(macro(0).WaitDeadline, 3153);
    macros_.Tick(3152);
    EXPECT_EQ(macro(0).CurrentLine, 3);
    macros_.Tick(3153);
    // let, ifvar jumps to line 8 over the end, and the macro runs past line 30.
    EXPECT_EQ(macros_.GetVariable(25), 1);
    EXPECT_EQ(macro(0).Running, 0);
    EXPECT_EQ(macro(0).CurrentLine, 0);
}

TEST_F(MacroRuns, EndGivesLineOneIdleAndALaterStartBeginsThere) {
    Run(0, {{1, "inc(a)"}, {2, "end"}, {3, "inc(a)"}});
    macros_.Tick(1000);
    EXPECT_EQ(macro(0).Running, 0);
    EXPECT_EQ(macro(0).CurrentLine, 0);
    EXPECT_EQ(macros_.GetVariable(0), 1);
    macros_.Tick(1001);
    EXPECT_EQ(macros_.GetVariable(0), 1);  // idle macros are not run
    macros_.StartMacro(0, false);
    macros_.Tick(1002);
    EXPECT_EQ(macros_.GetVariable(0), 2);
}

TEST_F(MacroRuns, SuspendingKeepsTheRemainingTimeAndAKeptResetWaitsAnew) {
    Run(0, {{1, "pause(2)"}, {2, "inc(a)"}});
    macros_.Tick(10000);
    macros_.SuspendWaits(10500);
    // The deadline of 12000 is replaced by the time left: 12000 - 10500 = 1500. A value tied to
    // the clock would mean nothing after a restart.
    EXPECT_EQ(macro(0).WaitDeadline, 1500);
    macros_.Reset(true);
    EXPECT_EQ(macro(0).Running, 1);
    macros_.Tick(50000);
    // A kept reset clears the deadline, so the pause starts again at its full length, 50000 +
    // 2000, and the 1500 ms left over are not used.
    EXPECT_EQ(macro(0).WaitDeadline, 52000);
    macros_.Tick(52000);
    EXPECT_EQ(macros_.GetVariable(0), 1);
}

TEST_F(MacroRuns, NothingRunsWithoutProcessingOrWithAZeroBoundAndAMacroStartsAnother) {
    Run(3, {{1, "start(5)"}});
    // Run set the bound to 4, which covers slots 0 to 3. Slot 4 can be marked as running by
    // "start(5)" but is not stepped until Reset raises the bound to 5.
    macros_.SetMacro(4, Macro({{1, "inc(a)"}}, false));  // above the bound until a reset
    Options.ProcessMacros = 0;
    macros_.Tick(1000);
    EXPECT_EQ(macro(3).Running, 1);
    Options.ProcessMacros = 1;
    macros_.Tick(1001);
    EXPECT_EQ(macro(4).Running, 1);
    macros_.Tick(1002);
    // Two ticks have passed since the start and the variable is still 0, which shows that the
    // running flag alone is not enough.
    EXPECT_EQ(macros_.GetVariable(0), 0);
    macros_.Reset(true);
    macros_.Tick(1003);
    EXPECT_EQ(macros_.GetVariable(0), 1);

    macros_.FreeAll();
    macros_.Reset(false);
    EXPECT_EQ(macros_.SteppingBound(), 0);
    macros_.Tick(1004);  // nothing to wrap around
}

TEST_F(MacroRuns, StoringAndFreeingWhileTheOwnerTicksNeverTearsARecord) {
    Options.ProcessMacros = 1;
    // Two looping programs that touch only the variables; a torn record would mix them.
    const MacroRecord up = Macro({{1, "inc(a)"}, {2, "goto(1)"}}, false);
    const MacroRecord down = Macro({{1, "dec(b)"}, {2, "goto(1)"}}, false);
    for (int n = 0; n < PROG::MacroCount; ++n)
        macros_.SetMacro(n, up);
    macros_.Reset(false);
    for (int n = 0; n < PROG::MacroCount; ++n)
        macros_.StartMacro(n, false);

    std::atomic<bool> ownerDone{false};
    // This thread only ticks, while the main thread replaces and frees the same slots.
    // StoreProgram and FreeMacro therefore have to exclude Tick while they change a record.
    std::thread owner([&] {
        for (int64_t now = 1; now <= 2000; ++now)
            macros_.Tick(now);
        ownerDone = true;
    });
    for (int round = 0; !ownerDone; ++round) {
        const int n = round % PROG::MacroCount;
        // Every seventh round frees a slot instead of storing, so Tick also meets slots that
        // disappear while they are running.
        if (round % 7 == 0) {
            macros_.FreeMacro(n);
        } else {
            macros_.StoreProgram(n, (round % 2 ? down : up).Lines, false);
        }
    }
    // The records are examined only after the join, because GetMacro hands out a pointer into the
    // store that the ticking thread could otherwise still be changing.
    owner.join();

    for (int n = 0; n < PROG::MacroCount; ++n) {
        const MacroRecord* record = macros_.GetMacro(n);
        if (record == nullptr) continue;
        // A record has to be wholly one program or the other. Both loop over their first two
        // lines, so a line index other than 0 or 1 would mean that Tick had stepped through a
        // mixed or half-written record.
        EXPECT_TRUE(record->Lines == up.Lines || record->Lines == down.Lines) << n;
        EXPECT_GE(record->CurrentLine, 0) << n;
        EXPECT_LE(record->CurrentLine, 1) << n;
    }
}
