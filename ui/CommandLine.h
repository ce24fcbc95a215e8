#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The program's command line. A parameter that names a file (".ZVW", ".DRG", ".PRG", ".STW",
// ".ZUG", ".CFG" anywhere in it, compared upper-cased, the first found decides) only names that
// file. Every other parameter is an option, recognised only as a whole: "-V", "-L<mask>",
// "-M", "-MG", "-ME", "-SRCP", "-P", "-T", "-SCREEN<n>". So a file in a folder named
// "Bahn-Modell" starts nothing by itself.

// The six file names in the order the layout owner and the options keep them.
enum CommandLineFile {
    LayoutFileName,
    LocoFileName,
    SignalBoxFileName,
    TimetableFileName,
    MacroFileName,
    TrainFileName
};

struct CommandLineResult {
    std::array<std::string, 6> files;  // as given, or from an options file named on the line
    bool noSplash = false;
    int16_t autoStartMode = -1;  // -1 none, 0 "-M", 1 "-MG", 2 "-ME"
    int32_t logMask = 0;
    bool srcpServer = false;
    bool keepKeyStates = false;
    bool faultMode = false;
    // The screen modes to set in order: 0, then n when "-SCREEN<n>" names one.
    std::vector<int> screenModes;
};

// `files` holds the names known before (from the options). `readOptionsFile` reads a named
// options file (defaults when it fails) and returns its six start-up names, which replace the
// names given before it.
CommandLineResult ParseCommandLine(
    const std::vector<std::string>& parameters, const std::array<std::string, 6>& files,
    const std::function<std::array<std::string, 6>(const std::string&)>& readOptionsFile);
