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
// runtime folder, and ends.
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

    // Makes this program the one others hand their files to. A socket left by
    // a program that died is replaced. False when it cannot listen.
    bool listen();
    bool isListening() const;

    // Receives the files of each hand-over (possibly none: the user started
    // the program again, which should come to the front). Hand-overs that
    // arrived before there was a handler are given to it at once, in order.
    void setFilesHandler(std::function<void(const QList<QUrl>&)> handler);

private:
    void accept();
    void finishMessage(QLocalSocket* socket);

    QString socketPath_;
    QLocalServer* server_ = nullptr;
    std::function<void(const QList<QUrl>&)> handler_;
    QList<QList<QUrl>> waiting_;
};
