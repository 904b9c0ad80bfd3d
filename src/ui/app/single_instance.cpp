#include "ui/app/single_instance.h"

#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QString>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace z9 {

namespace {

// What a second start sends; anything else on the socket is ignored.
constexpr char RingMessage[] = "raise\n";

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

QLocalServer* ListenForRings(std::function<void()> ring, QObject* parent, const std::string& name) {
    const std::string path = InstanceBellPath(name);
    if (path.empty()) {
        return nullptr;
    }
    const QString socketPath = QString::fromLocal8Bit(path.c_str());
    // We hold the lock, so a socket file here is one a crashed instance left behind.
    QLocalServer::removeServer(socketPath);
    auto* server = new QLocalServer(parent);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(socketPath)) {
        delete server;
        return nullptr;
    }
    auto shared = std::make_shared<std::function<void()>>(std::move(ring));
    QObject::connect(server, &QLocalServer::newConnection, server, [server, shared] {
        while (QLocalSocket* caller = server->nextPendingConnection()) {
            QObject::connect(caller, &QLocalSocket::disconnected, caller,
                             &QLocalSocket::deleteLater);
            QObject::connect(caller, &QLocalSocket::readyRead, caller, [caller, shared] {
                // A line is all a ring is; a caller that sends more is not listened to further.
                if (!caller->canReadLine() && caller->bytesAvailable() < 64) {
                    return;
                }
                const bool rang = caller->readLine(64) == QByteArray(RingMessage);
                caller->disconnectFromServer();
                if (rang && *shared) {
                    (*shared)();
                }
            });
        }
    });
    return server;
}

bool RingRunningInstance(const std::string& name, int timeoutMs) {
    const std::string path = InstanceBellPath(name);
    if (path.empty()) {
        return false;
    }
    QLocalSocket bell;
    bell.connectToServer(QString::fromLocal8Bit(path.c_str()));
    if (!bell.waitForConnected(timeoutMs)) {
        return false;
    }
    bell.write(RingMessage, sizeof RingMessage - 1);
    if (!bell.waitForBytesWritten(timeoutMs)) {
        return false;
    }
    // The running instance hangs up once it has the ring.
    return bell.state() == QLocalSocket::UnconnectedState || bell.waitForDisconnected(timeoutMs);
}

}  // namespace z9
