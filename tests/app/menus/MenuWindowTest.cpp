// The File menu of the real window, under Xvfb: the program runs in its own
// home and is driven through the menu bar (MenuWindowDriver.cpp).
#include "MenuWindowScript.h"

#include "tests/app/mainview/DrivenRun.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(MenuWindowTest, TheFileMenuShowsTheDescriptionSavesWithProgressAndReportsAFailedSave) {
    const QDir home(testsupport::makeTemporaryDirectory());
    const QDir folder(testsupport::makeTemporaryDirectory());
    ASSERT_TRUE(home.mkpath(QStringLiteral("runtime")));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const int status = runDrivenProgram(home, {{QString::fromLatin1(menuwindow::PhaseVariable), QStringLiteral("file")},
                                               {QString::fromLatin1(menuwindow::FolderVariable), folder.absolutePath()}});

    // Each step's screen is kept beside the test's log: "MenuWindow.<step>.window.png".
    for (const QString& name : folder.entryList({QStringLiteral("*") + menuwindow::WindowSuffix}, QDir::Files)) {
        QFile::remove(QStringLiteral("MenuWindow.") + name);
        EXPECT_TRUE(QFile::copy(folder.filePath(name), QStringLiteral("MenuWindow.") + name));
    }
    QFile log(folder.filePath(menuwindow::Log));
    const QString failures = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    EXPECT_EQ(status, 0) << failures.toStdString();
}

}  // namespace
