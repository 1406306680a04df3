/*
 * Moves segment files between a document's two temporary folders and its package. Copies and moves
 * share `transfer`, which picks a free name in the target folder, and the two cleanups of the
 * new-segments folder share `removeNewEntries`, which tells exported movies from segments by a
 * mark in the name. Deletions are best effort: their results are dropped.
 */
#include "app/documents/MVVideoFileOperation.h"

#include "app/documents/MVVideoDirectory.h"
#include "app/documents/MVVideoManager.h"
#include "foundation/NSURLUnique.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString MergeMark = QStringLiteral("Morvessan");

QUrl transfer(const QUrl& folder, const QUrl& source, bool move) {
    if (folder.isEmpty() || source.isEmpty()) return QUrl();
    // A free name in the "video" series continues the numbering, so files transferred in order
    // also sort in that order later.
    const QUrl target = uniqueFileURL(QStringLiteral("video"), QStringLiteral("mov"), folder, false, false);
    if (target.isEmpty()) return QUrl();
    const QString from = source.toLocalFile();
    const QString to = target.toLocalFile();
    // Neither call overwrites: a target that has appeared in the meantime makes the transfer fail.
    const bool done = move ? QFile::rename(from, to) : QFile::copy(from, to);
    return done ? target : QUrl();
}

void removeNewEntries(const QString& identifier, bool merged) {
    const QUrl folder = MVVideoDirectory::newVideosDocumentTemporaryDirectoryWithIdentifier(identifier);
    for (const QUrl& entry : MVVideoManager::videosFromURL(folder)) {
        const QString path = entry.toLocalFile();
        const QFileInfo info(path);
        // With `merged` true, entries without the mark are skipped; with false, those that have
        // it. A dangling link is listed but does not exist, and is skipped too.
        if (info.completeBaseName().contains(MergeMark) != merged || !info.exists()) continue;
        // The listing also answers folders, which `QFile::remove` cannot delete.
        if (info.isDir()) {
            (void)QDir(path).removeRecursively();
        } else {
            (void)QFile::remove(path);
        }
    }
}

}  // namespace

QUrl MVVideoFileOperation::copyVideoToURL(const QUrl& folder, const QUrl& source) {
    return transfer(folder, source, false);
}

QUrl MVVideoFileOperation::moveVideoToURL(const QUrl& folder, const QUrl& source) {
    return transfer(folder, source, true);
}

void MVVideoFileOperation::copyVideoToTemporaryBeforeMerge(const QString& identifier) {
    const QUrl target = MVVideoDirectory::newVideosDocumentTemporaryDirectoryWithIdentifier(identifier);
    const QUrl saved = MVVideoDirectory::oldVideosTemporaryDirectoryWithIdentifier(identifier);
    // The merge deletes its inputs afterwards, so it works on copies and the saved segments stay.
    for (const QUrl& segment : MVVideoManager::videosFromURL(saved)) (void)copyVideoToURL(target, segment);
}

void MVVideoFileOperation::copyVideosFromPackage(const QUrl& package, const QString& identifier) {
    if (package.isEmpty()) return;
    // The path is built by hand because `createVideosSubdirectory` would create the folder in a
    // package that has none.
    const QString videos = QDir(package.toLocalFile()).filePath(MVVideoDirectory::VideosFolderName);
    if (!QFileInfo(videos).isDir()) return;
    const QUrl saved = MVVideoDirectory::oldVideosTemporaryDirectoryWithIdentifier(identifier);
    if (saved.isEmpty()) return;
    for (const QUrl& segment : MVVideoManager::videosFromURL(QUrl::fromLocalFile(videos))) {
        // Keeping the names keeps the segment order. A file of the same name already in the folder
        // is left as it is, since `QFile::copy` does not overwrite.
        const QString name = QFileInfo(segment.toLocalFile()).fileName();
        (void)QFile::copy(segment.toLocalFile(), QDir(saved.toLocalFile()).filePath(name));
    }
}

void MVVideoFileOperation::removeVideoTemporaryDirectoryWithDocumentID(const QString& identifier) {
    const QUrl folder = MVVideoDirectory::createDocumentVideoTemporaryDirectoryWithIdentifier(identifier);
    // The check matters: an empty path would make QDir stand for the working directory and delete
    // that.
    if (!folder.isEmpty()) (void)QDir(folder.toLocalFile()).removeRecursively();
}

void MVVideoFileOperation::removeVideoTemporaryFiles(const QString& identifier) { removeNewEntries(identifier, false); }

void MVVideoFileOperation::removeVideoMergeFiles(const QString& identifier) { removeNewEntries(identifier, true); }
