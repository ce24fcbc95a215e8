#pragma once

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

// A fresh folder of its own in the temporary folder, removed with everything in it when the
// object goes. While it lives it can also be the current folder, for the files a program writes
// beside itself. Tests and benchmarks make every file they need in one of these, so that a run
// leaves nothing behind.
class ScratchFolder {
  public:
    enum class Enter { No, Yes };

    explicit ScratchFolder(const std::string& prefix, Enter enter = Enter::No)
        : path_(MakeUnique(prefix)) {
        if (enter == Enter::Yes) {
            previous_ = std::filesystem::current_path();
            std::filesystem::current_path(path_);
        }
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!previous_.empty()) std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    // mkdtemp makes the name unique across processes and within one: tests run in parallel,
    // and one test may hold more than one folder.
    static std::filesystem::path MakeUnique(const std::string& prefix) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / ("quorailix-" + prefix + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
        return pattern;
    }

    std::filesystem::path path_;
    std::filesystem::path previous_;
};
