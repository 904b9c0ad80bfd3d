#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/link/serial_port.h"
#include "support/temp_dir.h"

// What can be checked of the Windows serial backend without a COM port; the line itself is
// tested end to end against the simulated unit (tests/windows/wine_e2e_test.sh).

namespace z9 {
namespace {

TEST(SerialPortWin32, OpenFailuresAreClassified) {
    test::TempDir dir;
    const std::string file = dir / "plain.bin";
    std::ofstream(file) << "not a port";
    struct Case {
        std::string path;
        OpenError expected;
    };
    const Case cases[] = {
        {"\\\\.\\COM250", OpenError::NotFound},
        {(dir.Path() / "missing" / "COM1").string(), OpenError::NotFound},
        {file, OpenError::NotSerial},  // opens, but is no serial line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        SerialPort::Opened opened = SerialPort::Open(c.path);
        EXPECT_FALSE(opened.Ok());
        EXPECT_FALSE(opened.port.IsOpen());
        EXPECT_EQ(opened.error, c.expected);
    }
    // The file was closed again: it can be removed at once.
    EXPECT_TRUE(DeleteFileA(file.c_str()));
}

TEST(SerialPortWin32, SystemTextIsTheSystemsOwnWordingWithoutItsLineEnd) {
    const std::string text = SystemErrorText(ERROR_ACCESS_DENIED);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(text.back(), '.') << text;
    EXPECT_EQ(SystemErrorText(0), "");
}

TEST(SerialPortWin32, ClosedPortRefusesReadsAndWrites) {
    SerialPort port;
    std::uint8_t byte = 0;
    EXPECT_EQ(port.Read(&byte, 1), -1);
    EXPECT_EQ(port.Write(&byte, 1), -1);
    port.DiscardInput();
    port.Close();
    EXPECT_FALSE(port.IsOpen());
}

}  // namespace
}  // namespace z9
