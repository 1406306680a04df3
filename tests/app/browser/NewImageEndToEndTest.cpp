/*
 * Starts the program as a separate driven run and judges it from outside, by its exit status and
 * the files it leaves. The run gets two temporary folders: a home for its documents and a folder
 * for its log and window pictures, handed over through the environment variables of the script
 * header. Names and phase come from that header too, so both sides agree on them.
 */
#include "NewImageEndToEndScript.h"

#include "tests/app/mainview/DrivenRun.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// The program started as a driven run in its own home; its windows are kept
// beside the test's log as "NewImageEndToEnd.<step>.window.png".
TEST(NewImageEndToEnd, FileNewWithATypedSizeAndNameShowsThatDocumentWhichIsRenamedAndLeft) {
    const QDir home(testsupport::makeTemporaryDirectory());
    const QDir folder(testsupport::makeTemporaryDirectory());
    ASSERT_TRUE(home.mkpath(QStringLiteral("runtime")));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const int status = runDrivenProgram(
        home, {{QString::fromLatin1(newimageendtoend::PhaseVariable), newimageendtoend::CreatePhase},
               {QString::fromLatin1(newimageendtoend::FolderVariable), folder.absolutePath()}});

    // Pictures are copied before the status is checked, and with EXPECT, so a failed run leaves
    // them as well.
    for (const QString& name :
         folder.entryList({QStringLiteral("*") + newimageendtoend::WindowSuffix}, QDir::Files, QDir::Name)) {
        const QString kept = QStringLiteral("NewImageEndToEnd.") + name;
        // QFile::copy refuses to overwrite, so a picture kept from an earlier run has to go first.
        QFile::remove(kept);
        EXPECT_TRUE(QFile::copy(folder.filePath(name), kept)) << kept.toStdString();
    }
    QFile log(folder.filePath(newimageendtoend::Log));
    const QString reported = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    EXPECT_EQ(status, 0) << reported.toStdString();
    // The document was made where new documents go, and then renamed.
    EXPECT_FALSE(QFileInfo::exists(
        home.filePath(QStringLiteral("Documents/Morvessan/%1.morvessan").arg(newimageendtoend::TypedName))));
    EXPECT_TRUE(QFileInfo::exists(
        home.filePath(QStringLiteral("Documents/Morvessan/%1.morvessan").arg(newimageendtoend::RenamedName))));
}

}  // namespace
