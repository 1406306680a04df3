/*
 * Runs the Python case writer as a child process and hands tests the paths of the files it leaves
 * behind. The first writeCase call generates the whole set into one temporary folder, and later
 * calls only look names up there. allCases asks the script for its list in a separate run, so it
 * writes no files.
 */
#include "tests/formats/psd/PSDTestFiles.h"

#include "engine/storage/KivStorageManager.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace psdtest {

namespace {
QString writer() { return QDir(testsupport::sourceDir()).filePath(QStringLiteral("tests/formats/psd/psdwriter.py")); }

QString python() {
    // The system's interpreter starts at once; a version manager's shim takes a second a run.
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                 : QStringLiteral("python3");
}

// Every case written once per test program.
const QDir& casesFolder() {
    static const QDir folder = [] {
        const QDir made(testsupport::makeTemporaryDirectory());
        (void)QProcess::execute(python(), {writer(), QStringLiteral("--all"), made.absolutePath()});
        // The exit code is dropped here; a failed run shows up later as a missing file, for which
        // writeCase returns a null string.
        return made;
    }();
    return folder;
}
}  // namespace

QString writeCase(const QString& name) {
    const QString path = casesFolder().filePath(name + QStringLiteral(".psd"));
    return QFileInfo::exists(path) ? path : QString();
}

QStringList allCases() {
    QProcess process;
    process.start(python(), {writer(), QStringLiteral("--list")});
    // A program that cannot start also ends here, as an empty list.
    if (!process.waitForFinished(-1)) return {};
    return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void setGenerousLimits() {
    KivStorageManager& manager = KivStorageManager::sharedInstance();
    manager.setMaxImageSize(30000);
    manager.setMaxImagePixels(64000000);
}

}  // namespace psdtest
