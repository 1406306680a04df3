/*
 * Tests the local socket through which a second launch gives its files to the program already
 * running. Some tests play both ends in this process, others start this very test executable again
 * with `--hand-over` or `--instance` to get a true second process. The receiving channel works
 * through the event loop, so a test has to keep that loop turning before it can expect its handler
 * to be called. All of them meet at one socket path in a temporary folder made anew for each test.
 */
#include "app/shell/MVInstanceChannel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

class MVInstanceChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());  // a fresh folder only this user may enter
        socketPath = folder.filePath("morvessan.socket");
        QDir().mkpath(folder.filePath("Paintings"));
        QFile file(folder.filePath("Paintings/Sky.morvessan"));
        // The file has to exist, because paths of missing items are dropped on the way.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // Runs the event loop until a hand-over arrives or `done` says to stop; the
    // deadline only ends a test that went wrong.
    std::optional<QList<QUrl>> waitForHandOver(MVInstanceChannel& channel, const std::function<bool()>& done) {
        std::optional<QList<QUrl>> received;
        channel.setFilesHandler([&](const QList<QUrl>& urls) { received = urls; });
        const QDeadlineTimer guard(30000);
        while (!received && !done() && !guard.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // The last bytes may still be on their way after the sender finished.
        for (int i = 0; i < 20 && !received; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // Empty when nothing arrived, which the callers tell apart from a list that did.
        return received;
    }

    QTemporaryDir folder;
    QString socketPath;
};

TEST_F(MVInstanceChannelTest, ASecondLaunchHandsItsFilesToTheRunningProgram) {
    MVInstanceChannel running(socketPath);
    ASSERT_TRUE(running.listen());
    const QString file = folder.filePath("Paintings/Sky.morvessan");
    QProcess launch;
    // The last path does not exist. It must vanish from the list without failing the launch, while
    // the folder passes just as the file does.
    launch.start(QCoreApplication::applicationFilePath(),
                 {"--hand-over", socketPath, file, folder.filePath("Paintings"), folder.filePath("Missing.png")});
    // The loop has to turn here while the child runs, since the channel it talks to lives in this
    // process; blocking in waitForFinished first would leave nobody to read.
    const auto received = waitForHandOver(running, [&] { return launch.state() == QProcess::NotRunning; });
    launch.waitForFinished(30000);
    EXPECT_EQ(launch.exitCode(), 0);
    ASSERT_TRUE(received);
    EXPECT_EQ(*received, (QList<QUrl>{QUrl::fromLocalFile(file), QUrl::fromLocalFile(folder.filePath("Paintings"))}));
}

TEST_F(MVInstanceChannelTest, WithNoProgramRunningTheHandOverFails) {
    // The file exists, so only the lack of a listener can make this fail.
    EXPECT_FALSE(MVInstanceChannel::handOver({folder.filePath("Paintings/Sky.morvessan")}, socketPath));
}

TEST_F(MVInstanceChannelTest, OnlyWholeAbsolutePathsOfExistingItemsPass) {
    MVInstanceChannel running(socketPath);
    ASSERT_TRUE(running.listen());
    const QString inside = folder.filePath("Paintings/Sky.morvessan");
    QLocalSocket sender;
    sender.connectToServer(socketPath);
    ASSERT_TRUE(sender.waitForConnected(5000));
    // The wire format is a greeting line followed by one path per line.
    sender.write("MORVESSAN-OPEN 1\n");
    sender.write("Paintings/Sky.morvessan\n");                                 // relative
    sender.write((folder.filePath("Paintings/../Paintings/Sky.morvessan") + "\n").toUtf8());  // dotted
    sender.write((folder.filePath("Paintings/None.morvessan") + "\n").toUtf8());              // missing
    sender.write("--help\n");
    // The good path comes last on purpose: bad lines before it must be skipped one by one and not
    // end the message.
    sender.write((inside + "\n").toUtf8());
    sender.disconnectFromServer();
    const auto received = waitForHandOver(running, [] { return false; });
    ASSERT_TRUE(received);
    EXPECT_EQ(*received, QList<QUrl>{QUrl::fromLocalFile(inside)});

    // A message without the greeting is not ours.
    QLocalSocket stranger;
    stranger.connectToServer(socketPath);
    ASSERT_TRUE(stranger.waitForConnected(5000));
    // This is the path that was accepted above, so only the missing greeting can be the reason it
    // is turned away.
    stranger.write((inside + "\n").toUtf8());
    stranger.disconnectFromServer();
    bool finished = false;
    QObject::connect(&stranger, &QLocalSocket::disconnected, [&] { finished = true; });
    EXPECT_FALSE(waitForHandOver(running, [&] { return finished; }));
}

TEST_F(MVInstanceChannelTest, ASocketLeftByADeadProgramIsReplacedAndALiveOneIsNot) {
    {
        // An ordinary file takes the socket's place here, and the scope closes it before the first
        // channel tries to listen.
        QFile leftOver(socketPath);  // nothing answers there
        ASSERT_TRUE(leftOver.open(QIODevice::WriteOnly));
    }
    MVInstanceChannel first(socketPath);
    EXPECT_TRUE(first.listen());
    MVInstanceChannel second(socketPath);
    // The refusal must also leave the first channel untouched: a second one that cleared the path
    // before looking would cut off the running program.
    EXPECT_FALSE(second.listen());
    EXPECT_TRUE(first.isListening());

    // A folder others may enter is refused.
    QDir().mkpath(folder.filePath("open"));
    // Starts from the temporary folder's own permissions and adds reading and entering for others.
    // Nothing lies at the socket path inside, so the refusal comes from the folder alone.
    QFile::setPermissions(folder.filePath("open"), QFile::permissions(folder.path()) | QFileDevice::ReadOther |
                                                       QFileDevice::ExeOther);
    MVInstanceChannel exposed(folder.filePath("open/morvessan.socket"));
    EXPECT_FALSE(exposed.listen());
}

TEST_F(MVInstanceChannelTest, OfTwoLaunchesStartedTogetherExactlyOneRunsAndGetsTheOthersFile) {
    const QString file = folder.filePath("Paintings/Sky.morvessan");
    // Who wins is a matter of timing, so the race is run ten times. Every round uses the same
    // path, so a finished winner must not block the next one.
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        QProcess launches[2];
        for (QProcess& launch : launches) {
            launch.start(QCoreApplication::applicationFilePath(), {"--instance", socketPath, file});
            ASSERT_TRUE(launch.waitForStarted(30000));
        }
        // Both are past their own start-up; they go at the same moment.
        for (QProcess& launch : launches) launch.write("go\n");
        // Writing is only queued until it is waited for. Both messages are queued before either
        // wait, which keeps the two starts close together.
        for (QProcess& launch : launches) ASSERT_TRUE(launch.waitForBytesWritten(30000));
        for (QProcess& launch : launches) launch.closeWriteChannel();
        QStringList outputs;
        for (QProcess& launch : launches) {
            ASSERT_TRUE(launch.waitForFinished(180000));
            EXPECT_EQ(launch.exitCode(), 0);
            outputs.append(QString::fromUtf8(launch.readAllStandardOutput()).trimmed());
        }
        // Either process may win, and sorting puts "handed" before "listening" whichever it was.
        // Two listeners or two senders would both fail the comparison.
        outputs.sort();
        EXPECT_EQ(outputs, (QStringList{"handed", "listening\nreceived 1"}));
    }
}

}  // namespace

namespace {

// A second start during the first one's start, before it has a handler (its
// window is still being made), is kept and given to the handler once there is one.
TEST_F(MVInstanceChannelTest, AHandOverBeforeThereIsAHandlerWaitsForIt) {
    MVInstanceChannel running(socketPath);
    ASSERT_TRUE(running.listen());
    const QString file = folder.filePath("Paintings/Sky.morvessan");
    ASSERT_TRUE(MVInstanceChannel::handOver({file}, socketPath));
    // The hand-over arrives while nobody listens for it.
    for (int i = 0; i < 40; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 25);
    // A list of calls, not just the last one, so a hand-over delivered twice would show.
    std::vector<QList<QUrl>> received;
    running.setFilesHandler([&](const QList<QUrl>& urls) { received.push_back(urls); });
    // No events are processed after the handler is set, so the waiting files must be passed on
    // from within setFilesHandler itself.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], QList<QUrl>{QUrl::fromLocalFile(file)});
}

}  // namespace
