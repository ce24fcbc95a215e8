#pragma once

#include <string>

// One field of a comma-separated export: a text holding the separator, a quote or a line
// break is quoted, its quotes doubled.
inline std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}
