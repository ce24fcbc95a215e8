/*
 * Finds the folders the program works from: its own, read from the running process's link under
 * /proc, and one per user. OptionsFolder() joins them, trying the first for write access and
 * creating the second only when that fails.
 */
#include "platform/Paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

std::string ExecutableFolder() {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::filesystem::current_path(error).string();
    return program.parent_path().string();
}

bool IsWritableFolder(const std::string& folder) {
    return ::access(folder.c_str(), W_OK) == 0;
}

std::string UserConfigFolder() {
    std::string base;
    // A relative value is ignored, as is an unset or empty one.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || *home == '\0') {
            // Without HOME the password database names the home folder, and /tmp stands in when it
            // has no entry.
            const passwd* entry = ::getpwuid(::getuid());
            home = entry != nullptr ? entry->pw_dir : "/tmp";
        }
        base = std::string(home) + "/.config";
    }
    const std::string folder = base + "/quorailix";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return folder;
}

std::string OptionsFolder() {
    const std::string folder = ExecutableFolder();
    return IsWritableFolder(folder) ? folder : UserConfigFolder();
}
