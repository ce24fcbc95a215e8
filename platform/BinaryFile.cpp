/*
 * Turns binary files into fields and back, and moves whole files between memory and disk.
 * ReadWholeFile supplies the bytes that a reader walks with a position, which moves only after the
 * length check has passed. A writer appends to a vector, which SaveFileReplacing then puts on
 * disk. The checks subtract the position from the size; this cannot wrap, because the position
 * never passes the end.
 */
#include "platform/BinaryFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Cp1252.h"

bool BinaryReader::ReadBytes(void* target, size_t count) {
    if (!ok_ || count > bytes_.size() - pos_) return Fail();
    if (count > 0) std::memcpy(target, bytes_.data() + pos_, count);
    pos_ += count;
    return true;
}

bool BinaryReader::Skip(size_t count) {
    if (!ok_ || count > bytes_.size() - pos_) return Fail();
    pos_ += count;
    return true;
}

bool BinaryReader::ReadFixedText(size_t width, std::string& text) {
    if (!ok_ || width > bytes_.size() - pos_) return Fail();
    const auto* start = reinterpret_cast<const char*>(bytes_.data() + pos_);
    text = Cp1252ToUtf8(std::string_view(start, strnlen(start, width)));
    pos_ += width;
    return true;
}

bool BinaryReader::ReadCountedText(std::string& text, size_t maxLength, bool zeroTerminated) {
    int16_t length = 0;
    if (!Read(length)) return false;
    if (length < 0 || static_cast<size_t>(length) > maxLength) return Fail();
    const size_t stored = static_cast<size_t>(length) + (zeroTerminated ? 1 : 0);
    if (stored > bytes_.size() - pos_) return Fail();
    const auto* start = reinterpret_cast<const char*>(bytes_.data() + pos_);
    // The text ends at the first zero among the characters, but the position moves over all of
    // them: length 5 holding "AB", a zero and "xy" gives "AB" and, with a terminator, skips 6
    // bytes.
    text = Cp1252ToUtf8(std::string_view(start, strnlen(start, static_cast<size_t>(length))));
    pos_ += stored;
    return true;
}

void BinaryWriter::WriteBytes(const void* source, size_t count) {
    const auto* p = static_cast<const uint8_t*>(source);
    bytes_.insert(bytes_.end(), p, p + count);
}

void BinaryWriter::WriteFixedText(size_t width, std::string_view text) {
    // Without this return, width - 1 below would wrap to a huge number.
    if (width == 0) return;
    std::string bytes = Utf8ToCp1252(text);
    // The cut comes after the conversion, where a character is one byte, so it cannot split one:
    // width 4 keeps "abc" of "abcdef" and adds one zero.
    if (bytes.size() > width - 1) bytes.resize(width - 1);
    WriteBytes(bytes.data(), bytes.size());
    WriteZeros(width - bytes.size());
}

void BinaryWriter::WriteCountedText(std::string_view text, bool zeroTerminated) {
    std::string bytes = Utf8ToCp1252(text);
    if (bytes.size() > 32767) bytes.resize(32767);
    Write(static_cast<int16_t>(bytes.size()));
    WriteBytes(bytes.data(), bytes.size());
    if (zeroTerminated) WriteZeros(1);
}

int ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    std::vector<uint8_t> content;
    uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved first, because close may overwrite errno.
            const int error = errno;
            ::close(fd);
            return error;
        }
        content.insert(content.end(), buffer, buffer + n);
    }
    ::close(fd);
    // The caller's vector is replaced only here, so a failed read leaves it as it was.
    bytes = std::move(content);
    return 0;
}

namespace {

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

SaveResult SaveFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return {errno, true};
    // mkstemp creates the file for its owner only; a saved file gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);

    int error = 0;
    // The first error is kept and stops the later steps: the rename needs a complete write, sync
    // and close, and any failure removes the temporary file.
    if (!WriteAll(fd, bytes.data(), bytes.size()) || ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) ::unlink(temporary.c_str());
    return {error, false};
}
