/*
 * Writes time-stamped lines to a log that can be switched on and off while other threads use it.
 * The global switch owns the open log; its logging and mask calls go through WithLog, which holds
 * a shared lock while the log is in use, whereas On and Off take that lock exclusively to create
 * or destroy it. Inside the log the category mask filters first, the text is formatted in a local
 * buffer, and a second lock covers the writing of the line.
 */
#include "model/Log.h"

#include "model/MessageTable.h"
#include "platform/Clock.h"

LogSwitch Logger;

namespace {

constexpr int MaxTextLength = 2047;

// Indexed by category number; number 0 stands for every value that is not one named bit.
constexpr struct {
    uint32_t bit;
    const char* label;
} Categories[] = {
    {0, "alg  "},        {LOG_COM, "COM  "},  {LOG_MGN, "MGN  "},  {LOG_LOK, "LOK  "},
    {LOG_BLK, "BLK  "},  {LOG_MLD, "MLD  "},  {LOG_ZFL, "ZFL  "},  {LOG_STR, "STR  "},
    {LOG_FPL, "FPL  "},  {LOG_RC, "RC   "},   {LOG_ECOS, "ECOS "}, {LOG_CS2, "CS2  "},
    {LOG_NETW, "NETW "}, {LOG_AUTO, "AUTO "},
};

// The length of `text` without a multi-byte character that a cut after `length` bytes has left
// incomplete at its end.
size_t WithoutBrokenCharacter(const char* text, size_t length) {
    const auto byte = [text](size_t i) { return static_cast<unsigned char>(text[i]); };
    size_t lead = length;
    // Steps back over continuation bytes to the lead byte, whose value tells how many bytes the
    // character needs. If a two-byte character starts at byte 2046 of a 2047-byte cut, only one of
    // its bytes is left, so 2046 is returned.
    while (lead > 0 && (byte(lead - 1) & 0xC0) == 0x80) {
        --lead;
    }
    if (lead == 0) return length;
    --lead;
    const unsigned char first = byte(lead);
    const size_t needed = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    return length - lead < needed ? lead : length;
}

}  // namespace

const char* LogLabel(uint32_t category) {
    for (const auto& named : Categories) {
        // The match is exact, so a combination such as LOG_COM | LOG_BLK (9) ends at the general
        // label.
        if (named.bit == category) return named.label;
    }
    return Categories[0].label;
}

LOGGING::LOGGING(uint32_t mask, const std::string& path,
                 const std::array<std::string, 4>& stationNames)
    : mask_(mask | LOG_ALWAYS), file_(std::fopen(path.c_str(), "w")) {
    if (!file_) return;
    FILE* file = file_.get();
    std::fputs("*************  Nieuwe Sessie *************\n", file);
    std::fprintf(file, " Quorailix %s - %s \n", GetMessageText(4).c_str(),
                 GetMessageText(5).c_str());
    std::fputs("\n", file);
    for (size_t slot = 0; slot < stationNames.size(); ++slot) {
        if (stationNames[slot].empty()) {
            std::fprintf(file, "Zentrale %zu: keine\n", slot);
        } else {
            std::fprintf(file, "Zentrale %zu: %s\n", slot, stationNames[slot].c_str());
        }
    }
    std::fputs("\n", file);
    std::fprintf(file, " Time %2.0f ms   Unit Commando\n", 1.0);
    std::fputs("==========================================\n", file);
    std::fflush(file);
}

void LOGGING::LogPrint(uint32_t category, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogPrintV(category, format, args);
    va_end(args);
}

void LOGGING::LogPrintV(uint32_t category, const char* format, va_list args) {
    // The mask keeps LOG_ALWAYS, so a category of -1 passes whatever is disabled, while 0 never
    // passes. Testing before formatting keeps filtered lines cheap.
    if ((category & mask_) == 0 || !file_) return;
    char text[MaxTextLength + 1];
    const int length = std::vsnprintf(text, sizeof text, format, args);
    if (length < 0) return;
    // vsnprintf returns the length the full text would have had, so a value above 2047 means the
    // text was cut, possibly inside a character.
    if (length > MaxTextLength) text[WithoutBrokenCharacter(text, MaxTextLength)] = '\0';

    std::lock_guard lock(lock_);
    BeginLine(LogLabel(category));
    std::fputs(text, file_.get());
    std::fputc('\n', file_.get());
    std::fflush(file_.get());
}

void LOGGING::LogMarker() {
    // No category is tested here, so the marker is written whatever the mask holds.
    if (!file_) return;
    std::lock_guard lock(lock_);
    BeginLine("### MARKER ###");
    std::fputs("-----------------------------------------### MARKER ###\n", file_.get());
    std::fflush(file_.get());
}

void LOGGING::BeginLine(const char* label) {
    std::fprintf(file_.get(), "  %010ld  %s", static_cast<long>(MillisecondClock()), label);
}

// Off clears active_ before it waits for the exclusive lock, so new calls stop at the first
// load and cannot starve it; a call that passed that load finds the pointer cleared once it
// holds the shared lock.
template <typename Use>
void LogSwitch::WithLog(Use use) const {
    if (active_.load(std::memory_order_acquire) == nullptr) return;
    std::shared_lock lock(inUse_);
    if (LOGGING* log = active_.load(std::memory_order_acquire)) use(*log);
}

bool LogSwitch::On(uint32_t mask, const std::array<std::string, 4>& stationNames,
                   const std::string& path) {
    std::unique_lock lock(inUse_);
    if (owned_) return false;
    owned_ = std::make_unique<LOGGING>(mask, path, stationNames);
    // Published only after the constructor has written the header; the release store pairs with
    // the acquire loads in WithLog.
    active_.store(owned_.get(), std::memory_order_release);
    return true;
}

void LogSwitch::Off() {
    active_.store(nullptr, std::memory_order_release);
    std::unique_lock lock(inUse_);
    // With the exclusive lock held no call can still be using the log, so its file may be closed.
    owned_.reset();
}

void LogSwitch::LogPrint(uint32_t category, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // WithLog runs the lambda at most once, so the argument list is never read twice.
    WithLog([&](LOGGING& log) { log.LogPrintV(category, format, args); });
    va_end(args);
}

void LogSwitch::LogMarker() {
    WithLog([](LOGGING& log) { log.LogMarker(); });
}

void LogSwitch::EnableCategories(uint32_t bits) {
    WithLog([bits](LOGGING& log) { log.EnableCategories(bits); });
}

void LogSwitch::DisableCategories(uint32_t bits) {
    WithLog([bits](LOGGING& log) { log.DisableCategories(bits); });
}

uint32_t LogSwitch::Mask() const {
    uint32_t mask = 0;
    WithLog([&mask](const LOGGING& log) { mask = log.Mask(); });
    return mask;
}
