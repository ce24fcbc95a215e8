/*
 * Checks how the user's language is derived from the environment. Each case sets or removes three
 * variables, calls UserLanguageAbbreviation() and compares the two capital letters, or the empty
 * text, that come back. Saved copies of the variables are held by the fixture, since the
 * environment is shared by the whole process.
 */
#include "platform/Locale.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/CaseNames.h"
#include "support/SavedGlobals.h"

namespace {

struct LocaleCase {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* expected;
};

// Found by GoogleTest through argument-dependent lookup. Null variables are left out and empty
// ones are written as "empty", so the two stay distinguishable.
void PrintTo(const LocaleCase& c, std::ostream* out) {
    const auto put = [out](const char* name, const char* value) {
        if (value != nullptr) *out << name << ' ' << (*value != 0 ? value : "empty") << ' ';
    };
    put("LC_ALL", c.lcAll);
    put("LC_MESSAGES", c.lcMessages);
    put("LANG", c.lang);
    if (c.lcAll == nullptr && c.lcMessages == nullptr && c.lang == nullptr) *out << "nothing set";
}

class UserLanguage : public testing::TestWithParam<LocaleCase> {
  protected:
    // Null removes the variable, while an empty text sets it to empty; the cases need both states.
    static void Put(const char* name, const char* value) {
        if (value == nullptr) {
            unsetenv(name);
        } else {
            setenv(name, value, 1);
        }
    }

    const SavedEnvironmentVariable savedLcAll_{"LC_ALL"};
    const SavedEnvironmentVariable savedLcMessages_{"LC_MESSAGES"};
    const SavedEnvironmentVariable savedLang_{"LANG"};
};

TEST_P(UserLanguage, TakesTheFirstSetVariableUpperCased) {
    const LocaleCase& c = GetParam();
    Put("LC_ALL", c.lcAll);
    Put("LC_MESSAGES", c.lcMessages);
    Put("LANG", c.lang);
    EXPECT_EQ(UserLanguageAbbreviation(), c.expected);
}

// An empty LC_ALL counts as not set, so the fourth case moves on to LC_MESSAGES and gives NL, not
// EN. The C and POSIX locales name no language and give an empty text.
INSTANTIATE_TEST_SUITE_P(Environments, UserLanguage,
                         testing::Values(LocaleCase{nullptr, nullptr, "nl_NL.UTF-8", "NL"},
                                         LocaleCase{nullptr, nullptr, "nl_be", "NL"},
                                         LocaleCase{"de_DE.UTF-8", nullptr, "nl_NL.UTF-8", "DE"},
                                         LocaleCase{"", "nl_NL", "en_GB.UTF-8", "NL"},
                                         LocaleCase{nullptr, nullptr, "C.UTF-8", ""},
                                         LocaleCase{nullptr, nullptr, "POSIX", ""},
                                         LocaleCase{nullptr, nullptr, nullptr, ""}),
                         PrintedCaseName());

}  // namespace
