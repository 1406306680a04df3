#pragma once

#include <QString>
#include <QUrl>

// The folders of the time-lapse segments: per open document, below the
// program's temporary folder, "<runtime identifier>/FromDocument" holds the
// saved segments and "<runtime identifier>/newVideo" those recorded since the
// last save; a package keeps its segments in "Videos". Every operation
// creates the folder it answers (with the folders above it) and answers an
// empty URL when it cannot. An empty identifier means the active document.
// Saves and captures always pass their own document's identifier, so one
// document's segments never land in another's folder.
class MVVideoDirectory {
public:
    static const QString FromDocumentFolderName;  // "FromDocument"
    static const QString NewVideoFolderName;      // "newVideo"
    static const QString VideosFolderName;        // "Videos"

    // The runtime identifier of the active document; empty without one.
    static QString activeDocumentIdentifier();

    static QUrl createDocumentVideoTemporaryDirectoryWithIdentifier(const QString& identifier);
    // The subfolder `title` of `folder`; empty for an empty folder.
    static QUrl createTemporaryDirectoryForVideoFiles(const QUrl& folder, const QString& title);
    static QUrl oldVideosTemporaryDirectoryWithIdentifier(const QString& identifier);
    static QUrl oldVideosTemporaryDirectory() { return oldVideosTemporaryDirectoryWithIdentifier(QString()); }
    static QUrl newVideosDocumentTemporaryDirectoryWithIdentifier(const QString& identifier);
    static QUrl newVideosDocumentTemporaryDirectory() { return newVideosDocumentTemporaryDirectoryWithIdentifier(QString()); }
    // The package's "Videos" folder; empty for an empty package URL.
    static QUrl createVideosSubdirectory(const QUrl& package);

private:
    MVVideoDirectory() = delete;
};
