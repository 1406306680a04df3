#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QLocalServer;
class QLocalSocket;

// Keeps one running program per user: a later launch hands the files it was
// given to the running program through a local socket in the user's private
// runtime folder, and ends. The program that runs is the one holding the
// lock file beside the socket ("<socket>.lock", flock): of two launches in
// the same instant exactly one takes it, and only the holder ever removes or
// creates the socket.
//
// The socket accepts connections of the same user only, reads at most
// `maxMessageSize` bytes, and passes on only absolute paths of existing files
// and folders; anything else in a message is dropped.
class MVInstanceChannel : public QObject {
public:
    static constexpr qint64 maxMessageSize = 256 * 1024;
    static constexpr int maxFiles = 256;

    // "<runtime folder>/morvessan.socket"; the runtime folder is the user's
    // private one, or a private folder of the user's own in the temporary folder.
    static QString defaultSocketPath();

    explicit MVInstanceChannel(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);
    ~MVInstanceChannel() override;

    QString socketPath() const { return socketPath_; }

    // Hands the files to the program listening on `socketPath`; false when no
    // program answers there. Blocks the calling process briefly; for a launch
    // before its event loop runs.
    static bool handOver(const QStringList& filePaths, const QString& socketPath);

    enum class Launch {
        Listening,   // this program runs and receives later launches' files
        Alone,       // this program runs, but later launches cannot reach it
        HandedOver,  // another program runs and has the files: this one ends
        Unanswered,  // another program holds the lock but never answered: this one ends
    };
    // A launch's start: takes the lock and listens, or hands the files to the
    // program holding it (waiting for it to listen, taking the lock itself if
    // that program ends first). Blocks briefly; before the event loop runs.
    Launch start(const QStringList& filePaths);

    // Takes the lock and makes this program the one others hand their files
    // to; a socket left by a program that died is replaced. False when
    // another program holds the lock or the socket cannot listen.
    bool listen();
    bool isListening() const;
    // Whether this program holds the lock.
    bool holdsLock() const { return lockDescriptor_ >= 0; }
    static QString lockPathOfSocket(const QString& socketPath) { return socketPath + QStringLiteral(".lock"); }

    // Receives the files of each hand-over (possibly none: the user started
    // the program again, which should come to the front). Hand-overs that
    // arrived before there was a handler are given to it at once, in order.
    void setFilesHandler(std::function<void(const QList<QUrl>&)> handler);

private:
    enum class Claim { Taken, HeldByAnother, Unavailable };
    Claim claim();
    void accept();
    void finishMessage(QLocalSocket* socket);

    QString socketPath_;
    QLocalServer* server_ = nullptr;
    int lockDescriptor_ = -1;
    std::function<void(const QList<QUrl>&)> handler_;
    QList<QList<QUrl>> waiting_;
};
