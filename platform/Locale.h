#pragma once

#include <string>

// The language part of the user's locale, upper-cased: "NL" for nl_BE.UTF-8, "DE", "EN";
// empty for the C and POSIX locales. Taken from LC_ALL, LC_MESSAGES or LANG, the first set.
std::string UserLanguageAbbreviation();
