#pragma once

#include <QString>
#include <QUrl>

// Copies, moves and deletes time-lapse segment files between the folders of
// MVVideoDirectory. An empty identifier means the active document.
class MVVideoFileOperation {
public:
    // Copies the file into the folder under the next free name of the
    // "video.mov", "video 2.mov", ... series; the copy, or empty on failure.
    static QUrl copyVideoToURL(const QUrl& folder, const QUrl& source);
    // The same with a move.
    static QUrl moveVideoToURL(const QUrl& folder, const QUrl& source);
    // Copies the saved segments, in segment order, into the new-segments folder.
    static void copyVideoToTemporaryBeforeMerge(const QString& identifier);
    // Copies the entries of a package's "Videos" folder into the document's
    // saved-segments folder under their own names (opening a package).
    static void copyVideosFromPackage(const QUrl& package, const QString& identifier);
    // Deletes the document's temporary folder with everything in it.
    static void removeVideoTemporaryDirectoryWithDocumentID(const QString& identifier);
    // Deletes the new-segments entries whose base name lacks / has "Morvessan"
    // (the exported movie's mark).
    static void removeVideoTemporaryFiles(const QString& identifier);
    static void removeVideoMergeFiles(const QString& identifier);

private:
    MVVideoFileOperation() = delete;
};
