#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>

#include "core/files/byte_io.h"
#include "core/files/file_system.h"

namespace z9 {

namespace {

// Reads up to n bytes; fewer only at the end of the file.
std::size_t ReadFully(int fd, std::uint8_t* data, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        const ssize_t done = ::read(fd, data + got, n - got);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            break;
        }
        got += static_cast<std::size_t>(done);
    }
    return got;
}

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string ErrorText(int error) {
    return std::generic_category().message(error);
}

// What a save replaces: the file a path names once its symlinks are followed.
struct SaveTarget {
    std::string path;
    bool exists = false;
    struct stat info {};
};

// Follows symlinks by hand rather than letting rename() replace the link itself, so that the
// link stays and the file it names gets the data. A path to nothing (or a dangling link) names
// a new file. Anything but a regular file is refused: a save must not swap a device or FIFO
// for a file.
bool ResolveTarget(const std::string& path, SaveTarget& target, std::string& why) {
    constexpr int MaxLinks = 40;  // the kernel's own limit
    std::string at = path;
    for (int links = 0;; ++links) {
        struct stat info {};
        if (::lstat(at.c_str(), &info) != 0) {
            if (errno != ENOENT) {
                why = ErrorText(errno);
                return false;
            }
            target.path = at;
            return true;
        }
        if (!S_ISLNK(info.st_mode)) {
            if (!S_ISREG(info.st_mode)) {
                why = "not a regular file";
                return false;
            }
            target = {at, true, info};
            return true;
        }
        if (links == MaxLinks) {
            why = ErrorText(ELOOP);
            return false;
        }
        std::string link(256, '\0');
        ssize_t length = 0;
        while ((length = ::readlink(at.c_str(), link.data(), link.size())) >= 0 &&
               static_cast<std::size_t>(length) == link.size()) {
            link.resize(link.size() * 2);
        }
        if (length < 0) {
            why = ErrorText(errno);
            return false;
        }
        link.resize(static_cast<std::size_t>(length));
        // A relative link is relative to the folder that holds it.
        at = link.starts_with('/') ? link : DirectoryOf(at).append("/").append(link);
    }
}

// A new, empty file in `dir` under a short name of its own: a final name of the longest length
// still leaves room for it, and ".z9-*.tmp" says what a save killed halfway left behind.
// O_EXCL never opens or follows anything already there; the mode goes through the umask, which
// gives a new file its usual permissions without reading the umask (umask() can only read it
// by changing it, for every thread of the process).
int CreateTemporary(const std::string& dir, mode_t mode, std::string& temp) {
    static std::atomic<std::uint64_t> counter{0};
    static constexpr char Digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Unique enough with O_EXCL retrying: clock, process and a per-process count, mixed.
        std::uint64_t x = static_cast<std::uint64_t>(
                              std::chrono::steady_clock::now().time_since_epoch().count()) ^
                          (static_cast<std::uint64_t>(::getpid()) << 32) ^
                          (counter.fetch_add(1) * 0x9E3779B97F4A7C15u);
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
        x ^= x >> 31;
        std::string name = ".z9-";
        for (int i = 0; i < 6; ++i, x /= 36) {
            name += Digits[x % 36];
        }
        name += ".tmp";
        temp = dir == "/" ? dir : dir + "/";
        temp += name;
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

std::filesystem::path PathFromUtf8(const std::string& path) {
    return {path};
}

std::string Utf8FromPath(const std::filesystem::path& path) {
    return path.string();
}

// Through a temporary file renamed into place. A symlink is saved through; an existing file keeps
// its owner (where allowed) and permission bits.
bool SaveReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes,
                   std::string& why) {
    SaveTarget target;
    if (!ResolveTarget(path, target, why)) {
        return false;
    }
    // An existing file's contents must not be readable by others while its mode is not yet set;
    // a whole unit never is. Anything else new gets the usual mode through the umask.
    std::string temp;
    const mode_t mode = target.exists || HoldsWholeUnit(bytes) ? 0600 : 0666;
    const int fd = CreateTemporary(DirectoryOf(target.path), mode, temp);
    if (fd < 0) {
        why = ErrorText(errno);
        return false;
    }
    int error = 0;
    const auto step = [&error](bool done) {
        if (!done && error == 0) {
            error = errno != 0 ? errno : EIO;
        }
        errno = 0;
        return done;
    };
    errno = 0;
    bool ok = true;
    if (target.exists) {
        // Keeps the owner where allowed (a save run as root), and before fchmod, as a change of
        // owner clears set-ID bits.
        if (::fchown(fd, target.info.st_uid, target.info.st_gid) != 0) {
            errno = 0;  // not ours to give away: the saver owns the new file
        }
        ok = step(::fchmod(fd, target.info.st_mode & 07777) == 0);
    }
    ok = ok && step(WriteFully(fd, bytes.data(), bytes.size()));
    ok = ok && step(::fsync(fd) == 0);
    ok = step(::close(fd) == 0) && ok;
    ok = ok && step(::rename(temp.c_str(), target.path.c_str()) == 0);
    if (!ok) {
        ::unlink(temp.c_str());
        why = ErrorText(error);
        return false;
    }
    // Make the rename itself durable; a failure here does not lose the data already written.
    const int dir = ::open(DirectoryOf(target.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

FileCheck ReadFileStart(const std::string& path, std::size_t n, std::vector<std::uint8_t>& bytes) {
    // Non-blocking open and a regular-file check: a FIFO or device given by mistake must not hang.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return errno == ENOENT || errno == ENOTDIR ? FileCheck::Missing : FileCheck::Unreadable;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return FileCheck::Unreadable;
    }
    bytes.resize(n);
    bytes.resize(ReadFully(fd, bytes.data(), bytes.size()));
    ::close(fd);
    return FileCheck::Ok;
}

bool MakePrivateFolder(const std::string& folder, std::string& why) {
    std::filesystem::path path(folder);
    std::filesystem::path built;
    for (const std::filesystem::path& part : path) {
        built /= part;
        if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) {
            why = built.string() + ": " + std::strerror(errno);
            return false;
        }
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        why = folder + ": not a folder";
        return false;
    }
    // One made open to others (by hand, or by another program) is closed again; one of another
    // owner is not ours to change.
    if (info.st_uid == ::geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0 &&
        ::chmod(folder.c_str(), info.st_mode & 07700) != 0) {
        why = folder + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool AppendLines(const std::string& path, const std::vector<std::string>& lines, std::string& why) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    // A file of ours that others may read (made by hand, or before it was private) is made the
    // user's alone again before a line more goes in.
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        (info.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        why = std::strerror(errno);
        ::close(fd);
        return false;
    }
    bool ok = true;
    for (const std::string& line : lines) {
        // O_APPEND makes each write land whole at the end, whoever else appends.
        const ssize_t written = ::write(fd, line.data(), line.size());
        if (written != static_cast<ssize_t>(line.size())) {
            why = written < 0 ? std::strerror(errno) : "the line was written only in part";
            ok = false;
            break;
        }
    }
    ::close(fd);
    return ok;
}

std::string UserDataFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') {
        return std::string(data) + "/Z9Tool";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.local/share/Z9Tool";
    }
    return {};
}

// lstat, not stat: a link in the folder's place could lead anywhere, also into a folder another
// user controls.
bool IsPrivateFolder(const std::string& path, std::string* why) {
    struct stat info {};
    const char* problem = nullptr;
    if (::lstat(path.c_str(), &info) != 0) {
        problem = std::strerror(errno);
    } else if (S_ISLNK(info.st_mode)) {
        problem = "a symbolic link";
    } else if (!S_ISDIR(info.st_mode)) {
        problem = "not a folder";
    } else if (info.st_uid != ::geteuid()) {
        problem = "owned by another user";
    } else if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        problem = "open to other users";
    } else if ((info.st_mode & S_IRWXU) != S_IRWXU) {
        problem = "not usable by its owner";
    }
    if (problem != nullptr && why != nullptr) {
        *why = path + ": " + problem;
    }
    return problem == nullptr;
}

bool IsOwnRegularFile(const std::string& path, std::uintmax_t* size) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        return false;
    }
    if (size != nullptr) {
        *size = static_cast<std::uintmax_t>(info.st_size);
    }
    return true;
}

NewFile CreateNewFile(const std::string& path, std::string& why) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return NewFile::Created;
    }
    if (errno == EEXIST) {
        return NewFile::Exists;
    }
    why = std::strerror(errno);
    return NewFile::Failed;
}

std::tm LocalTime(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    return local;
}

std::string LocalZoneName(const std::tm& local) {
    char name[64];
    return std::strftime(name, sizeof name, "%Z", &local) == 0 ? std::string() : name;
}

}  // namespace z9
