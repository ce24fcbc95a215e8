/*
 * Opens a serial device, puts it in raw mode at the requested rate and line format, and moves
 * bytes through the shared descriptor helpers, which wait on both the device and the stop signal.
 * Open() has to succeed before the other calls have a descriptor to work on. The descriptor is
 * stored only once the device is fully configured, so a failed Open() leaves the port closed.
 * Control calls turn a failing ioctl() into its errno value.
 */
#include "platform/SerialPort.h"

#include "platform/DescriptorIo.h"

// termios2 carries any baud rate (BOTHER); it comes from the kernel's header, which cannot be
// mixed with <termios.h>, so this file configures the port through ioctl() alone.
#include <asm/termbits.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The ioctl() passed as the argument has finished before errno is read here, so the value belongs
// to that call.
int ErrnoOf(int result) { return result < 0 ? errno : 0; }

bool ValidSettings(const SerialSettings& settings) {
    return settings.baud > 0 && settings.dataBits >= 5 && settings.dataBits <= 8 &&
           (settings.stopBits == 1 || settings.stopBits == 2);
}

tcflag_t DataBitsFlag(int dataBits) {
    switch (dataBits) {
        case 5: return CS5;
        case 6: return CS6;
        case 7: return CS7;
        default: return CS8;
    }
}

void MakeRaw(termios2& mode, const SerialSettings& settings) {
    // Turns off the input translations, so that bytes such as CR, XON and XOFF arrive as data
    // instead of being changed or acted on.
    mode.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                      IXANY | INPCK);
    if (settings.parity != SerialParity::None) mode.c_iflag |= INPCK;
    mode.c_oflag &= ~OPOST;
    mode.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);

    // The mode starts from the device's current settings, so the old size, parity, stop bits, flow
    // control and both speed fields must be cleared before new bits are merged in. CS7 over a
    // leftover CS8, for example, would still read as CS8.
    mode.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
    // CREAD enables the receiver; CLOCAL makes the driver ignore the carrier line, which a
    // three-wire cable does not drive.
    mode.c_cflag |= DataBitsFlag(settings.dataBits) | CREAD | CLOCAL;
    if (settings.parity != SerialParity::None) mode.c_cflag |= PARENB;
    if (settings.parity == SerialParity::Odd) mode.c_cflag |= PARODD;
    if (settings.stopBits == 2) mode.c_cflag |= CSTOPB;
    if (settings.rtsCtsFlowControl) mode.c_cflag |= CRTSCTS;

    // BOTHER in both speed fields: the rates stand as numbers in c_ispeed and c_ospeed.
    mode.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    mode.c_ispeed = static_cast<speed_t>(settings.baud);
    mode.c_ospeed = static_cast<speed_t>(settings.baud);

    // Reads never block in the driver: poll() does the waiting.
    mode.c_cc[VMIN] = 0;
    mode.c_cc[VTIME] = 0;
}

}  // namespace

int SerialPort::QueryModemLines(int fd, int& lines) { return ErrnoOf(ioctl(fd, TIOCMGET, &lines)); }

SerialPort::SerialPort(ModemStatusQuery modemStatus) : modemStatus_(std::move(modemStatus)) {}

SerialPort::~SerialPort() { Close(); }

int SerialPort::Open(const std::string& path, const SerialSettings& settings) {
    Close();
    if (!ValidSettings(settings)) return EINVAL;
    // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the device from
    // becoming the process's controlling terminal.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;

    termios2 mode{};
    int error = ErrnoOf(ioctl(fd, TCGETS2, &mode));
    if (error == 0) {
        MakeRaw(mode, settings);
        error = ErrnoOf(ioctl(fd, TCSETS2, &mode));
    }
    // Discards bytes that were received under the previous settings.
    if (error == 0) error = ErrnoOf(ioctl(fd, TCFLSH, TCIOFLUSH));
    if (error != 0) {
        close(fd);
        return error;
    }
    // Lowered only on success: after a failed Open() an earlier Cancel() still stands.
    stop_.Lower();
    fd_ = fd;
    return 0;
}

void SerialPort::Close() {
    if (fd_ < 0) return;
    close(fd_);
    fd_ = -1;
}

int SerialPort::CurrentBaud(int& baud) const {
    termios2 mode{};
    const int error = ErrnoOf(ioctl(fd_, TCGETS2, &mode));
    if (error == 0) baud = static_cast<int>(mode.c_ospeed);
    return error;
}

int SerialPort::SetLine(int line, bool on) {
    // TIOCMBIS and TIOCMBIC set or clear just the bits in the mask, so changing DTR leaves RTS as
    // it is.
    return ErrnoOf(ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line));
}

int SerialPort::SetDtr(bool on) { return SetLine(TIOCM_DTR, on); }

int SerialPort::SetRts(bool on) { return SetLine(TIOCM_RTS, on); }

int SerialPort::ModemLines(int& lines) const {
    // Checked here because the query may be one supplied by the caller, which is thus never handed
    // a closed descriptor.
    if (fd_ < 0) return EBADF;
    return modemStatus_(fd_, lines);
}

bool SerialPort::ClearToSend() const {
    int lines = 0;
    return ModemLines(lines) == 0 && (lines & TIOCM_CTS) != 0;
}

IoResult SerialPort::Read(uint8_t* buffer, std::size_t capacity, int timeoutMs) {
    return ReadSome(fd_, buffer, capacity, stop_, timeoutMs);
}

IoResult SerialPort::Write(const uint8_t* data, std::size_t size, int timeoutMs) {
    return WriteAll(fd_, DescriptorKind::Terminal, data, size, stop_, timeoutMs);
}

int SerialPort::Purge() { return ErrnoOf(ioctl(fd_, TCFLSH, TCIOFLUSH)); }
