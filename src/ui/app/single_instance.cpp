#include "ui/app/single_instance.h"

// The doorbell, the same on every system; the lock and the folders are each system's
// (single_instance_posix.cpp, single_instance_win32.cpp).

#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QString>

#include <memory>
#include <utility>

namespace z9 {

namespace {

// What a second start sends; anything else on the socket is ignored.
constexpr char RingMessage[] = "raise\n";
// "open <path>\n": a ring with a file to open. Paths are limited to what a line may hold.
constexpr char OpenPrefix[] = "open ";
constexpr qint64 LongestRing = 4096 + sizeof OpenPrefix;

}  // namespace

QLocalServer* ListenForRings(std::function<void()> ring, QObject* parent, const std::string& name) {
    return ListenForRings(
        [ring = std::move(ring)](const std::string&) {
            if (ring) {
                ring();
            }
        },
        parent, name);
}

QLocalServer* ListenForRings(std::function<void(const std::string& file)> ring, QObject* parent,
                             const std::string& name) {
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
    auto shared = std::make_shared<std::function<void(const std::string&)>>(std::move(ring));
    QObject::connect(server, &QLocalServer::newConnection, server, [server, shared] {
        while (QLocalSocket* caller = server->nextPendingConnection()) {
            QObject::connect(caller, &QLocalSocket::disconnected, caller,
                             &QLocalSocket::deleteLater);
            QObject::connect(caller, &QLocalSocket::readyRead, caller, [caller, shared] {
                // A line is all a ring is; a caller that sends more is not listened to further.
                if (!caller->canReadLine() && caller->bytesAvailable() < LongestRing) {
                    return;
                }
                const QByteArray line = caller->readLine(LongestRing);
                caller->disconnectFromServer();
                std::string file;
                bool rang = line == QByteArray(RingMessage);
                if (!rang && line.startsWith(OpenPrefix) && line.endsWith('\n')) {
                    file = line.mid(sizeof OpenPrefix - 1).chopped(1).toStdString();
                    rang = !file.empty();
                }
                if (rang && *shared) {
                    (*shared)(file);
                }
            });
        }
    });
    return server;
}

bool RingRunningInstance(const std::string& name, int timeoutMs, const std::string& file) {
    const std::string path = InstanceBellPath(name);
    if (path.empty()) {
        return false;
    }
    QLocalSocket bell;
    bell.connectToServer(QString::fromLocal8Bit(path.c_str()));
    if (!bell.waitForConnected(timeoutMs)) {
        return false;
    }
    const QByteArray message =
        file.empty() || file.find('\n') != std::string::npos
            ? QByteArray(RingMessage)
            : QByteArray(OpenPrefix) + QByteArray::fromStdString(file) + '\n';
    if (message.size() > LongestRing) {
        return false;
    }
    bell.write(message);
    if (!bell.waitForBytesWritten(timeoutMs)) {
        return false;
    }
    // The running instance hangs up once it has the ring.
    return bell.state() == QLocalSocket::UnconnectedState || bell.waitForDisconnected(timeoutMs);
}

}  // namespace z9
