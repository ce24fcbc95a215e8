/*
 * Makes one pass over the parameters from left to right, so of two that set the same value the
 * later one wins. Each parameter is upper-cased for matching only, tried first against the
 * extension table and then against the options. Text that fits neither is passed over without a
 * message.
 */
#include "ui/CommandLine.h"

#include <cctype>
#include <cstdlib>

namespace {

std::string UpperCased(const std::string& text) {
    std::string upper = text;
    // The cast is needed because toupper is undefined for negative values, which a char above 127
    // can have.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// The leading decimal number of the text, 0 when there is none.
int32_t LeadingNumber(const std::string& text) {
    return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

constexpr struct {
    const char* extension;
    int file;  // -1: an options file
} FileKinds[] = {
    {".ZVW", LayoutFileName},    {".DRG", TimetableFileName}, {".PRG", MacroFileName},
    {".STW", SignalBoxFileName}, {".ZUG", TrainFileName},     {".CFG", -1},
};

}  // namespace

CommandLineResult ParseCommandLine(
    const std::vector<std::string>& parameters, const std::array<std::string, 6>& files,
    const std::function<std::array<std::string, 6>(const std::string&)>& readOptionsFile) {
    CommandLineResult result;
    result.files = files;
    for (const std::string& parameter : parameters) {
        const std::string upper = UpperCased(parameter);
        bool named = false;
        // The order of the table decides, not the place in the text: "a.prg.zvw" counts as ".ZVW".
        for (const auto& kind : FileKinds) {
            if (upper.find(kind.extension) == std::string::npos) continue;
            if (kind.file < 0) {
                // This replaces all six names, also those set further left; file names further
                // right still override single entries.
                result.files = readOptionsFile(parameter);
            } else {
                result.files[kind.file] = parameter;
            }
            named = true;
            break;
        }
        if (named) continue;

        if (upper == "-V") {
            result.noSplash = true;
        } else if (upper.rfind("-L", 0) == 0) {
            result.logMask = LeadingNumber(upper.substr(2));
        } else if (upper == "-M") {
            result.autoStartMode = 0;
        } else if (upper == "-MG") {
            result.autoStartMode = 1;
        } else if (upper == "-ME") {
            result.autoStartMode = 2;
        } else if (upper == "-SRCP") {
            result.srcpServer = true;
        } else if (upper == "-P") {
            result.keepKeyStates = true;
        } else if (upper == "-T") {
            result.faultMode = true;
        } else if (upper.rfind("-SCREEN", 0) == 0) {
            result.screenModes = {0};
            // "-SCREEN2" gives 0 and 2, while "-SCREEN", "-SCREEN0" and "-SCREENX" give 0 alone.
            const char mode = upper.size() > 7 ? upper[7] : '\0';
            if (std::isdigit(static_cast<unsigned char>(mode)) && mode != '0') {
                result.screenModes.push_back(mode - '0');
            }
        }
    }
    return result;
}
