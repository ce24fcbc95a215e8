#include "operation/Prog.h"

#include <gtest/gtest.h>

#include "platform/BinaryFile.h"
#include "support/RecordingMainWindow.h"
#include "support/ScratchFolder.h"

namespace {

MacroInstruction Parsed(const std::string& text) {
    MacroInstruction line;
    EXPECT_TRUE(PROG::ParseInstruction(text, line)) << text;
    return line;
}

MacroRecord Macro(std::initializer_list<std::pair<int, std::string>> lines, bool bySensor) {
    MacroRecord macro;
    for (const auto& [number, text] : lines)
        macro.Lines[number - 1] = Parsed(text);
    macro.StartBySensor = bySensor ? 1 : 0;
    return macro;
}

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
    EXPECT_EQ(Parsed("switch(12, gb)"), (MacroInstruction{MACRO_WSL, 12, 0, 1}));
    EXPECT_EQ(Parsed("switch(12, free)"), (MacroInstruction{MACRO_WSL, 12, 0, 2}));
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
        MacroInstruction line{MACRO_LOK, 1, 2, 3};
        EXPECT_FALSE(PROG::ParseInstruction(text, line));
        EXPECT_EQ(line, MacroInstruction());
    }
}

class Macros : public testing::Test {
  protected:
    ScratchFolder folder_{"prg"};
    RecordingMainWindow window_;
    PROG macros_;
};

TEST_F(Macros, ANewStoreHoldsTwoHundredEmptyMacros) {
    EXPECT_TRUE(macros_.HasMacro(0));
    EXPECT_TRUE(macros_.HasMacro(199));
    EXPECT_FALSE(macros_.HasMacro(200));
    EXPECT_EQ(*macros_.GetMacro(5), MacroRecord());
    const std::string text = macros_.WriteFileText();
    EXPECT_EQ(text.substr(0, 41), "<!Quorailix Macros>\r\n<MACRO=1>\r\n<start=no");
    EXPECT_NE(text.find("<MACRO=200>\r\n<start=no>\r\n<\\MACRO>\r\n\r\n"), std::string::npos);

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
    EXPECT_NE(text.find(" 20 start(200)\r\n"), std::string::npos);

    const std::string path = (folder_ / "makros.prg").string();
    ASSERT_TRUE(macros_.WriteFile(path));
    PROG read;
    ASSERT_TRUE(read.ReadFile(path));
    EXPECT_EQ(read.WriteFileText(), text);
    EXPECT_EQ(*read.GetMacro(0), first);
    EXPECT_EQ(*read.GetMacro(199), second);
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
    EXPECT_EQ(third.StartBySensor, 1);  // no "<start" line
    EXPECT_EQ(third.Lines[3], (MacroInstruction{MACRO_LOK, 5, 60, 0}));
    EXPECT_EQ(third.Lines[0], MacroInstruction());
    EXPECT_EQ(macros_.GetMacro(6)->Lines[0], (MacroInstruction{MACRO_GTO, 1, 0, 0}));
    EXPECT_EQ(macros_.GetMacro(6)->StartBySensor, 1);
}

TEST_F(Macros, ASyntaxErrorNamesMacroAndLineAndChangesNothing) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"<!Quorailix Macros>\r\n<MACRO=2>\r\n 12 lok(0, 3)\r\n",
         "Makro 2\nFalscher Syntax in Zeile 12"},
        {"<!Quorailix Macros>\r\n<MACRO=2>\r\n 31 end\r\n", "Makro 2\nFalscher Syntax in Zeile 31"},
        {"<!Quorailix Macros>\r\n<MACRO=201>\r\n", "Makro 201\nFalscher Syntax in Zeile 2"},
    };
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
    EXPECT_EQ(macro.StartBySensor, 1);
    EXPECT_EQ(macro.Lines[0], (MacroInstruction{MACRO_LOK, 5, 60, 0}));
    EXPECT_EQ(macro.Lines[1], (MacroInstruction{MACRO_LET, 2, 200, 0}));
    EXPECT_EQ(macro.Lines[2], (MacroInstruction{MACRO_WSL, 3, 1, 1}));
}

TEST_F(Macros, DamagedBinaryFilesChangeNothing) {
    const std::string good = BinaryFile(9, {{MACRO_LOK, 5, 60, 0}});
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
        EXPECT_TRUE(macros_.HasMacro(0));
        EXPECT_EQ(*macros_.GetMacro(9), MacroRecord());
    }
}

TEST_F(Macros, RunStateHasSevenBytesPerSlotThenTheVariables) {
    MacroRecord& macro = *macros_.GetMacro(1);
    macro.Running = 1;
    macro.CurrentLine = 29;
    macro.WaitDeadline = -2500;
    macros_.FreeMacro(0);
    macros_.SetVariable(25, -9);
    BinaryWriter out;
    macros_.WriteRunState(out);
    const std::vector<uint8_t>& bytes = out.Bytes();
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
    macros_.OnSensorChanged(3, true);
    macros_.OnSensorChanged(4, false);
    EXPECT_EQ(macros_.GetMacro(3)->Running, 0);
    EXPECT_EQ(macros_.GetMacro(4)->Running, 0);
    macros_.OnSensorChanged(4, true);
    macros_.StartMacro(3, false);
    macros_.StartMacro(199, false);
    macros_.StartMacro(-1, false);
    EXPECT_EQ(macros_.GetMacro(3)->Running, 1);
    EXPECT_EQ(macros_.GetMacro(4)->Running, 1);

    MacroRecord& macro = *macros_.GetMacro(3);
    macro.CurrentLine = 5;
    macro.WaitDeadline = 99;
    macros_.SetVariable(0, 4);
    macros_.Reset(true);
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
    macros_.RenumberSensors(7, 8, false);  // sensors 9 to 16 removed
    const MacroRecord& moved = *macros_.GetMacro(8);
    EXPECT_EQ(PROG::FormatInstruction(moved.Lines[0]), "contact(9, on)");
    EXPECT_EQ(PROG::FormatInstruction(moved.Lines[1]), "start(8)");
    EXPECT_EQ(PROG::FormatInstruction(moved.Lines[2]), "lok(17, 1)");
    EXPECT_EQ(PROG::FormatInstruction(macros_.GetMacro(7)->Lines[0]), "lok(1, 1)");
    EXPECT_EQ(*macros_.GetMacro(192), *macros_.GetMacro(199));  // the last slots keep theirs

    macros_.RenumberSensors(7, 8, true);  // and inserted again
    EXPECT_EQ(PROG::FormatInstruction(macros_.GetMacro(16)->Lines[0]), "contact(17, on)");
    EXPECT_EQ(PROG::FormatInstruction(macros_.GetMacro(8)->Lines[0]), "contact(17, on)");
}

}  // namespace
