#include "app/shell/MVInstanceChannel.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <utility>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray header = QByteArrayLiteral("MORVESSAN-OPEN 1\n");
constexpr int connectTimeoutMs = 2000;

// A folder only this user can enter: the runtime folder when it is one.
QString privateFolder() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty()) return runtime;
    const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("morvessan-%1").arg(getuid()));
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    return folder;
}

// The folder holding the socket belongs to this user and nobody else may enter it.
bool folderIsPrivate(const QString& socketPath) {
    struct stat info {};
    const QByteArray folder = QFile::encodeName(QFileInfo(socketPath).absolutePath());
    if (::stat(folder.constData(), &info) != 0) return false;
    return info.st_uid == getuid() && (info.st_mode & 0077) == 0;
}

bool peerIsThisUser(const QLocalSocket* socket) {
    struct ucred credentials {};
    socklen_t length = sizeof(credentials);
    const auto descriptor = static_cast<int>(socket->socketDescriptor());
    if (descriptor < 0 || getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
    return credentials.uid == getuid();
}

}  // namespace

QString MVInstanceChannel::defaultSocketPath() {
    return QDir(privateFolder()).filePath(QStringLiteral("morvessan.socket"));
}

MVInstanceChannel::MVInstanceChannel(QString socketPath, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)) {}

MVInstanceChannel::~MVInstanceChannel() {
    if (server_) server_->close();
}

bool MVInstanceChannel::handOver(const QStringList& filePaths, const QString& socketPath) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(connectTimeoutMs)) return false;
    QByteArray message = header;
    for (const QString& path : filePaths) {
        const QString absolute = QFileInfo(path).absoluteFilePath();
        if (absolute.contains(QLatin1Char('\n'))) continue;  // cannot be told apart from two paths
        message += absolute.toUtf8() + '\n';
    }
    socket.write(message);
    if (!socket.waitForBytesWritten(connectTimeoutMs)) return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(connectTimeoutMs);
    return true;
}

bool MVInstanceChannel::listen() {
    if (server_) return server_->isListening();
    if (!folderIsPrivate(socketPath_)) return false;
    {
        // A program that answers keeps its socket; one nobody answers on was
        // left by a program that died and is replaced.
        QLocalSocket probe;
        probe.connectToServer(socketPath_);
        if (probe.waitForConnected(connectTimeoutMs)) return false;
    }
    QLocalServer::removeServer(socketPath_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath_)) return false;
    connect(server_, &QLocalServer::newConnection, this, [this] { accept(); });
    return true;
}

bool MVInstanceChannel::isListening() const { return server_ && server_->isListening(); }

void MVInstanceChannel::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (!peerIsThisUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, socket, [socket] {
            // Past the limit the message is not one of ours.
            if (socket->bytesAvailable() > maxMessageSize) socket->abort();
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { finishMessage(socket); });
    }
}

void MVInstanceChannel::finishMessage(QLocalSocket* socket) {
    socket->deleteLater();
    if (socket->bytesAvailable() > maxMessageSize) return;
    const QByteArray message = socket->readAll();
    if (!message.startsWith(header)) return;
    QList<QUrl> urls;
    for (const QByteArray& line : message.mid(header.size()).split('\n')) {
        if (line.isEmpty()) continue;
        if (urls.size() >= maxFiles) break;
        const QString path = QString::fromUtf8(line);
        // Only whole absolute paths of things that exist; no relative or dotted forms.
        if (!QDir::isAbsolutePath(path) || QDir::cleanPath(path) != path) continue;
        const QFileInfo info(path);
        if (!info.exists() || !(info.isFile() || info.isDir())) continue;
        urls.append(QUrl::fromLocalFile(path));
    }
    if (handler_) {
        handler_(urls);
    } else {
        waiting_.append(urls);
    }
}

void MVInstanceChannel::setFilesHandler(std::function<void(const QList<QUrl>&)> handler) {
    handler_ = std::move(handler);
    if (!handler_) return;
    for (const QList<QUrl>& urls : std::exchange(waiting_, {})) handler_(urls);
}
