#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

// An options file path in a folder of this test process, so that no test touches the options
// beside the test program.
inline std::string TestOptionsPath() {
    const auto folder =
        std::filesystem::temp_directory_path() / ("quorailix-ui-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return (folder / "Quorailix.cfg").string();
}
