#pragma once

#include <cstdarg>
#include <string>

#include "model/MainWindowInterface.h"

// printf-style message boxes. The text is cut after 511 characters. GUI thread; a worker
// thread's box is handed over through the main window interface, which waits for it.

// Caption: message 0 ("Fehler"), exclamation icon, OK button.
void ShowErrorFmt(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Caption "Meldung", no icon, OK button.
MessageResult ShowMessageFmt(const char* format, ...) __attribute__((format(printf, 1, 2)));

// printf into a std::string, without a length limit.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextV(const char* format, va_list args);

// The text cut after `count` characters (UTF-8 code points).
std::string CutToCharacters(std::string text, size_t count);
