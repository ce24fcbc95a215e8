/*
 * Checks the folders the program uses: where its executable lies, where options go, and the
 * per-user configuration folder, which is redirected into a scratch folder through the
 * environment.
 */
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/SavedGlobals.h"
#include "support/ScratchFolder.h"

namespace {

TEST(Paths, TheExecutableFolderHoldsThisTest) {
    const std::string folder = ExecutableFolder();
    EXPECT_TRUE(std::filesystem::exists(folder + "/platform_tests"));
}

TEST(Paths, AWritableProgramFolderKeepsTheOptions) {
    // Needed for the next check to mean anything: the options stay beside the executable only if
    // that folder can be written.
    ASSERT_TRUE(IsWritableFolder(ExecutableFolder()));
    EXPECT_EQ(OptionsFolder(), ExecutableFolder());
}

TEST(Paths, TheUserConfigurationFolderFollowsXdgAndIsCreated) {
    const SavedEnvironmentVariable savedXdg("XDG_CONFIG_HOME");
    const SavedEnvironmentVariable savedHome("HOME");
    const ScratchFolder folder("xdg");
    const std::filesystem::path& base = folder.Path();
    setenv("XDG_CONFIG_HOME", base.c_str(), 1);
    EXPECT_EQ(UserConfigFolder(), (base / "quorailix").string());
    EXPECT_TRUE(std::filesystem::is_directory(base / "quorailix"));

    // Without XDG_CONFIG_HOME the path is built from HOME, with ".config" in between.
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", base.c_str(), 1);
    EXPECT_EQ(UserConfigFolder(), (base / ".config" / "quorailix").string());
}

TEST(Paths, AMissingFolderIsNotWritable) {
    EXPECT_FALSE(IsWritableFolder("/nonexistent/quorailix"));
}

}  // namespace
