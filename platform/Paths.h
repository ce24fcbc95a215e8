#pragma once

#include <string>

// The folder that holds the running program, without a trailing '/'.
std::string ExecutableFolder();

// True when files can be created in the folder.
bool IsWritableFolder(const std::string& folder);

// The user's configuration folder for this program ($XDG_CONFIG_HOME/quorailix, else
// ~/.config/quorailix); created when missing.
std::string UserConfigFolder();

// The folder where the program keeps "Quorailix.cfg": the program's folder when it is
// writable (a program unpacked by the user), else the user's configuration folder (an
// installed program).
std::string OptionsFolder();
