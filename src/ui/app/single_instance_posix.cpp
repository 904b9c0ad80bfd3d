#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ui/app/single_instance.h"

// The single-instance lock on POSIX systems: flock on a file in the user's private folder.

namespace z9 {

namespace {

std::string TempFolder() {
    const char* temp = std::getenv("TMPDIR");
    return temp != nullptr && *temp == '/' ? temp : "/tmp";
}

// A folder that is ours and closed to everybody else. lstat, not stat: a link in its place
// could lead anywhere, also into a folder another user controls.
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

}  // namespace

std::string UserPrivateFolder(std::string* why) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime == '/' && IsPrivateFolder(runtime, nullptr)) {
        return runtime;
    }
    const std::string folder = TempFolder() + "/z9tool-" + std::to_string(::geteuid());
    if (::mkdir(folder.c_str(), S_IRWXU) == 0) {
        // Our own fresh folder: a umask that took away our own bits must not make it unusable.
        (void)::chmod(folder.c_str(), S_IRWXU);
    }
    // Whether just made or already there, it is checked: another user may have made it first.
    if (!IsPrivateFolder(folder, why)) {
        return {};
    }
    return folder;
}

std::string MakeUniquePrivateFolder(const std::string& prefix) {
    std::string pattern = TempFolder() + "/" + prefix + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    return pattern;
}

std::string InstanceLockPath(const std::string& name, std::string* why) {
    const std::string folder = UserPrivateFolder(why);
    return folder.empty() ? std::string() : folder + "/" + name + ".lock";
}

bool AcquireSingleInstance(const std::string& name) {
    std::string why;
    const std::string path = InstanceLockPath(name, &why);
    if (path.empty()) {
        std::fprintf(stderr, "z9tool: %s; not checking for a second instance\n", why.c_str());
        return true;
    }
    // No symbolic links, even in our own folder.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return !held;
    }
    // The descriptor stays open, and the lock held, until the process ends.
    return true;
}

std::string InstanceBellPath(const std::string& name, std::string* why) {
    const std::string folder = UserPrivateFolder(why);
    return folder.empty() ? std::string() : folder + "/" + name + ".bell";
}

}  // namespace z9
