/*
 * Finds the video module's library, checks that its function table fits this program and keeps the
 * outcome. The first call of `entry` tries the candidate paths in turn and stores either the table
 * or an error sentence; later calls give the same answer without loading anything. The outcome and
 * the test paths share one `State` behind one mutex.
 */
#include "platform/VideoModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <mutex>

namespace {

struct State {
    std::mutex mutex;
    const VideoModule::Entry* entry = nullptr;
    QString error;
    // Set before the search, so a failed one is remembered too and not repeated at each call.
    bool tried = false;
    QStringList testPaths;
};

State& state() {
    static State s;
    return s;
}

QString missing(const QString& reason) {
    return QStringLiteral("Time-lapse movies cannot be recorded, exported or played: the video module (with "
                          "FFmpeg's libraries) could not be loaded (%1).")
        .arg(reason);
}

}  // namespace

QStringList VideoModule::candidatePaths() {
    {
        const std::lock_guard lock(state().mutex);
        if (!state().testPaths.isEmpty()) return state().testPaths;
    }
    QStringList paths;
    if (QCoreApplication::instance()) {
        paths << QDir(QCoreApplication::applicationDirPath())
                     .filePath(QStringLiteral("../lib/morvessan/") + QStringLiteral(MORVESSAN_VIDEO_MODULE_NAME));
    }
    paths << QStringLiteral(MORVESSAN_VIDEO_MODULE_BUILD_PATH);
    return paths;
}

void VideoModule::setCandidatePathsForTesting(const QStringList& paths) {
    const std::lock_guard lock(state().mutex);
    state().testPaths = paths;
}

void VideoModule::resetForTesting() {
    const std::lock_guard lock(state().mutex);
    // The library itself stays loaded: a table handed out earlier may still be in use.
    state().entry = nullptr;
    state().error.clear();
    state().tried = false;
}

const VideoModule::Entry* VideoModule::entry(QString* error) {
    // Must come before the lock: `candidatePaths` takes the same mutex, which is not recursive.
    const QStringList paths = candidatePaths();
    const std::lock_guard lock(state().mutex);
    State& s = state();
    if (!s.tried) {
        s.tried = true;
        QString reasons;
        for (const QString& path : paths) {
            if (!QFileInfo::exists(path)) continue;
            // Destroying a QLibrary does not unload the library, so the table found through it
            // outlives this round of the loop.
            QLibrary library(path);
            using EntryFunction = const Entry* (*)();
            const auto function = reinterpret_cast<EntryFunction>(library.resolve(EntryPointName));
            if (!function) {
                // A library it needs is missing, or the file is not the module.
                reasons = library.errorString();
                continue;
            }
            const Entry* found = function();
            // The version is compared before any function pointer is used, since another version
            // may lay out the table differently.
            if (!found || found->version != EntryVersion) {
                reasons = QStringLiteral("%1 is of another version of the program").arg(path);
                continue;
            }
            s.entry = found;
            break;
        }
        if (!s.entry) {
            // Paths without a file leave `reasons` empty; when several files are unusable, the
            // last one's reason is told.
            s.error = missing(reasons.isEmpty()
                                  ? QStringLiteral("%1 is not installed").arg(QStringLiteral(MORVESSAN_VIDEO_MODULE_NAME))
                                  : reasons);
        }
    }
    if (!s.entry && error) *error = s.error;
    return s.entry;
}
