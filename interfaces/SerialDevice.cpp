/*
 * Puts one set of read, write, purge and cancel calls over two kinds of device: a configured
 * serial port, or a device node used like a file. Both open calls close whatever was open before,
 * so at most one is active, and a descriptor of 0 or above in fileFd_ sends the other calls to the
 * file.
 */
#include "interfaces/SerialDevice.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/DescriptorIo.h"

namespace {

// The write time-out of the drivers' ports: 100 ms a byte plus a second.
int WriteTimeoutMs(std::size_t size) {
    // The limit grows with the length: 10 bytes get 2000 ms.
    return 1000 + 100 * static_cast<int>(size);
}

}  // namespace

int SerialDevice::OpenSerial(const std::string& path, const SerialSettings& settings) {
    Close();
    const int error = serial_.Open(path, settings);
    if (error != 0) return error;
    // A pseudo-terminal has no modem lines; a real port that refuses DTR is no port.
    const int dtr = serial_.SetDtr(true);
    if (dtr != 0 && dtr != EINVAL && dtr != ENOTTY) {
        serial_.Close();
        return dtr;
    }
    // Bytes queued before the open would reach the first Read, so a port that cannot be purged is
    // closed too.
    const int purge = serial_.Purge();
    if (purge != 0) serial_.Close();
    return purge;
}

int SerialDevice::OpenFile(const std::string& path) {
    Close();
    if (path.empty()) return ENODEV;
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    // A Cancel() leaves the signal raised, which would end the waits on the new descriptor.
    fileStop_.Lower();
    fileFd_ = fd;
    return 0;
}

void SerialDevice::Close() {
    serial_.Close();
    if (fileFd_ >= 0) close(fileFd_);
    fileFd_ = -1;
}

IoResult SerialDevice::Read(uint8_t* buffer, std::size_t capacity, int timeoutMs) {
    if (fileFd_ >= 0) return ReadSome(fileFd_, buffer, capacity, fileStop_, timeoutMs);
    return serial_.Read(buffer, capacity, timeoutMs);
}

IoResult SerialDevice::Write(const uint8_t* data, std::size_t size) {
    if (fileFd_ >= 0)
        return WriteAll(fileFd_, DescriptorKind::Terminal, data, size, fileStop_,
                        WriteTimeoutMs(size));
    if (!serial_.IsOpen()) return {IoStatus::Failed, 0, EBADF};
    return serial_.Write(data, size, WriteTimeoutMs(size));
}

int SerialDevice::Purge() {
    return fileFd_ >= 0 ? 0 : serial_.Purge();
}

void SerialDevice::Cancel() {
    serial_.Cancel();
    fileStop_.Raise();
}

int WriteResult(const IoResult& written) {
    switch (written.status) {
        case IoStatus::Done: return 0;
        // A failure without an error number becomes EIO, so that it cannot pass for success.
        case IoStatus::Failed: return written.error != 0 ? written.error : EIO;
        case IoStatus::TimedOut: return ETIMEDOUT;
        case IoStatus::Cancelled: return ECANCELED;
        case IoStatus::Closed: return EPIPE;
    }
    return EIO;
}
