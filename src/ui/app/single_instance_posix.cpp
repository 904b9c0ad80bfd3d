#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/files/file_system.h"
#include "ui/app/single_instance.h"

// The single-instance lock on POSIX systems: flock on a file in the user's private folder.

namespace z9 {

namespace {

std::string TempFolder() {
    const char* temp = std::getenv("TMPDIR");
    return temp != nullptr && *temp == '/' ? temp : "/tmp";
}

bool IsPrivateRuntimeFolder(const char* runtime) {
    return runtime != nullptr && *runtime == '/' && IsPrivateFolder(runtime, nullptr);
}

// For the lock and the bell when the temp folder's name was taken by someone else: a folder in
// the user's data folder, where no other user can make anything first. One per machine, as a
// home may be shared by several over the network, and a lock there must not keep out a start
// on another machine.
std::string FallbackFolder() {
    const std::string data = UserDataFolder();
    if (data.empty()) {
        return {};
    }
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') {
        std::strcpy(host, "localhost");
    }
    std::string name = host;
    std::replace(name.begin(), name.end(), '/', '_');
    return data + "/run-" + name;
}

// Where the lock and the bell go. Once the fallback was needed, every later start goes there
// too, also after the other user's folder is gone again: an instance that runs there is still
// found, so the lock keeps one instance whatever another user does in the temp folder.
std::string InstanceFolder(std::string* why) {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); IsPrivateRuntimeFolder(runtime)) {
        return runtime;
    }
    const std::string fallback = FallbackFolder();
    if (!fallback.empty() && IsPrivateFolder(fallback, nullptr)) {
        return fallback;
    }
    std::string spoiled;
    const std::string folder = UserPrivateFolder(&spoiled);
    if (!folder.empty()) {
        return folder;
    }
    std::string problem = "no data folder (neither XDG_DATA_HOME nor HOME is set)";
    if (!fallback.empty() && MakePrivateFolder(fallback, problem) &&
        IsPrivateFolder(fallback, &problem)) {
        return fallback;
    }
    if (why != nullptr) {
        *why = spoiled + "; " + problem;
    }
    return {};
}

}  // namespace

std::string UserPrivateFolder(std::string* why) {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); IsPrivateRuntimeFolder(runtime)) {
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
    const std::string folder = InstanceFolder(why);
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
    const std::string folder = InstanceFolder(why);
    return folder.empty() ? std::string() : folder + "/" + name + ".bell";
}

}  // namespace z9
