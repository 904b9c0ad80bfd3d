#include "core/sim/pty_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <utility>

#include "core/files/byte_io.h"
#include "core/files/file_system.h"
#include "core/files/tagged_file.h"

namespace z9::sim {

namespace {

constexpr std::int64_t NsPerMs = 1'000'000;
constexpr std::int64_t NsPerSecond = 1'000'000'000;
// 8N2 plus the start bit.
constexpr std::int64_t BitsPerByte = 11;
// A pty master whose slave nobody holds open reports a hang-up on every poll, so while no client
// is there the loop sleeps this long between looks instead of polling the master.
constexpr int HangupRetryMs = 5;
// Closing the master throws away what the client has not read yet, so an unplug waits this long
// after the last answer byte has gone out.
constexpr std::int64_t UnplugGraceNs = 100 * NsPerMs;
// How often to look for a pty that a dead client left locked (see SlaveLockedOut).
constexpr std::int64_t LockoutCheckNs = 250 * NsPerMs;
// A sleeping thread wakes tens of microseconds late (more on a virtual machine), which on a
// paced line would make every answer's last byte, the one the client waits for, come late. So
// the loop sleeps until this long before that byte is due and then spins to hand it over on
// time. The bytes before it are written as they fall due: their lateness delays nothing.
constexpr std::int64_t LastByteSpinNs = 150'000;
// The client's next request usually follows the answer within a fraction of a millisecond; a
// wake-up from sleep would start its line time late by our own delay, not the line's. So for
// this long after an answer the loop keeps looking for the request without sleeping.
constexpr std::int64_t RequestWatchNs = 400'000;

std::int64_t NowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * NsPerSecond + ts.tv_nsec;
}

// Whole milliseconds until `target`, rounded up so that a wake-up is never early.
int MsUntil(std::int64_t targetNs, std::int64_t nowNs) {
    if (targetNs <= nowNs) {
        return 0;
    }
    const std::int64_t ms = (targetNs - nowNs + NsPerMs - 1) / NsPerMs;
    return static_cast<int>(std::min<std::int64_t>(ms, INT_MAX));
}

// The pseudo-terminal passes what the client writes on to us through a kernel worker: tens of
// microseconds that a serial line does not add, since there the request goes on the line as the
// client writes it. The least delay of a few probes, looked for without sleeping so that none of
// our own wake-up is in it, is taken off each request's arrival; whatever a hand-over takes
// beyond it still counts, so the unit never hears a request sooner than the line would bring it.
std::int64_t MeasureHandOverNs(int master, int slave) {
    constexpr int Probes = 16;
    constexpr std::int64_t GiveUpNs = 10 * NsPerMs;
    std::int64_t least = GiveUpNs;
    for (int i = 0; i < Probes; ++i) {
        const std::uint8_t probe = 0;
        const std::int64_t start = NowNs();
        if (::write(slave, &probe, 1) != 1) {
            return 0;
        }
        for (;;) {
            std::uint8_t got = 0;
            const ssize_t n = ::read(master, &got, 1);
            const std::int64_t now = NowNs();
            if (n == 1) {
                least = std::min(least, now - start);
                break;
            }
            if (now - start >= GiveUpNs) {
                least = 0;
                break;
            }
        }
        if (least == 0) {
            break;
        }
    }
    (void)::tcflush(master, TCIFLUSH);  // a late probe must not reach the unit
    return least;
}

std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

bool EndsWithBackupExtension(const std::string& path) {
    constexpr std::string_view extension = ".z9b";
    if (path.size() < extension.size()) {
        return false;
    }
    return std::equal(
        extension.begin(), extension.end(), path.end() - extension.size(),
        [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// Points `link` at `target` in one step (a temporary link renamed over it), so a client never
// sees the path missing or half made; anything there that is not a symbolic link is left alone.
bool PlaceLink(const std::string& target, const std::string& link, std::string* error) {
    struct stat info {};
    if (::lstat(link.c_str(), &info) == 0 && !S_ISLNK(info.st_mode)) {
        *error = link + ": exists and is not a symbolic link; not replacing it";
        return false;
    }
    const auto slash = link.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string temp = link.substr(0, nameStart) + "." + link.substr(nameStart) + ".new" +
                             std::to_string(::getpid());
    if (::lstat(temp.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        ::unlink(temp.c_str());  // left over by a killed run that had our process id
    }
    if (::symlink(target.c_str(), temp.c_str()) != 0) {
        *error = SystemError("cannot create link " + link);
        return false;
    }
    if (::rename(temp.c_str(), link.c_str()) != 0) {
        *error = SystemError("cannot create link " + link);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

// Only our own link: another simulator may have taken the path over meanwhile.
void RemoveLinkTo(const std::string& target, const std::string& link) {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
    if (n > 0 && std::string(buffer, static_cast<std::size_t>(n)) == target) {
        ::unlink(link.c_str());
    }
}

}  // namespace

// ---- DefaultLinkPlace

DefaultLinkPlace::DefaultLinkPlace(std::string* error) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime == '/' && IsPrivateFolder(runtime)) {
        path_ = std::string(runtime) + "/z9sim";
        return;
    }
    // A fixed name in the shared temp folder is one another user could take first.
    const char* temp = std::getenv("TMPDIR");
    std::string folder =
        std::string(temp != nullptr && *temp == '/' ? temp : "/tmp") + "/z9sim-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        if (error != nullptr) {
            *error = SystemError("cannot make a private folder for the link in " +
                                 folder.substr(0, folder.rfind('/')));
        }
        return;
    }
    madeFolder_ = folder;
    path_ = folder + "/z9sim";
}

DefaultLinkPlace::~DefaultLinkPlace() {
    if (!madeFolder_.empty()) {
        (void)::rmdir(madeFolder_.c_str());
    }
}

// ---- EepromFile

EepromFile::~EepromFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool EepromFile::Open(const std::string& path, const Eeprom& initial, std::string* error) {
    std::string ignored;
    if (error == nullptr) {
        error = &ignored;
    }
    path_ = path;
    // Non-blocking so that a FIFO named by mistake cannot hang us; it is refused below.
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT) {
        bool created = false;
        if (EndsWithBackupExtension(path)) {
            format_ = Format::Backup;
            created = WriteTaggedFile(path, initial.data(), initial.size(), BackupFileTag);
        } else {
            format_ = Format::Raw;
            const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            created = out >= 0 && WriteFully(out, initial.data(), initial.size());
            created = (out < 0 || ::close(out) == 0) && created;
            if (!created && out >= 0) {
                ::unlink(path.c_str());
            }
        }
        if (!created) {
            *error = SystemError("cannot create " + path);
            return false;
        }
        fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        image_ = initial;
    } else if (fd >= 0) {
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            *error = path + ": not a regular file";
            return false;
        }
        if (ReadTaggedFile(path, image_.data(), image_.size(), BackupFileTag)) {
            format_ = Format::Backup;
        } else if (info.st_size == static_cast<off_t>(image_.size()) &&
                   PreadFully(fd, image_.data(), image_.size(), 0)) {
            format_ = Format::Raw;
        } else {
            ::close(fd);
            *error = path + ": neither a valid backup file nor a raw 4096-byte EEPROM image";
            return false;
        }
    }
    if (fd < 0) {
        *error = SystemError("cannot open " + path);
        return false;
    }
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
    sum_ = TaggedSum(image_.data(), image_.size());
    return true;
}

bool EepromFile::Store(std::uint16_t address, std::uint8_t value) {
    if (fd_ < 0 || address >= image_.size()) {
        return false;
    }
    sum_ = sum_ - image_[address] + value;
    image_[address] = value;
    if (!WriteFully(fd_, &value, 1, address)) {
        return false;
    }
    if (format_ == Format::Backup) {
        std::uint8_t sum[4];
        PutLe32(sum, sum_);
        return WriteFully(fd_, sum, sizeof sum, static_cast<off_t>(image_.size() + 8));
    }
    return true;
}

// ---- PtyServer

PtyServer::PtyServer(SimUnit& unit, PtyOptions options)
    : unit_(unit), options_(std::move(options)) {
    byteNs_ = options_.baud == 0 ? 0 : BitsPerByte * NsPerSecond / options_.baud;
    epochNs_ = NowNs();
    if (::pipe2(stopPipe_, O_NONBLOCK | O_CLOEXEC) != 0) {
        Fail(SystemError("cannot create a pipe"));
    }
}

PtyServer::~PtyServer() {
    Close();
    for (const int fd : stopPipe_) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

bool PtyServer::Fail(std::string message) {
    error_ = std::move(message);
    failed_ = true;
    return false;
}

bool PtyServer::Start(std::string* error) {
    bool ok = !failed_;
    if (ok && options_.linkPath.empty()) {
        ok = Fail("no link path given");
    }
    ok = ok && OpenPty();
    if (!ok && error != nullptr) {
        *error = error_;
    }
    return ok;
}

bool PtyServer::OpenPty() {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (master < 0) {
        return Fail(SystemError("cannot create a pseudo-terminal"));
    }
    char name[128];
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
        ::ptsname_r(master, name, sizeof name) != 0) {
        const std::string message = SystemError("cannot set up the pseudo-terminal");
        ::close(master);
        return Fail(message);
    }
    // Raw at once: with the default line discipline the slave would echo our answers back to us
    // and translate line ends before a client has set it up. The setting outlives this open.
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios settings{};
    const bool raw = slave >= 0 && ::tcgetattr(slave, &settings) == 0 &&
                     (::cfmakeraw(&settings), ::tcsetattr(slave, TCSANOW, &settings) == 0);
    const std::string rawError = SystemError(std::string("cannot configure ") + name);
    handOverNs_ = raw && byteNs_ != 0 ? MeasureHandOverNs(master, slave) : 0;
    if (slave >= 0) {
        ::close(slave);
    }
    std::string linkError;
    if (!raw || !PlaceLink(name, options_.linkPath, &linkError)) {
        ::close(master);
        return Fail(raw ? linkError : rawError);
    }
    master_ = master;
    slavePath_ = name;
    ++generation_;
    clientPresent_ = false;
    output_.clear();
    writeBlocked_ = false;
    unit_.ResetLine();
    return true;
}

void PtyServer::ClosePty() {
    if (master_ < 0) {
        return;
    }
    RemoveLinkTo(slavePath_, options_.linkPath);
    ::close(master_);
    master_ = -1;
    slavePath_.clear();
    clientPresent_ = false;
    output_.clear();
    writeBlocked_ = false;
    unit_.ResetLine();
}

void PtyServer::Close() {
    ClosePty();
}

void PtyServer::Stop() {
    stopping_.store(true);
    const char wake = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(stopPipe_[1], &wake, 1);
}

bool PtyServer::Run() {
    // The default timer slack (50 us) would let each paced answer byte come late; a line
    // delivers it on time.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    while (Step(1000)) {
    }
    return !failed_;
}

void PtyServer::WaitForStop(int timeoutMs) {
    pollfd stop{stopPipe_[0], POLLIN, 0};
    ::poll(&stop, 1, std::max(timeoutMs, 0));
}

std::uint32_t PtyServer::UnitMs(std::int64_t ns) const {
    // Rounded up: the unit must not see a byte before it has fully arrived.
    return static_cast<std::uint32_t>((ns - epochNs_ + NsPerMs - 1) / NsPerMs);
}

bool PtyServer::Step(int maxWaitMs) {
    if (failed_ || stopping_.load()) {
        return false;
    }
    std::int64_t now = NowNs();
    if (master_ < 0) {
        if (generation_ == 0) {
            return Fail("not started");
        }
        if (now < replugAtNs_) {
            WaitForStop(std::min(maxWaitMs, MsUntil(replugAtNs_, now)));
            return !stopping_.load();
        }
        if (options_.replugSerial) {
            auto identity = unit_.Identity();
            identity.serial = *options_.replugSerial;
            unit_.SetIdentity(identity);
        }
        return OpenPty() && !stopping_.load();
    }

    if (unplugPending_ && output_.empty() && !unit_.HasOutput() && unplugAtNs_ == 0) {
        unplugAtNs_ = now + UnplugGraceNs;
    }
    if (unplugAtNs_ != 0 && now >= unplugAtNs_) {
        Unplug(now);
        return !stopping_.load();
    }

    if (!clientPresent_ && !ProbeClient()) {
        // Checked now and then, not only after a hang-up we saw: a client may open, lock and
        // die between two of our looks.
        if (now >= nextLockoutCheckNs_) {
            nextLockoutCheckNs_ = now + LockoutCheckNs;
            if (SlaveLockedOut()) {
                // Nobody can open the old pty any more: move the link to a fresh one.
                ClosePty();
                return OpenPty() && !stopping_.load();
            }
        }
        int timeout = std::min(maxWaitMs, HangupRetryMs);
        if (unplugAtNs_ != 0) {
            timeout = std::min(timeout, MsUntil(unplugAtNs_, now));
        }
        WaitForStop(timeout);
        return !failed_ && !stopping_.load();
    }

    // The probe may have read a request already: its answer decides how long to sleep.
    ScheduleOutput(now);
    // Nanosecond waits: at 115200 baud a byte takes 95 us, and millisecond rounding here would
    // add a millisecond to every exchange that the benchmarks would then blame on the tool.
    std::int64_t waitNs = static_cast<std::int64_t>(std::max(maxWaitMs, 0)) * NsPerMs;
    if (!output_.empty() && !writeBlocked_) {
        std::int64_t untilDue = output_.front().dueNs - now;
        if (byteNs_ != 0 && output_.size() == 1) {
            untilDue = untilDue > LastByteSpinNs ? untilDue - LastByteSpinNs : 0;
        }
        waitNs = std::min(waitNs, untilDue);
    }
    if (byteNs_ != 0 && output_.empty() && answeredNs_ != 0) {
        if (now - answeredNs_ < RequestWatchNs) {
            waitNs = 0;
        } else {
            answeredNs_ = 0;
        }
    }
    if (unplugAtNs_ != 0) {
        waitNs = std::min(waitNs, unplugAtNs_ - now);
    }
    waitNs = std::max<std::int64_t>(waitNs, 0);
    const timespec wait{static_cast<time_t>(waitNs / NsPerSecond),
                        static_cast<long>(waitNs % NsPerSecond)};
    const auto wanted = static_cast<short>(POLLIN | (writeBlocked_ ? POLLOUT : 0));
    pollfd fds[2] = {{stopPipe_[0], POLLIN, 0}, {master_, wanted, 0}};
    if (::ppoll(fds, 2, &wait, nullptr) < 0 && errno != EINTR) {
        return Fail(SystemError("poll"));
    }
    if (stopping_.load()) {
        return false;
    }
    now = NowNs();
    const short events = fds[1].revents;
    bool hungUp = (events & (POLLHUP | POLLERR)) != 0;
    if ((events & POLLIN) != 0) {
        hungUp = !ReadInput(now) || hungUp;
    }
    if (!hungUp) {
        if ((events & POLLOUT) != 0) {
            writeBlocked_ = false;
        }
        ScheduleOutput(now);
        hungUp = !WriteDue(now);
    }
    if (hungUp) {
        HangUp();
    }
    return !failed_ && !stopping_.load();
}

bool PtyServer::ProbeClient() {
    pollfd master{master_, POLLIN, 0};
    ::poll(&master, 1, 0);
    const std::int64_t now = NowNs();
    if ((master.revents & POLLIN) != 0) {
        // Also when hung up: a client that wrote and closed at once still reached the unit; only
        // the answer goes nowhere.
        ReadInput(now);
    }
    if ((master.revents & (POLLHUP | POLLERR)) != 0) {
        unit_.ResetLine();
        return false;
    }
    clientPresent_ = true;
    inputLineFreeNs_ = 0;
    outputLineFreeNs_ = 0;
    return true;
}

void PtyServer::HangUp() {
    clientPresent_ = false;
    output_.clear();
    writeBlocked_ = false;
    unit_.ResetLine();
    nextLockoutCheckNs_ = 0;  // look at once whether the client left the port locked
}

// A client that dies while holding the port exclusively (TIOCEXCL) leaves the flag set on the
// slave, which outlives every close while the master stays open: all later opens fail with EBUSY
// (except for root). Busy while nobody has it open means exactly that.
bool PtyServer::SlaveLockedOut() {
    const int fd = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    if (errno != EBUSY) {
        return false;
    }
    pollfd master{master_, 0, 0};
    ::poll(&master, 1, 0);
    return (master.revents & POLLHUP) != 0;
}

bool PtyServer::ReadInput(std::int64_t nowNs) {
    std::uint8_t buffer[512];
    for (;;) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return !(n < 0 && errno == EIO);  // EIO: the slave was closed
        }
        for (ssize_t i = 0; i < n && !unplugPending_; ++i) {
            // Each byte takes its line time; the unit sees it only once it has fully arrived.
            const std::int64_t arrival = std::max(nowNs - handOverNs_, inputLineFreeNs_) + byteNs_;
            inputLineFreeNs_ = arrival;
            unit_.Receive(&buffer[i], 1, UnitMs(arrival));
            if (options_.unplugAfter != 0 && !unplugged_ &&
                unit_.CommandCount() >= options_.unplugAfter) {
                unplugPending_ = true;  // answer this one, then the cable comes out
            }
        }
    }
}

void PtyServer::ScheduleOutput(std::int64_t nowNs) {
    for (auto& transmission : unit_.TakeOutput()) {
        // The unit thinks in whole milliseconds; place its answer relative to the exact arrival
        // of the last request byte so that no rounding delays it.
        const auto afterArrivalMs =
            static_cast<std::int32_t>(transmission.dueMs - UnitMs(inputLineFreeNs_));
        const std::int64_t due =
            std::max(inputLineFreeNs_ + std::int64_t{afterArrivalMs} * NsPerMs, nowNs);
        std::int64_t at = std::max(due, outputLineFreeNs_);
        for (const auto byte : transmission.bytes) {
            at += byteNs_;
            output_.push_back(TimedByte{at, byte});
        }
        outputLineFreeNs_ = at;
    }
}

bool PtyServer::WriteDue(std::int64_t nowNs) {
    while (!writeBlocked_ && !output_.empty() && output_.front().dueNs <= nowNs) {
        std::uint8_t buffer[512];
        std::size_t n = 0;
        while (n < sizeof buffer && n < output_.size() && output_[n].dueNs <= nowNs) {
            buffer[n] = output_[n].value;
            ++n;
        }
        const ssize_t written = ::write(master_, buffer, n);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                return false;  // the slave was closed
            }
            writeBlocked_ = true;  // the client is not reading; wait for room
            return true;
        }
        output_.erase(output_.begin(), output_.begin() + written);
        if (output_.empty()) {
            answeredNs_ = nowNs;
        }
        if (static_cast<std::size_t>(written) < n) {
            writeBlocked_ = true;
        }
    }
    return true;
}

void PtyServer::Unplug(std::int64_t nowNs) {
    ClosePty();  // the link goes, and the client's reads fail from now on
    unplugPending_ = false;
    unplugged_ = true;
    unplugAtNs_ = 0;
    replugAtNs_ = nowNs + static_cast<std::int64_t>(options_.replugMs) * NsPerMs;
}

ServerThread::ServerThread(SimUnit& unit, PtyOptions options, std::function<void()> beforeRun)
    : server_(unit, std::move(options)) {
    started_ = server_.Start(&startError_);
    if (started_) {
        thread_ = std::thread([this, beforeRun = std::move(beforeRun)] {
            if (beforeRun) {
                beforeRun();
            }
            server_.Run();
        });
    }
}

ServerThread::~ServerThread() {
    server_.Stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

}  // namespace z9::sim
