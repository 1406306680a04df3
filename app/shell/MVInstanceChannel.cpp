/*
 * Decides which launch becomes the one running program and passes file paths to it. A launch tries
 * the lock: the holder goes on to listen, and another launch sends its paths over the socket or
 * tries again until a deadline. On the receiving side a connection is checked for its user, its
 * message is parsed once the sender disconnects, and the resulting URLs go to the handler or wait
 * for one. The lock's descriptor stays open for the object's life, since it is what keeps the
 * claim.
 */
#include "app/shell/MVInstanceChannel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <utility>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

const QByteArray header = QByteArrayLiteral("MORVESSAN-OPEN 1\n");
constexpr int connectTimeoutMs = 2000;
// How long a launch waits for the program holding the lock to listen.
constexpr int handOverWaitMs = 10000;
constexpr int handOverRetryMs = 10;

// A folder only this user can enter: the runtime folder when it is one.
QString privateFolder() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty()) return runtime;
    // The user id in the name keeps users of a shared temporary folder apart. A folder already
    // there is kept whoever owns it; claim() checks owner and mode before relying on it.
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
    // No permission bit for group or others may be set: 0700 & 0077 is 0 and passes, while 0750
    // leaves 0050 and fails.
    return info.st_uid == getuid() && (info.st_mode & 0077) == 0;
}

bool peerIsThisUser(const QLocalSocket* socket) {
    // The kernel reports these credentials for the connected process, so they do not depend on
    // anything the message says.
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
    // The server closes while the lock is still held. With the lock released first, another launch
    // could put its own socket at this path and have it removed by this close.
    if (server_) server_->close();
    if (lockDescriptor_ >= 0) ::close(lockDescriptor_);  // releases the lock
}

bool MVInstanceChannel::handOver(const QStringList& filePaths, const QString& socketPath) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(connectTimeoutMs)) return false;
    QByteArray message = header;
    for (const QString& path : filePaths) {
        // Made absolute on the sending side, because the receiving program may have another
        // working directory.
        const QString absolute = QFileInfo(path).absoluteFilePath();
        if (absolute.contains(QLatin1Char('\n'))) continue;  // cannot be told apart from two paths
        message += absolute.toUtf8() + '\n';
    }
    socket.write(message);
    if (!socket.waitForBytesWritten(connectTimeoutMs)) return false;
    // The receiver parses the message only at the disconnect, so this ends the message as well as
    // the connection.
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(connectTimeoutMs);
    return true;
}

MVInstanceChannel::Claim MVInstanceChannel::claim() {
    // listen() claims again after start() has done so. Opening the file a second time would give a
    // descriptor that conflicts with our own flock, even within one process.
    if (lockDescriptor_ >= 0) return Claim::Taken;
    if (!folderIsPrivate(socketPath_)) return Claim::Unavailable;
    const QByteArray path = QFile::encodeName(lockPathOfSocket(socketPath_));
    const int descriptor = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0) return Claim::Unavailable;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
        lockDescriptor_ = descriptor;
        return Claim::Taken;
    }
    // Saved before the close, which may overwrite errno.
    const int code = errno;
    ::close(descriptor);
    return code == EWOULDBLOCK ? Claim::HeldByAnother : Claim::Unavailable;
}

MVInstanceChannel::Launch MVInstanceChannel::start(const QStringList& filePaths) {
    const QDeadlineTimer deadline(handOverWaitMs);
    for (;;) {
        switch (claim()) {
        case Claim::Taken: return listen() ? Launch::Listening : Launch::Alone;
        case Claim::Unavailable: return Launch::Alone;
        case Claim::HeldByAnother: break;
        }
        // The holder may not listen yet; if it ends first, the lock is ours on the next turn.
        if (handOver(filePaths, socketPath_)) return Launch::HandedOver;
        // Tested after the attempt, so at least one hand-over is tried; a slow attempt can carry
        // the wait past the deadline.
        if (deadline.hasExpired()) return Launch::Unanswered;
        QThread::msleep(handOverRetryMs);
    }
}

bool MVInstanceChannel::listen() {
    // Once a server has been made, a further call only reports its state.
    if (server_) return server_->isListening();
    // Only the lock's holder touches the socket: one found now was left by a program that died.
    if (claim() != Claim::Taken) return false;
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
    // Deferred, since this runs from the socket's own signal; the reads below still need the
    // object.
    socket->deleteLater();
    // Aborting an oversized message also ends in a disconnect, so the size is tested again here.
    if (socket->bytesAvailable() > maxMessageSize) return;
    const QByteArray message = socket->readAll();
    if (!message.startsWith(header)) return;
    QList<QUrl> urls;
    for (const QByteArray& line : message.mid(header.size()).split('\n')) {
        if (line.isEmpty()) continue;
        // Counts accepted entries only; lines skipped below do not use up the limit.
        if (urls.size() >= maxFiles) break;
        // For example, "/data/a/../b" cleans to "/data/b" and is dropped for differing, as is
        // "/data/a/" with its closing slash.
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
    // The waiting list is emptied before the first call, so a handler that sets a handler again
    // does not receive the same files twice.
    for (const QList<QUrl>& urls : std::exchange(waiting_, {})) handler_(urls);
}
