/*
 * Detects an unclean end of the last run by a file that start() writes and stop() removes.
 */
#include "app/shell/MVCrashSentinel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

QString MVCrashSentinel::defaultPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .filePath(QStringLiteral("Running"));
}

MVCrashSentinel::MVCrashSentinel(QString path) : path_(std::move(path)) {}

bool MVCrashSentinel::start() {
    // Checked before the write below, or this run would find its own file.
    const bool previousRunDied = QFileInfo::exists(path_);
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QSaveFile file(path_);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QByteArray::number(QCoreApplication::applicationPid()));
        armed_ = file.commit();
    }
    return previousRunDied;
}

void MVCrashSentinel::stop() {
    // Without a successful commit in start(), an earlier run's file is left alone.
    if (!armed_) return;
    QFile::remove(path_);
    armed_ = false;
}
