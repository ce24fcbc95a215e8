#include "platform/Paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

TEST(Paths, TheExecutableFolderHoldsThisTest) {
    const std::string folder = ExecutableFolder();
    EXPECT_TRUE(std::filesystem::exists(folder + "/platform_tests"));
}

TEST(Paths, AWritableProgramFolderKeepsTheOptions) {
    ASSERT_TRUE(IsWritableFolder(ExecutableFolder()));
    EXPECT_EQ(OptionsFolder(), ExecutableFolder());
}

TEST(Paths, TheUserConfigurationFolderFollowsXdgAndIsCreated) {
    const auto base =
        std::filesystem::temp_directory_path() / ("quorailix-xdg-" + std::to_string(::getpid()));
    setenv("XDG_CONFIG_HOME", base.c_str(), 1);
    EXPECT_EQ(UserConfigFolder(), (base / "quorailix").string());
    EXPECT_TRUE(std::filesystem::is_directory(base / "quorailix"));

    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", base.c_str(), 1);
    EXPECT_EQ(UserConfigFolder(), (base / ".config" / "quorailix").string());
    std::filesystem::remove_all(base);
}

TEST(Paths, AMissingFolderIsNotWritable) {
    EXPECT_FALSE(IsWritableFolder("/nonexistent/quorailix"));
}

}  // namespace
