#pragma once

#include "app/mainview/MVApplication.h"
#include "app/mainview/MVMainViewController.h"
#include "app/shell/MainWindow.h"
#include "platform/QtSharedGLContext.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QPixmap>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTimer>

#include <functional>
#include <utility>
#include <vector>

// The two halves of a driven run of the whole program, for the tests that
// start the test program again as the program itself.

// Starts the test program again in its own home (HOME and the XDG folders
// under `home`) with the variables added to the environment; the run's exit
// status, -1 when it did not end normally.
inline int runDrivenProgram(const QDir& home, const std::vector<std::pair<QString, QString>>& variables,
                            const QStringList& arguments = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : variables) environment.insert(name, value);
    environment.insert(QStringLiteral("HOME"), home.absolutePath());
    for (const char* xdg : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        environment.insert(QString::fromLatin1(xdg), home.filePath(QString::fromLatin1(xdg).toLower()));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QCoreApplication::applicationFilePath(), arguments);
    if (!program.waitForStarted(-1)) return -1;
    program.waitForFinished(-1);
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
}

// The driven program: the program as it starts, with `run` called on the main
// queue's first turn once the window shows. A run that leaves the window open
// closes it as the user would. 0 when the run succeeded and the program ended well.
inline int driveProgram(int argc, char** argv, const std::function<bool(MainWindow&, MVMainViewController&)>& run) {
    QtSharedGLContext::prepareApplication();
    QApplication application(argc, argv);
    bool succeeded = false;
    const int status = MVApplication::run(application, [&](MainWindow& window, MVMainViewController& mainView) {
        QTimer::singleShot(0, &window, [&window, &mainView, &succeeded, &run] {
            succeeded = run(window, mainView);
            if (window.isVisible()) window.close();
        });
    });
    testsupport::keepGLDriversLoaded();
    return status == 0 && succeeded ? 0 : 1;
}

// The whole screen the window is on, so that dialogs and alerts over it are
// in the picture too, saved at `path`.
inline void saveScreenOf(MainWindow& window, const QString& path) {
    QScreen* screen = window.screen();
    const QPixmap shown = screen ? screen->grabWindow(0) : window.grab();
    (void)shown.save(path);
}
