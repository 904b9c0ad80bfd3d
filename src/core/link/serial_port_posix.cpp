#include "core/link/serial_port.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <system_error>

namespace z9 {

struct SerialPort::Native {
    int fd = -1;
    termios saved{};  // the settings found at open
};

void SerialPort::NativeDeleter::operator()(Native* native) const {
    delete native;
}

namespace {

using Clock = std::chrono::steady_clock;

// Caps the per-byte part of a time-out so that absurd counts cannot overflow the clock arithmetic;
// a million bytes is far beyond any frame and still a finite wait.
constexpr std::size_t MaxTimedBytes = 1'000'000;

Clock::time_point DeadlineFrom(Clock::time_point start, int constantMs, std::size_t count) {
    const auto bytes = static_cast<std::int64_t>(std::min(count, MaxTimedBytes));
    return start + std::chrono::milliseconds(constantMs) +
           std::chrono::milliseconds(PerByteTimeoutMs(SerialBaudRate)) * bytes;
}

// Milliseconds for poll(), rounded up so that we never wake just before the deadline and spin.
int PollTimeout(Clock::time_point deadline, Clock::time_point now) {
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
}

OpenError OpenErrorFromErrno(int error) {
    switch (error) {
        case ENOENT:
            return OpenError::NotFound;
        case EACCES:
        case EPERM:
            return OpenError::Denied;
        case EBUSY:
            return OpenError::Busy;
        default:
            return OpenError::Failed;
    }
}

void ApplyLineSettings(termios& tio) {
    // Raw binary line: the frames contain every byte value, including ^C, ^S/^Q, CR and LF.
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF | IXANY | INPCK);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD);
    tio.c_cflag |= CS8 | CSTOPB | CRTSCTS | CLOCAL | CREAD;
    // read() never waits by itself; Read() does its own millisecond timing with poll().
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, B115200);
    cfsetospeed(&tio, B115200);
}

// USB serial adapters otherwise batch input for up to 16 ms, which eats half the 31 ms read
// interval. Drivers without the setting (and pseudo-terminals) simply refuse; that is fine.
void RequestLowLatency(int fd) {
    serial_struct serial{};
    if (ioctl(fd, TIOCGSERIAL, &serial) != 0) {
        return;
    }
    serial.flags |= ASYNC_LOW_LATENCY;
    (void)ioctl(fd, TIOCSSERIAL, &serial);
}

// Waits, at most CloseDrainLimitMs, until the driver has sent what we wrote: a unit holding CTS
// off must not keep close() waiting for the driver's closing wait (30 s by default).
void DrainOutput(int fd) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(CloseDrainLimitMs);
    int queued = 0;
    while (ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0 && Clock::now() < deadline) {
        (void)poll(nullptr, 0, 5);
    }
    // What did not go out in time is dropped; close() would otherwise wait for it.
    (void)tcflush(fd, TCOFLUSH);
    if (ioctl(fd, TIOCOUTQ, &queued) != 0 || queued == 0) {
        return;
    }
    // Bytes already handed to a USB adapter are beyond the flush. Drivers that allow it (usually
    // for root only) are told not to wait for them at close.
    serial_struct serial{};
    if (ioctl(fd, TIOCGSERIAL, &serial) == 0) {
        serial.closing_wait = ASYNC_CLOSING_WAIT_NONE;
        (void)ioctl(fd, TIOCSSERIAL, &serial);
    }
}

// Undoes the exclusive claim and closes. Only for an fd whose flock and TIOCEXCL are ours: the
// flag lives on the tty, not on the fd, and on a pseudo-terminal it outlives our close, where it
// would lock out the next (non-root) opener.
void ReleaseAndClose(int fd) {
    (void)flock(fd, LOCK_UN);
    (void)ioctl(fd, TIOCNXCL);
    (void)close(fd);
}

}  // namespace

std::string SystemErrorText(int systemError) {
    // The category's message, unlike strerror, is safe on any thread.
    return systemError == 0 ? std::string() : std::generic_category().message(systemError);
}

SerialPort::Opened SerialPort::Open(const std::string& path) {
    auto fail = [](OpenError error, int systemError) {
        return Opened{SerialPort(), error, systemError};
    };

    // Made before the descriptor exists, so that a failed allocation cannot leak it.
    std::unique_ptr<Native, NativeDeleter> native(new Native);
    // Non-blocking so that open() does not wait for carrier (DCD) on a real port.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        return fail(OpenErrorFromErrno(error), error);
    }

    if (tcgetattr(fd, &native->saved) != 0) {
        const int error = errno;
        (void)close(fd);
        return fail(OpenError::NotSerial, error);
    }
    termios tio = native->saved;

    // The flock comes first: root ignores TIOCEXCL, so the lock is what keeps a second copy of
    // this tool off the port. If it is taken, the exclusive flag belongs to the holder and must
    // be left alone.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        (void)close(fd);
        return fail(error == EWOULDBLOCK ? OpenError::Busy : OpenError::Failed, error);
    }
    if (ioctl(fd, TIOCEXCL) != 0) {
        const int error = errno;
        (void)flock(fd, LOCK_UN);
        (void)close(fd);
        return fail(OpenError::Failed, error);
    }

    ApplyLineSettings(tio);
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        const int error = errno;
        ReleaseAndClose(fd);
        return fail(OpenError::Failed, error);
    }

    // DTR stays off: the unit does not use it. Pseudo-terminals have no modem lines.
    const int dtr = TIOCM_DTR;
    (void)ioctl(fd, TIOCMBIC, &dtr);
    RequestLowLatency(fd);
    // Drop whatever either direction still holds from before we opened.
    (void)tcflush(fd, TCIOFLUSH);

    native->fd = fd;
    Opened opened;
    opened.port.native_ = std::move(native);
    opened.port.path_ = path;
    return opened;
}

void SerialPort::Close() {
    if (native_) {
        DrainOutput(native_->fd);
        // Other programs on this port find it as it was before us.
        (void)tcsetattr(native_->fd, TCSANOW, &native_->saved);
        ReleaseAndClose(native_->fd);
        native_.reset();
    }
    path_.clear();
}

long SerialPort::Read(std::uint8_t* data, std::size_t count) {
    if (!native_) {
        return -1;
    }
    const int fd = native_->fd;
    const auto interval = std::chrono::milliseconds(ReadIntervalTimeoutMs);
    const auto totalDeadline = DeadlineFrom(Clock::now(), ReadTotalTimeoutConstantMs, count);
    auto deadline = totalDeadline;
    std::size_t received = 0;
    // Bytes that did arrive are handed over even when the line fails right after them; the
    // failure is still there on the next call.
    auto failed = [&received]() { return received > 0 ? static_cast<long>(received) : -1L; };

    while (received < count) {
        const auto now = Clock::now();
        if (now >= deadline) {
            break;
        }
        pollfd pfd{fd, POLLIN, 0};
        const int ready = poll(&pfd, 1, PollTimeout(deadline, now));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return failed();
        }
        if (ready == 0) {
            continue;  // the loop head decides whether the deadline has really passed
        }
        if ((pfd.revents & POLLNVAL) != 0) {
            return failed();
        }
        // A hung-up line (unplugged adapter, closed pty master) reports POLLHUP and often
        // POLLERR as well; read() then says whether anything is left to collect.
        const bool hungUp = (pfd.revents & (POLLHUP | POLLERR)) != 0;
        const ssize_t n = read(fd, data + received, count - received);
        if (n > 0) {
            received += static_cast<std::size_t>(n);
            deadline = std::min(totalDeadline, Clock::now() + interval);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN) {
            return failed();
        }
        if (hungUp) {
            return failed();  // end of file or nothing to read on a dead line
        }
        // Spurious wake-up: nothing there after all.
    }
    return static_cast<long>(received);
}

void SerialPort::DiscardInput() {
    if (native_) {
        (void)tcflush(native_->fd, TCIFLUSH);
    }
}

long SerialPort::Write(const std::uint8_t* data, std::size_t count) {
    if (!native_) {
        return -1;
    }
    const int fd = native_->fd;
    const auto deadline = DeadlineFrom(Clock::now(), WriteTotalTimeoutConstantMs, count);
    std::size_t written = 0;
    auto failed = [&written]() { return written > 0 ? static_cast<long>(written) : -1L; };

    while (written < count) {
        const ssize_t n = write(fd, data + written, count - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return failed();
        }
        // The driver's queue is full, typically because the unit holds CTS off.
        for (;;) {
            const auto now = Clock::now();
            if (now >= deadline) {
                return static_cast<long>(written);
            }
            pollfd pfd{fd, POLLOUT, 0};
            const int ready = poll(&pfd, 1, PollTimeout(deadline, now));
            if (ready < 0 && errno != EINTR) {
                return failed();
            }
            if (ready <= 0) {
                continue;
            }
            if ((pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
                return failed();
            }
            break;
        }
    }
    return static_cast<long>(written);
}

}  // namespace z9
