// Runs a fuzz target over stored inputs, for the ordinary test run: every file of the folders
// named on the command line, in name order. With "--seeds-accepted", every file whose name
// begins with "seed-" must be accepted by the reader, so that seeds that no longer match
// the format are noticed.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzSupport.h"

int main(int argc, char** argv) {
    bool seedsAccepted = false;
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seeds-accepted") == 0) {
            seedsAccepted = true;
        } else if (std::filesystem::is_directory(argv[i])) {
            for (const auto& entry : std::filesystem::directory_iterator(argv[i]))
                if (entry.is_regular_file()) inputs.push_back(entry.path());
        } else {
            inputs.emplace_back(argv[i]);
        }
    }
    std::sort(inputs.begin(), inputs.end());
    if (inputs.empty()) {
        std::fprintf(stderr, "no inputs\n");
        return 1;
    }
    int refusedSeeds = 0;
    for (const std::filesystem::path& input : inputs) {
        std::vector<uint8_t> bytes;
        if (ReadWholeFile(input.string(), bytes) != 0) {
            std::fprintf(stderr, "cannot read %s\n", input.c_str());
            return 1;
        }
        std::printf("%s\n", input.filename().c_str());
        std::fflush(stdout);
        const int acceptedBefore = fuzz::AcceptedCount();
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        const bool accepted = fuzz::AcceptedCount() > acceptedBefore;
        if (seedsAccepted && input.filename().string().starts_with("seed-") && !accepted) {
            std::fprintf(stderr, "seed %s is refused\n", input.c_str());
            ++refusedSeeds;
        }
    }
    std::printf("%zu inputs, %d accepted\n", inputs.size(), fuzz::AcceptedCount());
    return refusedSeeds == 0 ? 0 : 1;
}
