#pragma once

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

// The diagnostic log "Quorailix.log". Every thread may log; a line is written whole.

// Category bits. A line logged with LOG_ALWAYS or with -1 is written whenever the log is on.
enum LogCategory : uint32_t {
    LOG_COM = 1,
    LOG_MGN = 2,
    LOG_LOK = 4,
    LOG_BLK = 8,
    LOG_MLD = 16,
    LOG_ZFL = 32,
    LOG_STR = 64,
    LOG_FPL = 128,
    LOG_RC = 512,
    LOG_ECOS = 1024,
    LOG_NETW = 2048,
    LOG_AUTO = 4096,
    LOG_CS2 = 8192,
    LOG_ALWAYS = 0x40000000,
    LOG_EXTRA = 0x80000000,
};

// The 5-character label of a category: "BLK  " for LOG_BLK, "alg  " for anything that is not
// exactly one of the named bits.
const char* LogLabel(uint32_t category);

// One open log: the mask, the file and the lock that keeps each line whole.
class LOGGING {
  public:
    // Creates the file anew and writes the header. `stationNames` are the display names of the
    // four command-station slots, empty where a slot is not connected. A file that cannot be
    // opened leaves a log that writes nothing but still keeps its mask.
    LOGGING(uint32_t mask, const std::string& path, const std::array<std::string, 4>& stationNames);
    LOGGING(const LOGGING&) = delete;
    LOGGING& operator=(const LOGGING&) = delete;

    // LOG_ALWAYS stays in the mask whatever is disabled.
    void EnableCategories(uint32_t bits) { mask_ |= bits; }
    void DisableCategories(uint32_t bits) { mask_ &= ~bits | LOG_ALWAYS; }
    uint32_t Mask() const { return mask_; }
    bool IsOpen() const { return file_ != nullptr; }

    // The text is cut after 2047 bytes, at a character boundary of its UTF-8.
    void LogPrint(uint32_t category, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void LogPrintV(uint32_t category, const char* format, va_list args)
        __attribute__((format(printf, 3, 0)));
    void LogMarker();

  private:
    struct FileCloser {
        void operator()(FILE* file) const { std::fclose(file); }
    };

    // Starts a line with the time and the label; the caller holds lock_.
    void BeginLine(const char* label);

    std::atomic<uint32_t> mask_;
    std::unique_ptr<FILE, FileCloser> file_;
    std::mutex lock_;
};

// The global log, off until switched on. Switching it off while other threads are writing
// waits for their lines; a log that is off costs one atomic load per call.
class LogSwitch {
  public:
    static constexpr const char* DefaultPath = "Quorailix.log";

    // Switches the log on with the mask (LOG_ALWAYS is added); when it is already on, nothing
    // changes and the result is false. GUI thread.
    bool On(uint32_t mask, const std::array<std::string, 4>& stationNames = {},
            const std::string& path = DefaultPath);
    // Switches the log off and closes its file. GUI thread.
    void Off();
    bool IsOn() const { return active_.load(std::memory_order_acquire) != nullptr; }

    // Any thread.
    void LogPrint(uint32_t category, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void LogMarker();
    void EnableCategories(uint32_t bits);
    void DisableCategories(uint32_t bits);
    uint32_t Mask() const;  // 0 while off

  private:
    // Runs `use` on the log while it is on; Off waits until it has returned.
    template <typename Use>
    void WithLog(Use use) const;

    std::atomic<LOGGING*> active_{nullptr};
    std::unique_ptr<LOGGING> owned_;
    mutable std::shared_mutex inUse_;  // shared while a call uses the log, exclusive to switch
};

extern LogSwitch Logger;
