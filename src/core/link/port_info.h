#pragma once

// What the system says about the device behind a serial port, for listing the candidates to a
// technician: which adapter is which, before anything is opened.

#include <string>
#include <vector>

namespace z9 {

struct PortDescription {
    std::string path;          // "/dev/ttyUSB0"
    std::string vendorId;      // "0403"; empty when no USB device is behind the port
    std::string productId;     // "6001"
    std::string manufacturer;  // "FTDI"
    std::string product;       // "FT232R USB UART"
    std::string serial;        // the adapter's own serial number
    std::string driver;        // "ftdi_sio", "cdc_acm"
};

// The tty `name` ("ttyUSB0") as sysfs under sysRoot describes it; only `path` is set when sysfs
// knows nothing of it (a pseudo-terminal, a path outside devRoot).
PortDescription DescribePort(const std::string& name, const std::string& sysRoot = "/sys",
                             const std::string& devRoot = "/dev");

// Every USB serial port discovery would try, in the same order.
std::vector<PortDescription> DescribeUsbSerialPorts(const std::string& sysRoot = "/sys",
                                                    const std::string& devRoot = "/dev");

}  // namespace z9
