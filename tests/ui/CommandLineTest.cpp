/*
 * Tests ParseCommandLine, which turns the program's parameters into switches, numbers and one file
 * name per kind. Parse() gives it fixed starting names and a fake reader for options files, so the
 * tests need no such file on disk. Parameters act in order: a later file name or options file
 * replaces what an earlier one set.
 */
#include "ui/CommandLine.h"

#include <gtest/gtest.h>

namespace {

const std::array<std::string, 6> FromOptions = {"opt.zvw", "",        "opt.stw",
                                                "opt.drg", "opt.prg", "opt.zug"};

// The reader returns FromOptions for whichever name it is given; pass optionFilesRead to see which
// names were asked for, in order.
CommandLineResult Parse(const std::vector<std::string>& parameters,
                        std::vector<std::string>* optionFilesRead = nullptr) {
    return ParseCommandLine(parameters, {"last.zvw", "", "", "", "", ""},
                            [&](const std::string& name) {
                                if (optionFilesRead) optionFilesRead->push_back(name);
                                return FromOptions;
                            });
}

TEST(CommandLine, OptionsAndTheirEffects) {
    // autoStart is -1 when no start mode is given. Letter case does not matter, as -v and -mg
    // show, a bad number such as -Lx gives 0, and a screen list begins with 0, so -SCREEN2 yields
    // {0, 2}.
    const struct {
        std::vector<std::string> parameters;
        bool noSplash;
        int autoStart;
        int logMask;
        bool srcp, keepKeys, fault;
        std::vector<int> screens;
    } cases[] = {
        {{}, false, -1, 0, false, false, false, {}},
        {{"-V"}, true, -1, 0, false, false, false, {}},
        {{"-v"}, true, -1, 0, false, false, false, {}},
        {{"-L1023"}, false, -1, 1023, false, false, false, {}},
        {{"-Lx"}, false, -1, 0, false, false, false, {}},
        {{"-M"}, false, 0, 0, false, false, false, {}},
        {{"-mg"}, false, 1, 0, false, false, false, {}},
        {{"-ME", "-M"}, false, 0, 0, false, false, false, {}},
        {{"-SRCP", "-P", "-T"}, false, -1, 0, true, true, true, {}},
        {{"-SCREEN2"}, false, -1, 0, false, false, false, {0, 2}},
        {{"-SCREEN"}, false, -1, 0, false, false, false, {0}},
        {{"-SCREENX"}, false, -1, 0, false, false, false, {0}},
        // Options count only as whole parameters, never inside a file name.
        {{"/home/Bahn-Modell/a.zvw"}, false, -1, 0, false, false, false, {}},
        {{"/tmp/-SRCP-P-T/x.drg"}, false, -1, 0, false, false, false, {}},
        {{"-MX"}, false, -1, 0, false, false, false, {}},
    };
    for (const auto& c : cases) {
        const CommandLineResult r = Parse(c.parameters);
        const std::string what = c.parameters.empty() ? "(none)" : c.parameters[0];
        EXPECT_EQ(r.noSplash, c.noSplash) << what;
        EXPECT_EQ(r.autoStartMode, c.autoStart) << what;
        EXPECT_EQ(r.logMask, c.logMask) << what;
        EXPECT_EQ(r.srcpServer, c.srcp) << what;
        EXPECT_EQ(r.keepKeyStates, c.keepKeys) << what;
        EXPECT_EQ(r.faultMode, c.fault) << what;
        EXPECT_EQ(r.screenModes, c.screens) << what;
    }
}

// Both layout names match despite their letter case, and the later Strecke.zvw replaces
// Anlage.Zvw.
TEST(CommandLine, FilesAreNamedByTheirKindAsTyped) {
    const CommandLineResult r =
        Parse({"Anlage.Zvw", "fahr.DRG", "m.prg", "s.stw", "z.zug", "Strecke.zvw"});
    EXPECT_EQ(r.files[LayoutFileName], "Strecke.zvw");
    EXPECT_EQ(r.files[TimetableFileName], "fahr.DRG");
    EXPECT_EQ(r.files[MacroFileName], "m.prg");
    EXPECT_EQ(r.files[SignalBoxFileName], "s.stw");
    EXPECT_EQ(r.files[TrainFileName], "z.zug");
}

TEST(CommandLine, AnOptionsFileReplacesTheNamesBeforeIt) {
    std::vector<std::string> read;
    CommandLineResult r = Parse({"a.zvw", "other.cfg"}, &read);
    EXPECT_EQ(read, std::vector<std::string>{"other.cfg"});
    EXPECT_EQ(r.files[LayoutFileName], "opt.zvw");

    // In the other order the name typed after the options file wins, while kinds that were not
    // typed keep the options file's names.
    r = Parse({"other.CFG", "a.zvw"});
    EXPECT_EQ(r.files[LayoutFileName], "a.zvw");
    EXPECT_EQ(r.files[MacroFileName], "opt.prg");
}

// The last extension does not decide here: .zvw is found before .drg, and the name fills only the
// layout entry.
TEST(CommandLine, TheFirstFileKindFoundDecides) {
    const CommandLineResult r = Parse({"plan.zvw.drg"});
    EXPECT_EQ(r.files[LayoutFileName], "plan.zvw.drg");
    EXPECT_EQ(r.files[TimetableFileName], "");
}

}  // namespace
