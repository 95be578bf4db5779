#include "server/shell/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QLocalSocket>

const char* const SingleInstance::showMessage = "WMShowTrayForm";

std::string instanceName(const std::string& folder) {
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.empty() ? "SudoraServer" : name;
}

SingleInstance::SingleInstance(const std::string& name) {
    // Per user, in the temporary folder: the name alone decides, whatever folder it comes from.
    std::string base = QDir::tempPath().toStdString() + "/sudora-" + std::to_string(getuid()) + "-" + name;
    lockPath = base + ".lock";
    serverName = base + ".socket";
    QObject::connect(&server, &QLocalServer::newConnection, this, [this] { readRequest(); });
}

SingleInstance::~SingleInstance() {
    server.close();
    if (lockFd >= 0) {
        releaseForExit();
        close(lockFd);
    }
}

void SingleInstance::releaseForExit() {
    if (!held) {
        return;
    }
    // The lock file goes while it is still locked: a process that opened it meanwhile finds it gone
    // from its path once it gets the lock, and tries again.
    unlink(serverName.c_str());
    unlink(lockPath.c_str());
}

bool SingleInstance::acquire() {
    for (;;) {
        if (lockFd < 0) {
            lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (lockFd < 0) {
                return false;
            }
        }
        if (flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
            return false;
        }
        struct stat locked, atPath;
        if (fstat(lockFd, &locked) == 0 && stat(lockPath.c_str(), &atPath) == 0 && locked.st_dev == atPath.st_dev &&
            locked.st_ino == atPath.st_ino) {
            break;
        }
        close(lockFd);  // the holder removed it when it ended
        lockFd = -1;
    }
    held = true;
    // The lock is ours: a socket left by a process that died is stale.
    QLocalServer::removeServer(QString::fromStdString(serverName));
    server.listen(QString::fromStdString(serverName));
    return true;
}

bool SingleInstance::notifyRunning() {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(serverName));
    if (!socket.waitForConnected(2000)) {
        return false;
    }
    socket.write(showMessage);
    bool sent = socket.waitForBytesWritten(2000);
    socket.disconnectFromServer();
    return sent;
}

void SingleInstance::readRequest() {
    while (QLocalSocket* client = server.nextPendingConnection()) {
        QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        QObject::connect(client, &QLocalSocket::readyRead, this, [this, client] {
            if (client->readAll().startsWith(showMessage) && onShowRequest) {
                onShowRequest();
            }
        });
    }
}
