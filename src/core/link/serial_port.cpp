#include "core/link/serial_port.h"

#include <utility>

// The system-independent half of SerialPort; the calls that touch the port live in
// serial_port_posix.cpp or serial_port_win32.cpp.

namespace z9 {

const char* OpenErrorText(OpenError error) {
    switch (error) {
        case OpenError::None:
            return "no error";
        case OpenError::NotFound:
            return "port not found";
        case OpenError::Busy:
            return "port busy (held by another program)";
        case OpenError::NotSerial:
            return "not a serial port";
        case OpenError::Denied:
#ifdef _WIN32
            return "permission denied";
#else
            // Serial ports belong to the group dialout.
            return "permission denied (add yourself to the group dialout and log in again)";
#endif
        case OpenError::Failed:
            return "cannot open the port";
    }
    return "cannot open the port";
}

SerialPort::SerialPort() = default;

SerialPort::~SerialPort() {
    Close();
}

SerialPort::SerialPort(SerialPort&& other) noexcept
    : native_(std::move(other.native_)), path_(std::move(other.path_)) {
    // A moved-from string may keep its text; cleared, the source matches the invalid port.
    other.path_.clear();
}

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept {
    if (this != &other) {
        // NativeDeleter only frees the record, so overwriting native_ without closing first would
        // leak the open handle and its exclusive claim.
        Close();
        native_ = std::move(other.native_);
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

}  // namespace z9
