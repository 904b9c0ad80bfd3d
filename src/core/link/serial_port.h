#pragma once

// The unit's serial line: one portable front (this class, its errors and settings) over one
// backend per system, chosen by the build: serial_port_posix.cpp (termios, poll() for
// millisecond time-outs) and serial_port_win32.cpp (the COM port API with COMMTIMEOUTS). The
// port is opened exclusively so that no second program can talk to the unit at the same time.

#include <memory>
#include <string>

#include "core/link/byte_port.h"

namespace z9 {

// Why a port could not be opened, as far as the program tells the causes apart; the system's
// own error comes along with it (SerialPort::Opened, PortFailure).
enum class OpenError {
    None,
    NotFound,   // the path does not exist
    Busy,       // another program holds the port
    NotSerial,  // the path is not a terminal device
    Denied,     // no permission to open it
    Failed,     // any other system failure while opening or configuring
};

// The system's own words for one of its error codes (errno on POSIX, GetLastError on Windows):
// "Permission denied"; empty for 0.
std::string SystemErrorText(int systemError);

// Fixed line settings: 115200 baud, 8 data bits, no parity, 2 stop bits, RTS/CTS.
inline constexpr int SerialBaudRate = 115200;
inline constexpr int ReadIntervalTimeoutMs = 31;
inline constexpr int ReadTotalTimeoutConstantMs = 31;
inline constexpr int WriteTotalTimeoutConstantMs = 61;
// Close() waits this long at most for queued output before dropping it.
inline constexpr int CloseDrainLimitMs = 300;
// Ten bit cells per byte, rounded up to whole milliseconds: 1 at 115200 baud.
constexpr int PerByteTimeoutMs(int baud) {
    return (baud + 9999) / baud;
}

class SerialPort final : public BytePort {
public:
    SerialPort();  // the invalid port
    ~SerialPort() override;
    SerialPort(SerialPort&& other) noexcept;
    SerialPort& operator=(SerialPort&& other) noexcept;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    struct Opened;
    // Opens and configures the port and discards anything queued in either direction. On
    // failure the port is invalid and the cause says why; nothing is printed.
    static Opened Open(const std::string& path);

    bool IsOpen() const { return native_ != nullptr; }
    // Waits at most CloseDrainLimitMs for the output to go out, drops the rest, puts back the
    // line settings the port had before Open and closes. Never waits for a held-off CTS.
    void Close();
    const std::string& Path() const { return path_; }

    // Writes everything or gives up after 61 ms + 1 ms per byte; returns the bytes written.
    long Write(const std::uint8_t* data, std::size_t count) override;
    // Returns after 31 ms without a new byte, or after 31 ms + 1 ms per requested byte in all,
    // with what arrived (possibly nothing). -1 when the port failed (for example unplugged).
    long Read(std::uint8_t* data, std::size_t count) override;
    void DiscardInput() override;

private:
    // The system's handle and the line settings found at open; defined by the backend.
    struct Native;
    struct NativeDeleter {
        void operator()(Native* native) const;
    };
    std::unique_ptr<Native, NativeDeleter> native_;
    std::string path_;
};

// What SerialPort::Open returns: the open port, or the invalid one with the cause.
struct SerialPort::Opened {
    SerialPort port;
    OpenError error = OpenError::None;
    int systemError = 0;  // the system's code for the call that failed; 0 when none did

    bool Ok() const { return port.IsOpen(); }
    std::string SystemText() const { return SystemErrorText(systemError); }
};

}  // namespace z9
