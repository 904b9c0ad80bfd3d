// Describing serial ports from a small fake /sys laid out as the kernel lays it out.

#include "core/link/port_info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace z9 {
namespace {

namespace fs = std::filesystem;

// Builds the tree in a temporary directory, with the links that a lookup by port name has to
// follow. Each test gets a fresh one.
class PortInfoTest : public ::testing::Test {
protected:
    // class/tty/<name> -> devices/<parent>/tty/<name>, whose "device" link leads to <parent>;
    // <parent>/driver names the driver.
    void AddTty(const std::string& name, const std::string& parent, const std::string& driver) {
        const fs::path ttyDir = sys_ / "devices" / parent / "tty" / name;
        fs::create_directories(ttyDir);
        fs::create_directories(sys_ / "class" / "tty");
        fs::create_directories(sys_ / "bus" / "usb-serial" / "drivers" / driver);
        // The relative target is resolved from class/tty, where the link lies, so ../../devices is
        // the devices directory of the fake tree.
        fs::create_directory_symlink(fs::path("../../devices") / parent / "tty" / name,
                                     sys_ / "class" / "tty" / name);
        // Resolved from ttyDir: two levels up from <parent>/tty/<name> is <parent>.
        fs::create_directory_symlink("../..", ttyDir / "device");
        fs::create_directory_symlink(sys_ / "bus" / "usb-serial" / "drivers" / driver,
                                     sys_ / "devices" / parent / "driver");
    }
    // The directory must exist already, so call AddTty first; a file that cannot be opened goes
    // unreported here. The line end is written too, yet the tests expect values without it.
    void Write(const std::string& dir, const std::string& file, const std::string& text) {
        std::ofstream(sys_ / "devices" / dir / file) << text << "\n";
    }

    // Must stay ahead of sys_, which is initialised from it.
    test::TempDir root_;
    const fs::path sys_ = root_.Path() / "sys";
    const std::string dev_ = "/dev";
};

TEST_F(PortInfoTest, UsbAdapterDescribedFromItsDeviceNotItsInterface) {
    // The ID files are written here, at 1-2, while the port's device link leads to
    // 1-2:1.0/ttyUSB0, two levels below. The description is found only by climbing from there.
    const std::string usb = "pci0000:00/0000:00:14.0/usb1/1-2";
    AddTty("ttyUSB0", usb + "/1-2:1.0/ttyUSB0", "ftdi_sio");
    Write(usb, "idVendor", "0403");
    Write(usb, "idProduct", "6001");
    Write(usb, "manufacturer", "FTDI");
    Write(usb, "product", "FT232R USB UART");
    Write(usb, "serial", "A9Z9X01");
    AddTty("ttyS0", "platform/serial8250", "serial8250");

    const auto ports = DescribeUsbSerialPorts(sys_.string(), dev_);
    ASSERT_EQ(ports.size(), 1u) << "the on-board UART is no candidate";
    const PortDescription& p = ports[0];
    EXPECT_EQ(p.path, "/dev/ttyUSB0");
    EXPECT_EQ(p.vendorId + ":" + p.productId, "0403:6001");
    EXPECT_EQ(p.manufacturer + " / " + p.product, "FTDI / FT232R USB UART");
    EXPECT_EQ(p.serial, "A9Z9X01");
    EXPECT_EQ(p.driver, "ftdi_sio");

    // Not USB: the driver only. Unknown to sysfs (a pseudo-terminal): the path only.
    const PortDescription uart = DescribePort("ttyS0", sys_.string(), dev_);
    EXPECT_EQ(uart.driver, "serial8250");
    EXPECT_EQ(uart.vendorId, "");
    const PortDescription pty = DescribePort("pts7", sys_.string(), dev_);
    EXPECT_EQ(pty.path, "/dev/pts7");
    // The joined text is empty only if all three fields are.
    EXPECT_EQ(pty.driver + pty.vendorId + pty.product, "");
}

}  // namespace
}  // namespace z9
