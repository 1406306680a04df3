/*
 * Runs the Python writer once per test program, on first use, and serves its output by case name.
 * Each case is a .bin file, with the expected pictures beside it in numbered .pixels files. A
 * failed run is not reported here; it shows as empty bytes and an empty list of cases, which the
 * callers check.
 */
#include "tests/formats/adobe/AdobeTestFiles.h"

#include "engine/storage/KivStorageManager.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace adobetest {

namespace {
const QDir& casesFolder() {
    static const QDir folder = [] {
        const QDir made(testsupport::makeTemporaryDirectory());
        const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                    : QStringLiteral("python3");
        const QString writer =
            QDir(testsupport::sourceDir()).filePath(QStringLiteral("tests/formats/adobe/adobewriter.py"));
        (void)QProcess::execute(python, {writer, QStringLiteral("--all"), made.absolutePath()});
        return made;
    }();
    return folder;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}  // namespace

QByteArray caseBytes(const QString& name) { return readAll(casesFolder().filePath(name + QStringLiteral(".bin"))); }

QList<QByteArray> casePixels(const QString& name) {
    QList<QByteArray> pixels;
    // Numbers start at 0 and the first gap ends the list, so the writer must number pictures
    // without holes.
    for (int n = 0;; ++n) {
        const QString path = casesFolder().filePath(QStringLiteral("%1.%2.pixels").arg(name).arg(n));
        if (!QFileInfo::exists(path)) break;
        pixels.append(readAll(path));
    }
    return pixels;
}

QStringList cases(const QString& prefix) {
    QStringList names;
    // Sorted by name, so the order is the same on each run.
    for (const QString& file : casesFolder().entryList({prefix + QStringLiteral("*.bin")}, QDir::Files, QDir::Name))
        names.append(file.chopped(4));
    return names;
}

// The limits live in the shared manager and stay set for later tests in the same process.
void setLimits() {
    KivStorageManager& manager = KivStorageManager::sharedInstance();
    manager.setMaxImageSize(30000);
    manager.setMaxImagePixels(64000000);
}

}  // namespace adobetest
