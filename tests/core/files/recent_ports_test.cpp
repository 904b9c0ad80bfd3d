#include "core/files/recent_ports.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/temp_dir.h"

namespace z9 {
namespace {

std::string Content(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(RecentPorts, NewestFirstWithTheUnitLastSeenThere) {
    PortSettings settings;
    NoteConnection(settings, "/dev/ttyUSB0", 0x0A3F, 100);
    NoteConnection(settings, "socket://10.0.0.5:2001", 0x1234, 200);
    NoteConnection(settings, "/dev/ttyUSB0", 0x0B00, 300);  // another unit on the same port
    ASSERT_EQ(settings.recent.size(), 2u);
    EXPECT_EQ(settings.recent[0].port, "/dev/ttyUSB0");
    EXPECT_EQ(settings.recent[0].serial, 0x0B00);
    EXPECT_EQ(settings.recent[0].when, 300);
    EXPECT_EQ(settings.recent[1].port, "socket://10.0.0.5:2001");
    EXPECT_EQ(settings.recent[1].serial, 0x1234);

    for (int index = 0; index < 12; ++index) {
        NoteConnection(settings, "/dev/ttyS" + std::to_string(index), 1, 400 + index);
    }
    ASSERT_EQ(settings.recent.size(), 10u);
    EXPECT_EQ(settings.recent.front().port, "/dev/ttyS11");
    EXPECT_EQ(settings.recent.back().port, "/dev/ttyS2");
}

TEST(RecentPorts, SavedAndReadBackAsPlainLines) {
    test::TempDir dir;
    const std::string file = dir / "config/Z9Tool/ports.txt";  // the folders are made
    PortSettings settings;
    settings.chosen = "rfc2217://site-a:2001";
    NoteConnection(settings, "/dev/ttyUSB1", 0x00FF, 1767400000);
    NoteConnection(settings, "rfc2217://site-a:2001", 0x0A3F, 1767400060);
    std::string why;
    ASSERT_TRUE(WritePortSettings(file, settings, &why)) << why;
    EXPECT_EQ(Content(file),
              "# Z9Tool ports: the chosen one, then those used, newest first\n"
              "chosen\trfc2217://site-a:2001\n"
              "used\t0A3F\t1767400060\trfc2217://site-a:2001\n"
              "used\t00FF\t1767400000\t/dev/ttyUSB1\n");
    const PortSettings back = ReadPortSettings(file);
    EXPECT_EQ(back.chosen, "rfc2217://site-a:2001");
    ASSERT_EQ(back.recent.size(), 2u);
    EXPECT_EQ(back.recent[0].port, "rfc2217://site-a:2001");
    EXPECT_EQ(back.recent[0].serial, 0x0A3F);
    EXPECT_EQ(back.recent[0].when, 1767400060);
    EXPECT_EQ(back.recent[1].port, "/dev/ttyUSB1");
    EXPECT_EQ(back.recent[1].serial, 0x00FF);
}

TEST(RecentPorts, ADamagedFileCostsOnlyItsBadLines) {
    test::TempDir dir;
    const std::string file = dir / "ports.txt";
    std::ofstream(file, std::ios::binary) << "garbage without a tab\n"
                                             "used\tXYZ1\t5\t/dev/ttyUSB9\n"     // no serial
                                             "used\t0A3F\tsoon\t/dev/ttyUSB8\n"  // no time
                                             "used\t0A3F\t7\n"                   // no port
                                             "used\t0a3f\t9\t/dev/ttyACM0\r\n"   // kept
                                             "chosen\t/dev/ttyACM0\n"
                                             "\xff\xfe\x00 binary";
    const PortSettings read = ReadPortSettings(file);
    EXPECT_EQ(read.chosen, "/dev/ttyACM0");
    ASSERT_EQ(read.recent.size(), 1u);
    EXPECT_EQ(read.recent[0].port, "/dev/ttyACM0");
    EXPECT_EQ(read.recent[0].serial, 0x0A3F);
    EXPECT_EQ(read.recent[0].when, 9);

    const PortSettings missing = ReadPortSettings(dir / "none.txt");
    EXPECT_TRUE(missing.chosen.empty());
    EXPECT_TRUE(missing.recent.empty());
}

TEST(RecentPorts, TypedPortsAreReadAsTheOptionReadsThem) {
    struct Case {
        const char* typed;
        const char* taken;  // nullptr: refused
    };
    const Case cases[] = {
        {"socket://10.0.0.5:2001", "socket://10.0.0.5:2001"},
        {"  rfc2217://[::1]:4000 ", "rfc2217://[::1]:4000"},
        {"rfc2217://unit", nullptr},  // no port number
        {"socket://:2001", nullptr},  // no host
        {"/dev/ttyS0", "/dev/ttyS0"},
        {"ttyUSB3", "ttyUSB3"},
        {"", nullptr},
        {"   ", nullptr},
    };
    for (const Case& one : cases) {
        std::string why;
        const auto taken = CheckPortName(one.typed, &why);
        if (one.taken == nullptr) {
            EXPECT_FALSE(taken) << one.typed;
            EXPECT_FALSE(why.empty()) << one.typed;
        } else {
            ASSERT_TRUE(taken) << one.typed << ": " << why;
            EXPECT_EQ(*taken, one.taken);
        }
    }
}

}  // namespace
}  // namespace z9
