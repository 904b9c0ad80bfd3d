#include "core/link/discovery.h"
#include "core/session/cause_texts.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/link/fake_source.h"
#include "core/sim/pty_server.h"
#include "core/sim/sim_unit.h"
#include "support/temp_dir.h"

// Discovery on POSIX systems: device names, the explicit port and the sysfs source, and the
// search for the unit over real pseudo-terminals.

namespace z9 {
namespace {

namespace fs = std::filesystem;
using test::FakeList;
using test::FakeSource;
using test::Opens;

TEST(PortNumberTest, NamesMapToDevicePaths) {
    struct Case {
        const char* name;
        const char* expected;
    };
    static constexpr Case cases[] = {
        {"COM1", "/dev/ttyS0"},
        {"COM12", "/dev/ttyS11"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},  // a path is taken as it is
        {"/", "/"},
        {"COM0", ""},
        {"COM", ""},
        {"", ""},
        {"ttyUSB0", ""},  // neither a path nor a numbered name
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PortPathFromName(c.name), c.expected) << '"' << c.name << '"';
    }
}

TEST(DiscoveryTest, ExplicitPortIsTheOnlyCandidate) {
    ExplicitPortSource source("/dev/ttyUSB3");
    EXPECT_EQ(source.Instance(0), "/dev/ttyUSB3");
    EXPECT_EQ(source.Instance(1), std::nullopt);
    EXPECT_FALSE(source.OpenList(1));
    EXPECT_EQ(FindUnitPort(source), "/dev/ttyUSB3");

    // A relative path is taken from the working folder; a bare name is a device in /dev.
    const std::string here = std::filesystem::current_path().string();
    ExplicitPortSource relative("COM2");
    EXPECT_EQ(FindUnitPort(relative), "/dev/COM2");
    ExplicitPortSource dotted("./sim/tty");
    EXPECT_EQ(FindUnitPort(dotted), here + "/./sim/tty");
    ExplicitPortSource bare("null");
    EXPECT_EQ(FindUnitPort(bare), "/dev/null");
}

// A bare name is never a file of the working folder, whatever lies there.
TEST(DiscoveryTest, BareNamesAreDevicesNeverFilesHere) {
    test::TempDir here;
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    // Files of the same names as devices, and a link to a terminal under a name /dev lacks.
    std::ofstream(here / "null") << "planted";
    std::ofstream(here / "ttyUSB0") << "planted";
    fs::create_symlink(ptsname(master), here / "ttyZ9here0");
    const fs::path saved = fs::current_path();
    fs::current_path(here.Path());

    struct Case {
        const char* name;
        const char* expectedPath;
        OpenError expectedOpen;
    };
    static constexpr Case cases[] = {
        {"null", "/dev/null", OpenError::NotSerial},
        {"ttyUSB0", "/dev/ttyUSB0", OpenError::NotFound},
        {"ttyZ9here0", "/dev/ttyZ9here0", OpenError::NotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExplicitPortSource source(c.name);
        EXPECT_EQ(FindUnitPort(source), c.expectedPath);
        if (fs::exists(c.expectedPath)) {
            continue;  // a real device of that name: opening it says nothing here
        }
        const PortSearch<IdentifiedPort> search = OpenIdentifiedPort(std::string(c.name), 2);
        EXPECT_FALSE(search.found.has_value());
        ASSERT_EQ(search.failures.size(), 1u);
        EXPECT_EQ(search.failures[0].openError, c.expectedOpen);
    }
    fs::current_path(saved);
    close(master);
}

// --- Trying every candidate -------------------------------------------------------------------

// The system clock, ten times as fast: identify's 6 s time-out passes in 0.6 s.
class FastTicks final : public TickSource {
public:
    std::uint32_t Now() override { return SystemTicks().Now() * 10u; }
};

// A simulated unit on its own pseudo-terminal, counting the commands it receives.
class PtyUnit {
public:
    PtyUnit(const fs::path& link, std::uint16_t serial, std::uint8_t kind) {
        unit_.SetIdentity({23, serial, kind});
        unit_.OnCommand([this](const std::string&) { ++commands_; });
        sim::PtyOptions options;
        options.linkPath = link.string();
        options.baud = 0;
        server_ = std::make_unique<sim::ServerThread>(unit_, options);
        EXPECT_TRUE(server_->Started()) << server_->StartError();
    }
    int Commands() const { return commands_; }

private:
    sim::SimUnit unit_;
    std::atomic<int> commands_{0};
    std::unique_ptr<sim::ServerThread> server_;
};

// A terminal where nothing answers; the test reads what was sent to it.
class SilentPty {
public:
    SilentPty() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(master_, 0);
        EXPECT_EQ(grantpt(master_), 0);
        EXPECT_EQ(unlockpt(master_), 0);
        path_ = ptsname(master_);
    }
    ~SilentPty() { close(master_); }
    const std::string& Path() const { return path_; }
    std::size_t BytesSent() const {
        std::size_t total = 0;
        char buffer[256];
        for (ssize_t n; (n = read(master_, buffer, sizeof buffer)) > 0;) {
            total += static_cast<std::size_t>(n);
        }
        return total;
    }

private:
    int master_ = -1;
    std::string path_;
};

TEST(OpenIdentifiedPortTest, TriesEveryCandidateUntilAZ9Answers) {
    test::TempDir dir;
    SilentPty silent;
    PtyUnit foreign(dir.Path() / "foreign", 0x1111, 0x81);
    PtyUnit unit(dir.Path() / "unit", 0x0A3F, UnitKind);
    PtyUnit later(dir.Path() / "later", 0x2222, UnitKind);
    const std::string missing = dir / "missing";
    FakeSource source({Opens(6, {{0, "a"}, {1, "b"}, {2, "c"}, {3, "d"}, {4, "e"}, {5, "f"}},
                             {{"a", missing},
                              {"b", "/dev/null"},
                              {"c", dir / "foreign"},
                              {"d", silent.Path()},
                              {"e", dir / "unit"},
                              {"f", dir / "later"}})});
    FastTicks ticks;
    PortSearch<IdentifiedPort> search = OpenIdentifiedPort(source, 2, ticks);
    const auto& found = search.found;
    const std::vector<PortFailure>& failures = search.failures;

    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(found->port.IsOpen());
    EXPECT_EQ(found->port.Path(), dir / "unit");
    EXPECT_EQ(found->identity.serial, 0x0A3F);
    EXPECT_EQ(unit.Commands(), 1);
    EXPECT_EQ(later.Commands(), 0);    // not opened once a Z9 answered
    EXPECT_EQ(foreign.Commands(), 1);  // another kind is not asked twice
    EXPECT_EQ(silent.BytesSent(), 2 * InfoRequestLength);

    // The foreign device's kind comes along, for telling the user what answered, and the
    // system's cause of a failed open, for its text.
    const std::vector<PortFailure> expected = {
        {missing, OpenError::NotFound, LinkError::None, -1, ENOENT},
        {"/dev/null", OpenError::NotSerial, LinkError::None, -1, ENOTTY},
        {dir / "foreign", OpenError::None, LinkError::WrongKind, 0x81, 0},
        {silent.Path(), OpenError::None, LinkError::Timeout, -1, 0},
    };
    ASSERT_EQ(failures.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].path);
        EXPECT_EQ(failures[i].path, expected[i].path);
        EXPECT_EQ(failures[i].openError, expected[i].openError);
        EXPECT_EQ(failures[i].linkError, expected[i].linkError);
        EXPECT_EQ(failures[i].kind, expected[i].kind);
        EXPECT_EQ(failures[i].systemError, expected[i].systemError);
    }
    // The ports that did not answer were closed again: another program can have them.
    for (const std::string& path : {dir / "foreign", silent.Path()}) {
        EXPECT_TRUE(SerialPort::Open(path).Ok()) << path;
    }
}

// A port named by the user is the only candidate: why it did not open, or what answered.
TEST(OpenIdentifiedPortTest, ExplicitPortReportsWhyNothingOpenedOrOpensIt) {
    struct Case {
        const char* explicitPort;
        OpenError expected;
    };
    static constexpr Case cases[] = {
        {"/nonexistent/z9/ttyUSB0", OpenError::NotFound},
        {"COM0", OpenError::NotFound},        // there is no /dev/COM0
        {"ttyZ9none0", OpenError::NotFound},  // nor a /dev/ttyZ9none0
        {"/dev/null", OpenError::NotSerial},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.explicitPort);
        const PortSearch<IdentifiedPort> search =
            OpenIdentifiedPort(std::string(c.explicitPort), 2);
        EXPECT_FALSE(search.found.has_value());
        ASSERT_EQ(search.failures.size(), 1u);
        EXPECT_EQ(search.failures[0].openError, c.expected);
    }

    test::TempDir dir;
    PtyUnit unit(dir.Path() / "unit", 0x0A3F, UnitKind);
    const PortSearch<IdentifiedPort> search = OpenIdentifiedPort(dir / "unit", 2);
    ASSERT_TRUE(search.found.has_value());
    EXPECT_TRUE(search.found->port.IsOpen());
    EXPECT_EQ(search.found->port.Path(), dir / "unit");
    EXPECT_EQ(search.found->identity.serial, 0x0A3F);
    EXPECT_TRUE(search.failures.empty());
}

TEST(OpenIdentifiedPortTest, NothingAnswers) {
    test::TempDir dir;
    PtyUnit foreign(dir.Path() / "foreign", 0x1111, 0x42);
    FakeSource source(
        {Opens(2, {{0, "a"}, {1, "b"}}, {{"a", dir / "foreign"}, {"b", "/dev/null"}})});
    const PortSearch<IdentifiedPort> search = OpenIdentifiedPort(source, 2);
    EXPECT_FALSE(search.found.has_value());
    ASSERT_EQ(search.failures.size(), 2u);
    EXPECT_EQ(search.failures[0].linkError, LinkError::WrongKind);
    EXPECT_EQ(search.failures[0].kind, 0x42);
    EXPECT_EQ(search.failures[1].openError, OpenError::NotSerial);

    FakeSource empty({Opens(0)});
    const PortSearch<IdentifiedPort> none = OpenIdentifiedPort(empty, 2);
    EXPECT_FALSE(none.found.has_value());
    EXPECT_TRUE(none.failures.empty());
}

// --- Environment ------------------------------------------------------------------------------

class DiscoveryEnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* value = getenv("Z9_PORT")) {
            saved_ = value;
        }
    }
    void TearDown() override {
        if (saved_) {
            setenv("Z9_PORT", saved_->c_str(), 1);
        } else {
            unsetenv("Z9_PORT");
        }
    }

private:
    std::optional<std::string> saved_;
};

TEST_F(DiscoveryEnvironmentTest, OptionBeatsEnvironmentBeatsDiscovery) {
    setenv("Z9_PORT", "/dev/ttyUSB7", 1);
    EXPECT_EQ(ExplicitPort("/dev/ttyACM0"), "/dev/ttyACM0");
    EXPECT_EQ(ExplicitPort(""), "/dev/ttyUSB7");

    setenv("Z9_PORT", "", 1);
    EXPECT_EQ(ExplicitPort(""), "");

    unsetenv("Z9_PORT");
    EXPECT_EQ(ExplicitPort(""), "");
    EXPECT_EQ(ExplicitPort("COM3"), "COM3");
}

// --- sysfs ------------------------------------------------------------------------------------

// A small /sys and /dev: class/tty entries whose "device" links lead into a devices tree, like
// the kernel's own relative links.
class SysfsPortSourceTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(dev_); }

    // The layout the kernel uses: class/tty/<name> -> ../../devices/<parent>/<name>, whose
    // "device" link points at parent relative to itself.
    void AddTty(const std::string& name, const std::string& parent) {
        const fs::path ttyDir = sys_ / "devices" / parent / "tty" / name;
        fs::create_directories(ttyDir);
        fs::create_directories(sys_ / "class" / "tty");
        fs::create_directory_symlink(fs::path("../../devices") / parent / "tty" / name,
                                     sys_ / "class" / "tty" / name);
        fs::create_directory_symlink("../..", ttyDir / "device");
    }
    // A class entry without any device behind it, like a virtual console.
    void AddVirtualTty(const std::string& name) {
        fs::create_directories(sys_ / "class" / "tty" / name);
    }
    // A device link that leads nowhere, as after a half-finished unplug.
    void AddDanglingTty(const std::string& name) {
        AddVirtualTty(name);
        fs::create_directory_symlink("../../../devices/usb3/gone",
                                     sys_ / "class" / "tty" / name / "device");
    }

    SysfsPortSource Source() { return SysfsPortSource(sys_.string(), dev_.string()); }

    test::TempDir root_;
    const fs::path sys_ = root_.Path() / "sys";
    const fs::path dev_ = root_.Path() / "dev";
};

TEST_F(SysfsPortSourceTest, ListsUsbSerialPortsInDeviceOrder) {
    const std::string hub = "pci0000:00/0000:00:14.0";
    AddTty("ttyUSB0", hub + "/usb1/1-2/1-2:1.0/ttyUSB0");
    AddTty("ttyUSB1", hub + "/usb1/1-1/1-1:1.0/ttyUSB1");
    AddTty("ttyACM0", hub + "/usb2/2-1/2-1:1.0");
    AddTty("ttyS0", "platform/serial8250");         // on-board UART
    AddTty("ttyUSB5", "platform/soc/uart-usbish");  // named like USB, but is not
    AddDanglingTty("ttyACM9");
    AddVirtualTty("ttyUSB7");
    AddVirtualTty("tty1");

    SysfsPortSource source = Source();
    EXPECT_EQ(source.Count(), std::nullopt);  // nothing before the list is opened
    ASSERT_TRUE(source.OpenList(0));
    ASSERT_EQ(source.Count(), 3u);
    EXPECT_EQ(source.Instance(0), "ttyUSB1");
    EXPECT_EQ(source.Instance(1), "ttyUSB0");
    EXPECT_EQ(source.Instance(2), "ttyACM0");
    EXPECT_EQ(source.Instance(3), std::nullopt);
    EXPECT_EQ(source.PortName("ttyUSB1"), (dev_ / "ttyUSB1").string());
    EXPECT_FALSE(source.OpenList(1));

    SysfsPortSource fresh = Source();
    EXPECT_EQ(FindUnitPort(fresh), (dev_ / "ttyUSB1").string());
}

TEST_F(SysfsPortSourceTest, MissingOrEmptyTtyClass) {
    SysfsPortSource source = Source();
    EXPECT_FALSE(source.OpenList(0));  // no class/tty at all: the list cannot be opened
    EXPECT_EQ(FindUnitPort(source), "");

    AddTty("ttyS0", "platform/serial8250");
    ASSERT_TRUE(source.OpenList(0));  // readable, but nothing in it
    EXPECT_EQ(source.Count(), 0u);
    const PortSearch<IdentifiedPort> search = OpenIdentifiedPort(source, 2);
    EXPECT_FALSE(search.found.has_value());
    EXPECT_TRUE(search.failures.empty());  // no candidate at all
    EXPECT_EQ(PortFailuresText(search.failures).rfind("no unit found", 0), 0u);
}

}  // namespace
}  // namespace z9
