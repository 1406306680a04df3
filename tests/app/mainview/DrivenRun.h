#pragma once

#include "app/mainview/MVApplication.h"
#include "app/shell/MainWindow.h"
#include "platform/QtSharedGLContext.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

// What the end-to-end tests share: starting the test program again as a driven
// run of the real program in a home folder of its own, and what a driven run
// leaves behind (screenshots, the log of a failed step).

// Starts this test program with `variables` added to its environment and
// `home` as its home and XDG folders; its exit code, -1 when it did not end normally.
inline int runDrivenProgram(const QDir& home, const std::vector<std::pair<QString, QString>>& variables,
                            const QStringList& arguments = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : variables) environment.insert(name, value);
    environment.insert(QStringLiteral("HOME"), home.absolutePath());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    testsupport::shareGLShaderCache(environment);
    // This process waits for the program without serving the display's
    // selections: a clipboard it still owned from an earlier test would leave
    // every clipboard read of the program waiting for the display's timeout.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) QGuiApplication::clipboard()->clear();
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QCoreApplication::applicationFilePath(), arguments);
    if (!program.waitForStarted(-1)) return -1;
    program.waitForFinished(-1);
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
}

// The whole screen, so that dialogs and alerts over the window are on it too.
inline void saveScreen(QWidget& window, const QString& path) {
    QScreen* screen = window.screen();
    const QPixmap shown = screen ? screen->grabWindow(0) : window.grab();
    (void)shown.save(path);
}

// Appends the failed step to the log, with what the windows over `window` said.
inline void logFailure(const QString& logPath, const QWidget& window, const QString& what) {
    QFile log(logPath);
    if (log.open(QIODevice::WriteOnly | QIODevice::Append)) {
        QTextStream out(&log);
        out << what << "\n";
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top == &window || !top->isVisible()) continue;
            for (const QLabel* label : top->findChildren<QLabel*>())
                if (!label->text().isEmpty()) out << "  shown: " << label->text() << "\n";
        }
    }
    qWarning("%s", qPrintable(what));
}

// Runs the program with `script` driving it once it has started; a script that
// ends before the program quits closes the window as the user would. 0 when the
// program ended well and the script succeeded.
inline int driveProgram(int argc, char** argv, std::function<bool(MainWindow&, MVMainViewController&)> script) {
    QtSharedGLContext::prepareApplication();
    QApplication application(argc, argv);
    bool succeeded = false;
    const int status = MVApplication::run(application, [&](MainWindow& window, MVMainViewController& mainView) {
        QTimer::singleShot(0, &window, [&window, &mainView, &succeeded, &script] {
            succeeded = script(window, mainView);
            if (window.isVisible()) window.close();
        });
    });
    testsupport::keepGLDriversLoaded();
    return status == 0 && succeeded ? 0 : 1;
}

// Runs this test program as the driven run of `phase` (the value of
// `phaseVariable`) in a fresh home, telling it to report into a fresh folder
// through `folderVariable`; the screenshots it leaves ("*<windowSuffix>") are
// copied beside the test's log as "<keptPrefix>.<name>". Its exit code, with
// the run's log (`logName`) in `log`. `prepareHome`, when given, puts into the
// home what the user had there before the program starts.
inline int runPhaseKeepingScreenshots(const char* phaseVariable, const QString& phase, const char* folderVariable,
                                      const QString& windowSuffix, const QString& logName, const QString& keptPrefix,
                                      QString& log, const std::function<bool(const QDir& home)>& prepareHome = {}) {
    const QDir home(testsupport::makeTemporaryDirectory());
    if (!home.mkpath(QStringLiteral("runtime"))) return -1;
    if (prepareHome && !prepareHome(home)) return -1;
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QDir folder(testsupport::makeTemporaryDirectory());
    const int status = runDrivenProgram(home, {{QString::fromLatin1(phaseVariable), phase},
                                               {QString::fromLatin1(folderVariable), folder.absolutePath()}});
    for (const QString& name : folder.entryList({QStringLiteral("*") + windowSuffix}, QDir::Files)) {
        const QString kept = keptPrefix + QLatin1Char('.') + name;
        QFile::remove(kept);
        if (!QFile::copy(folder.filePath(name), kept)) log += QStringLiteral("could not keep %1\n").arg(kept);
    }
    QFile written(folder.filePath(logName));
    if (written.open(QIODevice::ReadOnly)) log += QString::fromUtf8(written.readAll());
    return status;
}
