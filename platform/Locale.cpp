/*
 * Takes the first non-empty locale variable in order of precedence and reduces it to its leading
 * letters in upper case.
 */
#include "platform/Locale.h"

#include <cctype>
#include <cstdlib>

std::string UserLanguageAbbreviation() {
    const char* value = nullptr;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (v != nullptr && *v != '\0') {
            value = v;
            break;
        }
    }
    if (value == nullptr) return {};
    std::string language;
    // Stops at the first non-letter, so "nl_BE.UTF-8" gives "NL" and "C.UTF-8" gives "C", which
    // counts as no language.
    for (const char* p = value; std::isalpha(static_cast<unsigned char>(*p)); ++p) {
        language += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    }
    if (language == "C" || language == "POSIX") return {};
    return language;
}
