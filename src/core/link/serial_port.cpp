#include "core/link/serial_port.h"

#include <utility>

// The system-independent half of SerialPort; the calls that touch the port live in
// serial_port_posix.cpp or serial_port_win32.cpp.

namespace z9 {

SerialPort::SerialPort() = default;

SerialPort::~SerialPort() {
    Close();
}

SerialPort::SerialPort(SerialPort&& other) noexcept
    : native_(std::move(other.native_)), path_(std::move(other.path_)) {
    other.path_.clear();
}

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept {
    if (this != &other) {
        Close();
        native_ = std::move(other.native_);
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

}  // namespace z9
