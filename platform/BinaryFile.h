#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// Little-endian binary files, field by field.
//
// A reader works on the whole file in memory. Every read is checked: a read past the end or
// a length out of range fails, and from then on every further read fails too, so a caller
// may test once after a group of reads. Strings are Windows-1252 on disk, UTF-8 in memory.

class BinaryReader {
  public:
    BinaryReader() = default;
    explicit BinaryReader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

    bool Ok() const { return ok_; }
    size_t Position() const { return pos_; }
    size_t Remaining() const { return ok_ ? bytes_.size() - pos_ : 0; }
    bool AtEnd() const { return pos_ >= bytes_.size(); }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

    // Integers of 1, 2, 4 or 8 bytes, float and double.
    template <typename T>
    bool Read(T& value) {
        static_assert(std::is_arithmetic_v<T>);
        uint8_t raw[sizeof(T)];
        if (!ReadBytes(raw, sizeof(T))) return false;
        value = FromLittleEndian<T>(raw);
        return true;
    }

    bool ReadBytes(void* target, size_t count);
    bool Skip(size_t count);

    // A text in a fixed field of `width` bytes, ending at the first zero byte.
    bool ReadFixedText(size_t width, std::string& text);

    // A 16-bit length n, then n characters and, when `zeroTerminated`, one more byte.
    // A negative length or one above `maxLength` fails the read.
    bool ReadCountedText(std::string& text, size_t maxLength, bool zeroTerminated);

    // Marks the input as bad, for a value that was read but is out of range.
    bool Fail() {
        ok_ = false;
        return false;
    }

    // Starts again at the first byte, with the failure cleared.
    void Rewind() {
        pos_ = 0;
        ok_ = true;
        record_ = -1;
    }

    // The record being read, so that the report of a damaged file can name it; -1 between
    // records.
    void MarkRecord(int record) { record_ = record; }
    int Record() const { return record_; }

    template <typename T>
    static T FromLittleEndian(const uint8_t* raw) {
        using U = std::conditional_t<
            sizeof(T) == 1, uint8_t,
            std::conditional_t<sizeof(T) == 2, uint16_t,
                               std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
        U bits = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            bits |= static_cast<U>(raw[i]) << (8 * i);
        T value;
        static_assert(sizeof(U) == sizeof(T));
        __builtin_memcpy(&value, &bits, sizeof(T));
        return value;
    }

  private:
    std::vector<uint8_t> bytes_;
    size_t pos_ = 0;
    bool ok_ = true;
    int record_ = -1;
};

// Collects a file's bytes in memory; SaveFileReplacing puts them on disk.
class BinaryWriter {
  public:
    template <typename T>
    void Write(T value) {
        static_assert(std::is_arithmetic_v<T>);
        using U = std::conditional_t<
            sizeof(T) == 1, uint8_t,
            std::conditional_t<sizeof(T) == 2, uint16_t,
                               std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
        U bits;
        __builtin_memcpy(&bits, &value, sizeof(T));
        for (size_t i = 0; i < sizeof(T); ++i)
            bytes_.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }

    void WriteBytes(const void* source, size_t count);
    void WriteZeros(size_t count) { bytes_.resize(bytes_.size() + count); }

    // A text in a fixed field of `width` bytes: at most width - 1 characters, zero-padded.
    void WriteFixedText(size_t width, std::string_view text);

    // A 16-bit length n, the n characters and, when `zeroTerminated`, a zero byte. Texts
    // longer than 32767 bytes on disk are cut there.
    void WriteCountedText(std::string_view text, bool zeroTerminated);

    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    size_t Size() const { return bytes_.size(); }

  private:
    std::vector<uint8_t> bytes_;
};

// Reads a whole file. Returns 0, or the system error number (ENOENT for a missing file).
int ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes);

// The outcome of a save: the system error number, and whether it came while opening.
struct SaveResult {
    int error = 0;
    bool failedToOpen = false;
    bool Ok() const { return error == 0; }
};

// Writes the bytes to a temporary file in the target's folder and renames it over the
// target only when the whole write reached the disk; on failure the old file is untouched.
SaveResult SaveFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes);
