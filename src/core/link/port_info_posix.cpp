/*
 * Looks up in sysfs what is known of the adapter behind a tty. DescribePort follows the tty's
 * device link to the real directory, takes the driver name there and climbs until it finds USB
 * attributes; DescribeUsbSerialPorts does this for each path FindUnitPorts returns. Attributes
 * that sysfs lacks stay empty strings.
 */
#include "core/link/port_info.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/link/discovery.h"

namespace z9 {

namespace fs = std::filesystem;

namespace {

// The first line of a sysfs attribute, or "" when it is not there.
std::string Attribute(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) {
        line.pop_back();
    }
    return line;
}

}  // namespace

PortDescription DescribePort(const std::string& name, const std::string& sysRoot,
                             const std::string& devRoot) {
    PortDescription description;
    description.path = devRoot + "/" + name;
    const fs::path entry = fs::path(sysRoot) / "class" / "tty" / name;
    std::error_code error;
    // The links must be resolved first: parent_path only cuts text, so a climb from the unresolved
    // path would pass through class/tty instead of the USB device's directories.
    const fs::path device = fs::canonical(entry / "device", error);
    if (error) {
        return description;
    }
    // The link's last component is the name: .../drivers/ftdi_sio gives "ftdi_sio". Without the
    // link only this field stays empty.
    const fs::path driver = fs::read_symlink(entry / "device" / "driver", error);
    if (!error) {
        description.driver = driver.filename().string();
    }
    // The USB device is the nearest ancestor that has a vendor id; the interface and the
    // usb-serial port below it do not.
    const fs::path top = fs::canonical(sysRoot, error);
    for (fs::path at = device; !at.empty() && at != top && at != at.root_path();
         at = at.parent_path()) {
        if (fs::exists(at / "idVendor", error)) {
            description.vendorId = Attribute(at / "idVendor");
            description.productId = Attribute(at / "idProduct");
            description.manufacturer = Attribute(at / "manufacturer");
            description.product = Attribute(at / "product");
            description.serial = Attribute(at / "serial");
            break;
        }
    }
    return description;
}

std::vector<PortDescription> DescribeUsbSerialPorts(const std::string& sysRoot,
                                                    const std::string& devRoot) {
    SysfsPortSource source(sysRoot, devRoot);
    std::vector<PortDescription> ports;
    for (const std::string& path : FindUnitPorts(source)) {
        // DescribePort puts devRoot in front again, so /dev/ttyUSB0 is passed as ttyUSB0.
        ports.push_back(DescribePort(fs::path(path).filename().string(), sysRoot, devRoot));
    }
    return ports;
}

}  // namespace z9
