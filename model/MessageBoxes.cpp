/*
 * Formats printf-style texts and shows them in a box of the main window. The two Show...Fmt
 * functions format the whole text first and pass it to Show as a finished string, so percent signs
 * in inserted values are not interpreted again.
 */
#include "model/MessageBoxes.h"

#include <cstdarg>
#include <cstdio>

#include "model/MessageTable.h"

namespace {

constexpr size_t MessageBoxCharacters = 511;

// Without a main window the uncut text goes to stderr and the answer is Ok, so callers need no
// special case.
MessageResult Show(const std::string& text, const std::string& caption, MessageIcon icon) {
    MainWindowInterface* window = MainWindow();
    if (window == nullptr) {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return MessageResult::Ok;
    }
    return window->ShowMessageBox(CutToCharacters(text, MessageBoxCharacters), caption,
                                  MessageButtons::Ok, icon);
}

}  // namespace

std::string FormatTextV(const char* format, va_list args) {
    // Most texts are short: one formatting pass into a buffer on the stack.
    char shortText[256];
    va_list copy;
    // The first pass uses up its argument list, so it gets the copy and args stays usable for the
    // second.
    va_copy(copy, args);
    const int length = std::vsnprintf(shortText, sizeof shortText, format, copy);
    va_end(copy);
    // A formatting error and an empty result both give an empty string.
    if (length <= 0) return {};
    // length excludes the terminator: 255 bytes still fit, 256 need the second pass.
    if (static_cast<size_t>(length) < sizeof shortText) return std::string(shortText, length);
    // One byte more for the terminator that vsnprintf writes; the resize below removes it.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(length));
    return text;
}

std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatTextV(format, args);
    va_end(args);
    return text;
}

// Cuts only where a character starts, so none is split. "Für" with count 2 stops at the "r", byte
// 3, and keeps "Fü".
std::string CutToCharacters(std::string text, size_t count) {
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes belong to the character before them.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (characters == count) {
            text.resize(i);
            break;
        }
        ++characters;
    }
    return text;
}

void ShowErrorFmt(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatTextV(format, args);
    va_end(args);
    Show(text, GetMessageText(0), MessageIcon::Exclamation);
}

MessageResult ShowMessageFmt(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatTextV(format, args);
    va_end(args);
    return Show(text, "Meldung", MessageIcon::None);
}
