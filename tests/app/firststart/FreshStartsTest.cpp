// The program started again and again, each time with a home folder of its
// own and nothing in it, on a display without a window manager: every start
// shows its window with a new picture, takes the keyboard without a click
// (nothing else would give it), quits cleanly, and leaves no lock file beside
// the picture it saved.
#include "FreshStarts.h"

#include "tests/app/mainview/DrivenRun.h"
#include "tests/app/mainview/EventLoopWait.h"

#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/mainview/MVMainViewController.h"
#include "app/shell/MainWindow.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace freshstarts {

int drive(int argc, char** argv) {
    const QDir folder(qEnvironmentVariable(DriveVariable));
    return driveProgram(argc, argv, [folder](MainWindow& window, MVMainViewController& mainView) {
        const auto fail = [&](const QString& what) {
            logFailure(folder.filePath(Log), window, what);
            return false;
        };
        const auto documents = MVDocumentController::sharedDocumentController();
        if (!runEventsUntil([&] { return documents->activeMVDocument() && mainView.shownCanvas() && programIsIdle(mainView); }))
            return fail("no picture on the window");
        saveScreen(window, folder.filePath(Screenshot));
        if (!runEventsUntil([&] { return window.isActiveWindow(); })) return fail("the window never took the keyboard");
        QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
        return runEventsUntil([&] { return !window.isVisible(); }) || fail("File > Quit did not quit");
    });
}

}  // namespace freshstarts

namespace {

TEST(FreshStarts, EveryStartWithAnEmptyHomeShowsItsWindowAndQuitsCleanly) {
    for (int start = 1; start <= freshstarts::Starts; ++start) {
        SCOPED_TRACE(start);
        const QDir home(testsupport::makeTemporaryDirectory());
        ASSERT_TRUE(home.mkpath(QStringLiteral("runtime")));
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QDir folder(testsupport::makeTemporaryDirectory());
        const int status = runDrivenProgram(home, {{QString::fromLatin1(freshstarts::DriveVariable), folder.absolutePath()}});
        QFile log(folder.filePath(freshstarts::Log));
        const QString said = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
        ASSERT_EQ(status, 0) << said.toStdString();
        const QString kept = QStringLiteral("FreshStarts.%1.window.png").arg(start);
        QFile::remove(kept);
        EXPECT_TRUE(QFile::copy(folder.filePath(freshstarts::Screenshot), kept));
        QStringList locks;
        for (QDirIterator it(home.path(), {QStringLiteral(".*.lock")}, QDir::Files | QDir::Hidden,
                             QDirIterator::Subdirectories);
             it.hasNext();)
            locks << it.next();
        EXPECT_TRUE(locks.isEmpty()) << locks.join(' ').toStdString();
    }
}

}  // namespace
