// SerialPort against a pseudo-terminal: the test drives the master side, the port opens the
// slave path like a real USB serial device.

#include "core/link/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace z9 {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Generous upper bound for "the call came back": only catches a read or write that hangs.
constexpr auto Returned = 2s;

std::size_t OpenFdCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        slavePath_ = ptsname(master_);
        // A second handle on the slave, taken before the port claims it exclusively, to look at
        // the line settings and flow state from outside.
        observer_ = open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(observer_, 0);
    }

    void TearDown() override {
        if (observer_ >= 0) {
            close(observer_);
        }
        CloseMaster();
    }

    void CloseMaster() {
        if (master_ >= 0) {
            close(master_);
            master_ = -1;
        }
    }

    void MasterWrite(const std::vector<std::uint8_t>& bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Everything the port sent, until count bytes are there or nothing more comes.
    std::vector<std::uint8_t> MasterRead(std::size_t count) {
        std::vector<std::uint8_t> bytes;
        const auto giveUp = Clock::now() + Returned;
        while (bytes.size() < count && Clock::now() < giveUp) {
            pollfd pfd{master_, POLLIN, 0};
            if (poll(&pfd, 1, 100) <= 0) {
                continue;
            }
            std::array<std::uint8_t, 512> chunk{};
            const ssize_t n = read(master_, chunk.data(), chunk.size());
            if (n <= 0) {
                break;
            }
            bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
        }
        return bytes;
    }

    // Collects count bytes with repeated reads, as the protocol layer does.
    std::vector<std::uint8_t> PortReadAll(SerialPort& port, std::size_t count) {
        std::vector<std::uint8_t> bytes(count);
        std::size_t received = 0;
        const auto giveUp = Clock::now() + Returned;
        while (received < count && Clock::now() < giveUp) {
            const long n = port.Read(bytes.data() + received, count - received);
            if (n < 0) {
                break;
            }
            received += static_cast<std::size_t>(n);
        }
        bytes.resize(received);
        return bytes;
    }

    int ExclusiveFlag() {
        int exclusive = -1;
        EXPECT_EQ(ioctl(observer_, TIOCGEXCL, &exclusive), 0);
        return exclusive;
    }

    int master_ = -1;
    int observer_ = -1;
    std::string slavePath_;
};

TEST_F(SerialPortTest, OpenFailuresAreClassifiedAndLeakNothing) {
    char dirTemplate[] = "/tmp/z9serialXXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::string dir = dirTemplate;
    const std::string regularFile = dir + "/not-a-tty";
    close(open(regularFile.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));

    // The system's own cause comes along for its text.
    struct Case {
        std::string path;
        OpenError expected;
        int systemError;
    };
    const Case cases[] = {
        {dir + "/missing", OpenError::NotFound, ENOENT},
        {"", OpenError::NotFound, ENOENT},
        {regularFile, OpenError::NotSerial, ENOTTY},
        {"/dev/null", OpenError::NotSerial, ENOTTY},  // a character device, but not a terminal
        {dir, OpenError::Failed, EISDIR},             // a directory cannot be opened for writing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::size_t fdsBefore = OpenFdCount();
        const SerialPort::Opened opened = SerialPort::Open(c.path);
        EXPECT_FALSE(opened.Ok());
        EXPECT_FALSE(opened.port.IsOpen());
        EXPECT_EQ(opened.error, c.expected);
        EXPECT_EQ(opened.systemError, c.systemError) << opened.SystemText();
        EXPECT_EQ(OpenFdCount(), fdsBefore);
    }
    std::filesystem::remove_all(dir);
}

TEST(SerialPortErrors, SystemTextIsTheSystemsOwnWording) {
    const std::pair<int, const char*> cases[] = {
        {0, ""},
        {EACCES, "Permission denied"},
        {ENOENT, "No such file or directory"},
        {EBUSY, "Device or resource busy"},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(SystemErrorText(error), text);
    }
}

TEST_F(SerialPortTest, OpenAppliesTheLineSettings) {
    SerialPort::Opened opened = SerialPort::Open(slavePath_);
    ASSERT_TRUE(opened.port.IsOpen());
    EXPECT_EQ(opened.error, OpenError::None);
    EXPECT_EQ(opened.systemError, 0);
    EXPECT_EQ(opened.port.Path(), slavePath_);

    termios tio{};
    ASSERT_EQ(tcgetattr(observer_, &tio), 0);
    EXPECT_EQ(cfgetispeed(&tio), static_cast<speed_t>(B115200));
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B115200));
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_NE(tio.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(tio.c_cflag & PARENB, 0u);
    EXPECT_NE(tio.c_cflag & CRTSCTS, 0u);
    EXPECT_NE(tio.c_cflag & CLOCAL, 0u);
    EXPECT_NE(tio.c_cflag & CREAD, 0u);
    EXPECT_EQ(tio.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | PARMRK), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_cc[VMIN], 0);
    EXPECT_EQ(tio.c_cc[VTIME], 0);
}

TEST_F(SerialPortTest, SecondOpenIsBusyUntilTheHolderCloses) {
    SerialPort holder = SerialPort::Open(slavePath_).port;
    ASSERT_TRUE(holder.IsOpen());
    EXPECT_EQ(ExclusiveFlag(), 1);

    const std::size_t fdsBefore = OpenFdCount();
    const SerialPort::Opened second = SerialPort::Open(slavePath_);
    EXPECT_FALSE(second.port.IsOpen());
    EXPECT_EQ(second.error, OpenError::Busy);
    EXPECT_EQ(second.systemError, EWOULDBLOCK);
    EXPECT_EQ(OpenFdCount(), fdsBefore);
    // The refused opener must not have dropped the holder's claim.
    EXPECT_EQ(ExclusiveFlag(), 1);
    const auto ping = Bytes("ping");
    EXPECT_EQ(holder.Write(ping.data(), ping.size()), 4);
    EXPECT_EQ(MasterRead(4), ping);

    holder.Close();
    EXPECT_FALSE(holder.IsOpen());
    // On a pty the flag outlives the close unless it is cleared; it would lock out non-root users.
    EXPECT_EQ(ExclusiveFlag(), 0);
    const SerialPort::Opened reopened = SerialPort::Open(slavePath_);
    EXPECT_TRUE(reopened.port.IsOpen());
    EXPECT_EQ(reopened.error, OpenError::None);
}

TEST_F(SerialPortTest, MovedPortKeepsTheClaimAndReleasesItOnce) {
    {
        SerialPort first = SerialPort::Open(slavePath_).port;
        ASSERT_TRUE(first.IsOpen());
        SerialPort moved(std::move(first));
        EXPECT_FALSE(first.IsOpen());  // NOLINT(bugprone-use-after-move): the moved-from state
        EXPECT_EQ(first.Read(nullptr, 1), -1);
        ASSERT_TRUE(moved.IsOpen());
        EXPECT_EQ(moved.Path(), slavePath_);

        SerialPort assigned;
        assigned = std::move(moved);
        ASSERT_TRUE(assigned.IsOpen());
        EXPECT_FALSE(SerialPort::Open(slavePath_).Ok());

        const auto bytes = Bytes("abc");
        EXPECT_EQ(assigned.Write(bytes.data(), bytes.size()), 3);
        EXPECT_EQ(MasterRead(3), bytes);
    }
    EXPECT_TRUE(SerialPort::Open(slavePath_).Ok());
}

TEST_F(SerialPortTest, OpenDiscardsInputQueuedBeforehand) {
    MasterWrite(Bytes("stale"));
    SerialPort port = SerialPort::Open(slavePath_).port;
    ASSERT_TRUE(port.IsOpen());
    std::array<std::uint8_t, 8> buffer{};
    EXPECT_EQ(port.Read(buffer.data(), buffer.size()), 0);
}

TEST_F(SerialPortTest, EveryByteValuePassesUnchangedBothWays) {
    SerialPort port = SerialPort::Open(slavePath_).port;
    ASSERT_TRUE(port.IsOpen());
    std::vector<std::uint8_t> all(256);
    std::iota(all.begin(), all.end(), std::uint8_t{0});

    MasterWrite(all);
    EXPECT_EQ(PortReadAll(port, all.size()), all);

    EXPECT_EQ(port.Write(all.data(), all.size()), 256);
    EXPECT_EQ(MasterRead(all.size()), all);
}

TEST_F(SerialPortTest, ReadReturnsWhatArrivedAfterTheTimeOut) {
    SerialPort port = SerialPort::Open(slavePath_).port;
    ASSERT_TRUE(port.IsOpen());
    std::array<std::uint8_t, 16> buffer{};

    auto start = Clock::now();
    EXPECT_EQ(port.Read(buffer.data(), buffer.size()), 0);
    auto elapsed = Clock::now() - start;
    // It waits for the unit rather than giving up at once, and it does come back.
    EXPECT_GE(elapsed, std::chrono::milliseconds(ReadTotalTimeoutConstantMs));
    EXPECT_LT(elapsed, Returned);

    MasterWrite(Bytes("Z9_"));
    start = Clock::now();
    EXPECT_EQ(port.Read(buffer.data(), buffer.size()), 3);
    EXPECT_LT(Clock::now() - start, Returned);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 3), Bytes("Z9_"));

    EXPECT_EQ(port.Read(buffer.data(), 0), 0);
}

TEST_F(SerialPortTest, AnswerArrivingInPiecesIsAssembledInOrder) {
    SerialPort port = SerialPort::Open(slavePath_).port;
    ASSERT_TRUE(port.IsOpen());
    const std::vector<std::string> pieces = {"Z9_RD", "EP", "0123456789", "x"};
    std::string whole;
    for (const auto& piece : pieces) {
        whole += piece;
    }

    std::thread unit([&] {
        for (const auto& piece : pieces) {
            std::this_thread::sleep_for(5ms);
            (void)write(master_, piece.data(), piece.size());
        }
    });
    // Gaps shorter than the interval time-out usually land in one call; either way every byte
    // must end up at its place.
    const auto received = PortReadAll(port, whole.size());
    unit.join();
    EXPECT_EQ(received, Bytes(whole));
}

TEST_F(SerialPortTest, ClosedMasterFailsReadsAndWrites) {
    SerialPort port = SerialPort::Open(slavePath_).port;
    ASSERT_TRUE(port.IsOpen());
    CloseMaster();

    std::array<std::uint8_t, 4> buffer{};
    const auto start = Clock::now();
    EXPECT_EQ(port.Read(buffer.data(), buffer.size()), -1);
    EXPECT_EQ(port.Read(buffer.data(), buffer.size()), -1);
    EXPECT_LT(Clock::now() - start, Returned);
    EXPECT_EQ(port.Write(buffer.data(), buffer.size()), -1);
    port.Close();  // must not trip over the hung-up line
    EXPECT_FALSE(port.IsOpen());
}

TEST_F(SerialPortTest, WriteGivesUpWhileTheLineIsStopped) {
    SerialPort port = SerialPort::Open(slavePath_).port;
    ASSERT_TRUE(port.IsOpen());
    // Suspended output stands in for a unit that holds CTS off.
    ASSERT_EQ(tcflow(observer_, TCOOFF), 0);
    const auto request = Bytes("Z9_INFO");
    const auto start = Clock::now();
    EXPECT_EQ(port.Write(request.data(), request.size()), 0);
    EXPECT_LT(Clock::now() - start, Returned);

    ASSERT_EQ(tcflow(observer_, TCOON), 0);
    EXPECT_EQ(port.Write(request.data(), request.size()), 7);
    EXPECT_EQ(MasterRead(7), request);
}

// However the port ends, the line is left with the settings it had before Open.
TEST_F(SerialPortTest, EndingThePortPutsBackThePreviousSettings) {
    termios before{};
    ASSERT_EQ(tcgetattr(observer_, &before), 0);
    // Settings no part of Open would choose, so that leaving them in place shows.
    cfsetispeed(&before, B9600);
    cfsetospeed(&before, B9600);
    before.c_lflag |= ECHO | ICANON;
    before.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | CSTOPB);
    before.c_cc[VMIN] = 3;
    ASSERT_EQ(tcsetattr(observer_, TCSANOW, &before), 0);
    ASSERT_EQ(tcgetattr(observer_, &before), 0);

    const std::vector<std::pair<const char*, void (*)(SerialPort&)>> endings = {
        {"Close", [](SerialPort& port) { port.Close(); }},
        {"destructor after a move", [](SerialPort& port) { SerialPort moved(std::move(port)); }},
        {"assigned over", [](SerialPort& port) { port = SerialPort(); }},
    };
    for (const auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        SerialPort port = SerialPort::Open(slavePath_).port;
        ASSERT_TRUE(port.IsOpen());
        termios during{};
        ASSERT_EQ(tcgetattr(observer_, &during), 0);
        ASSERT_EQ(cfgetospeed(&during), static_cast<speed_t>(B115200));

        end(port);
        termios after{};
        ASSERT_EQ(tcgetattr(observer_, &after), 0);
        EXPECT_EQ(cfgetispeed(&after), cfgetispeed(&before));
        EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_oflag, before.c_oflag);
        EXPECT_EQ(after.c_cflag, before.c_cflag);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
        EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
    }
}

// A unit that takes nothing more (here: a master side that reads nothing) must not hold up
// Close: what the line did not take by then is dropped, not left for the driver to wait on.
TEST_F(SerialPortTest, CloseDropsOutputTheLineDidNotTake) {
    SerialPort port = SerialPort::Open(slavePath_).port;
    ASSERT_TRUE(port.IsOpen());
    const std::vector<std::uint8_t> chunk(256, 0x5A);
    std::size_t written = 0;
    for (;;) {
        const long n = port.Write(chunk.data(), chunk.size());
        ASSERT_GE(n, 0);
        written += static_cast<std::size_t>(n);
        if (n < static_cast<long>(chunk.size())) {
            break;  // the line is backed up
        }
    }

    const auto start = Clock::now();
    port.Close();
    EXPECT_LT(Clock::now() - start, Returned);
    EXPECT_FALSE(port.IsOpen());
    close(observer_);  // the line hangs up, so the master reads what is left and then stops
    observer_ = -1;
    EXPECT_LT(MasterRead(written).size(), written);
}

}  // namespace
}  // namespace z9
