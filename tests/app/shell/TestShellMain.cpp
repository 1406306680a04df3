// The shell's tests need widgets and a window system: they run under Xvfb.
// The program also serves as the other process of the tests that need two:
//   --first-launch <folder>          prints 1 or 0 for the first-launch handler
//   --hand-over <socket> <files...>  hands the files to a running program
#include "ShellFixtures.h"

#include "app/shell/MVInstanceChannel.h"
#include "app/shell/MVSettings.h"
#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"

#include <QApplication>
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
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    MainQueue::shared().setMainThread();
    return RUN_ALL_TESTS();
}
