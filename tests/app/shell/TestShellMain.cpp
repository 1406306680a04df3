// The shell's tests need widgets and a window system: they run under Xvfb.
// The program also serves as the other process of the tests that need two:
//   --first-launch <folder>          prints 1 or 0 for the first-launch handler
//   --hand-over <socket> <files...>  hands the files to a running program
//   --instance <socket> <file>       waits for a line on its input, then starts as a
//                                    launch does: prints "listening" and, once a file
//                                    came, "received <n>"; or "handed", "alone", "unanswered"
#include "ShellFixtures.h"

#include "app/shell/MVInstanceChannel.h"
#include "app/shell/MVSettings.h"
#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc >= 3 && QByteArray(argv[1]) == "--first-launch") {
        QGuiApplication application(argc, argv);
        shellfixtures::useInstallationIn(QDir(QString::fromLocal8Bit(argv[2])));
        MVSettings::registerDefaults();
        bool first = false;
        MVSettings::sharedInstance()->runHandlerOnFirstLaunch([&](bool firstLaunch) { first = firstLaunch; });
        std::printf("%d\n", first ? 1 : 0);
        MVSettings::resetSharedInstance();
        shellfixtures::leaveInstallation();
        return 0;
    }
    if (argc >= 3 && QByteArray(argv[1]) == "--hand-over") {
        QGuiApplication application(argc, argv);
        QStringList files;
        for (int i = 3; i < argc; ++i) files.append(QString::fromLocal8Bit(argv[i]));
        return MVInstanceChannel::handOver(files, QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    }
    if (argc >= 4 && QByteArray(argv[1]) == "--instance") {
        QCoreApplication application(argc, argv);
        char line[16];
        if (!std::fgets(line, sizeof line, stdin)) return 2;  // the start signal
        MVInstanceChannel channel(QString::fromLocal8Bit(argv[2]));
        switch (channel.start({QString::fromLocal8Bit(argv[3])})) {
        case MVInstanceChannel::Launch::HandedOver: std::printf("handed\n"); return 0;
        case MVInstanceChannel::Launch::Alone: std::printf("alone\n"); return 0;
        case MVInstanceChannel::Launch::Unanswered: std::printf("unanswered\n"); return 0;
        case MVInstanceChannel::Launch::Listening: break;
        }
        std::printf("listening\n");
        std::fflush(stdout);
        qsizetype received = -1;
        channel.setFilesHandler([&](const QList<QUrl>& urls) { received = urls.size(); });
        // The bound only ends a run that went wrong (two listeners wait for each other);
        // a loaded machine may take long to start the other launch.
        const QDeadlineTimer guard(120000);
        while (received < 0 && !guard.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        std::printf("received %lld\n", static_cast<long long>(received));
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    MainQueue::shared().setMainThread();
    const int status = RUN_ALL_TESTS();
    // A test that showed a GL widget loaded the GL driver: kept until the leak check.
    testsupport::keepGLDriversLoaded();
    return status;
}
