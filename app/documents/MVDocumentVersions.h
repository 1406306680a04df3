#pragma once

#include "platform/Error.h"
#include "platform/FileVersion.h"

#include <QByteArray>
#include <QDateTime>
#include <QUrl>

#include <functional>

// The saved versions of document files (platform/FileVersion keeps them):
// each earlier state in the zipped form, with its thumbnail. Saves keep the
// state they replace and carry the version folder into the new package,
// thinned with age (platform/FileVersionThinning) and bounded in total to
// four times the document's size (or its newest kept state's, when larger),
// the newest always kept; a state that
// cannot be kept for want of room makes older ones go, and without any left
// the save goes on without it (a conflict, someone else's work, is never
// dropped: its save fails instead);
// restoring and making new documents of versions run here too, on any thread,
// each under the items' locks (foundation/MVCoordinatedFileManager).
class MVDocumentVersions {
public:
    // What the item holds now: the names, sizes, times and identities of its
    // files, the version folder left out. Empty when it does not exist.
    static QByteArray stampOfItemAtURL(const QUrl& url);

    // The most bytes the earlier states of a document of that size may take together.
    static qint64 maximumBytesOfVersions(qint64 documentBytes);
    // The clock thinning measures ages on; null restores the system clock (UTC).
    static void setClock(std::function<QDateTime()> clock);

    // For a save about to replace `original` with the package written at
    // `written` (zipped afterwards when `writtenZipped`): carries the
    // version folder to where the new item keeps it and stores `original`'s
    // state there, as an unresolved conflict when `conflict`, then thins the
    // folder. On failure (only when a conflict cannot be kept) the save must
    // not go on; nothing of `original` has changed.
    [[nodiscard]] static bool keepReplacedState(const QUrl& original, const QUrl& written, bool writtenZipped,
                                                bool conflict, Error* error);

    // Replaces the document at `url` with the version, keeping the state it
    // replaces as an earlier version; false with the error when the document
    // is as it was.
    [[nodiscard]] static bool replaceItemWithVersion(const FileVersion& version, const QUrl& url, Error* error);
    // A new document at `url`, which must not exist, holding the version (in
    // the form of the document it belongs to).
    [[nodiscard]] static bool createDocumentFromVersion(const FileVersion& version, const QUrl& url, Error* error);

private:
    MVDocumentVersions() = delete;
};
