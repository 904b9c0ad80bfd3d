/*
 * Tests how a serial port is chosen and opened, from reading a port name up to opening a
 * pseudo-terminal. FindUnitPort is driven through the source interface: open a list, read its
 * count, then an instance and its port name, until a name gives a usable path. FakeSource supplies
 * fixed lists and logs the calls, while SysfsPortSource runs on a small directory tree built for
 * each test. The OpenUnitPort tests then check the error reported beside the port, and the
 * environment tests restore the one process-wide variable they change.
 */
#include "link/discovery.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include "support/temp_dir.h"

namespace z9 {
namespace {

namespace fs = std::filesystem;

// --- Port names -------------------------------------------------------------------------------

TEST(PortNumberTest, ReadsTheLeadingDigitsAfterThreeCharacters) {
    struct Case {
        const char* name;
        int expected;
    };
    // Zero doubles as "no usable number", so COM0 and malformed names give the same result. The
    // digits must start right at the fourth character: a blank or a sign there gives 0, although
    // atoi would accept both.
    static constexpr Case cases[] = {
        {"COM7", 7},
        {"COM12", 12},
        {"COM007", 7},
        {"COM7x", 7},  // digits up to the first non-digit
        {"XYZ3", 3},   // the first three characters are not looked at
        {"COM2147483647", INT_MAX},
        {"COM2147483648", 0},  // does not fit an int
        {"COM99999999999999999999", 0},
        {"COM0", 0},
        {"COM", 0},
        {"CO", 0},
        {"", 0},
        {"COMx", 0},
        {"COM 7", 0},
        {"COM+7", 0},
        {"COM-7", 0},
        {"ttyUSB0", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PortNumber(c.name), c.expected) << '"' << c.name << '"';
    }
}

// A numbered name maps to the ttyS device one lower, so COM1 gives ttyS0 and COM12 gives ttyS11.
// Number 0 has no device and yields an empty path, which callers read as "not usable".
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

// --- Selection rules --------------------------------------------------------------------------

struct FakeList {
    bool opens = true;
    // An empty optional stands for a count that cannot be read, which is a different case from a
    // readable count of 0.
    std::optional<std::uint32_t> count;
    std::map<std::uint32_t, std::string> instances;  // a missing index cannot be read
    std::map<std::string, std::string> portNames;    // a missing instance has no port name
};

// Serves fixed lists and records every call, so a case can state what must not be read.
class FakeSource final : public EnumerationSource {
public:
    explicit FakeSource(std::vector<FakeList> lists) : lists_(std::move(lists)) {}

    int ListCount() const override { return static_cast<int>(lists_.size()); }
    // The call is logged before the outcome is known, so failed opens show up in the expected
    // calls too. A failed open also clears open_, so an earlier list cannot be read by mistake. An
    // index outside the lists throws from at().
    bool OpenList(int index) override {
        calls.push_back("open " + std::to_string(index));
        FakeList& list = lists_.at(static_cast<std::size_t>(index));
        open_ = list.opens ? &list : nullptr;
        return open_ != nullptr;
    }
    std::optional<std::uint32_t> Count() override {
        calls.push_back("count");
        return open_ != nullptr ? open_->count : std::nullopt;
    }
    // Needs a successful OpenList first, since open_ is dereferenced here and in PortName; Count
    // is the one that tolerates a closed source.
    std::optional<std::string> Instance(std::uint32_t index) override {
        calls.push_back("instance " + std::to_string(index));
        const auto found = open_->instances.find(index);
        if (found == open_->instances.end()) {
            return std::nullopt;
        }
        return found->second;
    }
    std::string PortName(const std::string& instance) override {
        calls.push_back("port " + instance);
        const auto found = open_->portNames.find(instance);
        return found == open_->portNames.end() ? std::string() : found->second;
    }

    std::vector<std::string> calls;

private:
    std::vector<FakeList> lists_;
    // Points into lists_, which no method changes after construction, so the pointer stays valid
    // for the life of the object.
    FakeList* open_ = nullptr;
};

struct SelectionCase {
    const char* name;
    std::vector<FakeList> lists;
    std::string expectedPath;
    std::vector<std::string> expectedCalls;
};

// Has to stay above SelectionCases, which copies it during static initialization; within one file,
// such objects are initialized in the order they are defined.
const FakeList Absent{false, std::nullopt, {}, {}};

FakeList Opens(std::optional<std::uint32_t> count,
               std::map<std::uint32_t, std::string> instances = {},
               std::map<std::string, std::string> portNames = {}) {
    return FakeList{true, count, std::move(instances), std::move(portNames)};
}

// Each case pins both the chosen path and the exact reads leading to it. With the names COM, COM0,
// /dev/ttyUSB1 and COM2, the first two give empty paths, the third is taken as it stands, and
// instance 3 must never be asked for.
const std::vector<SelectionCase> SelectionCases = {
    {"both lists present: only the first is read",
     {Opens(1, {{0, "USB\\A"}}, {{"USB\\A", "COM3"}}),
      Opens(1, {{0, "USB\\B"}}, {{"USB\\B", "COM9"}})},
     "/dev/ttyS2",
     {"open 0", "count", "instance 0", "port USB\\A"}},
    {"first list opens without a port: the second is not consulted",
     {Opens(1, {{0, "USB\\A"}}), Opens(1, {{0, "USB\\B"}}, {{"USB\\B", "COM9"}})},
     "",
     {"open 0", "count", "instance 0", "port USB\\A"}},
    {"first absent; second has an instance without port name, then COM5",
     {Absent, Opens(2, {{0, "USB\\A"}, {1, "USB\\B"}}, {{"USB\\B", "COM5"}})},
     "/dev/ttyS4",
     {"open 0", "open 1", "count", "instance 0", "port USB\\A", "instance 1", "port USB\\B"}},
    {"no list opens", {Absent, Absent}, "", {"open 0", "open 1"}},
    {"count 0 reads no instance",
     {Opens(0, {{0, "USB\\A"}}, {{"USB\\A", "COM3"}})},
     "",
     {"open 0", "count"}},
    {"unreadable count", {Opens(std::nullopt)}, "", {"open 0", "count"}},
    {"unreadable instance is skipped",
     {Opens(2, {{1, "USB\\B"}}, {{"USB\\B", "COM1"}})},
     "/dev/ttyS0",
     {"open 0", "count", "instance 0", "instance 1", "port USB\\B"}},
    {"first usable name wins; unusable names are passed over",
     {Opens(4, {{0, "A"}, {1, "B"}, {2, "C"}, {3, "D"}},
            {{"A", "COM"}, {"B", "COM0"}, {"C", "/dev/ttyUSB1"}, {"D", "COM2"}})},
     "/dev/ttyUSB1",
     {"open 0", "count", "instance 0", "port A", "instance 1", "port B", "instance 2", "port C"}},
    {"no usable name at all",
     {Opens(2, {{0, "A"}, {1, "B"}}, {{"A", "COMx"}})},
     "",
     {"open 0", "count", "instance 0", "port A", "instance 1", "port B"}},
};

TEST(DiscoveryTest, FindUnitPortFollowsTheSelectionRules) {
    for (const SelectionCase& c : SelectionCases) {
        SCOPED_TRACE(c.name);
        // A new source for each case starts with an empty call log and no open list.
        FakeSource source(c.lists);
        EXPECT_EQ(FindUnitPort(source), c.expectedPath);
        EXPECT_EQ(source.calls, c.expectedCalls);
    }
}

TEST(DiscoveryTest, ExplicitPortIsTheOnlyCandidate) {
    ExplicitPortSource source("/dev/ttyUSB3");
    // The candidate can be read without opening a list first.
    EXPECT_EQ(source.Instance(0), "/dev/ttyUSB3");
    EXPECT_EQ(source.Instance(1), std::nullopt);
    EXPECT_FALSE(source.OpenList(1));
    EXPECT_EQ(FindUnitPort(source), "/dev/ttyUSB3");

    // What the user typed is a path: relative ones are taken from the working folder, and a
    // bare device name that is no file here names the device in /dev.
    const std::string here = std::filesystem::current_path().string();
    // COM2 is not translated to /dev/ttyS1 here, unlike a name found by discovery.
    ExplicitPortSource relative("COM2");
    EXPECT_EQ(FindUnitPort(relative), here + "/COM2");
    // The folder is put in front as plain text without normalizing, so the "./" survives in the
    // expected path.
    ExplicitPortSource dotted("./sim/tty");
    EXPECT_EQ(FindUnitPort(dotted), here + "/./sim/tty");
    ExplicitPortSource bare("null");
    EXPECT_EQ(FindUnitPort(bare), "/dev/null");
}

TEST(DiscoveryTest, OpenUnitPortReportsWhyNothingOpened) {
    struct Case {
        const char* explicitPort;
        OpenError expected;
    };
    static constexpr Case cases[] = {
        {"/nonexistent/z9/ttyUSB0", OpenError::NotFound},
        {"COM0", OpenError::NotFound},        // a name the user gives is taken as a path
        {"ttyZ9none0", OpenError::NotFound},  // neither here nor in /dev
        {"/dev/null", OpenError::NotSerial},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.explicitPort);
        // Starts as None, which no case expects, so a call that leaves the reason unwritten fails
        // the check.
        OpenError why = OpenError::None;
        EXPECT_FALSE(OpenUnitPort(std::string(c.explicitPort), &why).IsOpen());
        EXPECT_EQ(why, c.expected);
    }

    // A list that opens with count 0 offers no candidate at all, so the reason is NoUnit and not
    // NotFound.
    FakeSource empty({Opens(0)});
    OpenError why = OpenError::None;
    EXPECT_FALSE(OpenUnitPort(empty, &why).IsOpen());
    EXPECT_EQ(why, OpenError::NoUnit);
}

TEST(DiscoveryTest, OpenUnitPortOpensTheFoundPort) {
    // A pseudo-terminal stands in for the hardware: its slave side is a real terminal device,
    // unlike /dev/null above. O_NOCTTY keeps it from becoming the test process's controlling
    // terminal.
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    // The slave cannot be opened until it is unlocked, so this must come before OpenUnitPort.
    ASSERT_EQ(unlockpt(master), 0);
    // Copied at once, because ptsname returns a static buffer that a later call may overwrite.
    const std::string slave = ptsname(master);

    FakeSource source({Absent, Opens(1, {{0, "pty"}}, {{"pty", slave}})});
    // Starts as a failure so that success has to write None explicitly.
    OpenError why = OpenError::Failed;
    SerialPort port = OpenUnitPort(source, &why);
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(why, OpenError::None);
    EXPECT_EQ(port.Path(), slave);
    port.Close();

    port = OpenUnitPort(slave, &why);
    EXPECT_TRUE(port.IsOpen());
    port.Close();
    // The master stays open until both opens are done, since closing it hangs up the slave.
    close(master);
}

// --- Environment ------------------------------------------------------------------------------

class DiscoveryEnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* value = getenv("Z9_PORT")) {
            // Copies the text, because the pointer from getenv may become invalid once the test
            // calls setenv or unsetenv.
            saved_ = value;
        }
    }
    void TearDown() override {
        // An empty optional means the variable was not set at all; one that was set to an empty
        // string is restored as such.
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

    // A variable set to an empty string counts the same as one that is not set.
    setenv("Z9_PORT", "", 1);
    EXPECT_EQ(ExplicitPort(""), "");

    unsetenv("Z9_PORT");
    EXPECT_EQ(ExplicitPort(""), "");
    // The option comes back unchanged, with no translation into a device path at this stage.
    EXPECT_EQ(ExplicitPort("COM3"), "COM3");
}

// --- sysfs ------------------------------------------------------------------------------------

// A small /sys and /dev: class/tty entries whose "device" links lead into a devices tree, like
// the kernel's own relative links.
class SysfsPortSourceTest : public ::testing::Test {
protected:
    // Creates dev_ but leaves sys_ out, which lets a test start with no class/tty directory.
    void SetUp() override { fs::create_directories(dev_); }

    // The layout the kernel uses: class/tty/<name> -> ../../devices/<parent>/<name>, whose
    // "device" link points at parent relative to itself.
    void AddTty(const std::string& name, const std::string& parent) {
        const fs::path ttyDir = sys_ / "devices" / parent / "tty" / name;
        fs::create_directories(ttyDir);
        fs::create_directories(sys_ / "class" / "tty");
        fs::create_directory_symlink(fs::path("../../devices") / parent / "tty" / name,
                                     sys_ / "class" / "tty" / name);
        // Resolved from the directory holding the link: devices/platform/serial8250/tty/ttyS0 goes
        // up two levels to devices/platform/serial8250.
        fs::create_directory_symlink("../..", ttyDir / "device");
    }
    // A class entry without any device behind it, like a virtual console.
    void AddVirtualTty(const std::string& name) {
        fs::create_directories(sys_ / "class" / "tty" / name);
    }
    // A device link that leads nowhere, as after a half-finished unplug.
    void AddDanglingTty(const std::string& name) {
        // The directory must exist before a link can be placed in it; the link's target need not
        // exist.
        AddVirtualTty(name);
        fs::create_directory_symlink("../../../devices/usb3/gone",
                                     sys_ / "class" / "tty" / name / "device");
    }

    SysfsPortSource Source() { return SysfsPortSource(sys_.string(), dev_.string()); }

    // Declared before sys_ and dev_ because members are initialized in declaration order and both
    // paths are built from it.
    test::TempDir root_;
    const fs::path sys_ = root_.Path() / "sys";
    const fs::path dev_ = root_.Path() / "dev";
};

TEST_F(SysfsPortSourceTest, ListsUsbSerialPortsInDeviceOrder) {
    // The expected order follows the device paths, not the names or the order of creation:
    // usb1/1-1 (ttyUSB1), usb1/1-2 (ttyUSB0), then usb2/2-1 (ttyACM0). The other five entries must
    // be dropped; uart-usbish would slip past a plain search for "usb" in the path.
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
    // The path is built from the name alone; nothing was created in dev_ for it.
    EXPECT_EQ(source.PortName("ttyUSB1"), (dev_ / "ttyUSB1").string());
    EXPECT_FALSE(source.OpenList(1));

    SysfsPortSource fresh = Source();
    EXPECT_EQ(FindUnitPort(fresh), (dev_ / "ttyUSB1").string());
}

TEST_F(SysfsPortSourceTest, MissingOrEmptyTtyClass) {
    SysfsPortSource source = Source();
    EXPECT_FALSE(source.OpenList(0));  // no class/tty at all: the list cannot be opened
    EXPECT_EQ(FindUnitPort(source), "");

    // The same source is opened again after the tree has changed, so OpenList has to read the
    // directory anew. ttyS0 has no USB parent and is filtered out, giving a count of 0 instead of
    // the empty optional of an unopened list.
    AddTty("ttyS0", "platform/serial8250");
    ASSERT_TRUE(source.OpenList(0));  // readable, but nothing in it
    EXPECT_EQ(source.Count(), 0u);
    OpenError why = OpenError::None;
    EXPECT_FALSE(OpenUnitPort(source, &why).IsOpen());
    EXPECT_EQ(why, OpenError::NoUnit);
}

}  // namespace
}  // namespace z9
